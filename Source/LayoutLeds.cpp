/*
 * Works out the colour each pad shows and edits the colour arrays behind it. The setting mode
 * picks the array: deriveShown and cycleColourOfPad go through it and write ledsShown, while clear
 * changes only the chosen source array, so the picture has to be derived again afterwards. Pads
 * with a note outside 0..127 are sorted out before an array is indexed by note.
 */
#include "LayoutLeds.h"

#include <stdexcept>

const int LayoutLeds::defaultPitchClassLeds[pitchClassArraySize] = { 2, 0, 0, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0 };

int LayoutLeds::pitchClassOf (int note)
{
    // Results for playable notes run from 0 to 11, so the last two of the 14 entries are not
    // reached this way. Callers test isPlayable first, because -1 would index in front of the
    // array.
    return isPlayable (note) ? (note + 3) % 12 : -1;
}

void LayoutLeds::checkSettingMode (int mode)
{
    if (mode < byPitchClass || mode > byMidiNote)
        throw std::invalid_argument ("invalid ledsetting Mode");
}

int LayoutLeds::colourOfPad (const LayoutLedArrays& arrays, int pad, int mode)
{
    const int note = arrays.notes[pad].load();
    if (! isPlayable (note))
        return 0;

    switch (mode)
    {
        case byPitchClass: return arrays.pitchClassLeds[pitchClassOf (note)].load();
        case byPad: return arrays.padLeds[pad].load();
        case byMidiNote: return arrays.midiNoteLeds[note].load();
        default: checkSettingMode (mode);
    }
    return 0;
}

void LayoutLeds::showPads (const LayoutLedArrays& arrays, int mode)
{
    for (int pad = 0; pad < numPads; ++pad)
        arrays.ledsShown[pad].store (colourOfPad (arrays, pad, mode));
}

void LayoutLeds::deriveShown (const LayoutLedArrays& arrays)
{
    const int mode = arrays.settingMode->load();
    // Checked up front because colourOfPad returns 0 for a silent pad before it looks at the mode,
    // so a bad mode could pass unnoticed.
    checkSettingMode (mode);
    showPads (arrays, mode);

    // The two spare entries follow the pad array, as a copy of all 50 would.
    if (mode == byPad)
        for (int spare = numPads; spare < padArraySize; ++spare)
            arrays.ledsShown[spare].store (arrays.padLeds[spare].load());
}

void LayoutLeds::setByPitchClass (const LayoutLedArrays& arrays)
{
    showPads (arrays, byPitchClass);
}

void LayoutLeds::setByMidiNote (const LayoutLedArrays& arrays)
{
    showPads (arrays, byMidiNote);
}

void LayoutLeds::clear (const LayoutLedArrays& arrays)
{
    const int mode = arrays.settingMode->load();
    checkSettingMode (mode);

    auto clearArray = [] (std::atomic<int>* values, int count) {
        for (int i = 0; i < count; ++i)
            values[i].store (0);
    };

    if (mode == byMidiNote)
        clearArray (arrays.midiNoteLeds, midiNoteArraySize);
    else if (mode == byPad)
        clearArray (arrays.padLeds, padArraySize);
    else
        clearArray (arrays.pitchClassLeds, pitchClassArraySize);
}

int LayoutLeds::cycleColourOfPad (const LayoutLedArrays& arrays, int pad)
{
    const int mode = arrays.settingMode->load();
    checkSettingMode (mode);

    const int note = arrays.notes[pad].load();
    if (! isPlayable (note))
        return -1;

    // Wraps from red to off, as (2 + 1) % 3 = 0.
    auto advance = [] (std::atomic<int>& colour) { colour.store ((colour.load() + 1) % 3); };

    if (mode == byPad)
    {
        advance (arrays.padLeds[pad]);
        arrays.ledsShown[pad].store (arrays.padLeds[pad].load());
        return pad;
    }

    if (mode == byPitchClass)
    {
        // Notes 60 and 72 share class 3, so one click can recolour several pads and the whole
        // picture is rebuilt.
        advance (arrays.pitchClassLeds[pitchClassOf (note)]);
        setByPitchClass (arrays);
    }
    else
    {
        advance (arrays.midiNoteLeds[note]);
        setByMidiNote (arrays);
    }
    return allPads;
}
