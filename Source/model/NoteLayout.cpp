/*
 * Changes a layout's LED arrays and derives from them the picture of colours its pads show. Most
 * changes run under layoutMutex and then go through refresh, which rebuilds the picture, posts an
 * LED request for the engine and sends a change message to the editor. A click on one pad takes a
 * shorter path and posts only the request its change calls for. The static functions at the end
 * turn note numbers into labels.
 */
#include "NoteLayout.h"

#include "DebugLines.h"

#include <ostream>

NoteLayout::NoteLayout (const char* name, std::mutex& layoutMutexToUse, LedRequest& ledRequestToUse, const LiveTuning& tuningToShow)
    : layoutMutex (layoutMutexToUse), ledRequest (ledRequestToUse), tuning (tuningToShow), layoutName (name)
{
}

NoteLayout::~NoteLayout() = default;

void NoteLayout::refresh()
{
    debuglines::out() << layoutName << " refresh called \n";
    {
        // The lock must end with this block: clearLEDs and chooseSettingMode likewise release it
        // before calling refresh, since a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock (layoutMutex);
        LayoutLeds::deriveShown (ledArrays());
    }
    ledRequest.post (LedRequest::allPads);
    sendChangeMessage();
}

void NoteLayout::clearLEDs()
{
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        LayoutLeds::clear (ledArrays());
    }
    refresh();
}

void NoteLayout::setByPitchClass()
{
    LayoutLeds::setByPitchClass (ledArrays());
}

void NoteLayout::setByMidiNote()
{
    LayoutLeds::setByMidiNote (ledArrays());
}

void NoteLayout::cycleLedOfPad (int pad)
{
    const auto arrays = ledArrays();
    const int note = arrays.notes[pad].load();
    const auto mode = settingMode().load();
    if (mode == LedSettingMode::byPitchClass)
        debuglines::out() << "midinote " << note << "\npitchClass " << LayoutLeds::pitchClassOf (arrays, note) << "\n";
    else if (mode == LedSettingMode::byMidiNote)
        debuglines::out() << "midinote " << note << "\n";

    int request = LedRequest::none;
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        request = LayoutLeds::cycleColourOfPad (arrays, pad);
    }
    // A silent pad changes nothing and so has nothing to send.
    if (request != LedRequest::none)
        ledRequest.post (request);
    sendChangeMessage();
}

void NoteLayout::chooseSettingMode (LedSettingMode mode)
{
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        // checkedMode throws before the store, so a stray number leaves the old mode in place.
        settingMode().store (checkedMode (mode));
    }
    debuglines::out() << "settingMode " << numberOf (mode) << "\n";
    refresh();
}

void NoteLayout::chooseDeviceLedMode (DeviceLedMode mode)
{
    deviceLedMode().store (checkedMode (mode));
    refresh();
}

juce::String NoteLayout::getNoteNameFromNumber (int note)
{
    static const char* const names[] = { "A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#" };
    // Adding 3 puts A at index 0: note 60 gives 63 % 12 = 3, "C". The remainder of a negative sum
    // can be negative, as for note -4, and gives "-".
    const int index = (note + 3) % 12;
    return index >= 0 ? juce::String (names[index]) : juce::String ("-");
}

int NoteLayout::getOctaveFromNumber (int note)
{
    // Octaves are numbered from C, as musicians count them: A, Bb and B
    // belong to the C below them (note 60 is C5, note 57 is A4).
    return note >= 0 ? note / 12 : -((11 - note) / 12);
}

juce::String NoteLayout::labelOf (int note)
{
    if (! LayoutLeds::isPlayable (note))
        return "-";
    return getNoteNameFromNumber (note) + juce::String (getOctaveFromNumber (note));
}
