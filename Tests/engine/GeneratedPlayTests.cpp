// Random sequences of playing and of changing settings, from fixed seeds:
// device reports that touch, press and release pads, sliders and buttons,
// interleaved with everything the panel, the editors and a settings file can
// change. After every step the MIDI sent so far must make sense to a
// synthesiser (MidiChecker), every note that sounds must belong to a pad
// still held, and the engine must hold no note it should not; after every
// pad is released, no note sounds and every pad's expression is back at 0.
// The sequences lean towards what is easy to get wrong: a change between a
// touch and the device's velocity report, the same pad touched again, pads
// sharing a note, releases just after a change, and values below one step
// of 127. Synthesisers listen from the start and from each time a receiver
// connects, one keeping each channel's state and JUCE's MPE receiver: every
// note they sound must sound at its key's pitch in the tuning in force. A
// failure prints its seed and the steps that led to it.

#include "EngineProbe.h"
#include "EngineTestHelpers.h"
#include "MidiChecker.h"
#include "PitchReceivers.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>

namespace vm = virtualmanta;

namespace
{
// Sliders and pads use separate controller numbers, so that the checker
// can tell a slider's controller from a pad's expression.
const std::set<int> sliderControllers { 2, 5, 7, 10 };
constexpr int sliderControllerChoices[] = { 2, 5, 7, 10 };
constexpr int padControllerChoices[] = { 1, 3, 4, 11, -1 };

// Synthesisers listening to the main port from the moment they connect:
// one keeping channel state, and JUCE's MPE receiver set up as a user would
// for the mode in force (in MPE its zone comes from the port; for "Multi
// channel CC" its channels and bend range are set by hand, so it is set up
// again when they change, which ends every note first).
class ListeningSynthesisers final : public MidiIO::Observer
{
public:
    ListeningSynthesisers (MyManta& engine, bool fromTheStart)
        : manta (engine), heardEveryNote (fromTheStart)
    {
        manta.midiOutput().addObserver (this);
    }
    ~ListeningSynthesisers() override { manta.midiOutput().removeObserver (this); }

    void midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool) override
    {
        if (port != MidiIO::Port::main)
            return;
        const auto& routing = EngineProbe::player (manta).routingInForce();
        const std::pair<int, int> channelsAndRange { routing.channelsPerNote, juce::jmax (1, routing.bendRange) };
        if (routing.expressionMode == ExpressionMode::multiChannelCc && channelsSetUpFor != channelsAndRange)
        {
            channelsSynthesiser = JuceReceiver::forChannels (channelsAndRange.first, channelsAndRange.second);
            channelsSetUpFor = channelsAndRange;
        }
        state.hear (message);
        mpeSynthesiser->hear (message);
        channelsSynthesiser->hear (message);
    }

    // Every note each synthesiser sounds against the notes that should
    // sound, with their pitches; one that connected late knows only the
    // notes it heard start.
    std::vector<std::string> pitchErrors (std::vector<HeardNote> expected, PitchTally& tally) const
    {
        const auto& routing = EngineProbe::player (manta).routingInForce();
        if (! heardEveryNote)
        {
            const auto heard = state.notes();
            expected.erase (std::remove_if (expected.begin(), expected.end(), [&] (const HeardNote& n) {
                                return std::none_of (heard.begin(), heard.end(), [&] (const HeardNote& h) {
                                    return h.channel == n.channel && h.key == n.key;
                                });
                            }),
                            expected.end());
        }
        auto errors = ::pitchErrors (state, expected, tally);
        const PitchReceiver* juceSynthesiser = routing.expressionMode == ExpressionMode::mpe ? mpeSynthesiser.get()
                                               : routing.expressionMode == ExpressionMode::multiChannelCc ? channelsSynthesiser.get()
                                                                                                          : nullptr;
        if (juceSynthesiser != nullptr)
            for (auto& error : ::pitchErrors (*juceSynthesiser, expected, tally))
                errors.push_back (std::move (error));
        return errors;
    }

private:
    MyManta& manta;
    const bool heardEveryNote;
    ChannelStateReceiver state;
    std::unique_ptr<JuceReceiver> mpeSynthesiser = JuceReceiver::forMpe();
    std::unique_ptr<JuceReceiver> channelsSynthesiser = JuceReceiver::forChannels (16, 2);
    std::pair<int, int> channelsSetUpFor { 0, 0 };
};

