// The instrument without a window: what it does with settings files, with
// edits while notes sound, and what it tells its listeners.

#include "InstrumentProbe.h"
#include "Instrument.h"
#include "SettingsFileMaker.h"
#include "TestTime.h"
#include "TestFolder.h"

#include <csignal>

#include <sys/resource.h>
#include "VirtualManta.h"
#include "VirtualSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vm = virtualmanta;

namespace
{
// What a view would be told.
class Told final : public Instrument::Listener
{
public:
    void instrumentMessage (const juce::String& message) override { messages.add (message); }
    void deviceShown (DeviceShown state, const juce::String& detail) override { devices.push_back ({ state, detail }); }
    void settingsReplaced() override { ++replaced; }
    void settingsFileUsed() override { ++filesUsed; }

    // Messages and device states go into separate lists that keep their own order, and a restart
    // does not empty them. Tests clear them or look at the last entry where earlier ones would get
    // in the way.
    juce::StringArray messages;
    std::vector<std::pair<DeviceShown, juce::String>> devices;
    int replaced = 0;
    int filesUsed = 0;
};

// Gives each test an instrument whose memory and recovery files lie in a folder of its own. The
// files outlast the instrument, so a second start() finds what the first one left.
class InstrumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vm::reset();
        memory = folder.getChildFile ("config").getChildFile ("Padweave.settings");
        recovery = folder.getChildFile ("config").getChildFile ("recovery.manta");
        start();
    }

    void TearDown() override
    {
        stop();
    }

    // A start of the program: a new instrument on the same memory.
    void start()
    {
        // The old instrument has to be gone before the new one is built, because both use the same
        // two files. Assigning the new one alone would build it while the old one still lived.
        stop();
        instrument = std::make_unique<Instrument> (Instrument::Options { memory, recovery, {}, {} });
        instrument->addListener (&told);
    }

    void stop()
    {
        // Nothing is held at the very first start, hence the check. The listener leaves first, so
        // what the instrument might say while it is being destroyed is not recorded.
        if (instrument != nullptr)
            instrument->removeListener (&told);
        instrument.reset();
    }

    juce::File settingsFile (const juce::String& name, int channel) { return settingsFileWithChannel (folder.get(), name, channel); }

    MantaData& model() { return instrument->model(); }
    MyManta& engine() { return InstrumentProbe::engine (*instrument); }
    bool sounding (int pad) { return EngineProbe::player (engine()).noteAllocator().isSounding (pad); }
    // A pad held, as the device reports it.
    void hold (int pad)
    {
        EngineProbe::device (engine()).PadEvent (0, 0, pad, 0);
        EngineProbe::device (engine()).PadEvent (0, 0, pad, 150);
        // Proves that the note sounds before a test goes on; otherwise a later check that it has
        // ended would pass without anything having ended.
        ASSERT_TRUE (sounding (pad));
    }

    TestFolder folder { "padweave-instrument" };
    juce::File memory, recovery;
    Told told;
    std::unique_ptr<Instrument> instrument;
};
} // namespace

TEST_F (InstrumentTest, ALoadedFileIsInUseRememberedAndEndsHeldNotes)
{
    const auto file = settingsFile ("evening.manta", 7);
    hold (4);
    EXPECT_TRUE (instrument->loadSettingsFile (file));
    EXPECT_EQ (model().channel.load(), 7);
    EXPECT_FALSE (sounding (4)) << "held notes belong to the old settings";
    EXPECT_EQ (instrument->settingsFile(), file);
    EXPECT_EQ (instrument->memory().file(), file);
    EXPECT_FALSE (instrument->hasUnsavedChanges());
    EXPECT_EQ (told.messages.joinIntoString ("|"), "Loaded \"evening.manta\"");
    EXPECT_EQ (told.replaced, 1) << "a view shows the new settings";
    EXPECT_EQ (told.filesUsed, 1);

    start();
    // The name of the file lives in the memory file and so survives the restart, while the file
    // itself is not loaded by constructing the instrument.
    EXPECT_EQ (instrument->memory().file(), file) << "for the next start";
    EXPECT_EQ (instrument->settingsFile(), juce::File()) << "nothing loaded yet";
}

