#pragma once

#include "DeviceScript.h"
#include "MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>


// Drives the real application from an end-to-end test script through files
// in one folder: the device's commands, midi.txt and leds.txt as DeviceScript
// has them, and besides:
//   commands.txt  also "answer-close <save|discard|cancel>" (the answer to
//                 the question about unsaved changes), "click-offer" (the
//                 status line's button), "request-leds" (the LEDs sent again)
//   state.txt     rewritten continuously: the connect button, the status
//                 line, the device and MIDI state, the channel, the free
//                 layout's first note, the edit mode and the shown editor,
//                 the window's title and whether the status line offers
//                 something, where the panel is on the screen, where the
//                 program last saw the pointer, and how many presses and
//                 releases of a mouse button it has seen
class E2EDriver final : private juce::Timer, private juce::MouseListener
{
public:
    E2EDriver (const juce::File& folder, const juce::String& serial);
    ~E2EDriver() override;

    // The device is plugged in before the panel looks for it.
    void plugDevice();
    void attach (MainContentComponent& panel);

    // Stops driving before the window goes. The MIDI observer stays attached:
    // the notes ended while the panel is taken down are part of what the test
    // checks, and the observer list goes with the panel.
    void stopDriving();

    // Records the frames written while the panel was taken down.
    void writeFinalFrames();

private:
    void timerCallback() override;

    void runCommand (const juce::StringArray& words);
    void writeState();
    // Every mouse event of the program's components, from its own event
    // handling: where on the screen the pointer was seen last.
    void mouseMove (const juce::MouseEvent& event) override { pointerSeen = event.getScreenPosition(); }
    void mouseEnter (const juce::MouseEvent& event) override { pointerSeen = event.getScreenPosition(); }
    void mouseExit (const juce::MouseEvent& event) override { pointerSeen = event.getScreenPosition(); }
    void mouseDrag (const juce::MouseEvent& event) override { pointerSeen = event.getScreenPosition(); }
    void mouseDown (const juce::MouseEvent& event) override
    {
        pointerSeen = event.getScreenPosition();
        ++pressesSeen;
    }
    void mouseUp (const juce::MouseEvent& event) override
    {
        pointerSeen = event.getScreenPosition();
        ++releasesSeen;
    }

    DeviceScript script;
    MainContentComponent* panel = nullptr;
    juce::Point<int> pointerSeen { -1, -1 };
    int pressesSeen = 0;
    int releasesSeen = 0;
};