class PlayGenerator
{
public:
    PlayGenerator (unsigned seed, MyManta& engine, MidiChecker& midiChecker)
        : random (seed), mpeRandom (seed + 7919u), tuningRandom (seed + 104729u), manta (engine), data (engine.model()),
          checker (midiChecker), fromTheStart (std::make_unique<ListeningSynthesisers> (engine, true))
    {
        // Each sequence starts from settings of its own, so that few steps
        // reach modes far from the defaults.
        data.polyMono = static_cast<PolyMono> (pick (1, 3));
        data.fastVel = chance (50);
        data.expressionMode = static_cast<ExpressionMode> (pick (1, 5));
        data.ccToUse = padControllerChoices[pick (0, 4)];
        data.hirescc = chance (50);
        data.thin = chance (50) ? 1.0f : 0.0f;
        EngineProbe::player (manta).takeSettings();
        interrupted();
        log ("start: polyMono " + std::to_string (numberOf (data.polyMono.load())) + ", fastVel "
             + std::to_string (data.fastVel.load()) + ", expressionMode " + std::to_string (numberOf (data.expressionMode.load()))
             + ", ccToUse " + std::to_string (data.ccToUse.load()) + ", hirescc " + std::to_string (data.hirescc.load())
             + ", thin " + std::to_string (data.thin.load()));
    }

    void step()
    {
        // The MPE member count and receivers connecting draw from a stream
        // of their own, so they join the other steps without changing them.
        switch (std::uniform_int_distribution<int> (0, 19) (mpeRandom))
        {
            case 0: setting ("mpeMembers", [&] { data.mpeMembers = std::uniform_int_distribution<int> (1, 15) (mpeRandom) % 4 + 1; }); break;
            case 1: setting ("mpeMembers", [&] { data.mpeMembers = std::uniform_int_distribution<int> (1, 15) (mpeRandom); }); break;
            case 2: receiverConnects(); break;
            default: break;
        }
        // Tunings, from a stream of their own too.
        if (std::uniform_int_distribution<int> (0, 24) (tuningRandom) == 0)
            changeTuning();
        noteHeldPadsIfRoutingChanged();
        checker.perNoteChannels = EngineProbe::player (manta).routingInForce().hasChannelPerNote();

        const int kind = pick (0, 99);
        if (kind < 45)
            playPads();
        else if (kind < 53)
            changeBeforeTheVelocity();
        else if (kind < 58)
            touchAgain();
        else if (kind < 63)
            touchASharedNote();
        else if (kind < 67)
            moveSlider();
        else if (kind < 69)
            pressButton();
        else
            changeSomething();
        noteHeldPadsIfRoutingChanged();
    }

    void releaseEveryPad()
    {
        log ("release every pad");
        for (int pad : std::set<int> (held))
            setPad (pad, 0);
        send();
    }

