// Sets switched from the Manta's buttons and by a host's Program Change,
// through the whole instrument: the set loads as any settings file does,
// and the pads confirm it, or say it could not load.

#include "InstrumentProbe.h"
#include "Instrument.h"
#include "MessageLoopWait.h"
#include "SettingsFileMaker.h"
#include "TestFolder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

namespace vm = virtualmanta;

namespace
{
// Runs a whole Instrument on temporary folders. Tests put events in at the device or at the host's
// MIDI callback and read the outcome from the model, where the channel tells which set is in use:
// 11 for set 1, 13 for set 3, 5 for none loaded yet.
class SetSwitchingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The virtual Manta is reached through a namespace and not owned by the fixture, so it is
        // reset before the instrument is made, to start apart from earlier tests.
        vm::reset();
        for (int set = 1; set <= 3; ++set)
            settingsFileWithChannel (sets.get(), "0" + juce::String (set) + " set.manta", set + 10);
        // It replaces the good file the loop has just written but keeps its name, so "03
        // set.manta" still counts as set 3.
        sets.getChildFile ("02 set.manta").replaceWithText ("<dataTree channel=\"99\"/>"); // a set that cannot load

        Instrument::Options options { config.getChildFile ("Padweave.settings"), {}, {}, {} };
        // Instead of opening a port, the factory keeps the name and the callback and hands back a
        // null input. A test can then call hostCallback itself, in the place of a MIDI driver.
        options.makeInputPort = [this] (const juce::String& name, juce::MidiInputCallback* callback) {
            portName = name;
            hostCallback = callback;
            return std::unique_ptr<juce::MidiInput>();
        };
        instrument = std::make_unique<Instrument> (options);
        instrument->useSets (sets.get());
        // No set file holds channel 5, so leaving 5 proves that a set was loaded and staying at 5
        // proves that none was.
        model().channel.store (5);
    }

    // Ends the instrument while the folders and the fields its port factory writes to still exist.
    void TearDown() override { instrument.reset(); }

    MantaData& model() { return instrument->model(); }
    EngineDevice& device() { return EngineProbe::device (InstrumentProbe::engine (*instrument)); }
    bool sounding (int pad) { return EngineProbe::player (InstrumentProbe::engine (*instrument)).noteAllocator().isSounding (pad); }

    // Both octave buttons held, a pad touched and let go, the buttons released.
    void chooseWithPad (int pad)
    {
        device().ButtonVelocityEvent (0, 100);
        device().ButtonVelocityEvent (1, 100);
        // The pad must come while both buttons are down to count as a choice. Pads count from 0
        // and sets from 1, so pad 2 asks for set 3.
        device().PadEvent (0, 0, pad, 150);
        device().PadEvent (0, 0, pad, 0);
        device().ButtonVelocityEvent (1, 0);
        device().ButtonVelocityEvent (0, 0);
    }

    LedColour shown (int pad) { return model().padColourShown (model().activeLayout(), pad); }

    TestFolder sets { "padweave-sets" };
    TestFolder config { "padweave-config" };
    juce::String portName;
    juce::MidiInputCallback* hostCallback = nullptr;
    std::unique_ptr<Instrument> instrument;
};
} // namespace

