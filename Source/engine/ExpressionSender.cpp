#include "ExpressionSender.h"

#include "Manta.h"

#include <cmath>

ExpressionSender::ExpressionSender (MantaData& dataToRead, MidiIO& midiToUse, NoteAllocator& notesToFollow,
                                    const std::array<int, numPads>& padPressures)
    : data (dataToRead), midi (midiToUse), notes (notesToFollow), padPressure (padPressures)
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

void ExpressionSender::noteStolen (int pad)
{
    lastSent[static_cast<size_t> (pad)] = 0;
}

void ExpressionSender::forgetAll()
{
    lastSent.fill (0);
    maxPadPressure = 0;
}

void ExpressionSender::expressionStep (int id, int value, int note)
{
    const auto pad = static_cast<size_t> (id);
    const float x = curveValue (value) * 127.0f;
    if (std::abs (x - static_cast<float> (lastSent[pad])) < data.thin.load())
        return;

    switch (checkedMode (data.expressionMode.load()))
    {
        case ExpressionMode::polyAftertouch:
        {
            const bool sounding = notes.isSounding (id);
            const int v = static_cast<int> (x);
            midi.sendPolyAfter (sounding ? notes.soundingChannelOf (id) : data.channel.load(),
                                sounding ? notes.soundingNoteOf (id) : note, v);
            lastSent[pad] = v;
            break;
        }
        case ExpressionMode::ccOneChannel:
            if (data.polyMono.load() != PolyMono::polyphonic)
            {
                if (notes.currentPad != NoteAllocator::noPad)
                    sendCC (notes.currentPad, data.channel.load());
            }
            else
            {
                maxPadPressure = maxPadPressure <= value ? value : getMaxPadPressure();
                sendCC (0, data.channel.load());
            }
            break;
        case ExpressionMode::multiChannelCc:
            if (const int channel = notes.channelOfPad (id); channel != 0)
                sendCC (id, channel);
            break;
        case ExpressionMode::off:
            break;
    }
}

void ExpressionSender::sendCC (int pad, int channel)
{
    const bool oneChannelPoly = data.polyMono.load() == PolyMono::polyphonic
                                && data.expressionMode.load() == ExpressionMode::ccOneChannel;
    const int source = oneChannelPoly ? maxPadPressure : padPressure[static_cast<size_t> (pad)];
    const float y = curveValue (source) * 127.0f;
    const int v = static_cast<int> (y);

    const int controller = data.ccToUse.load();
    if (controller == -1)
        midi.sendChannelPressure (channel, v);
    else if (! data.hirescc.load())
        midi.sendContController (channel, controller, v);
    else
        midi.sendContControllerHiRes (channel, controller, v, static_cast<int> ((y - static_cast<float> (v)) * 127.0f));

    lastSent[static_cast<size_t> (pad)] = v;
}

int ExpressionSender::getMaxPadPressure() const
{
    float largest = 0.0f;
    for (int pressure : padPressure)
        largest = std::max (largest, static_cast<float> (pressure));
    return static_cast<int> (largest);
}
