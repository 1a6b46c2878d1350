#pragma once

#include "MyManta.h"

// The tests' one way to the engine's parts, which the program keeps to
// itself: to play it as the device would, or look at what it did, without
// its thread. A friend of MyManta.
class EngineProbe final
{
public:
    static EngineLoop& loop (MyManta& engine) { return engine.loop; }
    static EngineDevice& device (MyManta& engine) { return engine.loop.device(); }
    static PadPlayer& player (MyManta& engine) { return engine.loop.player(); }
};