    // What the engine must hold after every step; empty when all is well.
    std::string engineProblems() const
    {
        auto& notes = EngineProbe::player (manta).noteAllocator();
        for (int pad : heldThroughAnInterruption)
            if (notes.isSounding (pad))
                return "pad " + std::to_string (pad) + " sounds though it was held through a panic or a change";

        // Every note sounding belongs to a pad still held, and every pad
        // the engine counts as sounding is held and sounds.
        const auto soundingKeys = checker.soundingKeys();
        std::set<std::pair<int, int>> ofHeldPads;
        for (int pad = 0; pad < 48; ++pad)
        {
            if (! notes.isSounding (pad))
                continue;
            const std::pair<int, int> key { notes.soundingChannelOf (pad), notes.soundingNoteOf (pad) };
            if (held.count (pad) == 0)
                return "pad " + std::to_string (pad) + " counts as sounding though it was released";
            if (soundingKeys.count (key) == 0)
                return "pad " + std::to_string (pad) + " is held but its note " + std::to_string (key.second) + " on channel "
                       + std::to_string (key.first) + " was ended";
            ofHeldPads.insert (key);
        }
        for (const auto& key : soundingKeys)
            if (ofHeldPads.count (key) == 0)
                return "note " + std::to_string (key.second) + " sounds on channel " + std::to_string (key.first)
                       + " with no pad holding it";

        std::set<int> monoHeld;
        for (int pad : notes.heldPads)
            if (held.count (pad) == 0 || ! monoHeld.insert (pad).second)
                return "pad " + std::to_string (pad) + " is held twice or after its release in the mono modes";

        if (const auto problem = pitchProblems(); ! problem.empty())
            return problem;
        if (const auto problem = heardPitchProblems(); ! problem.empty())
            return problem;

        const auto& routing = EngineProbe::player (manta).routingInForce();
        const int zoneWanted = routing.expressionMode == ExpressionMode::mpe ? routing.channelsPerNote : 0;
        if (checker.zone() != zoneWanted)
            return "the zone announced last has " + std::to_string (checker.zone()) + " member channels, not "
                   + std::to_string (zoneWanted);

        if (routing.hasChannelPerNote())
        {
            const bool mpe = routing.expressionMode == ExpressionMode::mpe;
            const int first = mpe ? 2 : 1;
            const int last = first + routing.channelsPerNote - 1;
            std::set<int> channels;
            for (int pad = 0; pad < 48; ++pad)
            {
                if (! notes.isSounding (pad))
                    continue;
                const int channel = notes.soundingChannelOf (pad);
                if (channel < first || channel > last)
                    return "a note on channel " + std::to_string (channel) + ", outside " + std::to_string (first) + ".."
                           + std::to_string (last);
                // MPE notes share a channel once every member channel is
                // taken (the checker sees when they join).
                if (! channels.insert (channel).second && ! mpe)
                    return "two notes on channel " + std::to_string (channel);
            }
        }
        return {};
    }

    // Every note the synthesisers sound is at its key's pitch: the pitch the
    // tuning in force gives the layout note the pad started it from, or
    // with no tuning the key itself.
    std::string heardPitchProblems() const
    {
        auto& notes = EngineProbe::player (manta).noteAllocator();
        const bool tuned = EngineProbe::player (manta).routingInForce().playsTuning();
        std::vector<HeardNote> expected;
        for (int pad = 0; pad < 48; ++pad)
        {
            if (! notes.isSounding (pad))
                continue;
            const int layoutNote = notes.layoutNoteOf (pad);
            const auto tunedPitch = data.tuning.pitchOf (layoutNote);
            if (tuned && ! tunedPitch)
                return "pad " + std::to_string (pad) + " sounds a note the tuning leaves silent";
            const double pitch = tuned ? static_cast<double> (*tunedPitch) : layoutNote;
            const HeardNote note { notes.soundingChannelOf (pad), notes.soundingNoteOf (pad), pitch };
            // Pads sharing a note are one note to a synthesiser.
            if (std::none_of (expected.begin(), expected.end(),
                              [&] (const HeardNote& n) { return n.channel == note.channel && n.key == note.key; }))
                expected.push_back (note);
        }
        for (const auto* synthesisers : { fromTheStart.get(), connectedLater.get() })
            if (synthesisers != nullptr)
                if (const auto errors = synthesisers->pitchErrors (expected, tally); ! errors.empty())
                    return errors.front() + (synthesisers == fromTheStart.get() ? "" : " (connected later)");
        return {};
    }

    // The notes the synthesisers' pitches were checked on, and the worst error.
    mutable PitchTally tally;

    std::string history() const
    {
        std::ostringstream text;
        for (size_t i = 0; i < steps.size(); ++i)
            text << "  " << i << ": " << steps[i] << "\n";
        return text.str();
    }

private:
    int pick (int lowest, int highest) { return std::uniform_int_distribution<int> (lowest, highest) (random); }
    bool chance (int percent) { return pick (1, 100) <= percent; }
    void log (const std::string& what) { steps.push_back (what); }

    void send()
    {
        // The device's velocity for a touch comes with the next report; a
        // touch in the fast mode starts its note at once.
        started.insert (touchedBefore.begin(), touchedBefore.end());
        for (int pad : touchedNow)
            if (data.fastVel.load())
                started.insert (pad);
        touchedBefore.insert (touchedNow.begin(), touchedNow.end());
        touchedNow.clear();

        auto report = vm::buildReport (state);
        EngineProbe::device (manta).FrameReceived (reinterpret_cast<signed char*> (report.data()));
    }

