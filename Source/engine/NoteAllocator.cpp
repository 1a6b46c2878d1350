#include "NoteAllocator.h"

#include <algorithm>

NoteAllocator::NoteAllocator (MantaData& dataToRead, MidiIO& midiToUse, const NoteRouting& routingInForce)
    : data (dataToRead), midi (midiToUse), routing (routingInForce)
{
    channelPad.fill (noPad);
    channelLastNote.fill ({ -1, PitchBends::centre });
    heldPads.reserve (numPads);
}

int NoteAllocator::noteOfPad (int pad) const
{
    return data.activeNoteMap.load()[pad].load();
}

void NoteAllocator::handleNoteOnOff (int note, int pad, int velocity, bool on)
{
    switch (routing.polyMono)
    {
        case PolyMono::polyphonic: on ? noteOn (note, pad, velocity) : noteOff (note, pad, velocity); break;
        case PolyMono::monoLegato: on ? noteOnLeg (note, pad, velocity) : noteOffLeg (note, pad, velocity); break;
        case PolyMono::monoRetrig: on ? noteOnRetrig (note, pad, velocity) : noteOffRetrig (note, pad, velocity); break;
    }
}

bool NoteAllocator::sharesNote (int pad, int other) const
{
    const auto p = static_cast<size_t> (pad), o = static_cast<size_t> (other);
    return other != pad && isSounding (pad) && isSounding (other) && soundingChannel[p] == soundingChannel[o]
           && soundingNote[p] == soundingNote[o];
}

int NoteAllocator::otherPadSounding (int pad, int channel, int note) const
{
    for (int other = 0; other < numPads; ++other)
    {
        const auto o = static_cast<size_t> (other);
        if (other != pad && soundingChannel[o] == channel && soundingNote[o] == note)
            return other;
    }
    return noPad;
}

void NoteAllocator::endNote (int pad)
{
    const auto p = static_cast<size_t> (pad);
    if (isSounding (pad))
    {
        if (listener != nullptr)
            listener->noteEnding (pad);
        // A note another pad still holds sounds on.
        const int channel = soundingChannel[p];
        if (otherPadSounding (pad, channel, soundingNote[p]) == noPad)
            midi.sendNoteOff (channel, soundingNote[p]);
        soundingChannel[p] = 0;
        leaveChannel (pad);
        if (listener != nullptr)
            listener->noteEnded (pad, channel);
        return;
    }

    leaveChannel (pad);
}

void NoteAllocator::leaveChannel (int pad)
{
    const auto p = static_cast<size_t> (pad);
    const int channel = padChannel[p];
    if (channel == 0)
        return;

    padChannel[p] = 0;
    // A channel MPE notes share stays taken while one of them sounds.
    const auto c = static_cast<size_t> (channel);
    channelPad[c] = oldestPadOn (channel);
    if (channelPad[c] == noPad)
        channelFreedAt[c] = ++clock;
}

int NoteAllocator::oldestPadOn (int channel) const
{
    int oldest = noPad;
    for (int pad = 0; pad < numPads; ++pad)
        if (padChannel[static_cast<size_t> (pad)] == channel
            && (oldest == noPad || noteStartedAt[static_cast<size_t> (pad)] < noteStartedAt[static_cast<size_t> (oldest)]))
            oldest = pad;
    return oldest;
}

int NoteAllocator::notesSoundingOn (int channel) const
{
    return static_cast<int> (std::count (soundingChannel.begin(), soundingChannel.end(), channel));
}

void NoteAllocator::endAllNotes()
{
    for (int pad = 0; pad < numPads; ++pad)
        endNote (pad);
}

