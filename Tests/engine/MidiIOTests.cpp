/*
 * Checks what MidiIO sends, on which port, and how it treats the observers that listen to it. The
 * fixture joins a MidiIO to a MidiRecorder; a test calls a send method, then compares the recorded
 * lines or the raw messages. A message reaches the recorder even when its port could not be
 * opened, so the tests need no MIDI device. The later tests build their own MidiIO, to take its
 * ports away, to capture what it prints, or to remove an observer while it is being told of a
 * message.
 */
#include "MidiIO.h"
#include "MidiRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
using Lines = std::vector<std::string>;

// The order of the two members matters: the recorder is built on midi, so midi must come first,
// and the reverse order of destruction then ends the recorder while midi still exists.
struct MidiIOTest : ::testing::Test
{
    MidiIO midi;
    MidiRecorder recorder { midi };
};
} // namespace

TEST_F (MidiIOTest, NotesAndAftertouchAlwaysUseTheMainPort)
{
    for (bool expOut : { false, true })
    {
        // The recorder gathers lines until it is cleared; without this the second pass would
        // compare six lines with three.
        recorder.clear();
        midi.expOut = expOut;
        midi.sendNoteOn (3, 60, 100);
        midi.sendPolyAfter (3, 60, 40);
        midi.sendNoteOff (3, 60);
        EXPECT_EQ (recorder.lines(), (Lines { "main ch3 on 60 v100", "main ch3 poly 60=40", "main ch3 off 60 v64" }));
    }
}

TEST_F (MidiIOTest, ControllersAndPressureFollowTheExpressionFlag)
{
    midi.sendContController (2, 7, 90);
    midi.sendChannelPressure (2, 33);
    midi.expOut = true;
    midi.sendContController (2, 7, 91);
    midi.sendChannelPressure (2, 34);
    // The 14-bit pair follows the flag as well: controller 1 carries the high part and 1 + 32 = 33
    // the low part, both on the expression port.
    midi.sendContControllerHiRes (2, 1, 64, 10);
    EXPECT_EQ (recorder.lines(), (Lines { "main ch2 cc 7=90", "main ch2 pressure 33", "exp ch2 cc 7=91",
                                          "exp ch2 pressure 34", "exp ch2 cc 1=64", "exp ch2 cc 33=10" }));
}

TEST_F (MidiIOTest, HiResPairIsMsbThenLsbOnOnePort)
{
    midi.sendContControllerHiRes (1, 1, 64, 10);
    EXPECT_EQ (recorder.lines(), (Lines { "main ch1 cc 1=64", "main ch1 cc 33=10" }));
}

TEST_F (MidiIOTest, NoteOffCarriesTheMiddleVelocityOfASenderWithoutReleaseVelocity)
{
    // A synthesiser that reads release velocity takes 0 as the slowest release.
    midi.sendNoteOff (1, 72);
    const auto sent = recorder.messages();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].message.isNoteOff());
    // JUCE's isNoteOff() also accepts a note-on at velocity 0, so only the raw status byte tells
    // the two apart: 0x80 is a note-off on channel 1, 0x90 would be a note-on.
    EXPECT_EQ (sent[0].message.getRawData()[0], 0x80) << "a true note-off, not a note-on at velocity 0";
    EXPECT_EQ (sent[0].message.getVelocity(), 64);
}