    // A pad's value for the next report, and what the hand does.
    void setPad (int pad, int value)
    {
        auto& current = state.pads[static_cast<size_t> (pad)];
        if (value == 0)
        {
            held.erase (pad);
            heldThroughAnInterruption.erase (pad);
            started.erase (pad);
            touchedBefore.erase (pad);
            touchedNow.erase (pad);
        }
        else
        {
            if (current == 0)
                touchedNow.insert (pad);
            held.insert (pad);
        }
        current = value;
    }

    int padValue()
    {
        // Now and then below one step of 127, where a 14-bit value has only its low half.
        return chance (15) ? pick (1, 3) : pick (1, 210);
    }

    int anyPad()
    {
        // A few pads most of the time, so that touches meet each other.
        return chance (70) ? pick (0, 5) : pick (0, 47);
    }

    void playPads()
    {
        std::string what = "pads:";
        for (int n = pick (1, 3); n > 0; --n)
        {
            const int pad = anyPad();
            const int value = held.count (pad) != 0 && chance (35) ? 0 : padValue();
            setPad (pad, value);
            what += " " + std::to_string (pad) + "=" + std::to_string (value);
        }
        log (what);
        send();
    }

    // A touch, then a change before the device's next report, which brings
    // the touch's velocity and perhaps its release.
    void changeBeforeTheVelocity()
    {
        const int pad = anyPad();
        if (held.count (pad) != 0)
            return;
        setPad (pad, padValue());
        log ("touch " + std::to_string (pad) + "=" + std::to_string (state.pads[static_cast<size_t> (pad)]));
        send();
        switch (pick (0, 3))
        {
            case 0: setting ("fastVel", [&] { data.fastVel = ! data.fastVel; }); break;
            case 1: setting ("polyMono", [&] { data.polyMono = static_cast<PolyMono> (pick (1, 3)); }, true); break;
            case 2: setting ("expressionMode", [&] { data.expressionMode = static_cast<ExpressionMode> (pick (1, 5)); }); break;
            default: changeSomething(); break;
        }
        noteHeldPadsIfRoutingChanged();
        const bool release = chance (50);
        setPad (pad, release ? 0 : padValue());
        log ("then pad " + std::to_string (pad) + "=" + std::to_string (state.pads[static_cast<size_t> (pad)]));
        send();
    }

    // The same pad again: released and touched at once, or touched, released
    // and touched in three reports.
    void touchAgain()
    {
        const int pad = held.empty() || chance (30) ? anyPad() : *std::next (held.begin(), pick (0, static_cast<int> (held.size()) - 1));
        std::string what = "again " + std::to_string (pad) + ":";
        for (int n = held.count (pad) != 0 ? 2 : 3; n > 0; --n)
        {
            setPad (pad, held.count (pad) != 0 ? 0 : padValue());
            what += " " + std::to_string (state.pads[static_cast<size_t> (pad)]);
            send();
        }
        log (what);
    }

    // A pad whose note a held pad sounds already.
    void touchASharedNote()
    {
        std::vector<int> sharing;
        for (int heldPad : held)
            for (int pad = 0; pad < 48; ++pad)
                if (held.count (pad) == 0 && EngineProbe::player (manta).noteAllocator().noteOfPad (pad) == EngineProbe::player (manta).noteAllocator().noteOfPad (heldPad))
                    sharing.push_back (pad);
        if (sharing.empty())
        {
            // Pads 6 and 16 share a note in the default layout.
            const int pad = chance (50) ? 6 : 16;
            if (held.count (pad) != 0)
                return;
            sharing.push_back (pad);
        }
        const int pad = sharing[static_cast<size_t> (pick (0, static_cast<int> (sharing.size()) - 1))];
        setPad (pad, padValue());
        log ("shared note: pad " + std::to_string (pad) + "=" + std::to_string (state.pads[static_cast<size_t> (pad)]));
        send();
    }

    // Now and then a held pad lets go just after a change.
    void maybeReleaseAfterAChange()
    {
        if (held.empty() || ! chance (30))
            return;
        const int pad = *std::next (held.begin(), pick (0, static_cast<int> (held.size()) - 1));
        setPad (pad, 0);
        log ("release " + std::to_string (pad) + " after the change");
        send();
    }