void NoteAllocator::noteOn (int layoutNote, int pad, int velocity)
{
    // Under a tuning the layout's note is a key of the tuning: it sounds as
    // the nearest MIDI note, bent, or not at all.
    const auto tuned = bends.tune (layoutNote);
    if (! tuned)
        return;
    const int note = tuned->key;

    // One note per pad: a pad never loses track of a note it started.
    endNote (pad);

    const auto p = static_cast<size_t> (pad);
    const int channel = channelFor (pad, note, tuned->bend);
    noteStartedAt[p] = ++clock;

    // A bend moves every note of its channel: the notes already there end first.
    if (tuned->bend != bends.bendOn (channel))
        endNotesOn (channel, pad);

    // A new touch of a note that sounds strikes it again.
    if (const int sounding = otherPadSounding (pad, channel, note); sounding != noPad)
    {
        if (listener != nullptr)
            listener->noteRestriking (sounding);
        midi.sendNoteOff (channel, note);
    }

    // The note's state goes out before its note-on, after any note-off on
    // the channel (a receiver may reset the channel when its last note ends):
    // the bend, then the pressure.
    bends.bendChannel (channel, tuned->bend);
    if (listener != nullptr)
        listener->noteStarting (pad, channel);

    startVelocity[p] = juce::jlimit (1, 127, velocity);
    midi.sendNoteOn (channel, note, startVelocity[p]);
    soundingNote[p] = note;
    soundingLayoutNote[p] = layoutNote;
    soundingChannel[p] = channel;

    // A receiver that keeps a channel's values for the note played there
    // last starts a note joining other notes at centre: the bend follows
    // the note-on too, unchanged, so it moves none of them.
    if (routing.playsTuning() && joinsOtherNotes (pad, channel))
        bends.bendChannel (channel, tuned->bend);
    if (listener != nullptr)
        listener->noteStarted (pad, channel);
}

bool NoteAllocator::joinsOtherNotes (int pad, int channel) const
{
    const auto p = static_cast<size_t> (pad);
    for (size_t other = 0; other < soundingChannel.size(); ++other)
        if (other != p && soundingChannel[other] == channel && soundingNote[other] != soundingNote[p])
            return true;
    return false;
}

void NoteAllocator::endNotesOn (int channel, int exceptPad)
{
    for (int other = 0; other < numPads; ++other)
        if (other != exceptPad && soundingChannel[static_cast<size_t> (other)] == channel)
            endNote (other);
}

int NoteAllocator::channelFor (int pad, int note, int bend)
{
    int channel = data.channel.load();
    if (routing.expressionMode == ExpressionMode::multiChannelCc)
    {
        channel = getNextChannel();
    }
    else if (routing.expressionMode == ExpressionMode::mpe)
    {
        channel = getNextMemberChannel (note, bend);
        channelLastNote[static_cast<size_t> (channel)] = { note, bend };
    }
    else
        return juce::jlimit (1, numChannels, channel);

    takeChannel (pad, channel);
    return channel;
}

void NoteAllocator::takeChannel (int pad, int channel)
{
    padChannel[static_cast<size_t> (pad)] = channel;
    channelPad[static_cast<size_t> (channel)] = pad;
}

void NoteAllocator::noteOff (int, int pad, int)
{
    endNote (pad);
}

int NoteAllocator::getNextChannel()
{
    const int n = juce::jlimit (1, numChannels, routing.channelsPerNote);
    int channel = juce::jlimit (1, n, nextChannel);

    for (int tries = 0; tries < n; ++tries)
    {
        channel = channel % n + 1;
        if (channelPad[static_cast<size_t> (channel)] == noPad)
        {
            nextChannel = channel;
            return channel;
        }
    }

    // Every channel is busy: take the one after the channel given out last.
    channel = channel % n + 1;
    const int owner = channelPad[static_cast<size_t> (channel)];
    noteOff (noteOfPad (owner), owner, 0); // also frees the channel

    nextChannel = channel;
    return channel;
}

int NoteAllocator::getNextMemberChannel (int note, int bend)
{
    const int first = NoteRouting::mpeManagerChannel + 1;
    const int last = NoteRouting::mpeManagerChannel + juce::jlimit (1, NoteRouting::mpeMaxMemberChannels, routing.channelsPerNote);

    int freeLongest = 0;
    int playedThisNote = 0;
    for (int channel = first; channel <= last; ++channel)
    {
        const auto c = static_cast<size_t> (channel);
        if (channelPad[c] != noPad)
            continue;
        if (freeLongest == 0 || channelFreedAt[c] < channelFreedAt[static_cast<size_t> (freeLongest)])
            freeLongest = channel;
        // Of several that played it, the one whose release is the latest.
        // Bent otherwise, the note is another pitch: the release still
        // sounding there would glide.
        if (channelLastNote[c].key == note && channelLastNote[c].bend == bend
            && (playedThisNote == 0 || channelFreedAt[c] > channelFreedAt[static_cast<size_t> (playedThisNote)]))
            playedThisNote = channel;
    }

    if (playedThisNote != 0)
        return playedThisNote;
    if (freeLongest != 0)
        return freeLongest;
    return sharedMemberChannel (first, last, bend);
}

