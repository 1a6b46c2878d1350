/*
 * Turns a layout note into a key and a 14-bit bend, and tells the note channels their bends and
 * bend range. tune() only computes; bendChannel() records a bend and sends it, and announceBends()
 * repeats what was recorded. The routing is held by reference, so a change of it counts from the
 * next call.
 */
#include "PitchBends.h"

#include <cmath>

int PitchBends::bendFor (double semitones, int range)
{
    // The range must be above 0. Half a semitone under a range of 2 is 2048 steps, giving 10240; a
    // full 2 semitones gives 16384, one too many, hence the limit.
    const auto steps = std::lround (semitones * centre / range);
    return static_cast<int> (juce::jlimit (0L, 16383L, centre + steps));
}

std::optional<PitchBends::TunedNote> PitchBends::tune (int note) const
{
    if (! LayoutLeds::isPlayable (note))
        return std::nullopt;
    if (! routing.playsTuning())
        return TunedNote { note, centre };

    const auto pitch = data.tuning.pitchOf (note);
    if (! pitch)
        return std::nullopt;

    // The nearest key, held within MIDI; at either end the bend covers the
    // rest, as far as the range reaches.
    const int key = juce::jlimit (0, 127, static_cast<int> (std::lround (*pitch)));
    // A pitch of 128.5 takes key 127 and leaves 1.5, which a range of 2 still reaches.
    const double rest = static_cast<double> (*pitch) - key;
    if (std::abs (rest) > routing.bendRange)
        return std::nullopt;
    return TunedNote { key, bendFor (rest, routing.bendRange) };
}

void PitchBends::bendChannel (int channel, int bend)
{
    auto& sent = sentBend[static_cast<size_t> (channel)];
    if (sent == bend && ! routing.playsTuning())
        return;
    sent = bend;
    midi.sendPitchBend (channel, bend);
}

int PitchBends::firstNoteChannel() const
{
    return routing.expressionMode == ExpressionMode::mpe ? NoteRouting::mpeManagerChannel + 1 : 1;
}

void PitchBends::announceRange()
{
    if (! routing.playsTuning())
        return;

    constexpr int bendRangeParameter = 0;
    const int first = firstNoteChannel();
    for (int channel = first; channel < first + routing.channelsPerNote; ++channel)
        midi.sendRegisteredParameter (channel, bendRangeParameter, routing.bendRange);
}

void PitchBends::announceBends()
{
    if (! routing.playsTuning())
        return;

    const int first = firstNoteChannel();
    // bendOn() indexes by channel, so the last one may not pass 16.
    for (int channel = first; channel < first + routing.channelsPerNote; ++channel)
        midi.sendPitchBend (channel, bendOn (channel));
}

void PitchBends::straightenAll()
{
    // With no tuning in force, bendChannel() skips the channels already at centre.
    for (int channel = 1; channel <= numChannels; ++channel)
        bendChannel (channel, centre);
}
