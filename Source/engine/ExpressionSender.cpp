#include "ExpressionSender.h"

#include "Manta.h"

#include <algorithm>
#include <cmath>

ExpressionSender::ExpressionSender (MantaData& dataToRead, MidiIO& midiToUse, NoteAllocator& notesToFollow,
                                    const NoteRouting& routingInForce, const std::array<int, numPads>& padPressures)
    : data (dataToRead), midi (midiToUse), notes (notesToFollow), routing (routingInForce), padPressure (padPressures)
{
    notes.setListener (this);
}

float ExpressionSender::curveValue (int padValue) const
{
    const int index = juce::jlimit (0, Manta::maxDecodedValue, padValue);
    const float value = data.activeCurve.load()[index].load();
    // Curves are 0..1; a stray value (NaN included) never reaches MIDI.
    return value > 0.0f ? juce::jmin (value, 1.0f) : 0.0f;
}

int ExpressionSender::expressionValue (int padValue) const
{
    return static_cast<int> (curveValue (padValue) * 127.0f);
}

bool ExpressionSender::thinned (float value, int last) const
{
    return std::abs (value - static_cast<float> (last)) < data.thin.load();
}

void ExpressionSender::forgetAll()
{
    lastSent.fill (0);
    nonZeroSent.fill (false);
    lastSharedValue = 0;
    sharedNonZeroSent = false;
    lastMemberPressure.fill (0);
}

float ExpressionSender::noteValue (int pad, int leaving) const
{
    float largest = -1.0f;
    for (int other = 0; other < numPads; ++other)
        if (other != leaving && (other == pad || notes.sharesNote (pad, other)))
            largest = std::max (largest, curveValue (padPressure[static_cast<size_t> (other)]) * 127.0f);
    return largest;
}

void ExpressionSender::sendAftertouch (int pad, float value)
{
    const int v = static_cast<int> (value);
    midi.sendPolyAfter (notes.soundingChannelOf (pad), notes.soundingNoteOf (pad), v);
    for (int other = 0; other < numPads; ++other)
        if (other == pad || notes.sharesNote (pad, other))
        {
            lastSent[static_cast<size_t> (other)] = v;
            nonZeroSent[static_cast<size_t> (other)] = v != 0;
        }
}

void ExpressionSender::sendPerNoteController (int pad, float value)
{
    const auto p = static_cast<size_t> (pad);
    lastSent[p] = static_cast<int> (value);
    nonZeroSent[p] = sendController (notes.soundingChannelOf (pad), value);
}

void ExpressionSender::expressionStep (int pad)
{
    const auto p = static_cast<size_t> (pad);

    switch (routing.expressionMode)
    {
        case ExpressionMode::polyAftertouch:
        {
            const float value = noteValue (pad);
            if (! thinned (value, lastSent[p]))
                sendAftertouch (pad, value);
            break;
        }
        case ExpressionMode::ccOneChannel:
        {
            const float shared = sharedValue();
            if (! thinned (shared, lastSharedValue))
                sendShared (shared);
            break;
        }
        case ExpressionMode::multiChannelCc:
        {
            const float value = curveValue (padPressure[p]) * 127.0f;
            if (! thinned (value, lastSent[p]))
                sendPerNoteController (pad, value);
            break;
        }
        case ExpressionMode::mpe:
        {
            // Each note is thinned as it would be alone; its channel carries
            // the largest of its notes' values: this one's as it would go
            // out alone, or another's when this one fell below it.
            const float value = curveValue (padPressure[p]) * 127.0f;
            if (thinned (value, lastSent[p]))
                break;
            lastSent[p] = static_cast<int> (value);
            const int channel = notes.soundingChannelOf (pad);
            const int loudest = memberChannelValue (channel);
            if (loudest == lastSent[p] || loudest != lastMemberPressure[static_cast<size_t> (channel)])
                sendMemberPressure (channel, loudest);
            break;
        }
        case ExpressionMode::off:
            break;
    }
}

void ExpressionSender::noteStarting (int pad, int channel)
{
    const auto p = static_cast<size_t> (pad);
    lastSent[p] = 0;
    nonZeroSent[p] = false;

    // An MPE synthesiser starts the note from the pressure its channel has:
    // the largest of its notes', this one's included.
    if (routing.expressionMode == ExpressionMode::mpe)
    {
        lastSent[p] = expressionValue (padPressure[p]);
        sendMemberPressure (channel, std::max (memberChannelValue (channel), lastSent[p]));
    }
}