TEST_F (InstrumentTest, ARefusedFileChangesNothingAndSaysWhy)
{
    const auto good = settingsFile ("good.manta", 5);
    ASSERT_TRUE (instrument->loadSettingsFile (good));
    // Drops the message about the good file, so the count further down covers the refusal alone.
    told.messages.clear();
    hold (9);

    const auto broken = folder.getChildFile ("broken.manta");
    // MIDI has 16 channels, so 99 is out of range. The message has to name both the file and the
    // setting that was refused.
    broken.replaceWithText ("<dataTree channel=\"99\"/>");
    EXPECT_FALSE (instrument->loadSettingsFile (broken));
    EXPECT_EQ (model().channel.load(), 5);
    EXPECT_TRUE (sounding (9)) << "nothing changed, so nothing ends";
    EXPECT_EQ (instrument->settingsFile(), good);
    EXPECT_EQ (instrument->memory().file(), good);
    ASSERT_EQ (told.messages.size(), 1);
    EXPECT_TRUE (told.messages[0].contains ("broken.manta") && told.messages[0].contains ("channel")) << told.messages[0];
}

TEST_F (InstrumentTest, TheFileInUseIsSavedUnderItsOwnName)
{
    // A file whose name has no extension: saving it again must not write a
    // new file beside it, or the next start would load the old settings.
    const auto file = settingsFile ("live", 3);
    ASSERT_TRUE (instrument->loadSettingsFile (file));
    instrument->applyEdit ([this] { model().channel.store (9); });
    EXPECT_TRUE (instrument->hasUnsavedChanges());

    EXPECT_EQ (instrument->saveSettingsFile (instrument->settingsFile()).outcome, FileResult::succeeded);
    EXPECT_FALSE (instrument->hasUnsavedChanges());
    EXPECT_FALSE (folder.getChildFile ("live.manta").exists());
    // A fresh model reads the file back, so the check is on what reached the disk and not on what
    // the instrument still holds.
    MantaData reread;
    ASSERT_EQ (reread.loadFromFile (file).outcome, FileResult::succeeded);
    EXPECT_EQ (reread.channel.load(), 9);
}

struct EditCase
{
    const char* name;
    // Runs inside applyEdit and only stores values; whether notes end is left to the engine.
    std::function<void (MantaData&)> edit;
    bool endsHeldNotes;
    ExpressionMode mode = ExpressionMode::polyAftertouch; // what plays while the note is held
};

// GoogleTest finds this by argument type and prints the case's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo (const EditCase& c, std::ostream* os) { *os << c.name; }

class Edits : public InstrumentTest, public ::testing::WithParamInterface<EditCase> {};

// The engine decides from what changed whether a held note can go on: no
// view tells it.
TEST_P (Edits, EndHeldNotesOnlyWhenTheirMeaningChanges)
{
    const auto& c = GetParam();
    // The mode is set in an edit of its own before the pad is held, since a change of mode ends
    // notes by itself and would hide the effect of the edit under test.
    instrument->applyEdit ([&] { model().expressionMode.store (c.mode); });
    hold (4);
    instrument->applyEdit ([&] { c.edit (model()); });
    // Both directions count: a note cut off by a harmless edit fails the case just as one that
    // plays on with changed meaning does.
    EXPECT_EQ (! sounding (4), c.endsHeldNotes);
    EXPECT_EQ (engine().midiOutput().expOut.load(), model().exprOut.load()) << "the expression port follows the model";
}

