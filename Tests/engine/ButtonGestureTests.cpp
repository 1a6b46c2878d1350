/*
 * Checks what the four buttons do alone and together: a lone button transposes the layout, while
 * buttons 0 and 1 held together turn pads and the other two buttons into set choosers. Gestures
 * are written as lists of steps, which `run` plays into the engine as device events. Each test
 * then compares the layout's first note, the sets chosen and in places the MIDI sent. Two tests
 * replay fixed gestures; the last plays random ones against a small model of its own.
 */
#include "EngineProbe.h"
#include "EngineTestHelpers.h"

#include <random>
#include <sstream>

// Default isomorphic notes: pad 0 plays 30, pad 1 32, pad 2 34.

namespace
{
// One step of a gesture: a button pressed (+) or released (-), or a pad
// touched (value > 0) or let go (0).
struct Step
{
    enum class What
    {
        press,
        release,
        touch,
        letGo
    };
    What what;
    // A button number from 0 to 3 for press and release, a pad number for touch and letGo.
    int id;
};

constexpr Step press (int button) { return { Step::What::press, button }; }
constexpr Step release (int button) { return { Step::What::release, button }; }
constexpr Step touch (int pad) { return { Step::What::touch, pad }; }
constexpr Step letGo (int pad) { return { Step::What::letGo, pad }; }

// Turns a choice into text so that expected choices can be written as plain strings and a failed
// comparison reads clearly.
std::string describe (const SetChoice& choice)
{
    switch (choice.kind)
    {
        case SetChoice::Kind::number: return "set " + std::to_string (choice.number);
        case SetChoice::Kind::next: return "next";
        case SetChoice::Kind::previous: return "previous";
    }
    return "?";
}

class ButtonGestureTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Registered on the engine that EngineTest::SetUp has just made, so it has to be done
        // again whenever a test makes a fresh one.
        manta->onSetChosen ([this] (SetChoice choice) { chosen.push_back (describe (choice)); });
    }

    // Plays the steps in order. A button's velocity of 0 means released and 100 pressed; a pad's
    // value of 105 means touched and 0 let go.
    void run (const std::vector<Step>& steps)
    {
        auto& device = EngineProbe::device (*manta);
        for (const auto& step : steps)
        {
            switch (step.what)
            {
                case Step::What::press: device.ButtonVelocityEvent (step.id, 100); break;
                case Step::What::release: device.ButtonVelocityEvent (step.id, 0); break;
                case Step::What::touch: pad (step.id, 105); break;
                case Step::What::letGo: pad (step.id, 0); break;
            }
            // As the message loop would between two reports.
            manta->carryOutPosts();
        }
    }

    std::vector<std::string> chosen;
};
} // namespace

TEST_F (ButtonGestureTest, ButtonsAloneTransposeAndTheOctaveChordChoosesSets)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Pad 0 starts on 30, so one octave up gives 42 and two semitone steps down give 28. A
        // completed chord leaves 30: the first button's +12 or -12 is undone by the second.
        int pad0Note; // where the layout ends up
        // Pads count from 0 and sets from 1, so pad 4 gives "set 5".
        std::vector<std::string> chosen;
        Lines midi;
    };
    const Case cases[] = {
        { "a lone octave button transposes", { press (1), release (1) }, 42, {}, {} },
        { "a lone semitone button transposes", { press (2), release (2), press (2), release (2) }, 28, {}, {} },
        { "the chord takes back the first button's move", { press (0), press (1), release (0), release (1) }, 30, {}, {} },
        { "in either order", { press (1), press (0), release (1), release (0) }, 30, {}, {} },
        { "a pad while both are held chooses its set and plays nothing",
          { press (0), press (1), touch (4), letGo (4), release (0), release (1) }, 30, { "set 5" }, {} },
        { "the semitone buttons step through the sets without transposing",
          { press (0), press (1), press (3), release (3), press (2), release (2), release (1), release (0) }, 30,
          { "next", "previous" }, {} },
        { "a pad touched after the chord ended plays",
          { press (0), press (1), release (1), touch (0), letGo (0), release (0) }, 30, {},
          { "main ch1 on 30 v64", "main ch1 poly 30=63", "main ch1 poly 30=0", "main ch1 off 30 v64" } },
        { "a pad held before the chord keeps playing and chooses nothing",
          { touch (0), press (0), press (1), letGo (0), release (0), release (1) }, 30, {},
          { "main ch1 on 30 v64", "main ch1 poly 30=63", "main ch1 poly 30=0", "main ch1 off 30 v64" } },
        { "after the chord a lone button transposes again", { press (0), press (1), release (0), release (1), press (1) }, 42, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs an engine with no button held and the layout on 30. `chosen` belongs to
        // the fixture and outlives the engine, so it is cleared separately.
        TearDown();
        SetUp();
        chosen.clear();
        run (c.steps);
        EXPECT_EQ (data().isoLayout.isoNote[0].load(), c.pad0Note);
        EXPECT_EQ (chosen, c.chosen);
        EXPECT_EQ (takeMidi(), c.midi);
    }
}

