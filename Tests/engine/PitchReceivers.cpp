/*
 * Replays recorded MIDI into a model of a synthesiser and checks the pitches that come out.
 * Messages go in one at a time through hear, which only updates state; notes works the pitches out
 * from that state when asked, and pitchErrors compares them with the expected list. Order matters:
 * a bend or range counts only once heard, so the messages must be fed in before the check.
 */
#include "PitchReceivers.h"

#include <cmath>
#include <sstream>

void PitchReceiver::hearAll (const std::vector<MidiRecorder::Sent>& sent, size_t from)
{
    for (size_t i = from; i < sent.size(); ++i)
        if (sent[i].port == MidiIO::Port::main)
            hear (sent[i].message);
}

ChannelStateReceiver::ChannelStateReceiver()
{
    // The wheel's centre, so a channel that never had a bend sounds at the plain key.
    bend.fill (8192);
    range.fill (2); // General MIDI's default, until told otherwise
    // 127/127 selects no parameter: a data entry that comes before any selection changes no range.
    rpnMsb.fill (127);
    rpnLsb.fill (127);
}

void ChannelStateReceiver::hear (const juce::MidiMessage& message)
{
    const int channel = message.getChannel();
    // JUCE takes a note-on of velocity 0 as a note-off, so it ends the note here. The set holds a
    // repeated key once, and one note-off ends it.
    if (message.isNoteOn())
        sounding.insert ({ channel, message.getNoteNumber() });
    else if (message.isNoteOff())
        sounding.erase ({ channel, message.getNoteNumber() });
    else if (message.isPitchWheel())
        bend[static_cast<size_t> (channel)] = message.getPitchWheelValue();
    else if (message.isController())
        controller (channel, message.getControllerNumber(), message.getControllerValue());
}

void ChannelStateReceiver::controller (int channel, int number, int value)
{
    const auto c = static_cast<size_t> (channel);
    switch (number)
    {
        case 101: rpnMsb[c] = value; break;
        case 100: rpnLsb[c] = value; break;
        case 6:
            if (rpnMsb[c] == 0 && rpnLsb[c] == 0)
                range[c] = value;
            // The MPE Configuration Message gives the members a range of 48.
            if (rpnMsb[c] == 0 && rpnLsb[c] == 6 && channel == 1)
                for (int member = 2; member <= value + 1 && member <= 16; ++member)
                    range[static_cast<size_t> (member)] = 48;
            break;
        // The range and the selected parameter stay as they were.
        case 121: bend[c] = 8192; break; // Reset All Controllers
        case 123:                         // All Notes Off
            for (auto it = sounding.begin(); it != sounding.end();)
                it = it->first == channel ? sounding.erase (it) : std::next (it);
            break;
        default: break;
    }
}

std::vector<HeardNote> ChannelStateReceiver::notes() const
{
    std::vector<HeardNote> all;
    for (const auto& [channel, key] : sounding)
    {
        const auto c = static_cast<size_t> (channel);
        // The bend is read now, so a wheel move also shifts notes already sounding. With range 2,
        // a bend of 12288 gives 4096 * 2 / 8192 = 1 semitone: key 60 sounds at 61.
        all.push_back ({ channel, key, key + (bend[c] - 8192) * range[c] / 8192.0 });
    }
    return all;
}

std::unique_ptr<JuceReceiver> JuceReceiver::forMpe()
{
    return std::make_unique<JuceReceiver>();
}

std::unique_ptr<JuceReceiver> JuceReceiver::forChannels (int channels, int bendRange)
{
    auto receiver = std::make_unique<JuceReceiver>();
    // The range's end is exclusive, hence the + 1.
    receiver->instrument.enableLegacyMode (bendRange, juce::Range<int> (1, channels + 1));
    return receiver;
}

std::vector<HeardNote> JuceReceiver::notes() const
{
    std::vector<HeardNote> all;
    for (int i = 0; i < instrument.getNumPlayingNotes(); ++i)
    {
        const auto n = instrument.getNote (i);
        all.push_back ({ n.midiChannel, n.initialNote, n.initialNote + n.totalPitchbendInSemitones });
    }
    return all;
}

std::vector<std::string> pitchErrors (const PitchReceiver& receiver, const std::vector<HeardNote>& expected,
                                      PitchTally& tally)
{
    std::vector<std::string> errors;
    const auto heard = receiver.notes();
    const auto describe = [&] (const HeardNote& n) {
        std::ostringstream text;
        text << receiver.name() << ": channel " << n.channel << " key " << n.key;
        return text.str();
    };
    for (const auto& want : expected)
    {
        const auto found = std::find_if (heard.begin(), heard.end(), [&] (const HeardNote& n) {
            return n.channel == want.channel && n.key == want.key;
        });
        if (found == heard.end())
        {
            // A missing note has no pitch to measure, so it stays out of the tally.
            errors.push_back (describe (want) + " does not sound");
            continue;
        }
        const double cents = std::abs (found->pitch - want.pitch) * 100.0;
        ++tally.notes;
        tally.worstCents = std::max (tally.worstCents, cents);
        // Exactly one cent still passes; 60.02 against 60 is about 2 cents and fails.
        if (cents > 1.0)
        {
            std::ostringstream text;
            text << describe (want) << " sounds at " << found->pitch << ", not " << want.pitch << " (" << cents
                 << " cents off)";
            errors.push_back (text.str());
        }
    }
    // The other way round: with nothing expected, each note still sounding is an error.
    for (const auto& n : heard)
        if (std::none_of (expected.begin(), expected.end(),
                          [&] (const HeardNote& want) { return want.channel == n.channel && want.key == n.key; }))
            errors.push_back (describe (n) + " sounds, though no note should");
    return errors;
}
