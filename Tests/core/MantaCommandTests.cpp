/*
 * Runs LED and configuration commands on a manta and compares its 16-byte ledFrame, and the report
 * sent from it, with worked values. One table pairs a starting frame and a command with the
 * expected frame; another lists calls that must throw and change nothing. Data goes from the
 * command to ledFrame, then to a shared transmit queue, and reaches the virtual device when
 * MantaUSB::HandleEvents runs. In the expected frames bytes 0 to 5 are yellow pad rows, 6 the
 * buttons, 7 and 8 the sliders, 9 the configuration flags and 10 to 15 red pad rows. The single
 * tests at the end cover queue order and sensor scaling.
 */
#include "TestHelpers.h"

#include <array>
#include <functional>

namespace vm = virtualmanta;
using Frame = std::array<unsigned char, 16>;

namespace
{
// Takes a copy so that two frames can be compared by value: == on built-in arrays would compare
// addresses. The copy also keeps its bytes when a later command edits ledFrame.
Frame frameOf (const Manta& manta)
{
    Frame frame {};
    std::copy (std::begin (manta.ledFrame), std::end (manta.ledFrame), frame.begin());
    return frame;
}

// Bytes not named stay 0, so an expected frame must list every nonzero byte, including those the
// command leaves alone. Indices must be 0 to 15; if one is repeated, the last value stands.
Frame frameWith (std::initializer_list<std::pair<int, unsigned char>> bytes)
{
    Frame frame {};
    for (const auto& [index, value] : bytes)
        frame[static_cast<size_t> (index)] = value;
    return frame;
}

// Writes straight into ledFrame and so queues nothing. What is queued afterwards comes from the
// command under test and not from the setup.
void preset (Manta& manta, const Frame& frame)
{
    std::copy (frame.begin(), frame.end(), manta.ledFrame);
}

// Makes a state other than Off, Yellow and Red, which a normal call could not express, to reach
// the state check inside the commands.
MantaServer::LEDState badState (int value)
{
    return static_cast<MantaServer::LEDState> (value);
}
} // namespace

struct FrameCase
{
    const char* name;
    Frame before;
    // Run once per case. It must queue a report even when it alters no byte, as the
    // ResendChangesNothing and SliderRedChangesNothingButIsSent cases require.
    std::function<void (MantaServer&)> command;
    // The whole frame is compared, so a command that disturbs a neighbouring byte fails too.
    Frame after;
};

// GoogleTest finds this overload by argument type and uses it in failure output; without it the
// struct would be shown as raw bytes.
void PrintTo (const FrameCase& c, std::ostream* os) { *os << c.name; }

class LedFrameTest : public VirtualMantaTest, public ::testing::WithParamInterface<FrameCase> {};

// The device is plugged and connected before the command because only a connected manta queues its
// frame. The edit is checked first, then the bytes that reach the device, so a failure shows which
// half went wrong.
TEST_P (LedFrameTest, EditsTheFrameAndQueuesItWhenConnected)
{
    const auto& c = GetParam();
    const int device = vm::plug (L"9");
    RecordingManta manta;
    manta.Connect (0);
    preset (manta, c.before);

    c.command (manta); // through the MantaServer interface
    EXPECT_EQ (frameOf (manta), c.after);

    // The command only queues; this poll does the writing. The size is asserted before written[0]
    // is read, since indexing an empty vector would be undefined.
    MantaUSB::HandleEvents();
    const auto written = vm::writtenReports (device);
    ASSERT_EQ (written.size(), 1u);
    // The written report has one byte in front of the frame, so this frameOf overload, which takes
    // a report, is needed to line the two up.
    EXPECT_EQ (::frameOf (written[0]), std::vector<unsigned char> (c.after.begin(), c.after.end()));
}

using S = MantaServer;

