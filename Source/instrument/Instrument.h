#pragma once

#include "ConnectionKeeper.h"
#include "DeviceShown.h"
#include "EditHistory.h"
#include "HostMidiInput.h"
#include "LastSettingsFile.h"
#include "MyManta.h"
#include "SetSwitcher.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The instrument as a musician plays it, with or without a window: the
// settings model, the engine that plays the Manta with it, the settings file
// in use and the copy of it last loaded or saved, the history of edits, and
// what the device's connection has to tell. A window is a view of it: it
// shows what listeners are told and hands every edit in here, and the
// instrument decides what the engine does about it.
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
        // Makes the MIDI sequencer client the program watches and connects
        // its outputs through (it may make nullptr: none); when empty, the system's.
        std::function<std::unique_ptr<SequencerDestinations>()> makeSequencer;
        // Makes the "MantaIn" input port; when empty, the system's.
        HostMidiInput::PortFactory makeInputPort;
    };

    // Told, on the message thread, every line the user should read: the
    // device's state changes ("connected", lost, cannot be opened), a settings
    // file loaded or refused (with the reason), errors the engine reported.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void instrumentMessage (const juce::String& message) = 0;
        // The device's state changed; told before the message that says so.
        virtual void deviceShown (DeviceShown /*state*/, const juce::String& /*detail*/) {}
        // The settings were replaced or put back other than by the view's own
        // controls (a file loaded, an undo, kept settings restored): a view
        // shows them again.
        virtual void settingsReplaced() {}
        // The settings file in use was loaded or saved: settingsFile() and
        // hasUnsavedChanges() may tell otherwise now.
        virtual void settingsFileUsed() {}
    };

    explicit Instrument (const Options& options);
    // Ends every note, darkens the LEDs and closes the device, never waiting
    // for the message thread.
    ~Instrument();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // ---- the settings ----

    // The settings the engine plays with, for a view to show and its
    // controls to store into, always through applyEdit() or the history.
    MantaData& model() { return engine.model(); }
    const MantaData& model() const { return engine.model(); }
    EditHistory& history() { return edits; }

    // Runs a change of settings that is not kept as a step (the panel's
    // boxes), and then lets the engine take up what changed: notes whose
    // routing changed end, a change of what a held note means ends them all,
    // anything else is just read from then on.
    void applyEdit (const std::function<void()>& change);

    // Undoes or redoes the last edit, saying which.
    void undo();
    void redo();

    // Loads a settings file as the one in use and remembers it at
    // options.memory. On refusal the settings stay as they were, listeners get
    // the reason, and it returns false.
    bool loadSettingsFile (const juce::File& file);
    // At start: the file named on the command line, else the one remembered,
    // else the defaults; each said with where it came from.
    void loadAtStart (const juce::File& namedFile);
    // The file loadAtStart tries: the one named, else the one remembered;
    // File() when there is neither.
    juce::File settingsFileAtStart (const juce::File& namedFile) const;
    // Saves every setting to the file (".manta" added to a name without an
    // extension), which is then the one in use; listeners get the outcome.
    FileResult saveSettingsFile (const juce::File& file);
    // The settings file in use (last loaded or saved); File() for none.
    juce::File settingsFile() const;
    // Whether the settings differ from the settings file last loaded or
    // saved (from the defaults, when there was none).
    bool hasUnsavedChanges() const;
    // Where the last settings file (and a window's place) are remembered.
    LastSettingsFile& memory() { return lastSettingsFile; }

    // Ending without asking (on a signal): unsaved settings go to the
    // recovery file, offered at the next start.
    void keepUnsavedSettingsForNextStart();
    // Whether settings kept at an earlier end wait in the recovery file.
    bool hasKeptSettings() const;
    juce::File keptSettingsFile() const { return recoveryFile; }
    // The kept settings back, as a step the user can undo.
    void restoreKeptSettings();
    // The kept settings are no longer offered: the user has loaded or saved since.
    void forgetKeptSettings();

    // ---- the sets ----

    // The sets the Manta's buttons and a host's Program Change switch between.
    SetSwitcher& setSwitcher() { return sets; }
    // Reads the sets of a folder or a list file (see SetList); the set in use
    // is the one whose file is the settings file in use. Returns the line
    // that says how many it found, or why there are none (empty for no
    // source): the program without a window logs it, the window's status
    // line keeps saying what loaded at start.
    juce::String useSets (const juce::File& folderOrList);
    // The folder of sets when none is named: the folder of the settings file
    // in use (else the one tried at start), or File() when there is none.
    juce::File defaultSetFolder (const juce::File& triedAtStart) const;

    bool isInputOpen() const { return hostInput.isOpen(); }

    // ---- the tuning ----

    // Loads a Scala scale or keyboard mapping file, keeping the other part of
    // the tuning; listeners are told what came of it. Returns whether it was taken.
    bool loadTuningScale (const juce::File& file);
    bool loadTuningMapping (const juce::File& file);
    // Both at once (a tuning named at start): the mapping unless it is
    // File(), taken together or not at all.
    bool loadTuningFiles (const juce::File& scale, const juce::File& mapping);
    void useTwelveEqualSteps();
    // Sets the ranges receivers are told, in semitones (1..96); false, with
    // a message, for others.
    bool setBendRanges (int mpeRange, int multiRange);
    // The name of the tuning that plays: "12-TET", else the scale's description.
    juce::String tuningName() const;
    // Whether the expression mode sends every note on one channel, where a
    // tuning cannot bend notes one by one.
    bool playsUntuned() const;

    // ---- the device and the MIDI output ----

    // Connects a Manta now or, failing that, looks for one about once a
    // second and connects it when it appears (listeners are told each change).
    void connect();
    void disconnect();
    DeviceStatus deviceStatus() const;

    // The Panic button: every note ends, then All Notes Off on every channel.
    void panic();

    bool isPortOpen (MidiIO::Port port) const { return engine.midiOutput().isOpen (port); }
    std::uint32_t messagesSent (MidiIO::Port port) const { return engine.midiOutput().messagesSent (port); }

    // Where the MIDI outputs go: the destinations chosen for each port, kept
    // connected by name and remembered for the next start.
    ConnectionKeeper& midiConnections() { return connections; }
    // Where "MantaIn" hears from: the sources chosen, kept connected and
    // remembered as the outputs' destinations are. Its one port is Port::main.
    ConnectionKeeper& midiInputConnections() { return inputConnections; }

    // Said when a Manta is listed but cannot be opened.
    static const juce::String notOpenableMessage;
    static const juce::String inUseElsewhereMessage;

