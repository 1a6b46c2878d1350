#pragma once

#include "MidiRecorder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Two kinds of synthesiser listening to the main port, each telling the
// pitch it plays every sounding note at. Synthesisers differ in what they
// keep of a channel between notes, and a tuning played through pitch bend
// must sound right on both:
//   - ChannelStateReceiver keeps each channel's bend and bend range as MPE
//     asks, across notes: a note sounds at key + bend × range / 8192;
//   - JuceReceiver is JUCE's MPEInstrument, which, in an MPE zone, puts a
//     channel's bend back to centre when its last note ends, and starts a
//     note joining a channel that holds another at centre bend.
struct HeardNote
{
    int channel;
    int key;
    double pitch; // in MIDI note units
};

class PitchReceiver
{
public:
    virtual ~PitchReceiver() = default;
    virtual void hear (const juce::MidiMessage& message) = 0;
    virtual std::vector<HeardNote> notes() const = 0;
    virtual const char* name() const = 0;

    // Every message recorded for the main port from `from` on.
    void hearAll (const std::vector<MidiRecorder::Sent>& sent, size_t from = 0);
};

class ChannelStateReceiver final : public PitchReceiver
{
public:
    ChannelStateReceiver();
    void hear (const juce::MidiMessage& message) override;
    std::vector<HeardNote> notes() const override;
    const char* name() const override { return "a receiver keeping channel state"; }

private:
    void controller (int channel, int number, int value);

    std::array<int, 17> bend {}, range {}, rpnMsb {}, rpnLsb {}; // by channel 1..16
    std::set<std::pair<int, int>> sounding;                        // (channel, key)
};

class JuceReceiver final : public PitchReceiver
{
public:
    // In MPE the receiver learns its zone and range from the port; for
    // "Multi channel CC" it is set to play channels 1..channels as separate
    // instruments with the program's bend range, as a user would set it.
    static std::unique_ptr<JuceReceiver> forMpe();
    static std::unique_ptr<JuceReceiver> forChannels (int channels, int bendRange);

    void hear (const juce::MidiMessage& message) override { instrument.processNextMidiEvent (message); }
    std::vector<HeardNote> notes() const override;
    const char* name() const override { return "JUCE's MPEInstrument"; }

private:
    juce::MPEInstrument instrument;
};

// The number of notes checked and the worst error, over everything checked.
struct PitchTally
{
    int notes = 0;
    double worstCents = 0.0;
};

// Each note the receiver sounds against the pitch it should have (nothing:
// it should not sound); a line for each note off by more than a cent, or
// missing: `expected` lists every note that should sound.
std::vector<std::string> pitchErrors (const PitchReceiver& receiver,
                                      const std::vector<HeardNote>& expected,
                                      PitchTally& tally);
