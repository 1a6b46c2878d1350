#include "EngineCommands.h"

EngineCommands::EngineCommands (Runner runCommand) : run (std::move (runCommand))
{
}

void EngineCommands::post (EngineCommand command)
{
    std::lock_guard<std::mutex> lock (idleMutex);
    if (engineRuns)
        pending.fetch_or (bitOf (command));
    else
        run (command);
}

void EngineCommands::runWhileIdle (const std::function<void()>& work)
{
    std::lock_guard<std::mutex> lock (idleMutex);
    work();
}

void EngineCommands::engineStarted()
{
    std::lock_guard<std::mutex> lock (idleMutex);
    engineRuns = true;
}

void EngineCommands::runPending()
{
    // A relaxed look first: most passes find nothing and write nothing.
    if (pending.load (std::memory_order_relaxed) != 0)
        runAll (pending.exchange (0));
}

void EngineCommands::engineEnded()
{
    std::lock_guard<std::mutex> lock (idleMutex);
    engineRuns = false;
    runAll (pending.exchange (0));
}

void EngineCommands::runAll (std::uint32_t commands)
{
    // Settings first, so that a Panic or an announcement that comes with
    // them speaks for the new routing.
    for (const auto command : { EngineCommand::takeSettingsEndingNotes, EngineCommand::takeSettings, EngineCommand::panic,
                                EngineCommand::receiverConnected })
        if ((commands & bitOf (command)) != 0)
            run (command);
}