TEST_F (MidiIOTest, ValuesOutOfRangeAreRefusedNotFoldedIntoOthers)
{
    // JUCE would keep the low 7 bits: velocity 300 would play as 44.
    struct Case { const char* what; std::function<void (MidiIO&)> send; };
    // Each case has one value outside its range. Velocity 0 is among them because a receiver reads
    // such a note-on as a note-off. Controller 40 has no 14-bit form: the pairs are 0 to 31 with
    // their low parts at 32 to 63.
    const Case cases[] = {
        { "velocity 300", [] (MidiIO& m) { m.sendNoteOn (1, 60, 300); } },
        { "velocity 0", [] (MidiIO& m) { m.sendNoteOn (1, 60, 0); } },
        { "note 128", [] (MidiIO& m) { m.sendNoteOn (1, 128, 100); } },
        { "note -1", [] (MidiIO& m) { m.sendNoteOff (1, -1); } },
        { "channel 0", [] (MidiIO& m) { m.sendNoteOn (0, 60, 100); } },
        { "channel 17", [] (MidiIO& m) { m.sendPolyAfter (17, 60, 1); } },
        { "aftertouch 128", [] (MidiIO& m) { m.sendPolyAfter (1, 60, 128); } },
        { "controller value 200", [] (MidiIO& m) { m.sendContController (1, 7, 200); } },
        { "controller 128", [] (MidiIO& m) { m.sendContController (1, 128, 0); } },
        { "pressure -3", [] (MidiIO& m) { m.sendChannelPressure (1, -3); } },
        { "14-bit controller 40", [] (MidiIO& m) { m.sendContControllerHiRes (1, 40, 1, 1); } },
        { "14-bit LSB 128", [] (MidiIO& m) { m.sendContControllerHiRes (1, 1, 1, 128); } },
        { "parameter value 128", [] (MidiIO& m) { m.sendRegisteredParameter (1, 6, 128); } },
    };
    for (const auto& c : cases)
    {
        EXPECT_THROW (c.send (midi), std::invalid_argument) << c.what;
        // The recorder is not cleared between cases, so the count must stay at 0 throughout. The
        // case with LSB 128 has a valid MSB, which shows that both halves are checked before the
        // first is sent.
        EXPECT_EQ (recorder.size(), 0u) << c.what << ": nothing, not even half of a pair, was sent";
    }
    midi.sendNoteOn (16, 127, 127);
    EXPECT_EQ (recorder.lines(), (Lines { "main ch16 on 127 v127" })) << "the edges themselves are fine";
}

TEST_F (MidiIOTest, RegisteredParameterIsSetThenClosedOnTheMainPort)
{
    midi.expOut = true;
    midi.sendRegisteredParameter (1, 6, 15);
    // Controllers 101 and 100 select parameter 0/6 and controller 6 sets its value. The closing
    // 127/127 selects no parameter, so that a later controller 6 cannot change this one by
    // accident.
    EXPECT_EQ (recorder.lines(), (Lines { "main ch1 cc 101=0", "main ch1 cc 100=6", "main ch1 cc 6=15", "main ch1 cc 101=127",
                                          "main ch1 cc 100=127" }));
}

TEST_F (MidiIOTest, PanicSendsAllNotesOffOnEveryChannelOfTheMainPortOnly)
{
    midi.expOut = true;
    midi.allNotesOff();
    const auto sent = recorder.messages();
    ASSERT_EQ (sent.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (sent[static_cast<size_t> (i)].port, MidiIO::Port::main);
        EXPECT_TRUE (sent[static_cast<size_t> (i)].message.isAllNotesOff());
        // JUCE counts channels from 1, so message 0 belongs to channel 1 and message 15 to channel
        // 16.
        EXPECT_EQ (sent[static_cast<size_t> (i)].message.getChannel(), i + 1);
        EXPECT_EQ (sent[static_cast<size_t> (i)].message.getControllerNumber(), 123);
        EXPECT_EQ (sent[static_cast<size_t> (i)].message.getControllerValue(), 0);
    }
}

TEST (MidiIO, MissingPortsDropTheirMessagesAndSaySo)
{
    // As on a machine without an ALSA sequencer: no port can be created.
    MidiIO midi ([] (const juce::String&) { return std::unique_ptr<juce::MidiOutput>(); });
    MidiRecorder recorder (midi);
    EXPECT_FALSE (midi.isOpen (MidiIO::Port::main));
    EXPECT_FALSE (midi.isOpen (MidiIO::Port::expression));
    midi.sendNoteOn (1, 60, 1);
    midi.expOut = true;
    midi.sendContController (1, 1, 1);
    const auto sent = recorder.messages();
    ASSERT_EQ (sent.size(), 2u) << "the observer still sees every message";
    EXPECT_FALSE (sent[0].portOpen);
    EXPECT_EQ (sent[1].port, MidiIO::Port::expression);
    EXPECT_FALSE (sent[1].portOpen);
}

