#include "EngineProbe.h"
#include "EngineTestHelpers.h"
#include "PitchReceivers.h"

#include <iostream>
#include <map>

// Tunings as synthesisers hear them: the engine's output replayed through a
// receiver that keeps each channel's state and through JUCE's MPE receiver,
// every sounding note checked against its pitch as the Scala rules give it,
// worked out by hand below (not by the tuning code under test).

namespace
{
juce::String equalSteps (int steps, double periodCents)
{
    juce::String text = "equal\n" + juce::String (steps) + "\n";
    for (int k = 1; k <= steps; ++k)
        text << juce::String (periodCents * k / steps, 6) << "\n";
    return text;
}

// A layout note and the pitch it must sound at, in MIDI note units.
struct Pitched
{
    int note;
    double pitch;
};

struct TunedScale
{
    const char* name;
    juce::String scale;
    juce::String mapping;
    std::vector<Pitched> notes;
};

// Without a mapping, key 60 is the first degree at middle C and each key one
// degree further. 31 steps of 38.7097 cents, 19 of 63.1579 cents, 13 steps
// of a 3/1 (1901.955 cents / 13 = 146.3042 cents).
// 5-limit just on the white keys: key 69 (degree 5, 5/3) is 440 Hz, so
// degree 0 on key 60 is 264 Hz = 69 - 12·log2 (5/3) = 60.156413; 9/8 adds
// 2.039100, 5/4 3.863137, 3/2 7.019550, 15/8 10.882687.
std::vector<TunedScale> scales()
{
    return {
        { "31-EDO", equalSteps (31, 1200.0), {},
          { { 61, 60.387097 }, { 62, 60.774194 }, { 70, 63.870968 }, { 91, 72.0 }, { 45, 54.193548 } } },
        { "19-EDO", equalSteps (19, 1200.0), {},
          { { 61, 60.631579 }, { 64, 62.526316 }, { 79, 72.0 }, { 50, 53.684211 } } },
        { "5-limit just", "just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n",
          "12\n0\n127\n60\n69\n440\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n",
          { { 60, 60.156413 }, { 62, 62.195513 }, { 64, 64.019550 }, { 67, 67.175963 }, { 71, 71.039100 },
            { 72, 72.156413 } } },
        { "13 steps of a tritave", equalSteps (13, 1901.955001), {},
          { { 61, 61.463042 }, { 59, 58.536958 }, { 73, 79.019550 }, { 62, 62.926085 } } },
        // Octave degree 0: each repetition of the map moves by the period.
        { "5-limit just, a map of octave degree 0", "just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n",
          "12\n0\n127\n60\n69\n440\n0\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n",
          { { 57, 57.0 }, { 48, 48.156413 }, { 72, 72.156413 }, { 81, 81.0 }, { 62, 62.195513 } } },
        { "13 steps of a tritave, a map of octave degree 0 with a silent key", equalSteps (13, 1901.955001),
          "13\n0\n127\n60\n60\n261.625565\n0\n0\nx\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
          { { 73, 79.019550 }, { 47, 40.980450 }, { 62, 62.926085 }, { 59, 58.536958 } } },
    };
}

struct Playing
{
    ExpressionMode mode;
    int channels;
    int bendRange;
};

const Playing playings[] { { ExpressionMode::mpe, 15, 48 }, { ExpressionMode::mpe, 4, 2 },
                           { ExpressionMode::multiChannelCc, 8, 2 }, { ExpressionMode::multiChannelCc, 3, 12 } };
} // namespace

