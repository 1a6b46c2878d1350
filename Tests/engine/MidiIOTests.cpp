#include "MidiIO.h"
#include "MidiRecorder.h"

#include <gtest/gtest.h>

namespace
{
using Lines = std::vector<std::string>;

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
        recorder.clear();
        midi.expOut = expOut;
        midi.sendNoteOn (3, 60, 100);
        midi.sendPolyAfter (3, 60, 40);
        midi.sendNoteOff (3, 60, 100);
        EXPECT_EQ (recorder.lines(), (Lines { "main ch3 on 60 v100", "main ch3 poly 60=40", "main ch3 off 60 v0" }));
    }
}

TEST_F (MidiIOTest, ControllersAndPressureFollowTheExpressionFlag)
{
    midi.sendContController (2, 7, 90);
    midi.sendChannelPressure (2, 33);
    midi.expOut = true;
    midi.sendContController (2, 7, 91);
    midi.sendChannelPressure (2, 34);
    midi.sendContControllerHiRes (2, 1, 64, 10);
    EXPECT_EQ (recorder.lines(), (Lines { "main ch2 cc 7=90", "main ch2 pressure 33", "exp ch2 cc 7=91",
                                          "exp ch2 pressure 34", "exp ch2 cc 1=64", "exp ch2 cc 33=10" }));
}

TEST_F (MidiIOTest, HiResPairIsMsbThenLsbOnOnePort)
{
    midi.sendContControllerHiRes (1, 1, 64, 10);
    EXPECT_EQ (recorder.lines(), (Lines { "main ch1 cc 1=64", "main ch1 cc 33=10" }));
}

TEST_F (MidiIOTest, NoteOffAlwaysCarriesVelocityZero)
{
    midi.sendNoteOff (1, 72, 100);
    const auto sent = recorder.messages();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_TRUE (sent[0].message.isNoteOff());
    EXPECT_EQ (sent[0].message.getVelocity(), 0);
}

TEST_F (MidiIOTest, NoteOnVelocityIsPassedAsItsLowByte)
{
    midi.sendNoteOn (1, 60, 300);
    midi.sendNoteOn (1, 61, 127);
    EXPECT_EQ (recorder.lines(), (Lines { "main ch1 on 60 v44", "main ch1 on 61 v127" }));
}

TEST_F (MidiIOTest, PanicSendsAllNotesOffOnEveryChannelOfTheMainPortOnly)
{
    midi.expOut = true;
    midi.panicButton();
    const auto sent = recorder.messages();
    ASSERT_EQ (sent.size(), 16u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (sent[static_cast<size_t> (i)].port, MidiIO::Port::main);
        EXPECT_TRUE (sent[static_cast<size_t> (i)].message.isAllNotesOff());
        EXPECT_EQ (sent[static_cast<size_t> (i)].message.getChannel(), i + 1);
        EXPECT_EQ (sent[static_cast<size_t> (i)].message.getControllerNumber(), 123);
        EXPECT_EQ (sent[static_cast<size_t> (i)].message.getControllerValue(), 0);
    }
}

TEST_F (MidiIOTest, MissingPortDropsItsMessagesAndSaysSo)
{
    // There is no ALSA sequencer on the test machines, so neither port exists
    // unless the machine has one; either way the observer learns the truth.
    midi.sendNoteOn (1, 60, 1);
    midi.expOut = true;
    midi.sendContController (1, 1, 1);
    const auto sent = recorder.messages();
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].portOpen, midi.mainOutput != nullptr);
    EXPECT_EQ (sent[1].portOpen, midi.expOutput != nullptr);
}

TEST (MidiIO, ConstructionReportsEachPort)
{
    ::testing::internal::CaptureStdout();
    {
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
    auto recorder = std::make_unique<MidiRecorder> (midi);
    midi.sendNoteOn (1, 60, 1);
    EXPECT_EQ (recorder->size(), 1u);
    recorder.reset();
    EXPECT_NO_THROW (midi.sendNoteOn (1, 60, 1));
}
