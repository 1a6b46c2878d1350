#include "MyManta.h"

#include "OutputLog.h"

MyManta::MyManta()
{
    logDebugLine ("themanta constructed  \n");
    if (midi.mainOutput != nullptr)
        watchMainOutReceivers (makeAlsaPortReceivers (midi.mainOutput->getIdentifier()));
}

MyManta::~MyManta()
{
    // Nothing is announced any more once the program ends. The connection's
    // watcher and the engine loop end with their members, the connection
    // first, and neither with a time limit.
    mainOutWatch.reset();
}

bool MyManta::endsHeldNotes (const MantaSettings& before, const MantaSettings& after)
{
    return before.polyMono != after.polyMono || before.thin != after.thin || before.hirescc != after.hirescc
           || before.exprOut != after.exprOut;
}

void MyManta::takeSettings (const MantaSettings& before, const MantaSettings& after)
{
    takeWholeSettings (endsHeldNotes (before, after));
}

void MyManta::takeWholeSettings (bool endHeldNotes)
{
    // The expression port follows the model, wherever the settings came from.
    midi.expOut.store (data.exprOut.load());
    loop.commands().post (endHeldNotes ? EngineCommand::takeSettingsEndingNotes : EngineCommand::takeSettings);
}

void MyManta::watchMainOutReceivers (std::unique_ptr<PortReceivers> receivers)
{
    mainOutWatch.reset();
    if (receivers == nullptr)
        return;

    mainOutWatch = std::make_unique<ReceiverWatch> (std::move (receivers), [this] {
        loop.commands().post (EngineCommand::receiverConnected);
    }, receiverLookIntervalMs);
    mainOutWatch->start();
}
