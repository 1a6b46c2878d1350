#pragma once

#include "EngineProbe.h"
#include "Instrument.h"

// The tests' way to the engine an instrument plays with. A friend of Instrument.
class InstrumentProbe final
{
public:
    static MyManta& engine (Instrument& instrument) { return instrument.engine; }
    // The MIDI input, to hand it messages as a host would send them.
    static HostMidiInput& hostInput (Instrument& instrument) { return instrument.hostInput; }
};