class ReceiverPitchTest : public EngineTest
{
protected:
    void play (const Playing& how, const TunedScale& scale)
    {
        recorder.reset();
        manta = std::make_unique<MyManta>();
        recorder = std::make_unique<MidiRecorder> (manta->midiOutput());
        useStraightCurve();
        listeners.clear();
        connectReceivers (how);

        data().mpeMembers.store (how.channels);
        data().numMultiChannels.store (how.channels);
        data().mpeBendRange.store (how.bendRange);
        data().multiBendRange.store (how.bendRange);
        data().expressionMode.store (how.mode);
        data().tuning.set ({ scale.scale, scale.mapping });
        EngineProbe::player (*manta).takeSettings();
        ASSERT_TRUE (EngineProbe::player (*manta).routingInForce().playsTuning()) << scale.name;

        context = std::string (scale.name) + ", " + (how.mode == ExpressionMode::mpe ? "MPE" : "Multi channel CC") + " on "
                  + std::to_string (how.channels) + " channels, range " + std::to_string (how.bendRange);
        pitchOfPad.clear();
        for (size_t k = 0; k < scale.notes.size(); ++k)
        {
            data().isoLayout.isoNote[k].store (scale.notes[k].note);
            pitchOfPad[static_cast<int> (k)] = scale.notes[k].pitch;
        }
    }

    // Receivers that hear the port from now on.
    void connectReceivers (const Playing& how)
    {
        const size_t from = recorder->size();
        listeners.push_back ({ std::make_unique<ChannelStateReceiver>(), from });
        listeners.push_back ({ how.mode == ExpressionMode::mpe ? std::unique_ptr<PitchReceiver> (JuceReceiver::forMpe())
                                                               : JuceReceiver::forChannels (how.channels, how.bendRange),
                               from });
    }

    void strike (int p, const std::string& when)
    {
        pad (p, 105);
        check (when + ": pad " + std::to_string (p) + " struck");
    }

    // Every note the engine sounds, as every receiver hears it.
    void check (const std::string& when)
    {
        std::vector<HeardNote> expected;
        for (const auto& [p, pitch] : pitchOfPad)
            if (notes().isSounding (p))
                expected.push_back ({ notes().soundingChannelOf (p), notes().soundingNoteOf (p), pitch });

        const auto sent = recorder->messages();
        for (auto& listener : listeners)
        {
            listener.receiver->hearAll (sent, listener.heardUpTo);
            listener.heardUpTo = sent.size();
            for (const auto& error : pitchErrors (*listener.receiver, expected, tally))
                errors.push_back (context + ", " + when + ": " + error);
        }
    }

    void releaseAll()
    {
        for (const auto& entry : pitchOfPad)
            pad (entry.first, 0);
        check ("all released");
    }

    struct Listener
    {
        std::unique_ptr<PitchReceiver> receiver;
        size_t heardUpTo;
    };
    std::vector<Listener> listeners;
    std::map<int, double> pitchOfPad; // by pad
    std::string context;
    std::vector<std::string> errors;
    PitchTally tally;
};

TEST_F (ReceiverPitchTest, EveryNoteSoundsAtItsScalePitchOnBothReceiversHoweverItIsStruck)
{
    for (const auto& how : playings)
        for (const auto& scale : scales())
        {
            play (how, scale);
            const int pads = static_cast<int> (scale.notes.size());

            // Each pad three times over, alone.
            for (int p = 0; p < pads; ++p)
                for (int strikeNumber = 1; strikeNumber <= 3; ++strikeNumber)
                {
                    strike (p, "strike " + std::to_string (strikeNumber));
                    pad (p, 0);
                }

            // All held together, the first struck again meanwhile.
            for (int p = 0; p < pads; ++p)
                strike (p, "held together");
            pad (0, 0);
            strike (0, "struck again among held notes");
            releaseAll();

            // Synthesisers that connect now, having missed every bend so far.
            connectReceivers (how);
            EngineProbe::player (*manta).receiverConnected();
            for (int p = 0; p < pads; ++p)
            {
                strike (p, "after a receiver connected");
                pad (p, 0);
            }
            for (int p = pads - 1; p >= 0; --p)
                strike (p, "held together after a receiver connected");
            releaseAll();
        }

    std::cout << "[ pitches  ] " << tally.notes << " notes checked, worst " << tally.worstCents << " cents\n";
    EXPECT_GT (tally.notes, 500);
    EXPECT_TRUE (errors.empty()) << errors.size() << " wrong, the first:\n"
                                 << ::testing::PrintToString (std::vector<std::string> (
                                        errors.begin(), errors.begin() + std::min<size_t> (errors.size(), 12)));
}