TEST_F (SetSwitchingTest, APadChoosesItsSetAndThePadsShowItsNumberForAMoment)
{
    // This pad is not let go, so its note would still sound at the end if loading the set did not
    // stop it.
    device().PadEvent (0, 0, 9, 150);
    ASSERT_TRUE (sounding (9));

    chooseWithPad (2);
    // The choice is only carried out later on the message thread, so the checks below must come
    // after this wait. Set 3 was written with channel 3 + 10 = 13.
    ASSERT_TRUE (waitUntil ([this] { return model().channel.load() == 13; })) << "set 3 is loaded on the message thread";
    EXPECT_EQ (instrument->setSwitcher().current(), 3);
    EXPECT_EQ (instrument->settingsFile(), sets.getChildFile ("03 set.manta"));
    EXPECT_FALSE (sounding (9)) << "a new set ends the held notes, as loading any file does";
    EXPECT_EQ (model().isoLayout.isoNote[0].load(), 30) << "the chord's octave moves cancel";

    // The picture of set 3 is yellow on pads 0 and 1, red on pad 2 and off on the other 45.
    for (int pad = 0; pad < 48; ++pad)
        EXPECT_EQ (shown (pad), pad < 2 ? LedColour::yellow : pad == 2 ? LedColour::red : LedColour::off) << pad;
    EXPECT_EQ (model().ledRequest.load(), LedRequest::allPads);

    // The picture ends without further input; the wait allows three times its length, so that a
    // slow machine does not fail the test.
    EXPECT_TRUE (waitUntil ([this] { return ! model().padLights.showsPicture(); }, 3 * SetSwitcher::pictureMs));
    EXPECT_EQ (shown (3), model().isoLayout.ledsShown[3].load()) << "then the layout again";
}

TEST_F (SetSwitchingTest, ASetThatCannotLoadShowsTheErrorAndTheOldSettingsPlayOn)
{
    juce::StringArray messages;
    model().status.onMessage = [&messages] (const juce::String& m) { messages.add (m); };
    struct Case
    {
        int pad;
        const char* said;
    };
    // Pad 1 asks for a set that is in the list but damaged, pad 7 for set 8, past the end of the
    // list of three. The messages differ, but both must leave channel 5 alone and turn the pads
    // red.
    for (const auto& c : { Case { 1, "Set 2 could not load; the settings in use play on" },
                           Case { 7, "There is no set 8: the set list has 3" } })
    {
        messages.clear();
        // Without this the red picture of the first case could still be up and pass for that of
        // the second.
        model().padLights.endPicture();
        chooseWithPad (c.pad);
        EXPECT_TRUE (waitUntil ([&] { return messages.contains (c.said); })) << messages.joinIntoString ("|");
        ASSERT_TRUE (model().padLights.showsPicture());
        EXPECT_EQ (model().channel.load(), 5);
        for (int pad = 0; pad < 48; ++pad)
            EXPECT_EQ (shown (pad), LedColour::red) << pad;
    }
    // The handler refers to the local messages, and the instrument outlives this function until
    // TearDown, so the handler is taken off first.
    model().status.onMessage = nullptr;
}

TEST_F (SetSwitchingTest, ProgramChangeInAndTheSemitoneButtonsChooseSets)
{
    ASSERT_NE (hostCallback, nullptr);
    EXPECT_EQ (portName, "MantaIn");

    // JUCE takes the channel first, counted from 1, then the program, counted from 0.
    hostCallback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::programChange (1, 0));
    ASSERT_TRUE (waitUntil ([this] { return model().channel.load() == 11; })) << "program 0 is set 1";

    // Next from set 1 is set 2, which cannot load: set 1 plays on and stays current.
    device().ButtonVelocityEvent (0, 100);
    // Both octave buttons stay down to the end of the test, so that buttons 3 and 2 step through
    // the sets instead of transposing.
    device().ButtonVelocityEvent (1, 100);
    device().ButtonVelocityEvent (3, 100);
    ASSERT_TRUE (waitUntil ([this] { return model().padLights.showsPicture(); }));
    EXPECT_EQ (model().channel.load(), 11);
    EXPECT_EQ (instrument->setSwitcher().current(), 1);
    device().ButtonVelocityEvent (3, 0);
    // Previous from set 1 wraps round to the last.
    device().ButtonVelocityEvent (2, 100);
    // Had the failed set 2 become current, the step back would lead to set 1 and channel 11, not
    // to set 3 and channel 13.
    ASSERT_TRUE (waitUntil ([this] { return model().channel.load() == 13; }));
    EXPECT_EQ (model().isoLayout.isoNote[0].load(), 30) << "the semitone buttons transposed nothing";
}
