#include "MyManta.h"

#include "OutputLog.h"

MyManta::MyManta() : MyManta (systemSequencer()) {}

MyManta::MyManta (std::shared_ptr<SequencerDestinations> sequencerToWatch)
    : sequencerClient (std::move (sequencerToWatch))
{
    logLine ("themanta constructed  \n");
    if (sequencerClient == nullptr)
        return;
    watch = std::make_unique<SequencerWatch> (sequencerClient);
    if (midi.mainOutput != nullptr)
        if (auto receivers = sequencerPortReceivers (sequencerClient, midi.mainOutput->getIdentifier()))
        {
            mainOutWatch = makeMainOutWatch (std::move (receivers));
            mainOutWatch->lookOn (*watch);
        }
    watch->start();
}

std::shared_ptr<SequencerDestinations> MyManta::systemSequencer()
{
    return makeAlsaSequencerDestinations ("Padweave watch");
}

MyManta::~MyManta()
{
    // Nothing is announced any more once the program ends. The sequencer's
    // watch, the connection's watcher and the engine loop end with their
    // members, in that order, and none with a time limit.
    mainOutWatch.reset();
    watch.reset();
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
    if (endHeldNotes)
        loop.player().panic(); // which also forgets the held pads and applies the new mode
    else
        loop.player().settingsChanged();
}

void MyManta::watchMainOutReceivers (std::unique_ptr<PortReceivers> receivers)
{
    mainOutWatch.reset();
    if (receivers == nullptr)
        return;

    mainOutWatch = makeMainOutWatch (std::move (receivers));
    mainOutWatch->start();
}

std::unique_ptr<ReceiverWatch> MyManta::makeMainOutWatch (std::unique_ptr<PortReceivers> receivers)
{
    return std::make_unique<ReceiverWatch> (std::move (receivers), [this] {
        data.status.reportErrorsOf ([this] { loop.player().receiverConnected(); }, "Engine error: ");
    });
}
