#pragma once

#include "LayoutLeds.h"
#include "LedRequest.h"
#include "Tuning.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <mutex>

// What the isomorphic and the free note layout have in common: the picture
// of LED colours derived from the layout (ledsShown), the operations on its
// LEDs, and the way a change reaches the engine (an LED request) and the
// editor showing the layout (a change message, delivered on the message
// thread whichever thread made the change).
//
// Writers of a layout's notes and LED arrays hold layoutMutex, shared by both
// layouts, so a layout and the picture derived from it change together.
class NoteLayout : public juce::ChangeBroadcaster
{
public:
    using PadArray = std::array<std::atomic<int>, LayoutLeds::padArraySize>;
    using PadColours = std::array<std::atomic<LedColour>, LayoutLeds::padArraySize>;

    // The name starts the line refresh prints ("iso", "arb").
    // The tuning decides which pitch-class colour a key shows.
    NoteLayout (const char* name, std::mutex& layoutMutexToUse, LedRequest& ledRequestToUse, const LiveTuning& tuningToShow);
    ~NoteLayout() override;

    virtual LayoutLedArrays ledArrays() = 0;
    virtual PadArray& notes() = 0;
    virtual std::atomic<DeviceLedMode>& deviceLedMode() = 0;
    virtual std::atomic<LedSettingMode>& settingMode() = 0;

    // Rebuilds what the pads show, asks the engine to send every pad again
    // and tells the editor; callable from either thread.
    void refresh();
    // Turns off every LED of the current setting mode's array, then refreshes.
    void clearLEDs();
    void setByPitchClass();
    void setByMidiNote();

    // A click that sets LEDs: cycles the colour of the pad in the current
    // setting mode and asks the engine to send what changed.
    void cycleLedOfPad (int pad);

    void chooseSettingMode (LedSettingMode mode);
    // Asks the engine to send every pad's LED again.
    void requestAllLeds() { ledRequest.post (LedRequest::allPads); }
    void chooseDeviceLedMode (DeviceLedMode mode);

    // The note of a pad, by name and octave number.
    static juce::String getNoteNameFromNumber (int note);
    static int getOctaveFromNumber (int note);
    // Name and octave, or "-" for a pad that plays no MIDI note.
    static juce::String labelOf (int note);

    PadColours ledsShown {};
    std::mutex& layoutMutex;

protected:
    LedRequest& ledRequest;
    const LiveTuning& tuning;

private:
    const char* const layoutName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteLayout)
};
