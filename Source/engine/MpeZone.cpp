/*
 * Keeps the member count last announced, so announce() can drop repeats, a first announce(0)
 * included, and announceAgain() can resend it.
 */
#include "MpeZone.h"

void MpeZone::announce (int memberChannels)
{
    if (memberChannels == announcedChannels)
        return;
    announcedChannels = memberChannels;
    midi.sendRegisteredParameter (managerChannel, mpeConfiguration, memberChannels);
}

void MpeZone::announceAgain()
{
    if (announcedChannels > 0)
        midi.sendRegisteredParameter (managerChannel, mpeConfiguration, announcedChannels);
}
