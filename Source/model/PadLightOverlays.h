#pragma once

#include "Modes.h"

#include <array>
#include <atomic>

// What lights the pads besides the layout's own colours: the colours a host
// sets through "MantaIn", one per MIDI note (a pad shows the colour of the
// note it plays), and a picture shown for a moment over everything (a set's
// number, or the sign that a set could not load). Written by the MIDI input's
// thread and the message thread, read by the engine thread as it lights the
// pads: every entry is an atomic, and nobody waits for anybody.
class PadLightOverlays final
{
public:
    static constexpr int numPads = 48;
    static constexpr int numNotes = 128;
    using Picture = std::array<LedColour, numPads>;

    // A host's note-on: velocity 1..63 yellow, 64..127 red; a note-off or a
    // velocity of 0 gives the pad back to the layout.
    static LedColour hostColourForVelocity (int velocity);

    void setHostColour (int note, LedColour colour);
    LedColour hostColour (int note) const;
    void clearHostColours();

    // A picture over every pad until endPicture().
    void showPicture (const Picture& picture);
    void endPicture();
    bool showsPicture() const { return pictureShown.load(); }

    // The colour a pad shows now, given the note it plays and the layout's
    // colour for it: the picture while one is shown; else the host's colour
    // where the host lit the pad's note, and elsewhere the layout's (over) or
    // none (replace). A pad off MIDI's notes shows no host colour.
    LedColour colourOf (int pad, int note, LedColour layoutColour, HostLedMode mode) const;

    // Set `number` (1..48) shown on the pads: the pads before the set's
    // own in yellow and its own in red, counted from the first pad, so that
    // the number can be counted and the pad that chooses it is seen.
    static Picture setNumberPicture (int number);
    // A set that could not load: every pad red.
    static Picture errorPicture();

private:
    std::array<std::atomic<LedColour>, numNotes> hostColours {};
    std::array<std::atomic<LedColour>, numPads> picture {};
    std::atomic<bool> pictureShown { false };
};
