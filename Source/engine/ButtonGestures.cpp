#include "ButtonGestures.h"

#include <stdexcept>

ButtonGestures::Outcome ButtonGestures::button (int id, bool pressed)
{
    if (id < 0 || id >= numButtons)
        throw std::invalid_argument ("Invalid button");

    const auto index = static_cast<size_t> (id);
    const bool wasChoosing = choosingSet();
    const bool wasHeld = held[index];
    held[index] = pressed;

    Outcome outcome;
    if (! pressed || wasHeld)
    {
        // The octave move made stays made once the chord is over: only the
        // joining of the second button takes it back.
        if (! held[0] && ! held[1])
            octaveMoveMade = octaveMoveAsked = 0;
        return outcome;
    }

    if (wasChoosing)
    {
        // While choosing, the semitone buttons step through the sets and
        // transpose nothing.
        if (id == 2)
            outcome.choice = SetChoice { SetChoice::Kind::previous, 0 };
        else if (id == 3)
            outcome.choice = SetChoice { SetChoice::Kind::next, 0 };
        return outcome;
    }

    if (choosingSet())
    {
        // The second octave button joined the first: the first one's move,
        // if it made one, is taken back; if its answer is still to come,
        // on the condition that it was taken.
        if (octaveMoveAsked != 0)
        {
            outcome.transpose = -octaveMoveAsked;
            outcome.move = Move::takingBackUnanswered;
        }
        else
            outcome.transpose = -octaveMoveMade;
        octaveMoveMade = octaveMoveAsked = 0;
        return outcome;
    }

    outcome.transpose = semitones[index];
    if (id <= 1)
    {
        outcome.move = Move::octave;
        octaveMoveAsked = semitones[index];
        octaveMoveMade = 0;
    }
    return outcome;
}

void ButtonGestures::transposeTaken (bool taken)
{
    if (taken && octaveMoveAsked != 0)
        octaveMoveMade = octaveMoveAsked;
    octaveMoveAsked = 0;
}

std::optional<SetChoice> ButtonGestures::padTouched (int pad) const
{
    if (! choosingSet() || pad < 0)
        return std::nullopt;
    return SetChoice { SetChoice::Kind::number, pad + 1 };
}