// Pad n is bit n % 8 of row n / 8, so pad 9 is 0x02 in byte 1, and red pad 47 is 0x80 in byte 10 +
// 5. Row and slider masks are mirrored: 0x80 lands as 0x01. Column mask bits are rows, so 0x21 in
// column 3 sets 0x08 in bytes 10 and 15; bits 6 and 7 have no row and would index past the red
// rows. Button n uses bit n of byte 6 for yellow and bit n + 4 for red. Case names must be unique
// and alphanumeric for GoogleTest.
INSTANTIATE_TEST_SUITE_P (
    Commands, LedFrameTest,
    ::testing::Values (
        FrameCase { "PadYellowSetsYellowClearsRed", frameWith ({ { 11, 0x02 } }),
                    [] (S& m) { m.SetPadLED (S::Yellow, 9); }, frameWith ({ { 1, 0x02 } }) },
        FrameCase { "PadRedSetsRedClearsYellow", frameWith ({ { 5, 0x80 } }),
                    [] (S& m) { m.SetPadLED (S::Red, 47); }, frameWith ({ { 15, 0x80 } }) },
        FrameCase { "PadOffClearsBoth", frameWith ({ { 0, 0x01 }, { 10, 0x03 } }),
                    [] (S& m) { m.SetPadLED (S::Off, 0); }, frameWith ({ { 10, 0x02 } }) },
        FrameCase { "RowMaskTopBitIsColumnZero", Frame {},
                    [] (S& m) { m.SetPadLEDRow (S::Yellow, 2, 0x80); }, frameWith ({ { 2, 0x01 } }) },
        FrameCase { "RowMaskLowBitIsColumnSeven", Frame {},
                    [] (S& m) { m.SetPadLEDRow (S::Yellow, 0, 0x01); }, frameWith ({ { 0, 0x80 } }) },
        FrameCase { "RowOffLeavesUnmaskedPads", frameWith ({ { 1, 0xFF } }),
                    [] (S& m) { m.SetPadLEDRow (S::Off, 1, 0x0F); }, frameWith ({ { 1, 0x0F } }) },
        FrameCase { "RowRedMovesPadsFromYellow", frameWith ({ { 3, 0xFF } }),
                    [] (S& m) { m.SetPadLEDRow (S::Red, 3, 0xC0); }, frameWith ({ { 3, 0xFC }, { 13, 0x03 } }) },
        FrameCase { "ColumnMaskBitIsRow", Frame {},
                    [] (S& m) { m.SetPadLEDColumn (S::Red, 3, 0x21); }, frameWith ({ { 10, 0x08 }, { 15, 0x08 } }) },
        FrameCase { "ColumnMaskIgnoresBitsSixAndSeven", Frame {},
                    [] (S& m) { m.SetPadLEDColumn (S::Red, 3, 0xE1); }, frameWith ({ { 10, 0x08 }, { 15, 0x08 } }) },
        FrameCase { "FrameAppliesEveryRow", frameWith ({ { 14, 0x01 } }),
                    [] (S& m) {
                        // Row 0 gets only column 0 and row 5 only column 7, so both ends of the
                        // array and the mirrored bit order are tested at once. The preset red pad
                        // in byte 14 survives because row 4 has an empty mask.
                        unsigned char masks[6] = { 0x80, 0, 0, 0, 0, 0x01 };
                        m.SetPadLEDFrame (S::Yellow, masks);
                    },
                    frameWith ({ { 0, 0x01 }, { 5, 0x80 }, { 14, 0x01 } }) },
        FrameCase { "SliderYellowReversesTheMask", Frame {},
                    [] (S& m) { m.SetSliderLED (S::Yellow, 0, 0x80); }, frameWith ({ { 7, 0x01 } }) },
        FrameCase { "SliderOffClearsMaskedBits", frameWith ({ { 8, 0xFF } }),
                    [] (S& m) { m.SetSliderLED (S::Off, 1, 0x0F); }, frameWith ({ { 8, 0x0F } }) },
        FrameCase { "SliderRedChangesNothingButIsSent", frameWith ({ { 7, 0x10 } }),
                    [] (S& m) { m.SetSliderLED (S::Red, 0, 0xFF); }, frameWith ({ { 7, 0x10 } }) },
        FrameCase { "ButtonRed", frameWith ({ { 6, 0x04 } }),
                    [] (S& m) { m.SetButtonLED (S::Red, 2); }, frameWith ({ { 6, 0x40 } }) },
        FrameCase { "ButtonYellow", frameWith ({ { 6, 0x80 } }),
                    [] (S& m) { m.SetButtonLED (S::Yellow, 3); }, frameWith ({ { 6, 0x08 } }) },
        FrameCase { "ButtonOff", frameWith ({ { 6, 0x21 } }),
                    [] (S& m) { m.SetButtonLED (S::Off, 1); }, frameWith ({ { 6, 0x01 } }) },
        FrameCase { "ResendChangesNothing", frameWith ({ { 4, 0x42 } }),
                    [] (S& m) { m.ResendLEDState(); }, frameWith ({ { 4, 0x42 } }) },
        FrameCase { "ClearPadsAndButtonsKeepsSlidersAndConfig",
                    frameWith ({ { 0, 1 }, { 5, 2 }, { 6, 0x11 }, { 7, 0x80 }, { 8, 0x01 }, { 9, 0x04 }, { 10, 3 }, { 15, 4 } }),
                    [] (S& m) { m.ClearPadAndButtonLEDs(); }, frameWith ({ { 7, 0x80 }, { 8, 0x01 }, { 9, 0x04 } }) },
        FrameCase { "ClearButtons", frameWith ({ { 0, 1 }, { 6, 0xFF } }),
                    [] (S& m) { m.ClearButtonLEDs(); }, frameWith ({ { 0, 1 } }) },
        FrameCase { "TurboOn", Frame {}, [] (S& m) { m.SetTurboMode (true); }, frameWith ({ { 9, 0x04 } }) },
        FrameCase { "RawOffKeepsOtherFlags", frameWith ({ { 9, 0x0D } }),
                    [] (S& m) { m.SetRawMode (false); }, frameWith ({ { 9, 0x05 } }) },
        FrameCase { "Bit5ControlOn", Frame {},
                    [] (S& m) { m.SetLEDControl (S::Bit5Control, true); }, frameWith ({ { 9, 0x20 } }) },
        FrameCase { "Bit1ControlOn", Frame {},
                    [] (S& m) { m.SetLEDControl (S::Bit1Control, true); }, frameWith ({ { 9, 0x02 } }) }),
    [] (const ::testing::TestParamInfo<FrameCase>& param) { return std::string (param.param.name); });

