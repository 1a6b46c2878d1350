#pragma once

#include "MidiIO.h"

// Tells MPE synthesisers which channels the notes come on: the MPE
// Configuration Message for the lower zone (RPN 6 on the manager channel,
// then the null RPN), sent when MPE starts, when its channel count changes
// and, with no member channels, when it stops. A receiver hears it only if
// it is connected at that moment, so it is also sent again whenever one
// connects, and after a panic.
class MpeZone final
{
public:
    explicit MpeZone (MidiIO& midiToUse) : midi (midiToUse) {}

    // Announces the zone with this many member channels, 0 for none; says
    // nothing when that is already what was announced.
    void announce (int memberChannels);

    // Sends the zone in force once more, for a receiver that may have missed
    // it; nothing when no zone is announced. Receivers take a repeated
    // zone as it is, without ending its notes.
    void announceAgain();

    int announced() const { return announcedChannels; }

private:
    static constexpr int managerChannel = 1;
    static constexpr int mpeConfiguration = 6;

    MidiIO& midi;
    int announcedChannels = 0;
};