TEST (MidiIO, ConstructionReportsEachPort)
{
    ::testing::internal::CaptureStdout();
    {
        // The inner block makes and destroys the MidiIO while stdout is still captured. Either
        // message is accepted for each port, so the result does not depend on whether the machine
        // has a sequencer.
        MidiIO midi;
    }
    const auto output = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE (output.find ("created MantaOut main out \n") != std::string::npos
                 || output.find ("failed to create main out \n") != std::string::npos) << output;
    EXPECT_TRUE (output.find ("created MantaOut exp out \n") != std::string::npos
                 || output.find ("failed to create exp out \n") != std::string::npos) << output;
    EXPECT_LT (output.find ("main out"), output.find ("exp out")) << "main is created first";
}

TEST (MidiIO, ObserversCanBeRemoved)
{
    MidiIO midi;
    MidiRecorder staying (midi);
    auto leaving = std::make_unique<MidiRecorder> (midi);
    midi.sendNoteOn (1, 60, 1);
    EXPECT_EQ (leaving->size(), 1u);
    midi.removeObserver (leaving.get());
    midi.sendNoteOn (1, 61, 1);
    EXPECT_EQ (leaving->size(), 1u) << "a removed observer hears nothing more";
    EXPECT_EQ (staying.size(), 2u);
    leaving.reset(); // removing twice is harmless
    midi.sendNoteOn (1, 62, 1);
    EXPECT_EQ (staying.size(), 3u);
}

// The engine thread may be telling an observer of a message when another
// thread removes it and lets it go: removing waits for that to end.
TEST (MidiIO, RemovingAnObserverWaitsForTheSendTellingIt)
{
    // Raises one flag on entry and the other 300 ms later. A removal that did not wait would
    // return between the two and find finished still false.
    struct SlowListener final : MidiIO::Observer
    {
        void midiSent (MidiIO::Port, const juce::MidiMessage&, bool) override
        {
            inside.store (true);
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            finished.store (true);
        }
        std::atomic<bool> inside { false };
        std::atomic<bool> finished { false };
    } listener;

    MidiIO midi;
    midi.addObserver (&listener);
    std::thread sender ([&midi] { midi.sendNoteOn (1, 60, 100); });
    // Removal may start only once the sender is inside midiSent(). If it came earlier, the
    // listener might not be told at all, and finished would stay false for the wrong reason.
    while (! listener.inside.load())
        std::this_thread::yield();
    midi.removeObserver (&listener);
    EXPECT_TRUE (listener.finished.load()) << "removed while a send was still telling it";
    // The thread must be joined before it goes out of scope, or the program terminates; hence the
    // check above is an EXPECT, which does not leave the test early.
    sender.join();
}

// An observer may remove itself as it is told, without waiting for itself.
TEST (MidiIO, AnObserverCanRemoveItselfWhileBeingTold)
{
    struct LeavesAtOnce final : MidiIO::Observer
    {
        explicit LeavesAtOnce (MidiIO& midiToLeave) : midi (midiToLeave) {}
        void midiSent (MidiIO::Port, const juce::MidiMessage&, bool) override
        {
            ++told;
            // This runs inside the send that is telling the observer. If removal waited for that
            // send here, it would wait for itself and the test would hang.
            midi.removeObserver (this);
        }
        MidiIO& midi;
        int told = 0;
    };

    MidiIO midi;
    LeavesAtOnce leaving (midi);
    midi.addObserver (&leaving);
    midi.sendNoteOn (1, 60, 100);
    midi.sendNoteOn (1, 61, 100);
    EXPECT_EQ (leaving.told, 1);
}
