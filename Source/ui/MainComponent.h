#pragma once

#include "EditorPanel.h"
#include "ExpressionSettingsPanel.h"
#include "Instrument.h"
#include "LayoutSettingsPanel.h"
#include "MidiToMenu.h"
#include "PanelLook.h"
#include "StatusLine.h"
#include "TopBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main panel: general controls and the state of the device and the MIDI
// output along the top, expression settings on the left, layout and LED
// settings on the right, the editor selectors and the editor area, and a
// status line. It is a view of the instrument: it shows what the instrument
// tells, hands every edit to it (undo and redo on Ctrl+Z, Ctrl+Shift+Z) and
// lays its parts out in proportion to its size.
class MainContentComponent final : public juce::Component, private Instrument::Listener, private juce::Timer
{
public:
    // What the panel does at start besides connecting.
    struct StartUp
    {
        // A settings file named on the command line, loaded instead of the remembered one.
        juce::File fileToLoad;
        // The program's version, as the build states it, for "About".
        juce::String version;
    };

    // The instrument outlives the panel.
    explicit MainContentComponent (Instrument& instrumentToShow, const StartUp& startUp = {});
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

    // The offer's action: the kept settings back, as a step the user can undo.
    void restoreKeptSettings();

    // Undoes or redoes the last edit, saying which in the status line.
    void undo() { shown.undo(); }
    void redo() { shown.redo(); }

    // The instrument this panel shows.
    Instrument& instrument() const { return shown; }

private:
    void instrumentMessage (const juce::String& message) override;
    void deviceShown (DeviceShown state, const juce::String& detail) override;
    void settingsReplaced() override;
    void settingsFileUsed() override;
    void offerKeptSettings();
    UnsavedChoice askWithDialog() const;
    // Tells onTitleChanged of a new title.
    void showTitleIfChanged();
    void timerCallback() override;

    Instrument& shown;
    MantaData& data { shown.model() };
    PanelLook look;
    // Inside the panel and deaf to the mouse. As a window of its own a tip
    // (and the shadow windows around it) can appear under the pointer
    // between a press and its release: the button under it then takes the
    // pointer as gone and lets the click go, and on a touchscreen the tip
    // left after a tap can catch the next one.
    juce::TooltipWindow tooltipWindow { this, 650 };
    StatusLine statusLine;
    // Before the top bar, which shows it.
    MidiToMenu midiToMenu { shown.midiConnections(), &shown.midiInputConnections() };
    TopBar topBar { shown };
    ExpressionSettingsPanel expressionSettings { shown };
    LayoutSettingsPanel layoutSettings { shown };
    EditorPanel editorPanel { data, shown.history() };

    juce::String shownTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