// A call that must throw std::invalid_argument, with the exact text it must carry.
struct ErrorCase
{
    const char* name;
    std::function<void (MantaServer&)> command;
    // Compared character for character. Where two arguments are bad, the text tells which check
    // ran first.
    const char* message;
};

void PrintTo (const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CommandErrorTest : public VirtualMantaTest, public ::testing::WithParamInterface<ErrorCase> {};

// Validation has to finish before the first edit: a command that threw halfway would leave
// ledFrame different from what the device was last sent.
TEST_P (CommandErrorTest, RejectsBeforeChangingAnything)
{
    const auto& c = GetParam();
    vm::plug (L"9");
    RecordingManta manta;
    manta.Connect (0);
    // Nonzero bytes are spread over yellow pads, buttons, sliders, flags and red pads, so a stray
    // set or clear in these areas is likely to show.
    const Frame before = frameWith ({ { 0, 0x5A }, { 6, 0x12 }, { 7, 0x33 }, { 9, 0x01 }, { 12, 0x81 } });
    preset (manta, before);

    try
    {
        c.command (manta);
        // FAIL returns from the test, so the frame checks below are skipped when nothing was
        // thrown. An exception of another type passes the catch and is reported by GoogleTest
        // itself.
        FAIL() << "expected std::invalid_argument";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), c.message);
    }
    EXPECT_EQ (frameOf (manta), before);
    // Also shows that Connect on its own queues nothing.
    EXPECT_FALSE (manta.MessageQueued());
}

