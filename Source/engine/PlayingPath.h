#pragma once

// Marks the code that plays while it runs on the calling thread: a device
// report from its decoding to the MIDI it sends, a command the engine runs,
// an LED request it serves. Nothing inside may allocate, block, or take a
// lock another thread holds: the engine thread runs at real-time priority,
// and a pause there is a late note. A test binary replaces the allocator and
// fails every allocation made while a section is open (see the allocation
// guard test); in the program a section costs two increments of a
// thread-local counter.
class PlayingPath final
{
public:
    class Section final
    {
    public:
        Section() noexcept { ++depth; }
        ~Section() { --depth; }
        Section (const Section&) = delete;
        Section& operator= (const Section&) = delete;
    };

    static bool isOpen() noexcept { return depth > 0; }

private:
    inline static thread_local int depth = 0;
};
