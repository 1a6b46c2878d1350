/*
 * Feeds hand-built input reports to a RecordingManta and checks the decoded values and the exact
 * order of the events it logs. A DeviceState is turned into a report by buildReport, feed passes
 * it to the decoder, and the log holds what came out. The manta remembers the previous reading of
 * each sensor, so the tests depend on the order of reports and use a new manta where a clean start
 * is needed. Sensors 1 to 48 are the pads, 49 to 52 the buttons, and bytes 53 to 56 carry the two
 * sliders.
 */
#include "TestHelpers.h"

using virtualmanta::buildReport;
using virtualmanta::DeviceState;

namespace
{
// Pad 33 has a calibrated maximum of exactly 210, so its decoded values equal
// its raw values and any number 0..210 can be scripted.
constexpr int exactPad = 33;

// Everything but the one pad keeps its DeviceState default, which raises no events, so what is
// logged belongs to this pad.
virtualmanta::Report withPad (int pad, int value)
{
    DeviceState state;
    state.pads[static_cast<size_t> (pad)] = value;
    return buildReport (state);
}

// Clears the log but not the decoder's memory of earlier readings, so the result is what this
// report alone caused, given the reports before it. The frame counter is not reset here.
std::vector<std::string> eventsOf (RecordingManta& manta, const virtualmanta::Report& report)
{
    manta.log.events.clear();
    feed (manta, report);
    return manta.log.events;
}
} // namespace

// Two successive readings of one sensor and the velocity expected from them.
struct VelocityCase
{
    int previous, current, velocity;
};

void PrintTo (const VelocityCase& c, std::ostream* os) { *os << "(" << c.previous << ", " << c.current << ") -> " << c.velocity; }

class CalculateVelocityTest : public ::testing::TestWithParam<VelocityCase> {};

TEST_P (CalculateVelocityTest, MatchesWorkedValues)
{
    const auto c = GetParam();
    EXPECT_EQ (Manta::CalculateVelocity (c.previous, c.current), c.velocity);
}

INSTANTIATE_TEST_SUITE_P (WorkedValues, CalculateVelocityTest,
                          ::testing::Values (VelocityCase { 1, 1, 1 }, VelocityCase { 20, 100, 48 },
                                             VelocityCase { 50, 50, 54 }, VelocityCase { 100, 0, 46 },
                                             VelocityCase { 150, 50, 105 }, VelocityCase { 210, 0, 127 },
                                             VelocityCase { 210, 210, 92 }));

// A touch must not get velocity 0, because the decoder sends 0 to mean release, and 127 is the
// largest MIDI value. Inputs run to 255, beyond the 210 the decoder produces. ASSERT stops at the
// first bad pair instead of logging thousands.
TEST (CalculateVelocity, StaysWithinMidiRangeForEveryPairOfReadings)
{
    for (int p = 0; p <= 255; ++p)
        for (int q = 0; q <= 255; ++q)
        {
            const int v = Manta::CalculateVelocity (p, q);
            ASSERT_GE (v, 1) << p << "," << q;
            ASSERT_LE (v, 127) << p << "," << q;
        }
}

// A report byte is signed and 128 is added before scaling: -128 becomes 0, 0 becomes 128, and 49
// becomes 177, which is pad 0's maximum and so gives 210.
TEST_F (VirtualMantaTest, PadZeroScaling)
{
    struct Case { signed char raw; int decoded; };
    for (const auto c : { Case { -128, 0 }, Case { 0, 152 }, Case { 49, 210 } })
    {
        // A new manta for each case keeps the previous reading out of the result.
        RecordingManta manta;
        auto report = idleReport();
        report[1] = static_cast<unsigned char> (c.raw);
        feed (manta, report);
        EXPECT_EQ (manta.previousValues[1], c.decoded) << "raw " << int (c.raw);
    }
}

TEST_F (VirtualMantaTest, ValuesAboveTheMaximumAreClampedTo210)
{
    // Pad 0's maximum is 177: raw 255 scales to 302, which must not wrap to 46.
    RecordingManta manta;
    auto report = idleReport();
    for (int s = 1; s <= 52; ++s)
        report[static_cast<size_t> (s)] = 127; // raw 255
    feed (manta, report);
    for (int s = 1; s <= 52; ++s)
        EXPECT_EQ (manta.previousValues[s], 210) << "sensor " << s;
    EXPECT_EQ (manta.log.events.front(), "pad 0,0 #0 = 210");
}