    void moveSlider()
    {
        const int slider = pick (0, 1);
        state.sliders[static_cast<size_t> (slider)] = chance (20) ? 0xFFFF : pick (0, 4095);
        log ("slider " + std::to_string (slider) + " to " + std::to_string (state.sliders[static_cast<size_t> (slider)]));
        send();
    }

    void pressButton()
    {
        const int button = pick (0, 3);
        log ("device button " + std::to_string (button));
        state.buttons[static_cast<size_t> (button)] = 150;
        send();
        state.buttons[static_cast<size_t> (button)] = 0;
        send();
    }

    // Everything the panel, the editors and a file can change, done as they do it.
    void changeSomething()
    {
        static constexpr float thinning[] = { 0.0f, 0.2f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };

        switch (pick (0, 19))
        {
            case 0: setting ("polyMono", [&] { data.polyMono = static_cast<PolyMono> (pick (1, 3)); }, true); break;
            case 1: setting ("fastVel", [&] { data.fastVel = ! data.fastVel; }); break;
            case 2: setting ("expressionMode", [&] { data.expressionMode = static_cast<ExpressionMode> (pick (1, 5)); }); break;
            case 3: setting ("numMultiChannels", [&] { data.numMultiChannels = pick (2, 16); }); break;
            case 4: setting ("ccToUse", [&] { data.ccToUse = padControllerChoices[pick (0, 4)]; }); break;
            case 5: setting ("hirescc", [&] { data.hirescc = ! data.hirescc; }, true); break;
            case 6:
                setting ("exprOut", [&] {
                    data.exprOut = ! data.exprOut;
                    manta.midiOutput().expOut = data.exprOut.load();
                }, true);
                break;
            case 7: setting ("expChan", [&] { data.expChan = pick (1, 16); }); break;
            case 8: setting ("channel", [&] { data.channel = pick (1, 16); }); break;
            case 9: setting ("thin", [&] { data.thin = thinning[pick (0, 6)]; }, true); break;
            case 10: setting ("slider controllers", [&] {
                data.slider0CC = sliderControllerChoices[pick (0, 3)];
                data.slider1CC = sliderControllerChoices[pick (0, 3)];
            }); break;
            case 11:
            {
                const int left = pick (-12, 12), right = pick (-12, 12);
                log ("intervals " + std::to_string (left) + " " + std::to_string (right));
                data.isoLayout.setUpLeft (left);
                data.isoLayout.setUpRight (right);
                break;
            }
            case 12:
            {
                // Free notes anywhere a file may hold them, MIDI or not.
                const int pad = pick (0, 5), note = chance (70) ? pick (0, 127) : pick (-150, 210);
                log ("free note of pad " + std::to_string (pad) + " to " + std::to_string (note));
                {
                    std::lock_guard<std::mutex> lock (data.layoutMutex);
                    data.arbLayout.arbNote[static_cast<size_t> (pad)].store (note);
                }
                data.arbLayout.refresh();
                break;
            }
            case 13:
            {
                static constexpr int amounts[] = { -12, -1, 1, 12 };
                const int semitones = amounts[pick (0, 3)];
                log ("transpose " + std::to_string (semitones));
                data.transpose (semitones);
                break;
            }
            case 14:
                log ("show a layout editor");
                chance (50) ? data.activateIsoLayout() : data.activateArbLayout();
                break;
            case 15:
                log ("edit and switch curves");
                chance (50) ? data.lineGraphCurve.invert() : data.mapperCurve.flip();
                chance (50) ? data.activateLineGraph() : data.activateMapperGraph();
                break;
            case 16:
                log ("panic");
                manta.panic();
                interrupted();
                break;
            case 17: loadFile(); break;
            case 18:
                log ("the device connects again and reports the pads and sliders as they are");
                EngineProbe::player (manta).connectionEnded();
                EngineProbe::loop (manta).prepareForNewConnection();
                // Every pad the first report shows held is silent until touched again.
                interrupted();
                heldThroughAnInterruption.insert (held.begin(), held.end());
                touchedBefore.clear();
                send();
                break;
            case 19:
                log ("nothing changes but the settings are applied");
                EngineProbe::player (manta).takeSettings();
                break;
        }
        noteHeldPadsIfRoutingChanged();
        maybeReleaseAfterAChange();
    }

