#pragma once

#include "ConnectionKeeper.h"
#include "EditHistory.h"
#include "EditorPanel.h"
#include "ExpressionSettingsPanel.h"
#include "LastSettingsFile.h"
#include "LayoutSettingsPanel.h"
#include "MidiToMenu.h"
#include "MyManta.h"
#include "PanelLook.h"
#include "StatusLine.h"
#include "TopBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main panel: general controls and the state of the device and the MIDI
// output along the top, expression settings on the left, layout and LED
// settings on the right, the editor selectors and the editor area, and a
// status line. It owns the engine, which owns the settings model, keeps the
// history of the user's edits (Ctrl+Z, Ctrl+Shift+Z) and lays its parts out
// in proportion to its size.
class MainContentComponent final : public juce::Component, private juce::Timer
{
public:
    // What the panel does at start besides connecting.
    struct StartUp
    {
        // Where the settings file last used is remembered; empty: nowhere.
        juce::File memory;
        // A settings file named on the command line, loaded instead of the remembered one.
        juce::File fileToLoad;
        // Where unsaved settings are kept when a signal ends the program, to
        // be offered at the next start; empty: nowhere.
        juce::File recovery;
        // The program's version, as the build states it, for "About".
        juce::String version;
    };

    // Makes the MIDI sequencer the MIDI connections are made on (nullptr:
    // none); when empty, the system's.
    using SequencerMaker = std::function<std::unique_ptr<SequencerDestinations>()>;

    explicit MainContentComponent (const StartUp& startUp = {}, const SequencerMaker& makeSequencer = {});
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Shows every setting as the model holds it (after a settings file was loaded).
    void loadGuiFromModel();

    // Shows a message in the status line.
    void showStatus (const juce::String& message);

    // Loads a settings file that a second start of the program named, as a
    // step the user can undo.
    void loadFileFromAnotherStart (const juce::File& file);

    // Whether the settings differ from the settings file last loaded or
    // saved (from the defaults, when there was none).
    bool hasUnsavedChanges() const;
    // The window's title: the program's name, the settings file's name, and
    // " *" while there are unsaved changes.
    juce::String title() const;
    // Runs with the new title whenever it changes.
    std::function<void (const juce::String& title)> onTitleChanged;

    // What to do with unsaved changes before the program ends.
    enum class UnsavedChoice
    {
        save,
        discard,
        cancel
    };
    // Asks the user; the program's asks with a dialog, tests put their own.
    std::function<UnsavedChoice()> askAboutUnsavedChanges;
    // Whether the program may end now: at once without unsaved changes,
    // else as the user answers. Saving goes to the settings file in use (or
    // asks for one) and a failed save keeps the program running.
    bool readyToQuit();

    // Ending without asking (on a signal): unsaved settings go to the
    // recovery file, offered at the next start.
    void keepUnsavedSettingsForNextStart();
    // The offer's action: the kept settings back, as a step the user can undo.
    void restoreKeptSettings();

    // Undoes or redoes the last edit, saying which in the status line.
    void undo();
    void redo();

    // Where the last settings file and the window's place are remembered.
    LastSettingsFile& settingsMemory() { return lastSettingsFile; }

    // Declared first, so it outlives the editors and controls that show its model.
    MyManta manta;

private:
    void mantaDisconnected();
    void settingsRestored (bool endsHeldNotes);
    void loadAtStart (const juce::File& fromCommandLine);
    // Remembers the file for the next start; returns what the status line
    // adds when it cannot, else an empty string.
    juce::String remember (const juce::File& file);
    // After a load or save: remembered for the next start, and the settings
    // compared with it from now on. Returns what remember() adds.
    juce::String settingsFileUsed (const juce::File& file);
    void offerKeptSettings();
    // Connects the MIDI outputs as chosen at the last run and keeps them so.
    void keepMidiConnections();
    UnsavedChoice askWithDialog() const;
    // Tells onTitleChanged of a new title.
    void showTitleIfChanged();
    void timerCallback() override;

    PanelLook look;
    LastSettingsFile lastSettingsFile;
    EditHistory history { manta.data, [this] (bool endsHeldNotes) { settingsRestored (endsHeldNotes); } };
    juce::TooltipWindow tooltipWindow { nullptr, 650 };
    StatusLine statusLine;
    // Before the top bar, which shows its menu; after the engine, whose ports it connects.
    ConnectionKeeper midiConnections;
    MidiToMenu midiToMenu { midiConnections };
    TopBar topBar { manta, history, [this] { loadGuiFromModel(); } };
    ExpressionSettingsPanel expressionSettings { manta };
    LayoutSettingsPanel layoutSettings { manta.data, history };
    EditorPanel editorPanel { manta.data, history };

    // The settings file in use (last loaded or saved) and its settings.
    juce::File settingsFile;
    MantaSettings settingsInFile;
    juce::File recoveryFile;
    juce::String shownTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