int NoteAllocator::sharedMemberChannel (int first, int last, int bend) const
{
    std::array<int, numChannels + 1> notesOn {};
    std::array<std::uint64_t, numChannels + 1> newestStart {};
    for (size_t pad = 0; pad < padChannel.size(); ++pad)
    {
        const auto c = static_cast<size_t> (padChannel[pad]);
        ++notesOn[c];
        newestStart[c] = std::max (newestStart[c], noteStartedAt[pad]);
    }

    // Of the channels bent as the note needs (in twelve equal steps all are),
    // the one with the fewest notes, and of those the one whose newest note
    // is the oldest.
    int chosen = 0;
    for (int channel = first; channel <= last; ++channel)
    {
        const auto c = static_cast<size_t> (channel);
        const auto best = static_cast<size_t> (chosen);
        if (bends.bendOn (channel) != bend)
            continue;
        if (chosen == 0 || notesOn[c] < notesOn[best] || (notesOn[c] == notesOn[best] && newestStart[c] < newestStart[best]))
            chosen = channel;
    }
    if (chosen != 0)
        return chosen;

    // None: the oldest note's channel, whose notes noteOn ends first.
    int oldestPad = noPad;
    for (int pad = 0; pad < numPads; ++pad)
    {
        const int channel = padChannel[static_cast<size_t> (pad)];
        if (channel >= first && channel <= last
            && (oldestPad == noPad || noteStartedAt[static_cast<size_t> (pad)] < noteStartedAt[static_cast<size_t> (oldestPad)]))
            oldestPad = pad;
    }
    return oldestPad == noPad ? first : padChannel[static_cast<size_t> (oldestPad)];
}

void NoteAllocator::removeHeldPad (int pad)
{
    if (auto found = std::find (heldPads.begin(), heldPads.end(), pad); found != heldPads.end())
        heldPads.erase (found);
}

int NoteAllocator::lastHeldPad() const
{
    return heldPads.empty() ? noPad : heldPads.back();
}

void NoteAllocator::holdPad (int pad)
{
    // A pad is held once, however often its note starts, so that one
    // release always takes it out.
    removeHeldPad (pad);
    heldPads.push_back (pad);
}

void NoteAllocator::noteOnLeg (int note, int pad, int velocity)
{
    noteOn (note, pad, velocity);
    if (const int previous = lastHeldPad(); previous != noPad && previous != pad)
        noteOff (noteOfPad (previous), previous, 0);
    holdPad (pad);
}

void NoteAllocator::restoreLatestHeldPad()
{
    // The restored note plays as its pad first played it, and takes up the
    // pad's pressure as it is now.
    if (const int top = lastHeldPad(); top != noPad && top != currentPad)
    {
        noteOn (noteOfPad (top), top, velocityOf (top));
        currentPad = top;
        if (listener != nullptr && isSounding (top))
            listener->noteRestored (top);
    }
}

void NoteAllocator::noteOffLeg (int note, int pad, int velocity)
{
    removeHeldPad (pad);
    restoreLatestHeldPad();
    noteOff (note, pad, velocity);
}

void NoteAllocator::noteOnRetrig (int note, int pad, int velocity)
{
    if (const int previous = lastHeldPad(); previous != noPad && previous != pad)
        noteOff (noteOfPad (previous), previous, 0);
    noteOn (note, pad, velocity);
    holdPad (pad);
}

void NoteAllocator::noteOffRetrig (int note, int pad, int velocity)
{
    noteOff (note, pad, velocity);
    removeHeldPad (pad);
    restoreLatestHeldPad();
}
