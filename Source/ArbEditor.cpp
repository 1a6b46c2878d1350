#include "ArbEditor.h"

#include "IsoEditor.h"
#include "MantaData.h"

#include <iostream>

const int ArbEditor::defaultNotes[LayoutLeds::padArraySize] = {
    42, 44, 46, 48, 50, 52, 54, 56,
    43, 45, 47, 49, 51, 53, 55, 57,
    49, 51, 53, 55, 57, 59, 61, 63,
    50, 52, 54, 56, 58, 60, 62, 64,
    56, 58, 60, 62, 64, 66, 68, 70,
    57, 59, 61, 63, 65, 67, 69, 71,
    0, 0
};

ArbEditor::ArbEditor()
{
    fillAll (ledsShown, 0);
    fillAll (padLedArrayArb, 0);
    for (int i = 0; i < LayoutLeds::pitchClassArraySize; ++i)
        pitchClassLedArrayArb[i].store (LayoutLeds::defaultPitchClassLeds[i]);
    fillAll (midiNoteLedArrayArb, 0);
    for (int i = 0; i < LayoutLeds::padArraySize; ++i)
        arbNote[i].store (defaultNotes[i]);
    std::cout << "ArbEditor constructed\n";
}

ArbEditor::~ArbEditor() = default;

LayoutLedArrays ArbEditor::ledArrays()
{
    return { arbNote, padLedArrayArb, pitchClassLedArrayArb, midiNoteLedArrayArb, ledsShown, &settingModeArb };
}

void ArbEditor::refresh()
{
    std::cout << "arb refresh called \n";
    {
        std::lock_guard<std::mutex> lock (data->layoutMutex);
        LayoutLeds::deriveShown (ledArrays());
    }
    data->requestLeds (LayoutLeds::allPads);
    repainter.repaintFromAnyThread();
}

void ArbEditor::clearLEDs()
{
    {
        std::lock_guard<std::mutex> lock (data->layoutMutex);
        LayoutLeds::clear (ledArrays());
    }
    refresh();
}

void ArbEditor::setByPitchClass()
{
    LayoutLeds::setByPitchClass (ledArrays());
}

void ArbEditor::setByMidiNote()
{
    LayoutLeds::setByMidiNote (ledArrays());
}

juce::String ArbEditor::getNoteNameFromNumber (int note)
{
    return IsoEditor::getNoteNameFromNumber (note);
}

int ArbEditor::getOctaveFromNumber (int note)
{
    return IsoEditor::getOctaveFromNumber (note);
}

int ArbEditor::transposeOneValue (int note, int amount)
{
    const int moved = note + amount;
    const int result = LayoutLeds::isPlayable (moved) ? moved : note;
    std::cout << "newvalue " << result << "\n";
    return result;
}
