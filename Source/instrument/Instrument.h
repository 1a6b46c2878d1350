#pragma once

#include "ConfigFile.h"
#include "MyManta.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

// The instrument without a window: the settings, the engine that plays them
// from the Manta, the settings file in use and the memory of the one used
// last. A window or a headless program is a view of it; what the user should
// read reaches them through the listener.
class Instrument final
{
public:
    struct Options
    {
        // Where the settings file last used is remembered (the program passes
        // LastSettingsFile::defaultStorage()); an empty File: nowhere.
        juce::File memory;
        // Where unsaved settings are kept when a signal ends the program; empty: nowhere.
        juce::File recovery;
    };

    // Told, on the message thread, every line the user should read: the
    // device's state changes ("connected", lost, cannot be opened), a settings
    // file loaded or refused (with the reason), errors the engine reported.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void instrumentMessage (const juce::String& message) = 0;
    };

    explicit Instrument (const Options& options);
    // Ends every note, darkens the LEDs and closes the device, never waiting
    // for the message thread.
    ~Instrument();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Loads a settings file as the one in use and remembers it at
    // options.memory. On refusal the settings stay as they were, listeners get
    // the reason, and it returns false.
    bool loadSettingsFile (const juce::File& file);
    // The settings file in use (last loaded or saved); File() for none.
    juce::File settingsFile() const;
    // The file remembered at options.memory, File() when none is remembered.
    juce::File rememberedSettingsFile() const;

    // Connects a Manta now or, failing that, looks for one about once a
    // second and connects it when it appears (listeners are told each change).
    void connect();
    void disconnect();
    DeviceStatus deviceStatus() const;

    // Sees every MIDI message the instrument sends (a test's observer).
    void addMidiObserver (MidiIO::Observer* observer);
    void removeMidiObserver (MidiIO::Observer* observer);

private:
    void tell (const juce::String& message);
    void tellConnected();

    std::unique_ptr<ConfigFile> memory;
    juce::File recovery;
    juce::File fileInUse;
    std::vector<Listener*> listeners;
    MyManta manta;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Instrument)
};
