/*
 * Joins the model, the MIDI output, the engine loop and the sequencer's watch, and carries work
 * between their threads. Settings changes and newly connected receivers reach the engine as posted
 * commands. In the other direction, the engine's posts wake the message loop through a file
 * descriptor and are carried out there on the model. The constructor attaches the receiver watch
 * before it starts the sequencer's watch, and the destructor unregisters the descriptor before
 * either watch goes.
 */
#include "MyManta.h"

#include "OutputLog.h"

#include <juce_events/juce_events.h>

MyManta::MyManta() : MyManta (systemSequencer()) {}

MyManta::MyManta (std::shared_ptr<SequencerDestinations> sequencerToWatch)
    : sequencerClient (std::move (sequencerToWatch))
{
    logDebugLine ("themanta constructed  \n");
    // The callback runs on whichever thread runs the message loop, when one does.
    juce::LinuxEventLoop::registerFdCallback (posts().wakeUpFd(), [this] (int) { carryOutPostsReportingErrors(); });
    if (sequencerClient == nullptr)
        return;
    watch = std::make_unique<SequencerWatch> (sequencerClient);
    if (midi.mainOutput != nullptr)
        if (auto receivers = sequencerPortReceivers (sequencerClient, midi.mainOutput->getIdentifier()))
        {
            mainOutWatch = makeMainOutWatch (std::move (receivers));
            mainOutWatch->lookOn (*watch);
        }
    // Started even without a main port or a list of its receivers, since sequencerWatch() hands
    // this watch to others too.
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
    juce::LinuxEventLoop::unregisterFdCallback (posts().wakeUpFd());
    // Ends before the sequencer's watch it was put on, and while the loop its callback posts to
    // still exists.
    mainOutWatch.reset();
    watch.reset();
}

bool MyManta::endsHeldNotes (const MantaSettings& before, const MantaSettings& after)
{
    // One difference is enough: switching only exprOut gives true, while a change confined to
    // other settings gives false.
    return before.polyMono != after.polyMono || before.thin != after.thin || before.hirescc != after.hirescc
           || before.exprOut != after.exprOut;
}

void MyManta::takeSettings (const MantaSettings& before, const MantaSettings& after)
{
    takeWholeSettings (endsHeldNotes (before, after));
}

void MyManta::carryOutPosts()
{
    // Cleared before the queue is emptied, so a post arriving meanwhile can wake the loop again.
    // Cleared afterwards, it could wipe out the wake-up of a post the loop had just missed.
    posts().clearWakeUp();
    while (const auto post = posts().take())
        carryOut (*post);

    const auto dropped = posts().dropped();
    if (dropped != droppedPostsSaid)
    {
        // The count is a running total, so only the growth is told: 5 dropped with 3 already said
        // reports 2 presses.
        const auto lost = dropped - droppedPostsSaid;
        droppedPostsSaid = dropped;
        data.status.report (juce::String (lost) + (lost == 1 ? " press" : " presses")
                            + " of the Manta's buttons did nothing: the program was too busy to take them");
    }
}

void MyManta::carryOutPostsReportingErrors()
{
    // No exception leaves the message loop's callback.
    try
    {
        carryOutPosts();
    }
    catch (const std::exception& error)
    {
        data.status.report (juce::String ("Error: ") + error.what());
    }
}

void MyManta::carryOut (const EnginePost& post)
{
    switch (post.kind)
    {
        case EnginePost::Kind::transposition:
        {
            const bool taken = data.transpose (post.semitones);
            if (post.answerWanted)
            {
                lastOctaveAnswer = { post.ticket, taken };
                posts().answer (post.ticket, taken);
            }
            return;
        }
        case EnginePost::Kind::takeBack:
            // Only a move that was taken is undone, as a refused one changed nothing. Just the
            // latest answer is kept, so a take-back with an older ticket does nothing. The
            // semitones are applied as posted, without a change of sign.
            if (lastOctaveAnswer.ticket == post.ticket && lastOctaveAnswer.taken)
                data.transpose (post.semitones);
            return;
        case EnginePost::Kind::setChoice:
            if (setChosen)
                setChosen (post.choice);
            return;
    }
}

void MyManta::takeWholeSettings (bool endHeldNotes)
{
    // The expression port follows the model, wherever the settings came from.
    midi.expOut.store (data.exprOut.load());
    loop.commands().post (endHeldNotes ? EngineCommand::takeSettingsEndingNotes : EngineCommand::takeSettings);
}

void MyManta::watchMainOutReceivers (std::unique_ptr<PortReceivers> receivers)
{
    // The old watch ends before a new one is made, so two never announce the same connection.
    mainOutWatch.reset();
    if (receivers == nullptr)
        return;

    mainOutWatch = makeMainOutWatch (std::move (receivers));
    mainOutWatch->start();
}

std::unique_ptr<ReceiverWatch> MyManta::makeMainOutWatch (std::unique_ptr<PortReceivers> receivers)
{
    // Told on the watch's thread: the engine announces (see EngineCommands).
    return std::make_unique<ReceiverWatch> (std::move (receivers), [this] {
        loop.commands().post (EngineCommand::receiverConnected);
    });
}
