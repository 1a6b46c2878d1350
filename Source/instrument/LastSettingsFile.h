#pragma once

#include "ConfigFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The settings file last saved or loaded, remembered from one run to the
// next in a small properties file of the user's, so the program starts with
// the settings it was last used with; and where its window was.
class LastSettingsFile final
{
public:
    // Where the program keeps it: Padweave/Padweave.settings in the user's
    // config folder ($XDG_CONFIG_HOME, else ~/.config).
    static juce::File defaultStorage();

    // With an empty File nothing is remembered: a panel in a test leaves the
    // user's own memory alone.
    explicit LastSettingsFile (const juce::File& storage = {});
    ~LastSettingsFile();

    // The file remembered, or an empty File.
    juce::File file() const;
    // Remembers the file at once, so that a crash does not forget it.
    // Returns why it could not, as the end of a sentence, or an empty string.
    juce::String remember (const juce::File& settingsFile);

    // The MIDI destinations chosen for one of the program's output ports,
    // by its name: a property of the machine, so kept here rather than in a
    // settings file. Storing returns why it could not, as the end of a
    // sentence, or an empty string.
    juce::StringArray midiDestinations (const juce::String& portName) const;
    juce::String rememberMidiDestinations (const juce::String& portName, const juce::StringArray& chosen);

    // What was wrong with the storage found at start (a damaged file is set
    // aside), as a sentence for the status line, or empty.
    juce::String problemAtStart() const;

    // The window's place when it was last closed, as JUCE's windows state
    // it (ResizableWindow::getWindowStateAsString): "x y width height", on
    // Linux followed by "frame top left bottom right", the window manager's
    // frame, which JUCE needs to place a window before the frame exists.
    void rememberWindowState (const juce::String& state);
    // Its bounds as four numbers (x, y, width, height), or none when nothing
    // usable is stored. The window makes them a rectangle: this class needs
    // no display.
    juce::Array<int> windowBounds() const;
    // Its frame part ("frame 20 1 1 1"), or empty.
    juce::String windowFrame() const;

private:
    // The stored window state as its numbers and words, or none when it is
    // not four whole numbers, optionally followed by "frame" and four more.
    juce::StringArray windowStateTokens() const;

    // Stores a value at once, so that a crash does not forget it. Returns why
    // it could not, as the end of a sentence, or an empty string.
    juce::String store (const juce::String& key, const juce::String& value);

    std::unique_ptr<ConfigFile> properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LastSettingsFile)
};
