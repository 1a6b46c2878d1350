/*
 * Derives the colours of a layout's pads from its notes and colour arrays, and changes those
 * arrays on a click. colourOfPad decides one pad, showPads applies it to the 48 pads, and
 * deriveShown does so for the layout's current setting mode. The functions keep no state of their
 * own: they work through the pointers in LayoutLedArrays, which must stay valid during the call.
 */
#include "LayoutLeds.h"

int LayoutLeds::pitchClassOf (const LayoutLedArrays& arrays, int note)
{
    // The range test must come before the lookup, since the table has one entry for each note
    // 0..127 and a silent pad's note may lie outside it.
    return isPlayable (note) ? arrays.pitchClasses[note].load() : -1;
}

LedColour LayoutLeds::colourOnDevice (LedColour colour, DeviceLedMode mode)
{
    switch (checkedMode (mode))
    {
        case DeviceLedMode::redAndYellow: return colour;
        case DeviceLedMode::redOnly: return colour == LedColour::yellow ? LedColour::off : colour;
        case DeviceLedMode::yellowOnTouchOnly: return LedColour::off;
    }
    return colour;
}

LedColour LayoutLeds::nextColour (LedColour colour)
{
    switch (checkedMode (colour))
    {
        case LedColour::off: return LedColour::yellow;
        case LedColour::yellow: return LedColour::red;
        case LedColour::red: return LedColour::off;
    }
    return LedColour::off;
}

bool LayoutLeds::deviceLightsTouchedPads (DeviceLedMode mode)
{
    return mode == DeviceLedMode::redOnly || mode == DeviceLedMode::yellowOnTouchOnly;
}

LedColour LayoutLeds::colourOfPad (const LayoutLedArrays& arrays, int pad, LedSettingMode mode)
{
    const int note = arrays.notes[pad].load();
    // Besides keeping silent pads dark, this guards the lookup by MIDI note below, which uses the
    // note as an index.
    if (! isPlayable (note))
        return LedColour::off;

    switch (checkedMode (mode))
    {
        case LedSettingMode::byPitchClass:
        {
            const int pitchClass = pitchClassOf (arrays, note);
            // A class of -1 would index before the start of the array, so a key without a class is
            // dark.
            return pitchClass < 0 ? LedColour::off : arrays.pitchClassLeds[pitchClass].load();
        }
        case LedSettingMode::byPad: return arrays.padLeds[pad].load();
        case LedSettingMode::byMidiNote: return arrays.midiNoteLeds[note].load();
    }
    return LedColour::off;
}

void LayoutLeds::showPads (const LayoutLedArrays& arrays, LedSettingMode mode)
{
    for (int pad = 0; pad < numPads; ++pad)
        arrays.ledsShown[pad].store (colourOfPad (arrays, pad, mode));
}

void LayoutLeds::deriveShown (const LayoutLedArrays& arrays)
{
    // The mode is read once, so the pads and the spare entries follow the same mode even if the
    // setting changes meanwhile.
    const auto mode = checkedMode (arrays.settingMode->load());
    showPads (arrays, mode);

    // The two spare entries follow the pad array, as a copy of all 50 would.
    if (mode == LedSettingMode::byPad)
        for (int spare = numPads; spare < padArraySize; ++spare)
            arrays.ledsShown[spare].store (arrays.padLeds[spare].load());
}

void LayoutLeds::setByPitchClass (const LayoutLedArrays& arrays)
{
    showPads (arrays, LedSettingMode::byPitchClass);
}

void LayoutLeds::setByMidiNote (const LayoutLedArrays& arrays)
{
    showPads (arrays, LedSettingMode::byMidiNote);
}

// Leaves ledsShown as it was; the pads' picture follows when it is next derived. The arrays of the
// other two modes keep their colours.
void LayoutLeds::clear (const LayoutLedArrays& arrays)
{
    auto clearArray = [] (std::atomic<LedColour>* values, int count) {
        for (int i = 0; i < count; ++i)
            values[i].store (LedColour::off);
    };

    switch (checkedMode (arrays.settingMode->load()))
    {
        case LedSettingMode::byMidiNote: clearArray (arrays.midiNoteLeds, midiNoteArraySize); break;
        case LedSettingMode::byPad: clearArray (arrays.padLeds, padArraySize); break;
        case LedSettingMode::byPitchClass: clearArray (arrays.pitchClassLeds, pitchClassArraySize); break;
    }
}

// The pad is used as an index without a check, so the caller must pass 0..47.
int LayoutLeds::cycleColourOfPad (const LayoutLedArrays& arrays, int pad)
{
    const auto mode = checkedMode (arrays.settingMode->load());

    const int note = arrays.notes[pad].load();
    if (! isPlayable (note))
        return noRequest;

    auto advance = [] (std::atomic<LedColour>& colour) { colour.store (nextColour (colour.load())); };

    switch (mode)
    {
        case LedSettingMode::byPad:
            advance (arrays.padLeds[pad]);
            // No other pad takes its colour from this entry, so one shown colour is updated and
            // the pad's own index is enough as the request.
            arrays.ledsShown[pad].store (arrays.padLeds[pad].load());
            return pad;
        case LedSettingMode::byPitchClass:
        {
            // A degree that shows no class has no colour to change.
            const int pitchClass = pitchClassOf (arrays, note);
            if (pitchClass < 0)
                return noRequest;
            // The class colour is shared by every pad of that class, hence the full rebuild and
            // the request for all pads. With the default colours, a click on a pad of class 3
            // takes it from red to off, and the other pads of class 3 go dark with it.
            advance (arrays.pitchClassLeds[pitchClass]);
            setByPitchClass (arrays);
            break;
        }
        case LedSettingMode::byMidiNote:
            advance (arrays.midiNoteLeds[note]);
            setByMidiNote (arrays);
            break;
    }
    return allPads;
}