// A setting that matters in one mode is tried under that mode: the pad controller with
// ccOneChannel, the MPE zone with mpe. The number of multi channels is changed while poly
// aftertouch plays, where it has no bearing on the note, so the note goes on. The names become
// parts of test names and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Settings, Edits,
    ::testing::Values (
        EditCase { "Channel", [] (MantaData& d) { d.channel.store (12); }, false },
        EditCase { "PollInterval", [] (MantaData& d) { d.pollInterval.store (6); }, false },
        EditCase { "FastVelocity", [] (MantaData& d) { d.fastVel.store (false); }, false },
        EditCase { "Slider", [] (MantaData& d) { d.slider0CC.store (10); }, false },
        EditCase { "Nothing", [] (MantaData&) {}, false },
        EditCase { "PolyMono", [] (MantaData& d) { d.polyMono.store (PolyMono::monoLegato); }, true },
        EditCase { "Thinning", [] (MantaData& d) { d.thin.store (0.2f); }, true },
        EditCase { "HighResolution", [] (MantaData& d) { d.hirescc.store (true); }, true },
        EditCase { "ExpressionPort", [] (MantaData& d) { d.exprOut.store (true); }, true },
        EditCase { "ExpressionModeOff", [] (MantaData& d) { d.expressionMode.store (ExpressionMode::off); }, true },
        EditCase { "PadController", [] (MantaData& d) { d.ccToUse.store (11); }, true, ExpressionMode::ccOneChannel },
        EditCase { "MultiChannelsOutsideTheirMode", [] (MantaData& d) { d.numMultiChannels.store (13); }, false },
        EditCase { "MpeZone", [] (MantaData& d) { d.mpeMembers.store (1); }, true, ExpressionMode::mpe }),
    [] (const ::testing::TestParamInfo<EditCase>& param) { return std::string (param.param.name); });

TEST_F (InstrumentTest, AnEditThatFailsStillPlaysWhatItStored)
{
    hold (4);
    // The exception has to reach the caller, yet what was stored before the throw stays in the
    // model and must be taken by the engine. If it were skipped, the model would show one voice
    // mode while the other played.
    EXPECT_THROW (instrument->applyEdit ([this] {
        model().polyMono.store (PolyMono::monoRetrig);
        throw std::invalid_argument ("polyMono setting error");
    }),
                  std::invalid_argument);
    EXPECT_FALSE (sounding (4)) << "the new voice mode is in force";
}

TEST_F (InstrumentTest, UndoingALoadEndsHeldNotesAndSaysSo)
{
    ASSERT_TRUE (instrument->loadSettingsFile (settingsFile ("a.manta", 6)));
    // The load has already counted once; from zero, the 1 below belongs to the undo.
    told.replaced = 0;
    hold (2);
    instrument->undo();
    EXPECT_EQ (model().channel.load(), 1);
    EXPECT_FALSE (sounding (2));
    EXPECT_EQ (told.replaced, 1);
    EXPECT_EQ (told.messages[told.messages.size() - 1], "Undone: Load settings");
    // The load was the one step there was. A further undo changes nothing, says so, and leaves the
    // redo that follows still possible.
    instrument->undo();
    EXPECT_EQ (told.messages[told.messages.size() - 1], "Nothing to undo");
    instrument->redo();
    EXPECT_EQ (model().channel.load(), 6);
    EXPECT_EQ (told.messages[told.messages.size() - 1], "Redone: Load settings");
}

TEST_F (InstrumentTest, UnsavedSettingsKeptAtAnEndComeBackAsAStep)
{
    // A new instrument has no unsaved changes, so no recovery file may appear; one would make the
    // next start offer settings that nobody lost.
    instrument->keepUnsavedSettingsForNextStart();
    EXPECT_FALSE (recovery.exists()) << "nothing unsaved, nothing kept";

    instrument->applyEdit ([this] { model().channel.store (14); });
    instrument->keepUnsavedSettingsForNextStart();
    start();
    EXPECT_TRUE (instrument->hasKeptSettings());
    // Kept settings are offered, not applied: the model stays at its starting channel until they
    // are asked for.
    EXPECT_EQ (model().channel.load(), 1);

    instrument->restoreKeptSettings();
    EXPECT_EQ (model().channel.load(), 14);
    EXPECT_FALSE (instrument->hasKeptSettings()) << "offered once";
    EXPECT_EQ (told.messages[told.messages.size() - 1], "Restored the settings not saved when Padweave was last ended");
    // The restore is a single undo step, so someone who did not want it gets back to channel 1.
    instrument->undo();
    EXPECT_EQ (model().channel.load(), 1);
}

