/*
 * Plays touches, slider moves and button presses into a whole engine and compares the MIDI it
 * sends, line by line and in order. Most tests set the model's atomics, feed events through the
 * EngineTest helpers and read the result with takeMidi(), which also forgets it, so each
 * expectation covers just the events since the last call. Settings are partly read live and partly
 * taken up by takeSettings(), so tests that change the routing call it before they play. Later
 * groups cover notes that must end, one note per touch, shared notes and the note a mono mode
 * restores.
 */
#include "EngineProbe.h"
#include "EngineTestHelpers.h"

// Default isomorphic notes: pad 0 plays 30, pad 1 32, pad 2 34, pad 8 37.

TEST_F (EngineTest, FastVelocityTouchPlaysAndReleases)
{
    // 105 / 210 is 0.5, and 0.5 × 127 is 63.5: the velocity is rounded to 64, while the pressure
    // is cut to 63. The same split runs through the other expectations, such as 150 giving
    // velocity 91 and expression 90.
    pad (0, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 poly 30=63" }));
    pad (0, 106);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 30=64" })) << "later reports only change expression";
    pad (0, 107);
    // 107 stands for 64.7, and 64 was the last value sent.
    EXPECT_TRUE (takeMidi().empty()) << "moved by less than 1 of 127: thinned";
    EXPECT_EQ (EngineProbe::player (*manta).pressureOf (0), 107) << "a thinned value is still stored";
    pad (0, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 30=0", "main ch1 off 30 v64" })) << "the pressure ends at 0, then the note";
}

TEST_F (EngineTest, FastVelocityFollowsTheCurve)
{
    struct Case { int value; float curve; int velocity; };
    // Each case has its own pad value, and so its own curve entry, and what an earlier case stored
    // does not matter. Results outside 0 to 1 end at velocity 1 or 127, and NaN gives 1; a
    // velocity of 0 would mean a note-off in MIDI.
    for (const auto c : { Case { 30, 0.0f, 1 }, Case { 105, 0.5f, 64 }, Case { 210, 1.0f, 127 }, Case { 50, 1.5f, 127 },
                          Case { 60, -0.5f, 1 }, Case { 70, std::numeric_limits<float>::quiet_NaN(), 1 } })
    {
        data().lineGraphCurve.graphMap[c.value].store (c.curve);
        data().expressionMode.store (ExpressionMode::off);
        pad (2, c.value);
        // at() throws on an empty list, so a note that was not sent fails the test instead of
        // reading past the end.
        EXPECT_EQ (takeMidi().at (0), "main ch1 on 34 v" + std::to_string (c.velocity)) << "curve " << c.curve;
        pad (2, 0);
        takeMidi();
    }
}

TEST_F (EngineTest, ChannelSettingApplies)
{
    data().channel.store (9);
    pad (0, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch9 on 30 v64", "main ch9 poly 30=63" }));
}

TEST_F (EngineTest, MantaVelocityModeWaitsForTheDevicesVelocity)
{
    data().fastVel.store (false);
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 100);
    EXPECT_TRUE (takeMidi().empty()) << "no note on the first report";
    velocity (0, 90);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v90" }));
    pad (0, 120);
    EXPECT_TRUE (takeMidi().empty());

    // Created just before the release, because the line looked for is printed by the release.
    CapturedLines captured;
    // Both the velocity event and the pad event report the release, yet a single note-off is
    // expected.
    velocity (0, 0);
    pad (0, 0);
    const auto printed = captured.text();
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 30 v64" }));
    EXPECT_NE (printed.find ("NOTEOFF from Vel padnum = 0 \n"), std::string::npos) << printed;
}

TEST_F (EngineTest, MantaVelocityThroughTheDecoder)
{
    data().fastVel.store (false);
    data().expressionMode.store (ExpressionMode::off);
    // Pad 33 decodes its raw values exactly; it plays 56 in the default layout.
    virtualmanta::DeviceState state;
    state.pads[33] = 120;
    // The decoder is given a copy of the bytes each time, so the second frame is the same as the
    // first whatever happens to the buffer.
    auto report = virtualmanta::buildReport (state);
    auto copy = report;
    EngineProbe::device (*manta).FrameReceived (reinterpret_cast<signed char*> (copy.data()));
    EXPECT_TRUE (takeMidi().empty());
    copy = report;
    EngineProbe::device (*manta).FrameReceived (reinterpret_cast<signed char*> (copy.data()));
    // The first frame sends nothing; the second, with the same value, completes the velocity,
    // which is computed from the two readings 120 and 120.
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 56 v" + std::to_string (Manta::CalculateVelocity (120, 120)) }));
}

TEST_F (EngineTest, FastVelocityIgnoresTheDevicesVelocity)
{
    data().expressionMode.store (ExpressionMode::off);
    // This is the default velocity mode, in which the note starts from the pad report; a velocity
    // event alone starts and ends nothing.
    velocity (0, 90);
    velocity (0, 0);
    EXPECT_TRUE (takeMidi().empty());
}

TEST_F (EngineTest, MonoLegato)
{
    data().polyMono.store (PolyMono::monoLegato);
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64" }));
    pad (1, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 32 v64", "main ch1 off 30 v64" })) << "the new note starts first";
    pad (1, 0);
    // Pad 0 is still held, so its note returns when pad 1 lets go, and the on again comes before
    // the off.
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 off 32 v64" })) << "restored with the velocity A played";
    pad (0, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 30 v64" }));
    EXPECT_TRUE (notes().heldPads.empty());
}

TEST_F (EngineTest, MonoLegatoReleasingAnOlderPadLeavesTheSoundingNote)
{
    data().polyMono.store (PolyMono::monoLegato);
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 105);
    pad (1, 105);
    takeMidi();
    // The release sends nothing but must still take pad 0 off the held list, or releasing pad 1
    // would bring note 30 back.
    pad (0, 0);
    EXPECT_TRUE (takeMidi().empty()) << "A is already silent";
    pad (1, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 32 v64" }));
}

TEST_F (EngineTest, MonoRetrig)
{
    data().polyMono.store (PolyMono::monoRetrig);
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 105);
    pad (1, 105);
    // Retrig differs from legato in the order: the old note ends before the new one starts, here
    // and when pad 0's note is restored.
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 off 30 v64", "main ch1 on 32 v64" }));
    pad (1, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 32 v64", "main ch1 on 30 v64" }));
    pad (0, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 30 v64" }));
}

TEST_F (EngineTest, BadPolyMonoIsRejected)
{
    // The modes in use are numbered 1 to 3, so 4 matches none of them.
    data().polyMono.store (static_cast<PolyMono> (4));
    try
    {
        pad (0, 105);
        // FAIL leaves the test at once, so the lines after the catch run just when the exception
        // came.
        FAIL();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "polymono mode fuckup");
    }
    EXPECT_TRUE (takeMidi().empty());
}

TEST_F (EngineTest, MultiChannelRotationSkipsHeldChannels)
{
    data().expressionMode.store (ExpressionMode::multiChannelCc);
    std::vector<int> channels;
    auto playAndRelease = [&] (int id) {
        pad (id, 105);
        // The channel is read while the pad is down, because a pad without a channel reports 0.
        channels.push_back (notes().channelOfPad (id));
        pad (id, 0);
    };
    for (int i = 0; i < 10; ++i)
        playAndRelease (1);
    // With eight channels the rotation starts after channel 1, goes up to 8 and wraps to 1,
    // although each channel is free again by the next touch.
    EXPECT_EQ (channels, (std::vector<int> { 2, 3, 4, 5, 6, 7, 8, 1, 2, 3 }));

    pad (0, 105); // holds channel 4
    channels.clear();
    for (int i = 0; i < 8; ++i)
        playAndRelease (1);
    // The rotation goes on from 4, wraps after 8, and after 3 passes over 4, which pad 0 holds, to
    // give 5.
    EXPECT_EQ (channels, (std::vector<int> { 5, 6, 7, 8, 1, 2, 3, 5 }));
}

TEST_F (EngineTest, MultiChannelStealsTheChannelAfterTheLastOneGivenOut)
{
    data().expressionMode.store (ExpressionMode::multiChannelCc);
    data().numMultiChannels.store (2);
    // With a threshold of 0 thinning cannot hide a value that this test expects to see.
    data().thin.store (0.0f);
    pad (0, 105); // channel 2
    pad (1, 105); // channel 1
    pad (1, 150);
    takeMidi();
    EXPECT_EQ (lastSent()[0], 63) << "the value of the report being handled";

    // Both channels are taken. Channel 1 was given out last, so the search goes on to channel 2
    // and pad 0 loses its note, though pad 1 was the last to be played.
    pad (2, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch2 pressure 0", "main ch2 off 30 v64", "main ch2 on 34 v64", "main ch2 pressure 63" }))
        << "the robbed note's pressure goes back to 0 before it ends";
    EXPECT_EQ (lastSent()[0], 0) << "the robbed pad's expression starts again from 0";
    // 0 stands for a pad that holds no channel.
    EXPECT_EQ (notes().channelOfPad (0), 0);

    // Pad 0 is still down but owns nothing now. If its expression still went to channel 2, it
    // would bend pad 2's note.
    pad (0, 180);
    EXPECT_TRUE (takeMidi().empty()) << "a pad without a channel sends no expression";
    pad (0, 0);
    EXPECT_TRUE (takeMidi().empty()) << "its note was already ended";
}

TEST_F (EngineTest, MultiChannelCountBelowOneMeansOneChannel)
{
    data().expressionMode.store (ExpressionMode::multiChannelCc);
    // A count of 0 is treated as 1, so there is a channel to give out, and the second pad takes it
    // from the first.
    data().numMultiChannels.store (0);
    pad (0, 105);
    pad (1, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 pressure 63", "main ch1 pressure 0", "main ch1 off 30 v64",
                                    "main ch1 on 32 v64", "main ch1 pressure 63" }))
        << "the second note takes the one channel, whose note ends with its pressure back at 0";
}

TEST_F (EngineTest, MultiChannelExpressionGoesToEachNotesChannel)
{
    data().expressionMode.store (ExpressionMode::multiChannelCc);
    data().ccToUse.store (11);
    data().exprOut.store (true);
    // The output object has its own switch for the expression port, which is set here as well as
    // the model's. Notes stay on the main port.
    manta->midiOutput().expOut = true;
    pad (0, 105);
    pad (1, 150);
    takeMidi();
    // The two pads swap values, 105 and 150, so an expression value sent to the other pad's
    // channel would show.
    pad (0, 150);
    pad (1, 105);
    EXPECT_EQ (takeMidi(), (Lines { "exp ch2 cc 11=90", "exp ch3 cc 11=63" })) << "each follows its pad's report";
    pad (0, 0);
    EXPECT_EQ (takeMidi(), (Lines { "exp ch2 cc 11=0", "main ch2 off 30 v64" }));
}

TEST_F (EngineTest, OneChannelControllerFollowsTheLargestPad)
{
    data().expressionMode.store (ExpressionMode::ccOneChannel);
    data().ccToUse.store (1);
    data().thin.store (0.0f);
    pad (0, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 cc 1=63" }));
    // 150 is the larger of the two, so the shared controller moves to 90, while the velocity of
    // the new note is 91.
    pad (1, 150);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 32 v91", "main ch1 cc 1=90" }));
    pad (1, 120);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 cc 1=72" })) << "the report being handled counts";
    // Pad 1's 100 would give 60, but pad 0 still presses at 105, and so the controller stops at
    // 63.
    pad (1, 100);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 cc 1=63" })) << "now pad 0's 105 is the largest";
    // The largest remaining value is still pad 0's 105, which was already sent, so the release
    // brings a note-off and no controller message.
    pad (1, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 32 v64" })) << "the pad still held keeps the value";
    pad (0, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 cc 1=0", "main ch1 off 30 v64" })) << "none held: back to 0";
}

TEST_F (EngineTest, OneChannelControllerGoesOutOnTheExpressionChannel)
{
    data().expressionMode.store (ExpressionMode::ccOneChannel);
    // The notes and the shared expression have separate channels: notes on 3, pressure on 9.
    data().expChan.store (9);
    data().channel.store (3);
    pad (0, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch3 on 30 v64", "main ch9 pressure 63" }));
    pad (0, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch9 pressure 0", "main ch3 off 30 v64" }));
}

TEST_F (EngineTest, OneChannelControllerInMonoFollowsTheSoundingPad)
{
    data().expressionMode.store (ExpressionMode::ccOneChannel);
    data().polyMono.store (PolyMono::monoLegato);
    data().ccToUse.store (7);
    pad (0, 105);
    pad (0, 150);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 cc 7=63", "main ch1 cc 7=90" }));
    // Pad 0 still presses at 150. In poly mode that larger value would win and keep 90; in mono
    // the sounding pad's 105 counts, so the controller drops to 63.
    pad (1, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 32 v64", "main ch1 cc 7=63", "main ch1 off 30 v64" }))
        << "the controller follows the sounding pad";
    pad (1, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 cc 7=90", "main ch1 off 32 v64" }))
        << "the restored pad's pressure comes back with it";
}

TEST_F (EngineTest, FourteenBitPairs)
{
    data().expressionMode.store (ExpressionMode::ccOneChannel);
    data().ccToUse.store (1);
    data().hirescc.store (true);
    pad (0, 105);
    // The second half goes to the controller 32 above the first. 63.5 is split into 63 and the
    // fraction 0.5, which times 127 is 63.5 and is cut to 63.
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 cc 1=63", "main ch1 cc 33=63" }));
}

TEST_F (EngineTest, ChannelPressureIgnoresHighResolution)
{
    data().expressionMode.store (ExpressionMode::ccOneChannel);
    // -1 selects channel pressure, which has no second message for the finer half.
    data().ccToUse.store (-1);
    data().hirescc.store (true);
    pad (0, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 pressure 63" }));
}

TEST_F (EngineTest, ThinningThreshold)
{
    data().thin.store (2.0f);
    pad (0, 105);
    takeMidi();
    pad (0, 107); // 64.7: less than 2 above 63
    EXPECT_TRUE (takeMidi().empty());
    // The distance is measured from the last value sent, 63, and not from the thinned 64.7: 65.9
    // is 2.9 above 63 but just 1.2 above 64.7.
    pad (0, 109); // 65.9
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 30=65" }));
}

TEST_F (EngineTest, ExpressionOffSendsOnlyNotes)
{
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 105);
    pad (0, 200);
    pad (0, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 off 30 v64" }));
}

TEST_F (EngineTest, BadExpressionModeIsRejectedBeforeTheValueIsStored)
{
    // The modes in use are numbered 1 to 5. The mode is checked before the pad's value is kept, so
    // pressureOf still reads 0 after the exception.
    data().expressionMode.store (static_cast<ExpressionMode> (6));
    try
    {
        pad (0, 105);
        FAIL();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Invalid expressionmode");
    }
    EXPECT_EQ (EngineProbe::player (*manta).pressureOf (0), 0);
}

TEST_F (EngineTest, Sliders)
{
    data().slider1CC.store (7);
    EngineProbe::device (*manta).SliderEvent (1, 4095);
    EngineProbe::device (*manta).SliderEvent (0, 1000);
    // Positions run from 0 to 4095. 4096 and 65535 are beyond that and send nothing, so the last
    // value for controller 2 is the 31 from position 1000.
    EngineProbe::device (*manta).SliderEvent (0, 4096);
    EngineProbe::device (*manta).SliderEvent (0, 65535);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 cc 7=127", "main ch1 cc 2=31" }));
    // There are two sliders, 0 and 1; another number is an error, not something to skip.
    EXPECT_THROW (EngineProbe::device (*manta).SliderEvent (2, 10), std::invalid_argument);
}

TEST_F (EngineTest, PortamentoControllerHalvesItsOwnSliderOnly)
{
    CapturedLines captured;
    EngineProbe::device (*manta).SliderEvent (0, 4095);
    EngineProbe::device (*manta).SliderEvent (1, 4095);
    // 5000 is out of range, so no controller message follows, but the line is still printed. That
    // makes two printed lines for slider 1 and none for slider 0.
    EngineProbe::device (*manta).SliderEvent (1, 5000);
    const auto printed = captured.text();
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 cc 2=127", "main ch1 cc 5=63" }));
    EXPECT_NE (printed.find ("porta change64 5000 \n"), std::string::npos) << printed;
    size_t lines = 0;
    for (auto at = printed.find ("porta change"); at != std::string::npos; at = printed.find ("porta change", at + 1))
        ++lines;
    EXPECT_EQ (lines, 2u) << "only the portamento slider prints the line: " << printed;
}

TEST_F (EngineTest, SliderRangesByController)
{
    struct Case { int slider0CC, slider1CC, slider, position, expected; };
    // Controller 5 gets half the range, 0 to 63, on whichever slider carries it; other controllers
    // get 0 to 127. Position 2048 gives 64 on controller 2 and 32 on controller 5.
    for (const auto c : { Case { 2, 5, 0, 0, 0 }, Case { 2, 5, 0, 2048, 64 }, Case { 2, 5, 0, 4095, 127 },
                          Case { 2, 5, 1, 0, 0 }, Case { 2, 5, 1, 2048, 32 }, Case { 2, 5, 1, 4095, 63 },
                          Case { 5, 7, 0, 2048, 32 }, Case { 5, 7, 0, 4095, 63 }, Case { 5, 7, 1, 2048, 64 },
                          Case { 5, 7, 1, 4095, 127 }, Case { 5, 5, 1, 4095, 63 }, Case { 1, 11, 1, 4095, 127 } })
    {
        data().slider0CC.store (c.slider0CC);
        data().slider1CC.store (c.slider1CC);
        EngineProbe::device (*manta).SliderEvent (c.slider, c.position);
        const int controller = c.slider == 0 ? c.slider0CC : c.slider1CC;
        EXPECT_EQ (takeMidi(), (Lines { "main ch1 cc " + std::to_string (controller) + "=" + std::to_string (c.expected) }))
            << "slider " << c.slider << " at " << c.position << " with CC " << c.slider0CC << " and " << c.slider1CC;
    }
}

TEST_F (EngineTest, SlidersFollowTheExpressionPort)
{
    data().slider0CC.store (10);
    data().slider1CC.store (7);
    manta->midiOutput().expOut = true;
    // 64 of 4095 is 1.98 of 127, rounded to 2; cutting it would give 1.
    EngineProbe::device (*manta).SliderEvent (0, 64);
    EXPECT_EQ (takeMidi(), (Lines { "exp ch1 cc 10=2" }));
}

TEST_F (EngineTest, DeviceButtonsTransposeTheActiveLayout)
{
    struct Case { int button, pad0; };
    // The cases build on each other: button 1 moves pad 0 up an octave from 30 to 42, button 0
    // moves it back, button 3 goes up a semitone to 31 and button 2 returns to 30.
    for (const auto c : { Case { 1, 42 }, Case { 0, 30 }, Case { 3, 31 }, Case { 2, 30 } })
    {
        button (c.button, 100);
        EXPECT_EQ (data().isoLayout.isoNote[0].load(), c.pad0) << "button " << c.button;
        button (c.button, 0);
        EXPECT_EQ (data().isoLayout.isoNote[0].load(), c.pad0) << "the release does nothing";
    }

    // 116 plus an octave is 128, one above the highest MIDI note. The value is stored as it is, so
    // moving down an octave gives 116 again.
    data().isoLayout.isoNote[5].store (116);
    button (1, 100);
    EXPECT_EQ (data().isoLayout.isoNote[5].load(), 128) << "no wrapping: beyond MIDI the pad is silent";
    button (0, 100);
    EXPECT_EQ (data().isoLayout.isoNote[5].load(), 116) << "and plays again when moved back";
    button (1, 100);
    EXPECT_EQ (data().ledRequest.load(), 50);
    // Calls the device directly, because there is no fifth button to press: 0 to 3 are the valid
    // numbers.
    EXPECT_THROW (EngineProbe::device (*manta).ButtonVelocityEvent (4, 100), std::invalid_argument);
    EXPECT_TRUE (takeMidi().empty());
}

TEST_F (EngineTest, DeviceOctaveButtonsStopBeforeEveryPadFallsSilent)
{
    // The default isomorphic layout spans notes 30 to 75: eight octaves up
    // leave pad 0 on 126, the ninth would silence every pad.
    for (int press = 0; press < 14; ++press)
    {
        button (1, 100);
        button (1, 0);
    }
    // 30 + 8 × 12 = 126. Pad 0 has the lowest note, so a ninth octave would put it at 138 and the
    // others higher still; the remaining six presses are refused.
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 126);
    EXPECT_EQ (data().status.lastMessage(), "Transposition stops here: no pad would play a MIDI note (0 to 127)");
    // 126 - 12 = 114 after one press, so the refused presses were not counted up somewhere to be
    // undone first.
    button (0, 100);
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 114) << "and the way back is open";
}

TEST_F (EngineTest, EventsChooseTheWaitBetweenPolls)
{
    data().pollInterval.store (3);
    // Before an event counts, the wait is 5 whatever pollInterval says; the slider event brings
    // the 3 from the setting into use.
    EXPECT_EQ (EngineProbe::loop (*manta).pollWaitMs(), 5);
    velocity (0, 50);
    EXPECT_EQ (EngineProbe::loop (*manta).pollWaitMs(), 5) << "a velocity event does not count";
    EngineProbe::device (*manta).SliderEvent (0, 10);
    EXPECT_EQ (EngineProbe::loop (*manta).pollWaitMs(), 3);
    data().pollInterval.store (0);
    EXPECT_EQ (EngineProbe::loop (*manta).pollWaitMs(), 1) << "never a busy loop";
}

// ---- no stuck notes ----

struct Interruption
{
    const char* name;
    std::function<void (MantaData&)> change;
};

// GoogleTest finds this by argument type and prints the name; without it a failure would show the
// raw bytes of the struct.
void PrintTo (const Interruption& i, std::ostream* os) { *os << i.name; }

class ReleaseEndsTheStartedNote : public EngineTest, public ::testing::WithParamInterface<Interruption> {};

// Whatever the layout says by then, the release must end note 30, because that is what the touch
// started. Looking the note up again at the release would end, say, 31 after a transposition and
// leave 30 sounding.
TEST_P (ReleaseEndsTheStartedNote, WhateverChangedTheLayoutInBetween)
{
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 105);
    GetParam().change (data());
    pad (0, 0);
    const auto midi = recorder->messages();
    EXPECT_EQ (unmatchedNotes (midi), 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 30 v64", "main ch1 off 30 v64" }));
}

INSTANTIATE_TEST_SUITE_P (
    Changes, ReleaseEndsTheStartedNote,
    ::testing::Values (
        Interruption { "Transposition", [] (MantaData& d) { d.transpose (1); } },
        Interruption { "LayoutSwitch", [] (MantaData& d) { d.activateArbLayout(); } },
        Interruption { "IntervalChange", [] (MantaData& d) { d.isoLayout.upLeft = 3; d.isoLayout.fillIsoNoteMap(); } },
        Interruption { "NoteMovedOutOfRange", [] (MantaData& d) { d.isoLayout.isoNote[0].store (200); } },
        Interruption { "LoadedFile", [] (MantaData& d) {
            MantaSettings s;
            s.isoNote.fill (70);
            d.apply (s);
        } }),
    [] (const ::testing::TestParamInfo<Interruption>& param) { return std::string (param.param.name); });

TEST_F (EngineTest, MultiChannelNoteEndsOnItsChannelAfterAModeChange)
{
    data().expressionMode.store (ExpressionMode::multiChannelCc);
    pad (0, 105);
    data().expressionMode.store (ExpressionMode::polyAftertouch);
    pad (0, 0);
    const auto lines = takeMidi();
    EXPECT_EQ (lines.front(), "main ch2 on 30 v64");
    // Searches the list, because the change of mode may put expression messages around the
    // note-off; what matters is that it goes to channel 2, where the note began.
    EXPECT_NE (std::find (lines.begin(), lines.end(), "main ch2 off 30 v64"), lines.end());
    EXPECT_EQ (notes().padOfChannel (2), MyManta::noPad) << "the channel is free again";
}

TEST_F (EngineTest, PanicEndsHeldNotesAndHeldPadsStaySilentUntilTouchedAgain)
{
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 105);
    pad (1, 105);
    takeMidi();
    // With true the engine takes the settings and also ends the sounding notes, which is how a
    // panic reaches it.
    manta->takeWholeSettings (true);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 30 v64", "main ch1 off 32 v64" }));

    pad (0, 0);
    EXPECT_TRUE (takeMidi().empty()) << "a release is never a new touch";
    // Pad 1 was never released, so 120 is a new value of the old touch and not a fresh one. The
    // release at 0 lifts the silence, and the next 120 starts a note at velocity 73.
    pad (1, 120);
    EXPECT_TRUE (takeMidi().empty()) << "a pad held through the panic stays silent";
    pad (1, 0);
    EXPECT_TRUE (takeMidi().empty());
    pad (1, 120);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 32 v73" })) << "touched again, it plays";
    pad (1, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 32 v64" }));
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
}

TEST_F (EngineTest, PanicInAMonoModeForgetsTheHeldPads)
{
    data().polyMono.store (PolyMono::monoLegato);
    data().expressionMode.store (ExpressionMode::off);
    pad (0, 105);
    pad (1, 105);
    takeMidi();
    manta->takeWholeSettings (true);
    // Legato would restore pad 0 when pad 1 lets go, so the held list must be emptied along with
    // the notes.
    EXPECT_TRUE (notes().heldPads.empty());
    pad (1, 0);
    pad (0, 0);
    // In mono one note sounds at a time, so the panic ends 32 alone; 30 had already ended when pad
    // 1 took over.
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 32 v64" })) << "the panic's note-off; no pad is restored";
    pad (1, 120);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 32 v73" })) << "not cut by a stale entry of itself";
    pad (1, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 off 32 v64" }));
}

TEST_F (EngineTest, ClosingTheConnectionEndsEverySoundingNote)
{
    data().expressionMode.store (ExpressionMode::multiChannelCc);
    pad (0, 105);
    pad (1, 105);
    pad (2, 105);
    // Each pad has its own channel here, so three notes must be ended on three different channels.
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 3);
    EngineProbe::player (*manta).connectionEnded();
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
    const auto sent = recorder->size();
    // The first call forgot the notes it ended, so a second one finds nothing left to send.
    EngineProbe::player (*manta).connectionEnded();
    EXPECT_EQ (recorder->size(), sent) << "nothing is ended twice";
}

TEST_F (EngineTest, ChangingTheRoutingEndsTheNotesOnTheRoutingTheyStartedWith)
{
    data().expressionMode.store (ExpressionMode::multiChannelCc);
    data().ccToUse.store (7);
    pad (0, 105);
    pad (1, 105);
    takeMidi();
    data().expressionMode.store (ExpressionMode::polyAftertouch);
    // The model already holds the new mode, but the player acts on it here. The old notes are
    // first ended with controller 7 set to 0 on channels 2 and 3, the routing they began with; the
    // new routing would not reach them there.
    EngineProbe::player (*manta).takeSettings();
    EXPECT_EQ (takeMidi(), (Lines { "main ch2 cc 7=0", "main ch2 off 30 v64", "main ch3 cc 7=0", "main ch3 off 32 v64" }));
    pad (0, 120);
    EXPECT_TRUE (takeMidi().empty()) << "a pad held through the change stays silent until touched again";
    // A pad touched after the change uses the new routing: channel 1 with poly aftertouch.
    pad (2, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 34 v64", "main ch1 poly 34=63" }));
}

TEST_F (EngineTest, PadsOutsideMidiAreSilent)
{
    // One note above the MIDI range and one below it, since 0 to 127 is what can be sent.
    data().isoLayout.isoNote[0].store (130);
    data().isoLayout.isoNote[1].store (-2);
    for (int mode : { 1, 2, 3 })
    {
        data().expressionMode.store (static_cast<ExpressionMode> (mode));
        data().thin.store (0.0f);
        // A silent pad must send no expression either. In the one-channel mode its pressure would
        // otherwise move the controller for other notes.
        pad (0, 105);
        pad (0, 150);
        pad (1, 105);
        pad (0, 0);
        pad (1, 0);
        EXPECT_TRUE (takeMidi().empty()) << "mode " << mode;
    }
}

TEST_F (EngineTest, SilentPadInMantaVelocityMode)
{
    data().fastVel.store (false);
    data().isoLayout.isoNote[0].store (128);
    pad (0, 100);
    // The velocity event is the one that would start the note in this mode, so it must check the
    // range as well as the pad event.
    velocity (0, 80);
    velocity (0, 0);
    pad (0, 0);
    EXPECT_TRUE (takeMidi().empty());
}

TEST_F (EngineTest, ForgettingTheHeldPadsEmptiesTheList)
{
    notes().heldPads = { 3, 5, 8 };
    notes().forgetHeldPads();
    EXPECT_TRUE (notes().heldPads.empty());
}

TEST_F (EngineTest, MonoLegatoNeverRestoresTheNoteOfAPadAlreadyReleased)
{
    // Pad 47's note leaves MIDI while it is held; its release must still take
    // it out of the held pads, or releasing the other pad brings it back
    // with nobody touching it.
    data().polyMono.store (PolyMono::monoLegato);
    data().expressionMode.store (ExpressionMode::off);
    pad (47, 105);
    pad (1, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 75 v64", "main ch1 on 32 v64", "main ch1 off 75 v64" }));

    data().isoLayout.setUpLeft (-12);
    data().isoLayout.setUpRight (12);
    // Makes sure the new intervals really took pad 47 out of the playable range, without which the
    // test would prove nothing.
    ASSERT_FALSE (LayoutLeds::isPlayable (data().isoLayout.isoNote[47].load()));
    pad (47, 0);
    // Brings pad 47's note back into range before pad 1 lets go. Were it still unplayable, a stale
    // entry in the held list would stay silent and go unnoticed.
    data().isoLayout.setUpLeft (5);
    data().isoLayout.setUpRight (7);
    pad (1, 0);

    const auto rest = takeMidi();
    EXPECT_EQ (rest, (Lines { "main ch1 off 32 v64" }));
    EXPECT_TRUE (notes().heldPads.empty());
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
}

TEST_F (EngineTest, PolyAftertouchOfAReleaseGoesToTheNoteThePadStarted)
{
    data().expressionMode.store (ExpressionMode::polyAftertouch);
    pad (2, 105);
    const auto started = takeMidi();
    ASSERT_FALSE (started.empty());
    EXPECT_EQ (started.front(), "main ch1 on 34 v64");

    // Pad 2 would now play 35, so both the final pressure of 0 and the note-off must use the
    // remembered 34.
    data().transpose (1);
    pad (2, 0);
    const auto released = takeMidi();
    ASSERT_FALSE (released.empty());
    EXPECT_EQ (released.back(), "main ch1 off 34 v64");
    for (const auto& line : released)
        EXPECT_EQ (line.find (" 35"), std::string::npos) << "a message went to the transposed note: " << line;
}

namespace
{
// One way to route and start a note, with the exact lines expected from each of its three steps.
struct PlayCase
{
    const char* name;
    ExpressionMode mode;
    int controller; // -1: channel pressure
    bool deviceVelocity;
    Lines touch, harder, release;
};

void PrintTo (const PlayCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class EveryModePlaysTheReportItHandles : public EngineTest, public ::testing::WithParamInterface<PlayCase> {};

// A touch at 105 (expression 63), pressed harder to 126 (76), released:
// each report's own value goes out, expression only while its note sounds,
// and a release ends with 0 before the note-off.
TEST_P (EveryModePlaysTheReportItHandles, TouchHarderRelease)
{
    const auto& c = GetParam();
    data().expressionMode.store (c.mode);
    data().ccToUse.store (c.controller);
    data().fastVel.store (! c.deviceVelocity);
    // The player takes up the mode and controller here, before the touch. Whatever that sends is
    // thrown away, so the first expectation starts clean.
    EngineProbe::player (*manta).takeSettings();
    takeMidi();

    pad (0, 105);
    if (c.deviceVelocity)
    {
        EXPECT_TRUE (takeMidi().empty()) << "nothing before the device's velocity starts the note";
        // The 105 reported earlier was kept, so the note starts at velocity 90 and its expression
        // 63 follows without another pad report.
        velocity (0, 90);
    }
    EXPECT_EQ (takeMidi(), c.touch);
    pad (0, 126);
    EXPECT_EQ (takeMidi(), c.harder);
    // The pad report alone ends the note in the device velocity cases too; no velocity event of 0
    // is sent here.
    pad (0, 0);
    EXPECT_EQ (takeMidi(), c.release);
}

// The two MPE cases expect the pressure before the note-on, so the note begins with it in place;
// the other modes send the note first. With expression off, the harder press expects an empty
// list.
INSTANTIATE_TEST_SUITE_P (
    Modes, EveryModePlaysTheReportItHandles,
    ::testing::Values (
        PlayCase { "PolyAftertouch", ExpressionMode::polyAftertouch, -1, false,
                   { "main ch1 on 30 v64", "main ch1 poly 30=63" }, { "main ch1 poly 30=76" }, { "main ch1 poly 30=0", "main ch1 off 30 v64" } },
        PlayCase { "PolyAftertouchDeviceVelocity", ExpressionMode::polyAftertouch, -1, true,
                   { "main ch1 on 30 v90", "main ch1 poly 30=63" }, { "main ch1 poly 30=76" }, { "main ch1 poly 30=0", "main ch1 off 30 v64" } },
        PlayCase { "OneChannelPressure", ExpressionMode::ccOneChannel, -1, false,
                   { "main ch1 on 30 v64", "main ch1 pressure 63" }, { "main ch1 pressure 76" }, { "main ch1 pressure 0", "main ch1 off 30 v64" } },
        PlayCase { "OneChannelController", ExpressionMode::ccOneChannel, 11, true,
                   { "main ch1 on 30 v90", "main ch1 cc 11=63" }, { "main ch1 cc 11=76" }, { "main ch1 cc 11=0", "main ch1 off 30 v64" } },
        // The rotation starts after channel 1.
        PlayCase { "MultiChannelController", ExpressionMode::multiChannelCc, 11, false,
                   { "main ch2 on 30 v64", "main ch2 cc 11=63" }, { "main ch2 cc 11=76" }, { "main ch2 cc 11=0", "main ch2 off 30 v64" } },
        PlayCase { "MultiChannelPressureDeviceVelocity", ExpressionMode::multiChannelCc, -1, true,
                   { "main ch2 on 30 v90", "main ch2 pressure 63" }, { "main ch2 pressure 76" }, { "main ch2 pressure 0", "main ch2 off 30 v64" } },
        PlayCase { "Mpe", ExpressionMode::mpe, -1, false,
                   { "main ch2 pressure 63", "main ch2 on 30 v64" }, { "main ch2 pressure 76" }, { "main ch2 pressure 0", "main ch2 off 30 v64" } },
        PlayCase { "MpeDeviceVelocity", ExpressionMode::mpe, -1, true,
                   { "main ch2 pressure 63", "main ch2 on 30 v90" }, { "main ch2 pressure 76" }, { "main ch2 pressure 0", "main ch2 off 30 v64" } },
        PlayCase { "ExpressionOff", ExpressionMode::off, -1, true, { "main ch1 on 30 v90" }, {}, { "main ch1 off 30 v64" } }),
    [] (const ::testing::TestParamInfo<PlayCase>& param) { return std::string (param.param.name); });

TEST_F (EngineTest, APadHeldThroughAPanicStaysSilentInEveryModeUntilTouchedAgain)
{
    for (const auto mode : { ExpressionMode::polyAftertouch, ExpressionMode::ccOneChannel, ExpressionMode::multiChannelCc,
                             ExpressionMode::mpe, ExpressionMode::off })
    {
        data().expressionMode.store (mode);
        EngineProbe::player (*manta).takeSettings();
        pad (0, 105);
        // Plays the panic through the player, which ends the note but leaves pad 0 held.
        EngineProbe::player (*manta).takeSettingsEndingNotes();
        takeMidi();

        // Two reports, so that a pad which stayed silent just for the first report after the panic
        // would be caught.
        pad (0, 150);
        pad (0, 160);
        EXPECT_TRUE (takeMidi().empty()) << "mode " << static_cast<int> (mode) << ": a held pad plays nothing after a panic";
        pad (0, 0);
        EXPECT_TRUE (takeMidi().empty()) << "mode " << static_cast<int> (mode) << ": nor when it is released";
        pad (0, 105);
        const auto again = takeMidi();
        // Looks for note 30 on whatever channel, because the channel depends on the mode and on
        // how far the rotation has moved.
        EXPECT_NE (std::find_if (again.begin(), again.end(), [] (const std::string& l) { return l.find (" on 30 ") != std::string::npos; }),
                   again.end())
            << "mode " << static_cast<int> (mode) << ": a fresh touch plays";
        // Released at the end of each round, so the next mode starts with the pad up.
        pad (0, 0);
        takeMidi();
    }
}

TEST_F (EngineTest, APadHeldWhenTheDeviceConnectsPlaysOnlyAfterAFreshTouch)
{
    // The first report of a connection shows pad 0 already pressed: it is
    // not a touch the musician made now, so it stays silent (nothing at
    // all is sent for it) until it is released and touched again.
    const auto report = [this] (int value) {
        virtualmanta::DeviceState state;
        state.pads[0] = value;
        auto bytes = virtualmanta::buildReport (state);
        EngineProbe::device (*manta).FrameReceived (reinterpret_cast<signed char*> (bytes.data()));
    };
    for (const auto mode : { ExpressionMode::polyAftertouch, ExpressionMode::ccOneChannel, ExpressionMode::mpe })
    {
        data().expressionMode.store (mode);
        EngineProbe::player (*manta).takeSettings();
        // Makes the next report count as the first of a connection, for each mode in turn.
        EngineProbe::loop (*manta).prepareForNewConnection();
        takeMidi();

        // Pressed from the start, pressed harder, then released: the pad stays silent through the
        // last of these, and the 105 that follows is a fresh touch.
        report (100);
        report (180);
        report (0);
        EXPECT_TRUE (takeMidi().empty()) << "mode " << static_cast<int> (mode);

        report (105);
        const auto touched = takeMidi();
        EXPECT_NE (std::find_if (touched.begin(), touched.end(), [] (const std::string& l) { return l.find (" on 30 ") != std::string::npos; }),
                   touched.end())
            << "mode " << static_cast<int> (mode) << ": a fresh touch plays";
        report (0);
        EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
    }
}

TEST_F (EngineTest, EveryPadValueIsKeptForTheWindowMutedOrNot)
{
    // changes() is compared for a difference and not for a certain number, as a reader that
    // watches for movement would use it.
    const auto before = data().touches.changes();
    pad (12, 150);
    EXPECT_EQ (data().touches.valueOf (12), 150);
    EXPECT_NE (data().touches.changes(), before) << "the window sees that something moved";

    // A pad held when the device connects is silent, but it is pressed all the same.
    EngineProbe::player (*manta).connectionStarted();
    EXPECT_EQ (data().touches.valueOf (12), 0) << "a new connection starts untouched";
    // The first report after connectionStarted shows pad 20 down, which mutes it. The value must
    // be kept before the mute is considered, or the pad would look untouched.
    pad (20, 90);
    ASSERT_TRUE (EngineProbe::player (*manta).isMuted (20));
    EXPECT_EQ (data().touches.valueOf (20), 90);

    pad (20, 0);
    EXPECT_EQ (data().touches.valueOf (20), 0);
}

// ---- one touch, one note ----

namespace
{
// Sends a whole report through the decoder, so pad and velocity events come in the order and with
// the delay the device gives them. The calls of pad() and velocity() above leave that order to the
// test.
void sendReport (MyManta& manta, const virtualmanta::DeviceState& state)
{
    auto bytes = virtualmanta::buildReport (state);
    EngineProbe::device (manta).FrameReceived (reinterpret_cast<signed char*> (bytes.data()));
}

int noteOnsOf (const Lines& lines, int note)
{
    // The spaces on both sides keep 3 from matching 30; the channel before them is left open.
    const auto on = " on " + std::to_string (note) + " ";
    return static_cast<int> (std::count_if (lines.begin(), lines.end(),
                                            [&on] (const std::string& l) { return l.find (on) != std::string::npos; }));
}

// One switch of the velocity mode in the middle of a touch; fastAtTouch is the mode before the
// switch, and the mode after it is the opposite.
struct VelocitySwitchCase
{
    PolyMono polyMono;
    bool fastAtTouch;
    bool releasedAtTheNextReport; // the device's velocity and the release come in one report
};

std::string nameOfSwitch (const ::testing::TestParamInfo<VelocitySwitchCase>& param)
{
    // Indexed by the number of the mode, which starts at 1, so the first entry is empty.
    static const char* const modes[] = { "", "Poly", "Legato", "Retrig" };
    return std::string (modes[numberOf (param.param.polyMono)]) + (param.param.fastAtTouch ? "FastToDevice" : "DeviceToFast")
           + (param.param.releasedAtTheNextReport ? "ReleasedAtOnce" : "HeldOn");
}

void PrintTo (const VelocitySwitchCase& c, std::ostream* os)
{
    PrintTo (c.polyMono, os);
    *os << (c.fastAtTouch ? ", fast to device velocity" : ", device velocity to fast")
        << (c.releasedAtTheNextReport ? ", released at once" : ", held on");
}
} // namespace

class OneTouchStartsOneNote : public EngineTest, public ::testing::WithParamInterface<VelocitySwitchCase> {};

// The velocity mode is switched after a touch and before the device's next
// report, which carries the touch's velocity: the touch still plays one
// note, and once released it is held nowhere, so no later release brings
// its note back.
TEST_P (OneTouchStartsOneNote, WhenTheVelocityModeChangesBeforeTheDevicesVelocity)
{
    const auto& c = GetParam();
    data().polyMono.store (c.polyMono);
    data().fastVel.store (c.fastAtTouch);
    data().expressionMode.store (ExpressionMode::off);
    EngineProbe::player (*manta).takeSettings();

    virtualmanta::DeviceState state;
    state.pads[0] = 100;
    // In fast mode this first report already starts the note; in device velocity mode it waits for
    // the next report. The switch below falls between the two, where a note could start twice or
    // not at all.
    sendReport (*manta, state);
    data().fastVel.store (! c.fastAtTouch); // the button, as the window does it
    if (! c.releasedAtTheNextReport)
    {
        state.pads[0] = 120;
        sendReport (*manta, state);
    }
    state.pads[0] = 0;
    sendReport (*manta, state);
    // Checked before pad 1 is played, so that a note left over from pad 0 is not hidden by later
    // note-offs.
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0) << "pad 0 is released";

    // In the mono modes each release of pad 1 restores a pad that is still on the held list. Had
    // pad 0 stayed there, note 30 would start again and the count below would go above 1.
    for (int round = 0; round < 2; ++round)
    {
        state.pads[1] = 110;
        sendReport (*manta, state);
        // The same report twice: in device velocity mode the velocity comes with the second one,
        // and without it pad 1 would not start.
        sendReport (*manta, state);
        state.pads[1] = 0;
        sendReport (*manta, state);
    }
    const auto lines = takeMidi();
    EXPECT_EQ (noteOnsOf (lines, 30), 1) << ::testing::PrintToString (lines);
    // One note for each of the two rounds.
    EXPECT_EQ (noteOnsOf (lines, 32), 2) << ::testing::PrintToString (lines);
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
    EXPECT_TRUE (notes().heldPads.empty());
}

// The mono modes run all four combinations, because their held list is what a double start or a
// lost release would upset; poly keeps no list to restore from and runs two.
INSTANTIATE_TEST_SUITE_P (
    Modes, OneTouchStartsOneNote,
    ::testing::Values (VelocitySwitchCase { PolyMono::polyphonic, true, true }, VelocitySwitchCase { PolyMono::polyphonic, false, false },
                       VelocitySwitchCase { PolyMono::monoLegato, true, true }, VelocitySwitchCase { PolyMono::monoLegato, true, false },
                       VelocitySwitchCase { PolyMono::monoLegato, false, true }, VelocitySwitchCase { PolyMono::monoLegato, false, false },
                       VelocitySwitchCase { PolyMono::monoRetrig, true, true }, VelocitySwitchCase { PolyMono::monoRetrig, true, false },
                       VelocitySwitchCase { PolyMono::monoRetrig, false, true }, VelocitySwitchCase { PolyMono::monoRetrig, false, false }),
    nameOfSwitch);

TEST_F (EngineTest, ATouchWaitingForItsVelocityPlaysWhenItArrivesAfterAChange)
{
    // Nothing sounded yet, so nothing was held through the change.
    struct Change { const char* what; std::function<void (MyManta&)> make; Lines expected; };
    // In both cases the pad has reported 100, which is expression 60 (100 / 210 × 127 = 60.5), but
    // its note has not started. After the change of routing that goes out as channel pressure,
    // after the panic as poly aftertouch.
    const Change changes[] {
        { "a change of routing", [] (MyManta& m) { m.model().expressionMode.store (ExpressionMode::ccOneChannel); EngineProbe::player (m).takeSettings(); },
          { "main ch1 on 30 v90", "main ch1 pressure 60" } },
        { "a panic", [] (MyManta& m) { m.takeWholeSettings (true); }, { "main ch1 on 30 v90", "main ch1 poly 30=60" } },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        data().expressionMode.store (ExpressionMode::polyAftertouch);
        data().fastVel.store (false);
        EngineProbe::player (*manta).takeSettings();
        pad (0, 100);
        change.make (*manta);
        // Drops what the change itself sent; the velocity event that follows is the one under
        // test.
        takeMidi();
        velocity (0, 90);
        EXPECT_EQ (takeMidi(), change.expected);
        // Releases in the same two steps as the device, so the next change starts with no touch
        // pending.
        velocity (0, 0);
        pad (0, 0);
        EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
        takeMidi();
    }
}

// ---- expression ends at 0 ----

TEST_F (EngineTest, FourteenBitExpressionEndsWithZeroOnBothHalvesAfterAValueBelowOneStep)
{
    // 105 sends 63.5 (63, 63); 1 sends 0.6 (0, 76), which is not 0.
    struct Case { ExpressionMode mode; Lines ending; };
    for (const auto& c : { Case { ExpressionMode::ccOneChannel, { "main ch1 cc 1=0", "main ch1 cc 33=0", "main ch1 off 30 v64" } },
                           Case { ExpressionMode::multiChannelCc, { "main ch2 cc 1=0", "main ch2 cc 33=0", "main ch2 off 30 v64" } } })
    {
        SCOPED_TRACE (::testing::PrintToString (c.mode));
        data().expressionMode.store (c.mode);
        data().ccToUse.store (1);
        data().hirescc.store (true);
        // Ends whatever sounds and takes up the mode before each case.
        EngineProbe::player (*manta).takeSettingsEndingNotes();
        pad (0, 105);
        pad (0, 1);
        const auto pressed = takeMidi();
        // back() on an empty list is undefined, so the test stops here if too little was sent.
        ASSERT_GE (pressed.size(), 2u);
        // 1 / 210 × 127 is 0.605: the upper half is 0 and the lower 0.605 × 127, cut to 76. The
        // upper half reads 0 already, so a check of that half alone would take the expression as
        // finished and leave 76 standing.
        EXPECT_EQ (pressed.back().substr (pressed.back().find ("cc 33")), "cc 33=76");
        pad (0, 0);
        EXPECT_EQ (takeMidi(), c.ending);
    }
}

// ---- one note, several pads ----

TEST_F (EngineTest, PadsSharingANoteOnOneChannelStrikeItAgainAndItSoundsUntilTheLastLetsGo)
{
    // Pads 6 and 16 both play 42 in the default layout.
    ASSERT_EQ (data().isoLayout.isoNote[6].load(), 42);
    ASSERT_EQ (data().isoLayout.isoNote[16].load(), 42);
    pad (6, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 on 42 v64", "main ch1 poly 42=63" }));
    // One channel can hold note 42 once, so the first strike is ended, with its pressure at 0,
    // before the second begins at velocity 91.
    pad (16, 150);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 42=0", "main ch1 off 42 v64", "main ch1 on 42 v91", "main ch1 poly 42=90" }))
        << "struck again at the new velocity";
    pad (16, 120);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 42=72" }));
    // Pad 16 falls to 36 while pad 6 is still at 105, so 63 goes out.
    pad (16, 60);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 42=63" })) << "the larger of the two pads' pressures";
    // The note has two holders, so this release sends no note-off; just the pressure falls from 63
    // to pad 16's 36.
    pad (6, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 42=36" })) << "pad 16 still holds the note";
    pad (16, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch1 poly 42=0", "main ch1 off 42 v64" }));
}

TEST_F (EngineTest, PadsSharingANoteKeepANoteEachWhereEveryNoteHasItsChannel)
{
    // In these modes the two notes are told apart by channel, so the same note number can sound
    // twice and neither has to be struck again.
    for (const auto mode : { ExpressionMode::multiChannelCc, ExpressionMode::mpe })
    {
        SCOPED_TRACE (::testing::PrintToString (mode));
        data().expressionMode.store (mode);
        data().ccToUse.store (-1);
        EngineProbe::player (*manta).takeSettings();
        pad (6, 105);
        pad (16, 105);
        // Read while both pads are down, to know later which note-off belongs to which pad.
        const int first = notes().soundingChannelOf (6), second = notes().soundingChannelOf (16);
        EXPECT_NE (first, second);
        takeMidi();
        pad (6, 0);
        const auto released = takeMidi();
        // The last line must name pad 6's own channel. Ending 42 on the other channel would cut
        // pad 16's note and leave this one sounding.
        EXPECT_EQ (released.back(), "main ch" + std::to_string (first) + " off 42 v64");
        pad (16, 0);
        EXPECT_EQ (takeMidi().back(), "main ch" + std::to_string (second) + " off 42 v64");
    }
}

// ---- the note a mono mode brings back ----

namespace
{
struct RestoreCase
{
    PolyMono polyMono;
    ExpressionMode mode;
};

std::string nameOfRestore (const ::testing::TestParamInfo<RestoreCase>& param)
{
    // Indexed by the mode's number from 1 to 5, with an unused entry at 0.
    static const char* const modes[] = { "", "PolyAftertouch", "CcOneChannel", "MultiChannelCc", "Off", "Mpe" };
    return std::string (param.param.polyMono == PolyMono::monoLegato ? "Legato" : "Retrig") + modes[numberOf (param.param.mode)];
}

void PrintTo (const RestoreCase& c, std::ostream* os)
{
    PrintTo (c.polyMono, os);
    *os << ", ";
    PrintTo (c.mode, os);
}
} // namespace

class RestoredMonoNote : public EngineTest, public ::testing::WithParamInterface<RestoreCase> {};

// Pad 0 plays at 105 (velocity 64) and is pressed on to 180 (expression
// 108); pad 1 takes over at 150 and is released: pad 0's note comes back as
// pad 0 played it, with pad 0's pressure at once.
TEST_P (RestoredMonoNote, ComesBackWithItsOwnVelocityAndItsPadsExpression)
{
    data().polyMono.store (GetParam().polyMono);
    data().expressionMode.store (GetParam().mode);
    data().ccToUse.store (11);
    EngineProbe::player (*manta).takeSettings();
    pad (0, 105);
    // Raises the pressure without a new strike, so that the two can be told apart: 180 would give
    // velocity 109, and the note must come back with the 64 of the touch.
    pad (0, 180);
    pad (1, 150);
    takeMidi();

    pad (1, 0);
    const auto lines = takeMidi();
    const auto on = std::find_if (lines.begin(), lines.end(), [] (const std::string& l) { return l.find (" on 30 ") != std::string::npos; });
    ASSERT_NE (on, lines.end()) << ::testing::PrintToString (lines);
    // Cuts off the channel, which differs between the modes, and compares the note and velocity up
    // to the end of the line.
    EXPECT_EQ (on->substr (on->find (" on ")), " on 30 v64");
    // Controller and poly lines end in =108, channel pressure in a space and 108, so the last four
    // characters cover both forms. 180 / 210 × 127 is 108.9, cut to 108.
    EXPECT_NE (std::find_if (lines.begin(), lines.end(), [] (const std::string& l) {
                   return l.size() > 4 && (l.substr (l.size() - 4) == "=108" || l.substr (l.size() - 4) == " 108");
               }),
               lines.end())
        << "pad 0's pressure: " << ::testing::PrintToString (lines);

    // Pad 0 was still held, so its restored note must end with it.
    pad (0, 0);
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
}

// Both mono modes with each expression mode that sends something; with expression off there would
// be no 108 to look for.
INSTANTIATE_TEST_SUITE_P (
    Modes, RestoredMonoNote,
    ::testing::Values (RestoreCase { PolyMono::monoLegato, ExpressionMode::polyAftertouch },
                       RestoreCase { PolyMono::monoLegato, ExpressionMode::ccOneChannel },
                       RestoreCase { PolyMono::monoLegato, ExpressionMode::multiChannelCc },
                       RestoreCase { PolyMono::monoLegato, ExpressionMode::mpe },
                       RestoreCase { PolyMono::monoRetrig, ExpressionMode::polyAftertouch },
                       RestoreCase { PolyMono::monoRetrig, ExpressionMode::ccOneChannel },
                       RestoreCase { PolyMono::monoRetrig, ExpressionMode::multiChannelCc },
                       RestoreCase { PolyMono::monoRetrig, ExpressionMode::mpe }),
    nameOfRestore);
