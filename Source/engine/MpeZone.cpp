#include "MpeZone.h"

void MpeZone::announce (int memberChannels)
{
    if (memberChannels == announcedChannels)
        return;
    announcedChannels = memberChannels;
    midi.sendRegisteredParameter (managerChannel, mpeConfiguration, memberChannels);
}