// An end whose unsaved settings cannot be written (here: a file-size limit,
// as a full disk would) says so, and the next start does not offer the
// settings an earlier end kept as if they were this end's.
TEST_F (InstrumentTest, UnsavedSettingsThatCannotBeKeptAreSaidAndNoOlderOnesOffered)
{
    instrument->applyEdit ([this] { model().channel.store (14); });
    instrument->keepUnsavedSettingsForNextStart();
    // An earlier end has to have kept its settings, channel 14, for the check at the end to mean
    // anything.
    ASSERT_TRUE (recovery.existsAsFile());

    start();
    instrument->applyEdit ([this] { model().channel.store (9); });
    rlimit before {};
    getrlimit (RLIMIT_FSIZE, &before);
    // Writing past the file-size limit raises SIGXFSZ, which by default ends the process. Ignored,
    // it lets the write fail with an error that the instrument can report.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = before;
    // Lowers the soft limit alone. The hard limit stays where it was, so the process may raise the
    // soft one again afterwards.
    tiny.rlim_cur = 64;
    setrlimit (RLIMIT_FSIZE, &tiny);
    instrument->keepUnsavedSettingsForNextStart();
    // The limit and the handler are put back before the first check, as both hold for the whole
    // process and would reach later tests and the runner's own output.
    setrlimit (RLIMIT_FSIZE, &before);
    std::signal (SIGXFSZ, previousHandler);

    ASSERT_FALSE (told.messages.isEmpty());
    EXPECT_TRUE (told.messages[told.messages.size() - 1].startsWith ("Could not keep the unsaved settings for the next start: "))
        << told.messages[told.messages.size() - 1];
    // Channel 14 from the first end must not turn up here as if it were the channel 9 that could
    // not be written.
    start();
    EXPECT_FALSE (instrument->hasKeptSettings()) << "the settings of an earlier end were offered as this end's";
}

TEST_F (InstrumentTest, TheDevicesStatesAreToldBeforeTheirMessages)
{
    instrument->connect();
    ASSERT_EQ (told.devices.size(), 1u);
    EXPECT_EQ (told.devices[0].first, DeviceShown::waiting);
    EXPECT_EQ (told.messages.joinIntoString ("|"), "Could not find an attached Manta; waiting for one to be plugged in");

    // Plugged in while waiting: the watcher connects it, and the listener hears of it.
    engine().connection().watchIntervalMs.store (20);
    vm::plug (L"4321");
    // The limit counts turns of about 10 ms each, not milliseconds. Running the message loop in
    // each turn lets calls meant for the message thread arrive; a plain sleep would hold them
    // back.
    for (int i = 0; i < testtime::limitMs (300) && instrument->deviceStatus().state != DeviceState::connected; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The state can read connected before the listener has been called, so the second report gets
    // a wait of its own.
    for (int i = 0; i < testtime::limitMs (100) && told.devices.size() < 2; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    ASSERT_EQ (told.devices.size(), 2u);
    EXPECT_EQ (told.devices[1].first, DeviceShown::connected);
    EXPECT_EQ (told.devices[1].second, "4321");
    EXPECT_EQ (told.messages[told.messages.size() - 1], "Connected successfully to serial 4321");

    instrument->disconnect();
    EXPECT_EQ (told.devices.back().first, DeviceShown::disconnectedByUser);
    EXPECT_EQ (told.messages[told.messages.size() - 1], "Disconnected");
    EXPECT_EQ (instrument->deviceStatus().state, DeviceState::disconnectedByUser);
}

TEST_F (InstrumentTest, AMantaAnotherProgramPlaysIsSaidOnceAndConnectedWhenFree)
{
    vm::NodeFile node;
    ASSERT_FALSE (node.path.empty());
    // The hold has to be in place before the Manta is plugged in at this path; otherwise connect()
    // could open it first.
    vm::OtherProgramsHold other (node.path);
    ASSERT_TRUE (other.holds());
    vm::plugAt (L"55", node.path);
    engine().connection().watchIntervalMs.store (20);
    const auto pump = [] (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); };

    instrument->connect();
    ASSERT_EQ (told.devices.size(), 1u);
    EXPECT_EQ (told.devices[0], std::make_pair (DeviceShown::cannotOpen, juce::String ("in use by another program")));
    EXPECT_EQ (told.messages.joinIntoString ("|"), Instrument::inUseElsewhereMessage);
    EXPECT_EQ (Instrument::inUseElsewhereMessage,
               "The Manta is in use by another program; it connects by itself once that program lets go of it");

    // At one look every 20 ms this leaves time for about 15, and a message repeated at each look
    // would show in the count.
    pump (300); // many looks
    EXPECT_EQ (told.messages.size(), 1) << "said once for as long as the hold lasts";

    // Nobody calls connect() again from here on: the watcher has to notice by itself that the
    // device is free.
    other.letGo();
    for (int i = 0; i < testtime::limitMs (300) && told.devices.size() < 2; ++i)
        pump (10);
    ASSERT_EQ (told.devices.size(), 2u);
    EXPECT_EQ (told.devices[1].first, DeviceShown::connected);
    EXPECT_EQ (told.messages[told.messages.size() - 1], "Connected successfully to serial 55");
}

TEST_F (InstrumentTest, ErrorsTheEngineReportsReachTheListeners)
{
    model().status.report ("Engine error: something");
    // No message loop runs between the report and this check, so a report made on this thread has
    // to reach the listener directly.
    EXPECT_EQ (told.messages.joinIntoString ("|"), "Engine error: something");
    // TearDown removes the listener once more, so removing one that is already gone has to do no
    // harm.
    instrument->removeListener (&told);
    model().status.report ("Engine error: again");
    EXPECT_EQ (told.messages.size(), 1) << "a listener removed hears nothing more";
}

namespace
{
// The names of the process's threads, as the system shows them (15 characters at most).
std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    // On Linux each directory under /proc/self/task is one thread of the process, and its comm
    // file holds the name followed by a line break, which trim takes off.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names.push_back (task.getChildFile ("comm").loadFileAsString().trim().toStdString());
    return names;
}
} // namespace

