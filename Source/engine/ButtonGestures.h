#pragma once

#include <optional>

// A set chosen from the Manta or by a host: set `number`, or the one after
// or before the set loaded now.
struct SetChoice
{
    enum class Kind
    {
        number,
        next,
        previous
    };

    Kind kind = Kind::number;
    int number = 0;

    bool operator== (const SetChoice& other) const { return kind == other.kind && number == other.number; }
};

// What the Manta's four buttons mean. Alone, each transposes the layout that
// plays, as it always has: -12, +12, -1, +1. The two octave buttons held
// together (which as moves cancel out, so no player does it while playing)
// choose a set instead: the move the first of them made is taken back, and
// while both stay held a pad's touch chooses the set of its number (the
// first pad set 1) and the semitone buttons the previous or next set. The
// pad that chooses plays nothing.
//
// Plain state, no thread of its own: the engine thread hands it the events.
class ButtonGestures final
{
public:
    static constexpr int numButtons = 4;
    static constexpr int semitones[numButtons] = { -12, 12, -1, 1 };

    // What a transposition asked for is.
    enum class Move
    {
        // A move no later press takes back (a semitone button).
        plain,
        // An octave button's move: the other octave button joining takes it
        // back if it was taken, so its answer is wanted (transposeTaken).
        octave,
        // The taking back of an octave move whose answer has not come yet:
        // to be made only if that move was taken.
        takingBackUnanswered,
    };

    struct Outcome
    {
        // The semitones to transpose the layout by now, or 0.
        int transpose = 0;
        Move move = Move::plain;
        std::optional<SetChoice> choice;
    };

    // A button pressed or released; throws std::invalid_argument for an id
    // outside 0..3.
    Outcome button (int id, bool pressed);
    // Whether the octave move last asked for was taken (at the edge of
    // MIDI's range it may not be): only a move made is taken back. The
    // answer comes from another thread, so it may come after later presses:
    // it counts while that octave button is still held.
    void transposeTaken (bool taken);

    // A pad's fresh touch: the set it chooses while both octave buttons are
    // held, else nothing and the pad plays.
    std::optional<SetChoice> padTouched (int pad) const;

    bool choosingSet() const { return held[0] && held[1]; }

private:
    bool held[numButtons] {};
    // The move the octave button held alone made, to take back when the
    // other joins it, and the one it asked for while its answer is awaited.
    int octaveMoveMade = 0;
    int octaveMoveAsked = 0;
};
