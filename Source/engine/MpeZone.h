#pragma once

#include "MidiIO.h"

// Tells MPE synthesisers which channels the notes come on: the MPE
// Configuration Message for the lower zone (RPN 6 on the manager channel,
// then the null RPN), sent when MPE starts, when its channel count changes
// and, with no member channels, when it stops.
class MpeZone final
{
public:
    explicit MpeZone (MidiIO& midiToUse) : midi (midiToUse) {}

    // Announces the zone with this many member channels, 0 for none; says
    // nothing when that is already what was announced.
    void announce (int memberChannels);

    int announced() const { return announcedChannels; }

private:
    static constexpr int managerChannel = 1;
    static constexpr int mpeConfiguration = 6;

    MidiIO& midi;
    int announcedChannels = 0;
};