private:
    // Tests reach the engine itself through it; a view uses the members above.
    friend class InstrumentProbe;
    void tell (DeviceShown state, const juce::String& detail = {});
    void showConnected (int serial);
    void deviceLost();
    void deviceConnected (int serial);
    void deviceNotOpenable();
    void deviceInUseElsewhere();
    // After an undo, a redo or a whole new set of settings.
    void settingsRestored (bool endsHeldNotes);
    // A change kept as a step the user can undo, which the engine takes up
    // as it takes applyEdit's.
    void performStep (const juce::String& name, const std::function<void()>& change);
    // Remembers the file for the next start and compares the settings with
    // it from now on; returns what the message adds when it cannot be remembered.
    juce::String useSettingsFile (const juce::File& file);
    bool useTuningTexts (const TuningSettings& texts, const juce::String& fileName);
    bool readTuningText (juce::String& text, const juce::File& file, int largest);
    // Connects the MIDI outputs as chosen at the last run and keeps them so.
    void keepMidiConnections();
    void keepConnections (ConnectionKeeper& keeper);

    // Declared first: the history and the listeners' messages use its model,
    // and it outlives them.
    MyManta engine;
    LastSettingsFile lastSettingsFile;
    SetSwitcher sets { engine.model(), [this] (const juce::File& file) { return loadSettingsFile (file); } };
    // Whether the instrument is still there when a set choice posted from
    // another thread arrives on the message thread; read and cleared there.
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    // Posts a set choice from the MIDI input's thread to the message thread.
    std::function<void (SetChoice)> postSetChoice();
    HostMidiInput hostInput;
    // After the engine, whose ports it connects and on whose watch of the
    // sequencer it looks: its looks end first.
    ConnectionKeeper connections;
    // After the input, whose port it connects.
    ConnectionKeeper inputConnections;
    EditHistory edits { engine.model(), [this] (bool endsHeldNotes) { settingsRestored (endsHeldNotes); } };
    // Calls each listener in the order they were added; one removed by an
    // earlier one's call is not called any more.
    void tellListeners (const std::function<void (Listener&)>& call);
    std::vector<Listener*> listeners;

    // The settings file in use (last loaded or saved) and its settings.
    juce::File inUse;
    MantaSettings settingsInFile;
    const juce::File recoveryFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Instrument)
};