// One client and one thread watch the sequencer for the connections chosen
// and for receivers of the MPE zone, and that thread says what it is.
TEST (InstrumentSequencer, IsWatchedByOneNamedThreadOnOneClient)
{
    vm::reset();
    // Declared before the instrument, so it is destroyed after it: the clients made from it never
    // outlive it. The counter captured by the factory below is covered in the same way.
    VirtualSequencer sequencer;
    sequencer.addDestination (virtualdestinations::fluid);
    int clientsMade = 0;
    Instrument::Options options;
    options.makeSequencer = [&] {
        ++clientsMade;
        return sequencer.makeClient();
    };
    Instrument::Options withoutSequencer;
    withoutSequencer.makeSequencer = [] { return nullptr; };
    // Counts the threads while an instrument without a sequencer is alive, then destroys it before
    // the real one is built. What both instruments and the test program run anyway thus cancels
    // out in the comparison below.
    const auto threadsWithout = [&withoutSequencer] {
        Instrument without (withoutSequencer);
        return threadNames().size();
    }();

    Instrument instrument (options);
    EXPECT_EQ (clientsMade, 1);

    // The thread does the keeper's looks: the destination there is listed
    // without a look asked for, and the thread has named itself by then.
    const auto listed = [&instrument] {
        const auto shown = instrument.midiConnections().entries (MidiIO::Port::main);
        return std::any_of (shown.begin(), shown.end(), [] (const ConnectionKeeper::Entry& entry) {
            return entry.present && entry.name == virtualdestinations::fluid.name();
        });
    };
    // The thread looks in its own time, so the test polls for up to the limit and goes on as soon
    // as the destination is listed.
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (testtime::limitMs (2000));
    while (! listed() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    EXPECT_TRUE (listed());

    // Read only after the listing has shown the thread at work; taken earlier, the thread might
    // still carry the name it started with.
    const auto names = threadNames();
    EXPECT_EQ (std::count (names.begin(), names.end(), "seq watch"), 1);
    EXPECT_EQ (names.size(), threadsWithout + 1) << "the sequencer costs one thread";
}