TEST_F (ButtonGestureTest, AMoveRefusedAtTheEdgeIsNotTakenBackByTheChord)
{
    // Eight octaves up leave pad 0 on 126, the ninth is refused.
    for (int octave = 0; octave < 8; ++octave)
        run ({ press (1), release (1) });
    ASSERT_EQ (data().isoLayout.isoNote[0].load(), 126);
    // Button 1 asks for 126 + 12 = 138, above the highest MIDI note 127, and is refused.
    // Completing the chord with button 0 must then take back nothing: subtracting 12 regardless
    // would leave 114.
    run ({ press (1), press (0), release (0), release (1) });
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 126) << "the refused +12 was taken back as if made";
}

// Random presses, releases and touches: the layout only ever moves by the
// moves of lone buttons, a set is chosen only while both octave buttons are
// held, and no pad touched while they are held ever sounds.
TEST_F (ButtonGestureTest, GeneratedGesturesNeverSoundAChoosingPadOrLoseTheLayout)
{
    // A fixed seed makes a failure repeatable, and the messages print it with the steps taken so
    // far.
    const unsigned seed = 3101;
    std::mt19937 random (seed);
    bool held[4] {};
    bool padDown[3] {};
    int expectedShift = 0;
    // The move that completing the chord would take back: -12 or +12 while one octave button is
    // held after its own move, otherwise 0.
    int firstOctaveMove = 0;
    std::ostringstream steps;

    for (int i = 0; i < 600; ++i)
    {
        // 0 to 3 toggle a button, 4 to 6 toggle pads 0 to 2.
        const int pick = static_cast<int> (random() % 7);
        const size_t before = chosen.size();
        // Taken before the step, because what an event does depends on the buttons held when it
        // arrives.
        const bool choosing = held[0] && held[1];
        if (pick < 4)
        {
            const int button = pick;
            const bool pressing = ! held[button];
            steps << (pressing ? " +" : " -") << button;
            run ({ pressing ? press (button) : release (button) });
            // Releases move nothing, and with both octave buttons held the other two step through
            // the sets, so neither changes the expected layout.
            if (pressing && ! choosing)
            {
                if ((button == 0 && held[1]) || (button == 1 && held[0]))
                {
                    // Pressing 1 gives +12 and pressing 0 after it gives -12, back to where it
                    // was. Clearing the move matters when 1 is let go and pressed again with 0
                    // still held: the new chord has nothing to take back.
                    expectedShift -= firstOctaveMove;
                    firstOctaveMove = 0;
                }
                else
                {
                    expectedShift += ButtonGestures::semitones[button];
                    if (button <= 1)
                        firstOctaveMove = ButtonGestures::semitones[button];
                }
            }
            held[button] = pressing;
            // With both octave buttons up the last move is final: a later press of the other one
            // is a move of its own.
            if (! held[0] && ! held[1])
                firstOctaveMove = 0;
        }
        else
        {
            const int p = pick - 4;
            steps << (padDown[p] ? " up" : " pad") << p;
            run ({ padDown[p] ? letGo (p) : touch (p) });
            padDown[p] = ! padDown[p];
            if (padDown[p] && choosing)
            {
                // Each pad touched during the chord must choose exactly one set, and the lines
                // that follow must hold no note-on.
                EXPECT_EQ (chosen.size(), before + 1) << "seed " << seed << " steps" << steps.str();
                for (const auto& line : takeMidi())
                    EXPECT_EQ (line.find (" on "), std::string::npos) << "a choosing pad sounded; seed " << seed << " steps" << steps.str();
            }
        }
        // Empties the recorded MIDI so that the next step's check sees no lines from this one.
        takeMidi();
        if (pick < 4 && chosen.size() != before)
        {
            EXPECT_TRUE (choosing) << "seed " << seed << " steps" << steps.str();
        }
        ASSERT_EQ (data().isoLayout.isoNote[0].load(), 30 + expectedShift) << "seed " << seed << " steps" << steps.str();
        // Every move is taken within a few octaves of the default layout:
        // beyond, a fresh engine starts the walk again.
        if (std::abs (expectedShift) > 36)
        {
            // The model is reset along with the engine, since the new one has nothing held and its
            // layout is back on 30. `chosen` may stay, as it is compared with its size before each
            // step.
            TearDown();
            SetUp();
            std::fill (std::begin (held), std::end (held), false);
            std::fill (std::begin (padDown), std::end (padDown), false);
            expectedShift = 0;
            firstOctaveMove = 0;
            steps << " | fresh engine |";
        }
    }
}