// Limits are tested on their first bad value: pad 48, row 6, column 8, slider 2, button 4. The
// TestedBeforeState cases pass a bad index and a bad state together and expect the index message,
// which fixes the order of the checks. Null arrays must be refused before they are read.
INSTANTIATE_TEST_SUITE_P (
    Commands, CommandErrorTest,
    ::testing::Values (
        ErrorCase { "PadBelowRange", [] (S& m) { m.SetPadLED (S::Yellow, -1); }, "Invalid Pad Index" },
        ErrorCase { "PadAboveRange", [] (S& m) { m.SetPadLED (S::Yellow, 48); }, "Invalid Pad Index" },
        ErrorCase { "PadIndexTestedBeforeState", [] (S& m) { m.SetPadLED (badState (7), 48); }, "Invalid Pad Index" },
        ErrorCase { "PadState", [] (S& m) { m.SetPadLED (badState (3), 0); }, "Invalid state" },
        ErrorCase { "NegativeState", [] (S& m) { m.SetPadLED (badState (-1), 0); }, "Invalid state" },
        ErrorCase { "Row", [] (S& m) { m.SetPadLEDRow (S::Red, 6, 0xFF); }, "Invalid Row Index" },
        ErrorCase { "RowTestedBeforeState", [] (S& m) { m.SetPadLEDRow (badState (9), -1, 0xFF); }, "Invalid Row Index" },
        ErrorCase { "RowState", [] (S& m) { m.SetPadLEDRow (badState (9), 0, 0xFF); }, "Invalid state" },
        ErrorCase { "Column", [] (S& m) { m.SetPadLEDColumn (S::Red, 8, 0x01); }, "Invalid Column Index" },
        ErrorCase { "ColumnTestedBeforeState", [] (S& m) { m.SetPadLEDColumn (badState (4), -3, 0x01); }, "Invalid Column Index" },
        ErrorCase { "FrameState", [] (S& m) { unsigned char masks[6] = {}; m.SetPadLEDFrame (badState (5), masks); }, "Invalid state" },
        ErrorCase { "FrameWithoutMasks", [] (S& m) { m.SetPadLEDFrame (S::Red, nullptr); }, "Invalid Row Masks" },
        ErrorCase { "Slider", [] (S& m) { m.SetSliderLED (S::Yellow, 2, 0x01); }, "Invalid Slider Index" },
        ErrorCase { "SliderTestedBeforeState", [] (S& m) { m.SetSliderLED (badState (3), -1, 0x01); }, "Invalid Slider Index" },
        ErrorCase { "SliderState", [] (S& m) { m.SetSliderLED (badState (3), 0, 0x01); }, "Invalid state" },
        ErrorCase { "Button", [] (S& m) { m.SetButtonLED (S::Red, 4); }, "Invalid Button Index" },
        ErrorCase { "ButtonState", [] (S& m) { m.SetButtonLED (badState (3), 0); }, "Invalid state" },
        ErrorCase { "ControlType", [] (S& m) { m.SetLEDControl (static_cast<S::LEDControlType> (3), true); }, "Invalid Control Type" },
        ErrorCase { "NegativeControlType", [] (S& m) { m.SetLEDControl (static_cast<S::LEDControlType> (-1), false); }, "Invalid Control Type" },
        ErrorCase { "MaxSensorValuesWithoutValues", [] (S& m) { m.SetMaxSensorValues (nullptr); }, "Invalid Sensor Values" }),
    [] (const ::testing::TestParamInfo<ErrorCase>& param) { return std::string (param.param.name); });

using MantaCommandTest = VirtualMantaTest;

// Without a connection an LED command still edits ledFrame and queues nothing, while Recalibrate
// throws. Red pad 0 is bit 0 of byte 10. Byte 9 must still be 0 after the throw, or a later frame
// would carry a recalibration request nobody made.
TEST_F (MantaCommandTest, DisconnectedCommandsChangeTheFrameOnly)
{
    RecordingManta manta;
    manta.SetPadLED (MantaServer::Red, 0);
    EXPECT_EQ (manta.ledFrame[10], 0x01);
    EXPECT_FALSE (manta.MessageQueued());
    EXPECT_THROW (manta.Recalibrate(), MantaNotConnectedException);
    EXPECT_EQ (manta.ledFrame[9], 0);
}

// Ordinary writes replace a waiting entry, but switching a control off adds one of its own: one
// pad entry plus two offs makes three. If the offs were merged, the device might not see the flag
// go down.
TEST_F (MantaCommandTest, ControlOffAlwaysAppendsAnEntry)
{
    vm::plug (L"9");
    RecordingManta manta;
    manta.Connect (0);
    manta.SetPadLED (MantaServer::Yellow, 1);
    manta.SetLEDControl (MantaServer::Bit0Control, false);
    manta.SetLEDControl (MantaServer::Bit0Control, false);
    // The queue is static and shared by all links, so it is read under its mutex.
    std::lock_guard<std::recursive_mutex> lock (MantaUSB::listMutex);
    EXPECT_EQ (MantaUSB::txQueue.size(), 3u);
}

