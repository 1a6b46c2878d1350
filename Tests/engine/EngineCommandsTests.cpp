// Commands from other threads reach the engine: on the engine thread while
// it runs, at once on the poster while it does not, and never on two threads
// at the same time.

#include "EngineCommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Pairs a command with the thread its handler ran on, so that a test can tell the poster's thread
// from another.
struct Ran
{
    EngineCommand command;
    std::thread::id thread;
};
} // namespace

TEST (EngineCommands, WhileNoEngineRunsACommandRunsOnItsPoster)
{
    std::vector<Ran> ran;
    // The handler keeps a reference to ran, so ran is declared first and outlives commands.
    EngineCommands commands ([&ran] (EngineCommand c) { ran.push_back ({ c, std::this_thread::get_id() }); });

    commands.post (EngineCommand::panic);
    ASSERT_EQ (ran.size(), 1u);
    EXPECT_EQ (ran[0].command, EngineCommand::panic);
    EXPECT_EQ (ran[0].thread, std::this_thread::get_id());
}

TEST (EngineCommands, WhileTheEngineRunsCommandsWaitForItsNextPassInSettingsFirstOrder)
{
    std::vector<EngineCommand> ran;
    EngineCommands commands ([&ran] (EngineCommand c) { ran.push_back (c); });
    commands.engineStarted();

    // Posted in the reverse of the expected order, with panic twice, so that neither running in
    // order of arrival nor running once per post could pass.
    commands.post (EngineCommand::receiverConnected);
    commands.post (EngineCommand::panic);
    commands.post (EngineCommand::panic);
    commands.post (EngineCommand::takeSettings);
    EXPECT_TRUE (ran.empty()) << "nothing runs on the poster while the engine runs";

    commands.runPending();
    const std::vector<EngineCommand> expected { EngineCommand::takeSettings, EngineCommand::panic, EngineCommand::receiverConnected };
    EXPECT_EQ (ran, expected) << "two Panics pending are one, and the settings come first";

    ran.clear();
    commands.runPending();
    EXPECT_TRUE (ran.empty());

    // Posted before engineEnded, so it waits; engineEnded then runs it on the thread that calls
    // it, here the test's own.
    commands.post (EngineCommand::takeSettingsEndingNotes);
    commands.engineEnded();
    EXPECT_EQ (ran, std::vector<EngineCommand> { EngineCommand::takeSettingsEndingNotes }) << "what was pending runs as the engine ends";
    ran.clear();
    commands.post (EngineCommand::panic);
    EXPECT_EQ (ran, std::vector<EngineCommand> { EngineCommand::panic }) << "then posters run their own";
}

// Posters on three threads, an engine that starts and ends again and again:
// no two commands ever run at once, and none runs more often than posted.
TEST (EngineCommands, NoTwoCommandsEverRunAtOnce)
{
    std::atomic<int> running { 0 };
    std::atomic<int> overlaps { 0 };
    std::atomic<int> runs { 0 };
    EngineCommands commands ([&] (EngineCommand) {
        // fetch_add returns the count before the addition: 0 for a handler that is alone, 1 if
        // another is still inside, which counts as an overlap.
        if (running.fetch_add (1) != 0)
            overlaps.fetch_add (1);
        runs.fetch_add (1);
        // Yielding while still counted in running gives a second handler more chance to show up as
        // an overlap.
        std::this_thread::yield();
        running.fetch_sub (1);
    });

    std::atomic<bool> posting { true };
    std::atomic<int> posted { 0 };
    std::vector<std::thread> posters;
    for (int t = 0; t < 3; ++t)
        posters.emplace_back ([&, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // The offset t makes the posters begin at different commands: at i = 0 they post
                // 0, 1 and 2.
                commands.post (static_cast<EngineCommand> ((i + t) % 4));
                posted.fetch_add (1);
            }
        });

    std::thread engine ([&] {
        while (posting.load())
        {
            commands.engineStarted();
            for (int pass = 0; pass < 50; ++pass)
                commands.runPending();
            commands.engineEnded();
        }
    });

    for (auto& poster : posters)
        poster.join();
    // Cleared after the posters are joined, so the engine keeps starting and ending while they
    // post; its last round finishes with engineEnded before the counts are read.
    posting = false;
    engine.join();

    EXPECT_EQ (overlaps.load(), 0);
    EXPECT_GT (runs.load(), 0);
    EXPECT_LE (runs.load(), posted.load()) << "repeats may merge, nothing runs twice";
}