    // A synthesiser connects to the main port, held notes or not: in MPE it
    // hears the zone at once, as it is.
    void receiverConnects()
    {
        log ("a receiver connects");
        connectedLater = std::make_unique<ListeningSynthesisers> (manta, false);
        const int before = checker.zoneAnnouncements;
        EngineProbe::player (manta).receiverConnected();
        const bool mpe = EngineProbe::player (manta).routingInForce().expressionMode == ExpressionMode::mpe;
        if (mpe && checker.zoneAnnouncements == before)
            throw std::runtime_error ("the zone was not sent again to a receiver that connected");
    }

    // A setting as the panel changes it: stored, then applied or panicked.
    // A tuning, twelve equal steps among them, with bend ranges of their own.
    void changeTuning()
    {
        static const char* const names[] = { "none", "12-EDO", "19-EDO", "31-EDO", "just, white keys only" };
        static const int mpeRanges[] = { 1, 2, 12, 48, 96 };
        static const int multiRanges[] = { 1, 2, 12 };
        const auto draw = [this] (int highest) { return std::uniform_int_distribution<int> (0, highest) (tuningRandom); };
        const int which = draw (4);
        const int mpeRange = mpeRanges[draw (4)], multiRange = multiRanges[draw (2)];
        setting ("tuning " + std::string (names[which]) + ", bend ranges " + std::to_string (mpeRange) + " and "
                     + std::to_string (multiRange),
                 [&] {
                     data.tuning.set (tuningTexts (which));
                     data.mpeBendRange = mpeRange;
                     data.multiBendRange = multiRange;
                 });
    }

    static TuningSettings tuningTexts (int which)
    {
        const auto equal = [] (int divisions) {
            juce::String text = "equal\n" + juce::String (divisions) + "\n";
            for (int k = 1; k <= divisions; ++k)
                text << juce::String (1200.0 * k / divisions, 6) << "\n";
            return text;
        };
        switch (which)
        {
            case 1: return { equal (12), {} };
            case 2: return { equal (19), {} };
            case 3: return { equal (31), {} };
            case 4: return { "just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n",
                             "12\n0\n127\n60\n69\n440\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n" };
            default: return {};
        }
    }

    // Every sounding note was started at a pitch the tuning gives (within
    // one bend step), or, when no tuning plays, unbent on its key.
    std::string pitchProblems() const
    {
        auto& notes = EngineProbe::player (manta).noteAllocator();
        const auto& routing = EngineProbe::player (manta).routingInForce();
        for (int pad = 0; pad < 48; ++pad)
        {
            if (! notes.isSounding (pad))
                continue;
            const int key = notes.soundingNoteOf (pad);
            const double heard = checker.pitchOf (notes.soundingChannelOf (pad), key);
            bool inTune = std::abs (heard - key) < 1.0e-9;
            if (routing.playsTuning())
            {
                inTune = false;
                for (int k = 0; k < 128 && ! inTune; ++k)
                    if (const auto pitch = data.tuning.pitchOf (k))
                        inTune = std::abs (static_cast<double> (*pitch) - heard) <= routing.bendRange / 8192.0;
            }
            if (! inTune)
                return "pad " + std::to_string (pad) + " sounds at pitch " + std::to_string (heard) + " on key "
                       + std::to_string (key) + ", which the tuning in force does not give";
        }
        return {};
    }

private:
    void setting (const std::string& name, const std::function<void()>& change, bool panics = false)
    {
        log ("setting " + name);
        change();
        if (panics)
        {
            manta.takeWholeSettings (true);
            interrupted();
        }
        else
        {
            EngineProbe::player (manta).takeSettings();
        }
    }

