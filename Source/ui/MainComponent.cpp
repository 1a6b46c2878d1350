#include "MainComponent.h"

#include <iostream>

namespace
{
const juce::Colour paleGoldenrod (0xffeee8aa);
} // namespace

MainContentComponent::MainContentComponent (const StartUp& startUp) : lastSettingsFile (startUp.memory)
{
    setLookAndFeel (&look);
    tooltipWindow.setLookAndFeel (&look);
    tooltipWindow.setMillisecondsBeforeTipAppears (650);

    topBar.setComponentID ("topBar");
    expressionSettings.setComponentID ("expressionSettings");
    layoutSettings.setComponentID ("layoutSettings");
    editorPanel.setComponentID ("editorPanel");
    statusLine.setComponentID ("statusLine");
    for (juce::Component* part : { static_cast<juce::Component*> (&topBar), static_cast<juce::Component*> (&expressionSettings),
                                   static_cast<juce::Component*> (&layoutSettings), static_cast<juce::Component*> (&editorPanel),
                                   static_cast<juce::Component*> (&statusLine) })
        addAndMakeVisible (part);

    // Ctrl+Z and the others reach the panel from whichever control has the focus.
    setWantsKeyboardFocus (true);

    std::cout << "main component constructed" << std::endl;

    manta.onDisconnected = [this] { mantaDisconnected(); };
    manta.onConnected = [this] (int serial) { topBar.mantaConnected (serial); };
    manta.onFoundButNotOpenable = [this] { topBar.mantaNotOpenable(); };
    manta.data.status.onMessage = [this] (const juce::String& message) { showStatus (message); };
    editorPanel.onHint = [this] (const juce::String& hint) { statusLine.showHint (hint); };
    topBar.onFileUsed = [this] (const juce::File& file) { lastSettingsFile.remember (file); };
    topBar.version = startUp.version;

    topBar.toggleConnection();
    setSize (600, 600);
    loadAtStart (startUp.fileToLoad);
}

MainContentComponent::~MainContentComponent()
{
    // The engine stops with the MyManta member, destroyed last; nothing it
    // reports may reach this panel after this point.
    manta.data.status.onMessage = nullptr;
    manta.onDisconnected = nullptr;
    manta.onConnected = nullptr;
    manta.onFoundButNotOpenable = nullptr;
    tooltipWindow.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (paleGoldenrod);
}

void MainContentComponent::resized()
{
    const PanelGrid grid (getWidth(), getHeight());
    look.setMinimumTextHeight (grid.readableTextHeight());
    topBar.layOut (grid);
    expressionSettings.layOut (grid);
    layoutSettings.layOut (grid);
    statusLine.layOut (grid);
    manta.data.status.reportErrorsOf ([this, &grid] { editorPanel.layOut (grid); }, "Error: ");
}

bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto letter = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    if (letter == 'z' && mods.isShiftDown())
        redo();
    else if (letter == 'z')
        undo();
    else if (letter == 'y' && ! mods.isShiftDown())
        redo();
    else if (letter == 's' && ! mods.isShiftDown())
        manta.data.status.reportErrorsOf ([this] { topBar.saveSettings(); }, "Error: ");
    else if (letter == 'o' && ! mods.isShiftDown())
        manta.data.status.reportErrorsOf ([this] { topBar.loadSettings(); }, "Error: ");
    else
        return false;
    return true;
}

void MainContentComponent::undo()
{
    manta.data.status.reportErrorsOf ([this] {
        const auto step = history.undo();
        manta.data.status.report (step.isEmpty() ? juce::String ("Nothing to undo") : "Undone: " + step);
    }, "Error: ");
}

void MainContentComponent::redo()
{
    manta.data.status.reportErrorsOf ([this] {
        const auto step = history.redo();
        manta.data.status.report (step.isEmpty() ? juce::String ("Nothing to redo") : "Redone: " + step);
    }, "Error: ");
}

void MainContentComponent::settingsRestored (bool endsHeldNotes)
{
    // The engine takes restored settings as it takes the user's: a new
    // routing ends the notes it changes, and whole new settings end them all,
    // as loading a file does.
    if (endsHeldNotes)
        manta.panic();
    else
        manta.player.settingsChanged();
    loadGuiFromModel();
}

void MainContentComponent::loadAtStart (const juce::File& fromCommandLine)
{
    const bool named = fromCommandLine != juce::File();
    const auto file = named ? fromCommandLine : lastSettingsFile.file();
    if (file == juce::File())
        return;

    const auto name = "\"" + file.getFileName() + "\"";
    const juce::String where = named ? " from the command line" : ", the settings file used last,";
    const auto result = manta.data.loadFromFile (file);
    if (result.outcome != FileResult::succeeded)
    {
        manta.data.status.report ("Could not load " + name + where + " because " + result.detail
                                  + ". Started with the default settings.");
        return;
    }

    manta.panic();
    manta.data.status.reportErrorsOf ([this] { loadGuiFromModel(); }, "Error: ");
    lastSettingsFile.remember (file);
    manta.data.status.report ("Loaded " + name + (named ? where : juce::String (", the settings file used last"))
                              + result.detail);
}

void MainContentComponent::mantaDisconnected()
{
    topBar.mantaDisconnected();
}

void MainContentComponent::showStatus (const juce::String& message)
{
    statusLine.show (message);
}

void MainContentComponent::loadGuiFromModel()
{
    std::cout << "refreshing gui from model" << std::endl;
    topBar.loadFromModel();
    expressionSettings.loadFromModel();
    editorPanel.loadFromModel();
}
