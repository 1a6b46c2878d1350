#pragma once

// What a view shows of the connection to the device. Every path that changes it
// (connecting, disconnecting, losing the device) tells the view through
// one call with one of these, so a new source of states needs one mapping.
enum class DeviceShown
{
    connected,          // detail: the serial number
    notFound,           // a connection attempt found no Manta
    waiting,            // waiting for a Manta to be plugged in
    cannotOpen,         // detail: why the Manta found cannot be opened
    disconnectedByUser,
    lost                // the Manta went away while playing
};