    void loadFile()
    {
        MantaSettings s;
        s.fastVel = chance (70);
        s.expressionMode = static_cast<ExpressionMode> (pick (1, 5));
        s.numMultiChannels = pick (2, 16);
        s.mpeMembers = std::uniform_int_distribution<int> (1, 15) (mpeRandom);
        s.ccToUse = padControllerChoices[pick (0, 4)];
        s.upLeft = pick (-12, 12);
        s.upRight = pick (-12, 12);
        for (size_t pad = 0; pad < 48; ++pad)
            s.isoNote[pad] = MantaSettings::isoNoteFor (static_cast<int> (pad), 30, s.upLeft, s.upRight);
        log ("load a file: expression mode " + std::to_string (numberOf (s.expressionMode)));
        const auto result = data.loadFromText (s.toValueTree().createXml()->toString(), "generated.manta");
        if (result.outcome != FileResult::succeeded)
            throw std::runtime_error ("a file the program wrote was refused: " + result.message.toStdString());
        manta.takeWholeSettings (true); // as the panel does after a load
        interrupted();
    }

    // Pads whose note started stay silent until released and touched
    // again; a touch still waiting for its velocity plays when it comes.
    void interrupted()
    {
        for (int pad : held)
            if (started.count (pad) != 0)
                heldThroughAnInterruption.insert (pad);
        routingSeen = EngineProbe::player (manta).routingInForce();
        checker.perNoteChannels = routingSeen.hasChannelPerNote();
    }

    void noteHeldPadsIfRoutingChanged()
    {
        if (EngineProbe::player (manta).routingInForce() != routingSeen)
            interrupted();
    }

    std::mt19937 random;
    std::mt19937 mpeRandom;
    std::mt19937 tuningRandom;
    MyManta& manta;
    MantaData& data;
    MidiChecker& checker;
    vm::DeviceState state;
    std::set<int> held;
    std::set<int> heldThroughAnInterruption;
    std::set<int> started;       // held pads whose touch has started its note
    std::set<int> touchedBefore; // held pads touched before the coming report
    std::set<int> touchedNow;    // pads the coming report touches
    NoteRouting routingSeen = EngineProbe::player (manta).routingInForce();
    std::vector<std::string> steps;
    std::unique_ptr<ListeningSynthesisers> fromTheStart;
    std::unique_ptr<ListeningSynthesisers> connectedLater;
};

// Sends every channel's expression and notes through a curve that spreads
// pad values over the whole 0..127 range.
void useStraightCurve (MantaData& data)
{
    for (size_t i = 0; i < data.lineGraphCurve.graphMap.size(); ++i)
        data.lineGraphCurve.graphMap[i].store (static_cast<float> (i) / 210.0f);
    data.activateLineGraph();
}
} // namespace

TEST (GeneratedPlay, EveryNoteEndsAndNothingGoesWhereNoNoteSounds)
{
    constexpr unsigned sequences = 300;
    constexpr int stepsPerSequence = 60;
    PitchTally heard;

    for (unsigned seed = 1; seed <= sequences; ++seed)
    {
        vm::reset();
        MyManta manta;
        useStraightCurve (manta.model());
        MidiChecker checker (manta.midiOutput(), sliderControllers);
        MidiRecorder recorder (manta.midiOutput());
        PlayGenerator generator (seed, manta, checker);

        std::string failure;
        try
        {
            for (int i = 0; i < stepsPerSequence && failure.empty(); ++i)
            {
                generator.step();
                if (! checker.problems.empty())
                    failure = checker.problems.front();
                else
                    failure = generator.engineProblems();
            }
            if (failure.empty())
            {
                generator.releaseEveryPad();
                checker.allReleased();
                if (! checker.problems.empty())
                    failure = checker.problems.front();
                else
                    failure = generator.heardPitchProblems();
            }
        }
        catch (const std::exception& e)
        {
            failure = std::string ("an exception: ") + e.what();
        }
        heard.notes += generator.tally.notes;
        heard.worstCents = std::max (heard.worstCents, generator.tally.worstCents);

        if (! failure.empty())
        {
            const auto midi = recorder.lines();
            std::string lastMidi;
            for (size_t i = midi.size() > 60 ? midi.size() - 60 : 0; i < midi.size(); ++i)
                lastMidi += "  " + midi[i] + "\n";
            FAIL() << "seed " << seed << ": " << failure << "\nafter these steps:\n"
                   << generator.history() << "the last MIDI sent:\n" << lastMidi;
        }
    }
    std::cout << "[ pitches  ] " << heard.notes << " sounding notes checked, worst " << heard.worstCents << " cents\n";
    EXPECT_GT (heard.notes, 10000);
}