// The input here is already in the range from 0 up, since the decoder adds the 128 before it calls
// this. Were it added again, 0 would not give 0. Sensor 34 is pad 33, whose maximum of 210 makes
// scaling the identity.
TEST_F (VirtualMantaTest, ScaleSensorValueAddsNoOffset)
{
    RecordingManta manta;
    EXPECT_EQ (manta.ScaleSensorValue (177, 1), 210);
    EXPECT_EQ (manta.ScaleSensorValue (0, 1), 0);
    EXPECT_EQ (manta.ScaleSensorValue (100, 34), 100);
}

// Velocity needs two readings. The first nonzero report gives only the value; the second gives the
// velocity, and no value event because 120 has not changed. On release velocity 0 comes before the
// value 0, so a listener gets the note end first.
TEST_F (VirtualMantaTest, TouchHeldAndReleasedGivesEventsInOrder)
{
    RecordingManta manta;
    const int row = exactPad / 8, column = exactPad % 8;
    const std::string pad = "pad " + std::to_string (row) + "," + std::to_string (column) + " #" + std::to_string (exactPad);

    EXPECT_TRUE (eventsOf (manta, withPad (exactPad, 0)).empty());
    EXPECT_EQ (eventsOf (manta, withPad (exactPad, 120)), (std::vector<std::string> { pad + " = 120" }));
    EXPECT_EQ (eventsOf (manta, withPad (exactPad, 120)),
               (std::vector<std::string> { pad + " velocity " + std::to_string (Manta::CalculateVelocity (120, 120)) }));
    EXPECT_EQ (eventsOf (manta, withPad (exactPad, 0)),
               (std::vector<std::string> { pad + " velocity 0", pad + " = 0" }));
}

// When the pad is released before a second touch reading, the 0 serves as the second reading. The
// owed velocity from 80 and 0 is sent first, then the release, so a short tap still yields a start
// and an end.
TEST_F (VirtualMantaTest, TouchSeenInOneReportOnly)
{
    RecordingManta manta;
    const std::string pad = "pad 4,1 #33";
    EXPECT_EQ (eventsOf (manta, withPad (exactPad, 80)), (std::vector<std::string> { pad + " = 80" }));
    EXPECT_EQ (eventsOf (manta, withPad (exactPad, 0)),
               (std::vector<std::string> { pad + " velocity " + std::to_string (Manta::CalculateVelocity (80, 0)),
                                           pad + " velocity 0", pad + " = 0" }));
}

// From 40 to 90 the velocity goes ahead of the value. The later 95 gives a value only: velocity is
// worked out once per touch.
TEST_F (VirtualMantaTest, VelocityComesFromTheFirstTwoReadingsFollowedByTheChange)
{
    RecordingManta manta;
    feed (manta, withPad (exactPad, 40));
    EXPECT_EQ (eventsOf (manta, withPad (exactPad, 90)),
               (std::vector<std::string> { "pad 4,1 #33 velocity " + std::to_string (Manta::CalculateVelocity (40, 90)),
                                           "pad 4,1 #33 = 90" }));
    EXPECT_EQ (eventsOf (manta, withPad (exactPad, 95)), (std::vector<std::string> { "pad 4,1 #33 = 95" }));
}

// Pad n is sensor n + 1 and button n is sensor 49 + n, so these two sit on either side of the
// border. Expected values go through reachableValue because scaling cannot hit every number
// exactly.
TEST_F (VirtualMantaTest, SensorIndicesMapToPadsAndButtons)
{
    RecordingManta manta;
    DeviceState state;
    state.pads[47] = 100;
    state.buttons[0] = 100;
    const auto events = eventsOf (manta, buildReport (state));
    const int pad47 = virtualmanta::reachableValue (48, 100);
    const int button0 = virtualmanta::reachableValue (49, 100);
    EXPECT_EQ (events, (std::vector<std::string> { "pad 5,7 #47 = " + std::to_string (pad47),
                                                   "button 0 = " + std::to_string (button0) }));

    // The button's velocity and release go to the button events, never to a pad.
    EXPECT_EQ (eventsOf (manta, idleReport()),
               (std::vector<std::string> { "pad 5,7 #47 velocity " + std::to_string (Manta::CalculateVelocity (pad47, 0)),
                                           "pad 5,7 #47 velocity 0", "pad 5,7 #47 = 0",
                                           "button 0 velocity " + std::to_string (Manta::CalculateVelocity (button0, 0)),
                                           "button 0 velocity 0", "button 0 = 0" }));
}

