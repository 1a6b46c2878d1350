#include "PadPlayer.h"

#include <iostream>

PadPlayer::PadPlayer (MantaData& dataToRead, MidiIO& midiToUse) : data (dataToRead), midi (midiToUse) {}

bool PadPlayer::isSilentPad (int pad, int note) const
{
    return ! notes.isSounding (pad) && ! LayoutLeds::isPlayable (note);
}

int PadPlayer::curveVelocity (int padValue) const
{
    return static_cast<int> (1.0f + 126.0f * expression.curveValue (padValue));
}

void PadPlayer::panic()
{
    std::lock_guard<std::mutex> lock (stateMutex);
    notes.endAllNotes();
    padPressure.fill (0);
    expression.forgetAll();
    notes.currentPad = NoteAllocator::noPad;
    notes.forgetHeldPads();
}

void PadPlayer::endAllNotes()
{
    std::lock_guard<std::mutex> lock (stateMutex);
    notes.endAllNotes();
}

void PadPlayer::PadEvent (int, int, int id, int value)
{
    std::lock_guard<std::mutex> lock (stateMutex);
    auto& pressure = padPressure[static_cast<size_t> (id)];

    const int note = notes.noteOfPad (id);
    if (isSilentPad (id, note))
    {
        pressure = 0;
        return;
    }

    if (data.fastVel.load())
    {
        if (value == 0)
        {
            // A pad that panic() made untouched has no note to end.
            if (pressure != 0 || notes.isSounding (id))
                notes.handleNoteOnOff (note, id, curveVelocity (value), false);
        }
        else if (pressure == 0)
        {
            notes.handleNoteOnOff (note, id, curveVelocity (value), true);
            notes.currentPad = id;
        }
    }

    expression.expressionStep (id, value, note);
    pressure = value;
}

void PadPlayer::PadVelocityEvent (int, int, int id, int velocity)
{
    if (data.fastVel.load())
        return;

    std::lock_guard<std::mutex> lock (stateMutex);

    const int note = notes.noteOfPad (id);
    if (velocity >= 1)
    {
        if (! isSilentPad (id, note))
        {
            notes.handleNoteOnOff (note, id, velocity, true);
            notes.currentPad = id;
        }
        return;
    }

    if (padPressure[static_cast<size_t> (id)] != 0 || notes.isSounding (id))
        notes.handleNoteOnOff (note, id, velocity, false);
    std::cout << "NOTEOFF from Vel padnum = " << id << " \n";
}

void PadPlayer::SliderEvent (int id, int value)
{
    int divisor = 32;
    if (data.slider1CC.load() == 5)
    {
        std::cout << "porta change" << 64 << " " << value << " \n";
        divisor = 64;
    }

    if (id != 0 && id != 1)
        throw std::invalid_argument ("Invalid slider");
    if (value >= 4096)
        return;

    const int controller = id == 0 ? data.slider0CC.load() : data.slider1CC.load();
    midi.sendContController (data.channel.load(), controller, value / divisor);
}

void PadPlayer::ButtonVelocityEvent (int id, int velocity)
{
    if (velocity < 1)
        return;

    static constexpr int semitones[] = { -12, 12, -1, 1 };
    if (id < 0 || id > 3)
        throw std::invalid_argument ("Invalid button");
    data.transpose (semitones[id]);
}
