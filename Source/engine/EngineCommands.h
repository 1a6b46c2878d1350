#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// What other threads ask of the engine. Each is a whole request that
// repeating does not change: two Panics pending are one Panic.
enum class EngineCommand : std::uint32_t
{
    // Settings changed: notes whose routing changed end, the zone follows.
    takeSettings,
    // Settings changed so that no held note can go on: every note ends, and
    // the pads held stay silent until touched again.
    takeSettingsEndingNotes,
    // The Panic button.
    panic,
    // A receiver connected to the main port: it is told the zone and bends.
    receiverConnected,
};

// The one way into the engine from other threads. While the engine thread
// runs, a command is a bit in one atomic word: posting never waits, never
// allocates and never fails (the set of commands is small and a pending one
// is merged with its repeat), and the engine takes every pending command at
// the top of each pass, in a fixed order. While no engine thread runs (no
// Manta connected), nothing else plays, so the command runs at once on the
// thread that posts it; posters then take turns under a lock the engine
// thread takes only as it starts and as it ends, never while it plays.
class EngineCommands final
{
public:
    using Runner = std::function<void (EngineCommand)>;

    explicit EngineCommands (Runner runCommand);

    // From any thread but the engine's.
    void post (EngineCommand command);

    // Runs, on the calling thread, anything that must not meet the engine
    // thread (a new connection being prepared, the program's end): at once
    // while no engine runs. Only the thread that starts and stops the
    // engine calls it, when it knows the engine is not running.
    void runWhileIdle (const std::function<void()>& work);

    // The engine thread's side.
    // As it starts: from now on commands wait for it.
    void engineStarted();
    // At the top of each pass: runs every pending command.
    void runPending();
    // As it ends: runs what is pending, and from now on commands run on
    // their posters.
    void engineEnded();

private:
    static constexpr std::uint32_t bitOf (EngineCommand command) { return 1u << static_cast<std::uint32_t> (command); }
    void runAll (std::uint32_t commands);

    const Runner run;
    std::atomic<std::uint32_t> pending { 0 };
    std::mutex idleMutex;
    bool engineRuns = false; // under idleMutex
};
