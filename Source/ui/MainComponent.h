#pragma once

#include "EditHistory.h"
#include "EditorPanel.h"
#include "ExpressionSettingsPanel.h"
#include "LastSettingsFile.h"
#include "LayoutSettingsPanel.h"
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
class MainContentComponent final : public juce::Component
{
public:
    // What the panel does at start besides connecting.
    struct StartUp
    {
        // Where the settings file last used is remembered; empty: nowhere.
        juce::File memory;
        // A settings file named on the command line, loaded instead of the remembered one.
        juce::File fileToLoad;
        // The program's version, as the build states it, for "About".
        juce::String version;
    };

    explicit MainContentComponent (const StartUp& startUp = {});
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Shows every setting as the model holds it (after a settings file was loaded).
    void loadGuiFromModel();

    // Shows a message in the status line.
    void showStatus (const juce::String& message);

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

    PanelLook look;
    LastSettingsFile lastSettingsFile;
    EditHistory history { manta.data, [this] (bool endsHeldNotes) { settingsRestored (endsHeldNotes); } };
    juce::TooltipWindow tooltipWindow { nullptr, 650 };
    StatusLine statusLine;
    TopBar topBar { manta, history, [this] { loadGuiFromModel(); } };
    ExpressionSettingsPanel expressionSettings { manta };
    LayoutSettingsPanel layoutSettings { manta.data, history };
    EditorPanel editorPanel { manta.data, history };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