// Byte 0 and bytes 57 to 63 are filled with noise and must cause no event, while the frame event
// still fires. The idle report goes first so that the second differs from it only in those bytes.
TEST_F (VirtualMantaTest, UndecodedBytesOnlyProduceFrameEvent)
{
    RecordingManta manta;
    feed (manta, idleReport());
    auto report = idleReport();
    report[0] = 0x55;
    for (size_t b = 57; b < 64; ++b)
        report[b] = 0xAA;
    manta.log.frames = 0;
    EXPECT_TRUE (eventsOf (manta, report).empty());
    EXPECT_EQ (manta.log.frames, 1);
}

// FrameEvent runs after the sensor bytes were decoded in place and before the log gets its first
// entry. It sees 123 for pad 33, not the signed byte 123 - 128 that was sent.
TEST_F (VirtualMantaTest, FrameEventSeesTheDecodedReportBeforeAnyOtherEvent)
{
    struct FrameWatcher : RecordingManta
    {
        void FrameEvent (unsigned char* frame) override
        {
            seenPad = frame[34];
            seenSliderLow = frame[53];
            eventsBefore = log.events.size();
        }
        // Starting values no real call could produce, so the test fails if the hook is not called.
        int seenPad = -1, seenSliderLow = -1;
        size_t eventsBefore = 99;
    } manta;

    DeviceState state;
    state.pads[exactPad] = 123;
    // Slider positions take two bytes with the low one first, so 0x0102 puts 0x02 into byte 53.
    state.sliders[0] = 0x0102;
    feed (manta, buildReport (state));
    EXPECT_EQ (manta.seenPad, 123);
    EXPECT_EQ (manta.seenSliderLow, 0x02);
    EXPECT_EQ (manta.eventsBefore, 0u);
}

// A slider at 65535 in the first report raises nothing, while one at 200 does.
TEST_F (VirtualMantaTest, FirstSliderReport)
{
    RecordingManta manta;
    DeviceState state;
    state.sliders = { 65535, 200 };
    EXPECT_EQ (eventsOf (manta, buildReport (state)), (std::vector<std::string> { "slider 1 = 200" }));
}

// Both halves of the position must count as a change: 1000 to 1001 alters only the low byte, and
// 1001 to 1257 only the high one. An unchanged report in between gives no event.
TEST_F (VirtualMantaTest, SliderMovingOneStepFiresWithTheNewPosition)
{
    RecordingManta manta;
    DeviceState state;
    state.sliders = { 1000, 65535 };
    EXPECT_EQ (eventsOf (manta, buildReport (state)), (std::vector<std::string> { "slider 0 = 1000" }));
    EXPECT_TRUE (eventsOf (manta, buildReport (state)).empty());
    state.sliders = { 1001, 65535 };
    EXPECT_EQ (eventsOf (manta, buildReport (state)), (std::vector<std::string> { "slider 0 = 1001" }));
    state.sliders = { 1001 + 256, 65535 };
    EXPECT_EQ (eventsOf (manta, buildReport (state)), (std::vector<std::string> { "slider 0 = 1257" }));
}

// Pad 0 has a maximum of 177 and so only 178 useful raw steps for 211 values, which is why a
// request may come back one off, but no more.
TEST_F (VirtualMantaTest, BuildReportRoundTripsEveryReachableValue)
{
    for (int sensor = 1; sensor <= 52; ++sensor)
        for (int value = 0; value <= 210; ++value)
        {
            const int reachable = virtualmanta::reachableValue (sensor, value);
            ASSERT_LE (std::abs (reachable - value), 1) << "sensor " << sensor << " value " << value;
        }

    RecordingManta manta;
    DeviceState state;
    // Gives each pad its own value, from 3 to 191, so that swapped or shifted pads cannot pass
    // unnoticed.
    for (int pad = 0; pad < 48; ++pad)
        state.pads[static_cast<size_t> (pad)] = 4 * pad + 3;
    feed (manta, buildReport (state));
    for (int pad = 0; pad < 48; ++pad)
        EXPECT_EQ (manta.previousValues[pad + 1], virtualmanta::reachableValue (pad + 1, 4 * pad + 3));
}
