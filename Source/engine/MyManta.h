#pragma once

#include "DeviceConnection.h"
#include "EngineLoop.h"
#include "MantaData.h"
#include "MidiIO.h"
#include "ReceiverWatch.h"
#include "SequencerDestinations.h"
#include "SequencerWatch.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// The program's engine: the settings model and the MIDI output it plays
// with, the engine loop that plays the Manta, the connection that opens one
// and watches for it, and the one watch of the sequencer, which re-announces
// the MPE zone to a synthesiser that connects.
class MyManta final
{
public:
    static constexpr int noPad = -1;
    static constexpr int allPads = LedRequest::allPads;

    // On the system's sequencer, through a client of its own ("Padweave
    // watch"), or without one where there is none.
    MyManta();
    // On the sequencer given (nullptr: none), which the program's other
    // looks at the sequencer (the connection keeper) share.
    explicit MyManta (std::shared_ptr<SequencerDestinations> sequencerToWatch);
    static std::shared_ptr<SequencerDestinations> systemSequencer();
    // The watches and the engine loop end (without a time limit) before the
    // model and the MIDI output they use.
    ~MyManta();

    using ConnectResult = DeviceConnection::ConnectResult;

    MantaData& model() { return data; }
    const MantaData& model() const { return data; }
    MidiIO& midiOutput() { return midi; }
    const MidiIO& midiOutput() const { return midi; }
    // Connecting, disconnecting, the device's state and its notices.
    DeviceConnection& connection() { return deviceConnection; }

    ConnectResult connect() { return deviceConnection.connect(); }
    void disconnect() { deviceConnection.disconnect(); }
    // From any thread.
    DeviceStatus deviceStatus() const { return deviceConnection.deviceStatus(); }
    // Connected, and the engine thread not asked to end.
    bool isPlaying() const { return deviceConnection.isPlaying(); }

    // Takes up settings the user changed: the expression port follows the
    // model, and held notes end when the change gives them another meaning
    // (endsHeldNotes below); otherwise only notes whose routing changed end.
    void takeSettings (const MantaSettings& before, const MantaSettings& after);
    // The same for settings replaced or put back whole (a file loaded, an
    // undo), where the caller knows whether held notes end.
    void takeWholeSettings (bool endsHeldNotes);
    // Whether a held note, started under `before`, cannot go on under
    // `after`: another voice mode, thinning, controller resolution or port
    // for its expression would leave its messages unmatched.
    static bool endsHeldNotes (const MantaSettings& before, const MantaSettings& after);

    // What the Manta's buttons ask for besides playing (a transposition, a
    // set chosen) the engine thread posts to the message thread: JUCE's
    // message loop (both programs run one) wakes for the posts' eventfd and
    // calls carryOutPosts(), which tests without a loop call themselves.
    // a transposition moves the model's layout there, under the model's own
    // locks, and the engine is told whether it was taken; a set chosen goes
    // to onSetChosen. Posts dropped because the message thread fell behind
    // are said on the status line.
    void carryOutPosts();
    // Told, on the message thread, of a set chosen with the Manta's buttons.
    void onSetChosen (std::function<void (SetChoice)> handler) { setChosen = std::move (handler); }

    // The Panic button: every note ends on its own channel, then All Notes
    // Off on every channel, then in MPE the zone again. From any thread; the
    // engine does it (see EngineCommands).
    void panic() { loop.commands().post (EngineCommand::panic); }

    // The sequencer client and its one watch, a thread that sleeps until
    // the sequencer announces a change; nullptr where there is no sequencer.
    const std::shared_ptr<SequencerDestinations>& sequencer() const { return sequencerClient; }
    SequencerWatch* sequencerWatch() { return watch.get(); }

    // Who connects to "MantaMainOut" is watched on the sequencer's watch, so
    // that a synthesiser connected at any time, in any order, is told the
    // MPE zone at the announcement of its connection. Tests hand in their
    // own list instead, watched on a thread of its own. nullptr stops watching.
    void watchMainOutReceivers (std::unique_ptr<PortReceivers> receivers);

private:
    std::unique_ptr<ReceiverWatch> makeMainOutWatch (std::unique_ptr<PortReceivers> receivers);
    PostsToMessageThread& posts() { return loop.player().postsToMessageThread(); }
    void carryOut (const EnginePost& post);
    void carryOutPostsReportingErrors();
    // Tests reach the parts themselves through it.
    friend class EngineProbe;

    MantaData data;
    MidiIO midi;
    EngineLoop loop { data, midi };
    // After the loop, which it starts and stops: it goes first.
    DeviceConnection deviceConnection { loop, data };
    // Last, so that they are built after and stopped before what they use.
    const std::shared_ptr<SequencerDestinations> sequencerClient;
    std::unique_ptr<SequencerWatch> watch;
    std::unique_ptr<ReceiverWatch> mainOutWatch;

    // The message thread's: sets chosen, the last octave move answered (a
    // take-back asks after it), and the drops already said.
    std::function<void (SetChoice)> setChosen;
    PostsToMessageThread::Answer lastOctaveAnswer;
    std::uint32_t droppedPostsSaid = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyManta)
};