// The first on and the pad edit share one entry, and the off is appended behind it. The last on
// then overwrites the older entry, leaving flag 1 first and flag 0 second. The device therefore
// ends with the flag cleared although ledFrame has it set.
TEST_F (MantaCommandTest, LedUpdateSequenceLeavesTheDeviceWithTheFlagCleared)
{
    const int device = vm::plug (L"9");
    RecordingManta manta;
    manta.Connect (0);
    manta.SetLEDControl (MantaServer::Bit0Control, true);
    manta.SetPadLED (MantaServer::Red, 5);
    manta.SetLEDControl (MantaServer::Bit0Control, false);
    manta.SetLEDControl (MantaServer::Bit0Control, true);
    EXPECT_EQ (manta.ledFrame[9] & 0x01, 0x01);

    // Each poll writes at most one report. The third poll would expose an unexpected third entry.
    MantaUSB::HandleEvents();
    MantaUSB::HandleEvents();
    MantaUSB::HandleEvents();
    const auto written = vm::writtenReports (device);
    ASSERT_EQ (written.size(), 2u);
    // Index 1 + 9 skips the leading byte of the report to reach frame byte 9. Red pad 5 is 0x20 in
    // frame byte 10, and both reports carry it because the off frame was built after the pad edit.
    EXPECT_EQ (written[0][1 + 9] & 0x01, 0x01);
    EXPECT_EQ (written[1][1 + 9] & 0x01, 0x00);
    EXPECT_EQ (written[0][1 + 10], 0x20);
    EXPECT_EQ (written[1][1 + 10], 0x20);
}

// The request is a pulse: flag 0x40 goes out together with turbo's 0x04 as 0x44, and a second
// report puts back 0x04. Both must stay separate entries, since merging them would lose the
// request.
TEST_F (MantaCommandTest, RecalibrateSendsTheRequestThenClearsIt)
{
    const int device = vm::plug (L"9");
    RecordingManta manta;
    manta.Connect (0);
    manta.SetTurboMode (true);
    MantaUSB::HandleEvents();
    // Drops the turbo report sent by the poll above, so the count below covers Recalibrate alone.
    vm::clearWrittenReports();

    manta.Recalibrate();
    MantaUSB::HandleEvents();
    MantaUSB::HandleEvents();
    const auto written = vm::writtenReports (device);
    ASSERT_EQ (written.size(), 2u);
    EXPECT_EQ (written[0][1 + 9], 0x44);
    EXPECT_EQ (written[1][1 + 9], 0x04);
    EXPECT_EQ (manta.ledFrame[9], 0x04);
}

// Sensor n uses entry n of the maxima, so pad 0 is entry 1 and the array needs 53 entries. The
// scaling is value * 210 / maximum: 128 * 210 / 177 is about 151.9 and gives 152, while 128 * 210
// / 255 is about 105.4 and gives 105.
TEST_F (MantaCommandTest, MaxSensorValuesChangeDecodingButNotTheFrame)
{
    // Raw 128 decodes differently under the two maxima (raw 255 would give
    // 210 under both, and could not tell them apart).
    RecordingManta manta;
    auto report = idleReport();
    report[1] = 0; // raw 128 for pad 0
    feed (manta, report);
    EXPECT_EQ (manta.previousValues[1], 152) << "under the device's average maximum";

    int values[53];
    std::fill (std::begin (values), std::end (values), 255);
    manta.SetMaxSensorValues (values);
    EXPECT_EQ (manta.maxSensorValues[1], 255);
    feed (manta, report);
    EXPECT_EQ (manta.previousValues[1], 105) << "under a maximum of 255";
    EXPECT_EQ (frameOf (manta), Frame {});
}

// 0x21 is 00100001 and mirrors to 10000100, which is 0x84. The loop then checks for all 256 bytes
// that mirroring twice gives the byte back, so no two inputs can share a result.
TEST (ByteReverse, MirrorsTheBitOrder)
{
    EXPECT_EQ (Manta::byteReverse (0x01), 0x80);
    EXPECT_EQ (Manta::byteReverse (0x80), 0x01);
    EXPECT_EQ (Manta::byteReverse (0x0F), 0xF0);
    EXPECT_EQ (Manta::byteReverse (0x21), 0x84);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ (Manta::byteReverse (Manta::byteReverse (static_cast<unsigned char> (v))), v);
}