void ExpressionSender::noteStarted (int, int channel)
{
    // On a channel other notes hold, the pressure follows the note-on as
    // well, unchanged: a synthesiser that starts a note joining others at
    // none, and gives a channel's pressure to its latest note, gives it
    // to this one.
    if (routing.expressionMode == ExpressionMode::mpe && notes.notesSoundingOn (channel) > 1)
        sendMemberPressure (channel, memberChannelValue (channel));
}

void ExpressionSender::noteEnded (int, int channel)
{
    // The notes that still share the channel keep the largest of their values.
    if (routing.expressionMode == ExpressionMode::mpe && notes.notesSoundingOn (channel) > 0)
    {
        const int remaining = memberChannelValue (channel);
        if (remaining != lastMemberPressure[static_cast<size_t> (channel)])
            sendMemberPressure (channel, remaining);
    }
}

void ExpressionSender::noteRestriking (int soundingPad)
{
    // The key goes up and down again: its aftertouch returns to 0 first.
    if (routing.expressionMode == ExpressionMode::polyAftertouch && nonZeroSent[static_cast<size_t> (soundingPad)])
        sendAftertouch (soundingPad, 0.0f);
}

void ExpressionSender::noteRestored (int pad)
{
    noteSounds (pad);
}

void ExpressionSender::noteSounds (int pad)
{
    // MPE sent the pad's pressure with the note already.
    if (routing.expressionMode != ExpressionMode::mpe)
        expressionStep (pad);
}

void ExpressionSender::noteEnding (int pad)
{
    const auto p = static_cast<size_t> (pad);
    const int channel = notes.soundingChannelOf (pad);
    const bool held = nonZeroSent[p];
    const int last = lastSent[p];

    switch (routing.expressionMode)
    {
        case ExpressionMode::polyAftertouch:
        {
            // A note other pads still sound keeps the largest of their pressures.
            const float remaining = noteValue (pad, pad);
            if (remaining >= 0.0f)
            {
                if (static_cast<int> (remaining) != last)
                    sendAftertouch (pad, remaining);
            }
            else if (held)
            {
                midi.sendPolyAfter (channel, notes.soundingNoteOf (pad), 0);
            }
            break;
        }
        case ExpressionMode::ccOneChannel:
        {
            const float remaining = sharedValue (pad);
            if (static_cast<int> (remaining) == 0 ? sharedNonZeroSent : static_cast<int> (remaining) != lastSharedValue)
                sendShared (remaining);
            break;
        }
        case ExpressionMode::multiChannelCc:
            if (held)
                sendController (channel, 0.0f);
            break;
        case ExpressionMode::mpe:
            // The last note of its channel ends at pressure 0; a note that
            // shares it leaves the pressure to the others (noteEnded).
            if (notes.notesSoundingOn (channel) == 1 && lastMemberPressure[static_cast<size_t> (channel)] != 0)
                sendMemberPressure (channel, 0);
            break;
        case ExpressionMode::off:
            break;
    }

    lastSent[p] = 0;
    nonZeroSent[p] = false;
}

int ExpressionSender::memberChannelValue (int channel) const
{
    int largest = 0;
    for (int pad = 0; pad < numPads; ++pad)
        if (notes.isSounding (pad) && notes.soundingChannelOf (pad) == channel)
            largest = std::max (largest, lastSent[static_cast<size_t> (pad)]);
    return largest;
}

void ExpressionSender::sendMemberPressure (int channel, int value)
{
    lastMemberPressure[static_cast<size_t> (channel)] = value;
    midi.sendChannelPressure (MidiIO::Port::main, channel, value);
}

float ExpressionSender::sharedValue (int leaving) const
{
    // With no note left the controller rests at 0, also under a curve that
    // starts high (an inverted one would leave it at 127).
    int largest = -1;
    for (int pad = 0; pad < numPads; ++pad)
        if (pad != leaving && notes.isSounding (pad))
            largest = std::max (largest, padPressure[static_cast<size_t> (pad)]);
    return largest < 0 ? 0.0f : curveValue (largest) * 127.0f;
}

void ExpressionSender::sendShared (float value)
{
    lastSharedValue = static_cast<int> (value);
    sharedNonZeroSent = sendController (routing.expressionChannel, value);
}

bool ExpressionSender::sendController (int channel, float value)
{
    const int v = static_cast<int> (value);
    int lsb = 0;
    if (routing.controller == -1)
        midi.sendChannelPressure (routing.controllerPort, channel, v);
    else if (! routing.highResolution)
        midi.sendContController (routing.controllerPort, channel, routing.controller, v);
    else
    {
        lsb = static_cast<int> ((value - static_cast<float> (v)) * 127.0f);
        midi.sendContControllerHiRes (routing.controllerPort, channel, routing.controller, v, lsb);
    }
    return v != 0 || lsb != 0;
}
