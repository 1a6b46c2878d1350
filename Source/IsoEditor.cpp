#include "IsoEditor.h"

#include "MantaData.h"

#include <iostream>

IsoEditor::IsoEditor()
{
    fillAll (ledsShown, 0);
    fillAll (padLedArrayIso, 0);
    for (int i = 0; i < LayoutLeds::pitchClassArraySize; ++i)
        pitchClassLedArrayIso[i].store (LayoutLeds::defaultPitchClassLeds[i]);
    fillAll (midiNoteLedArrayIso, 0);
    fillAll (isoNote, 0);
    std::cout << "IsoEditor constructed\n";
}

IsoEditor::~IsoEditor() = default;

LayoutLedArrays IsoEditor::ledArrays()
{
    return { isoNote, padLedArrayIso, pitchClassLedArrayIso, midiNoteLedArrayIso, ledsShown, &settingModeIso };
}

int IsoEditor::isoNoteFor (int pad, int base, int left, int right)
{
    const int row = pad / 8;
    const int column = pad % 8;
    return base + (row + 1) / 2 * right + row / 2 * left + column * (right - left);
}

void IsoEditor::fillIsoNoteMap()
{
    {
        std::lock_guard<std::mutex> lock (data->layoutMutex);
        for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
            isoNote[pad].store (isoNoteFor (pad, baseNote, upLeft, upRight));
        isoNote[48].store (0);
        isoNote[49].store (0);
    }
    refresh();
}

void IsoEditor::refresh()
{
    std::cout << "iso refresh called \n";
    {
        std::lock_guard<std::mutex> lock (data->layoutMutex);
        LayoutLeds::deriveShown (ledArrays());
    }
    data->requestLeds (LayoutLeds::allPads);
    repainter.repaintFromAnyThread();
}

void IsoEditor::clearLEDs()
{
    {
        std::lock_guard<std::mutex> lock (data->layoutMutex);
        LayoutLeds::clear (ledArrays());
    }
    refresh();
}

void IsoEditor::setByPitchClass()
{
    LayoutLeds::setByPitchClass (ledArrays());
}

void IsoEditor::setByMidiNote()
{
    LayoutLeds::setByMidiNote (ledArrays());
}

juce::String IsoEditor::getNoteNameFromNumber (int note)
{
    static const char* const names[] = { "A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#" };
    const int index = (note + 3) % 12;
    return index >= 0 ? juce::String (names[index]) : juce::String ("-");
}

int IsoEditor::getOctaveFromNumber (int note)
{
    return (note + 3) / 12;
}
