#include "MainComponent.h"

#include "SettingsFileDialogs.h"

#include <iostream>

namespace
{
const juce::Colour paleGoldenrod (0xffeee8aa);
const juce::String programName ("Padweave");
constexpr int titleCheckIntervalMs = 250;
} // namespace

MainContentComponent::MainContentComponent (const StartUp& startUp, const SequencerMaker& makeSequencer)
    : lastSettingsFile (startUp.memory),
      midiConnections (makeSequencer ? makeSequencer() : makeAlsaSequencerDestinations ("Padweave connections"),
                       ConnectionKeeper::sourcesOf (manta.midi)),
      recoveryFile (startUp.recovery)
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
    topBar.onFileUsed = [this] (const juce::File& file) { return settingsFileUsed (file); };
    askAboutUnsavedChanges = [this] { return askWithDialog(); };
    topBar.version = startUp.version;
    keepMidiConnections();

    topBar.toggleConnection();
    setSize (600, 600);
    settingsInFile = manta.data.snapshot();
    loadAtStart (startUp.fileToLoad);
    offerKeptSettings();
    shownTitle = title();
    startTimer (titleCheckIntervalMs);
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
    // A damaged memory was set aside; whatever loads next is said after it.
    auto storageProblem = lastSettingsFile.problemAtStart();
    if (storageProblem.isNotEmpty())
        storageProblem << " ";

    const bool named = fromCommandLine != juce::File();
    const auto file = named ? fromCommandLine : lastSettingsFile.file();
    if (file == juce::File())
    {
        if (storageProblem.isNotEmpty())
            manta.data.status.report (storageProblem + "Started with the default settings.");
        return;
    }

    const auto name = "\"" + file.getFileName() + "\"";
    const juce::String where = named ? " from the command line" : ", the settings file used last,";
    const auto result = manta.data.loadFromFile (file);
    if (result.outcome != FileResult::succeeded)
    {
        manta.data.status.report (storageProblem + "Could not load " + name + where + " because " + result.detail
                                  + ". Started with the default settings.");
        return;
    }

    manta.panic();
    manta.data.status.reportErrorsOf ([this] { loadGuiFromModel(); }, "Error: ");
    const auto note = remember (file);
    settingsFile = file;
    settingsInFile = manta.data.snapshot();
    manta.data.status.report (storageProblem + "Loaded " + name
                              + (named ? where : juce::String (", the settings file used last")) + result.detail + note);
}

juce::String MainContentComponent::remember (const juce::File& file)
{
    const auto whyNot = lastSettingsFile.remember (file);
    return whyNot.isEmpty() ? juce::String() : ", but it cannot be remembered for the next start: " + whyNot;
}

juce::String MainContentComponent::settingsFileUsed (const juce::File& file)
{
    const auto note = remember (file);
    settingsFile = file;
    settingsInFile = manta.data.snapshot();
    // The user has saved or loaded since: kept settings are no longer offered.
    if (statusLine.isOffering())
    {
        statusLine.withdrawOffer();
        recoveryFile.deleteFile();
    }
    showTitleIfChanged();
    return note;
}

bool MainContentComponent::hasUnsavedChanges() const
{
    return manta.data.snapshot() != settingsInFile;
}

juce::String MainContentComponent::title() const
{
    return programName + (settingsFile == juce::File() ? juce::String() : " - " + settingsFile.getFileName())
           + (hasUnsavedChanges() ? " *" : "");
}

void MainContentComponent::timerCallback()
{
    // The controls store into the model without telling the panel: the
    // title looks at the settings themselves.
    showTitleIfChanged();
}

void MainContentComponent::showTitleIfChanged()
{
    const auto now = title();
    if (now == shownTitle)
        return;
    shownTitle = now;
    if (onTitleChanged)
        onTitleChanged (now);
}

MainContentComponent::UnsavedChoice MainContentComponent::askWithDialog() const
{
    const auto what = settingsFile == juce::File() ? juce::String ("The settings have")
                                                   : "The settings of \"" + settingsFile.getFileName() + "\" have";
    const int answer = juce::AlertWindow::showYesNoCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Unsaved changes",
        what + " changed since they were last saved. Save them before closing?", "Save", "Don't save", "Cancel",
        nullptr, nullptr);
    return answer == 1 ? UnsavedChoice::save : answer == 2 ? UnsavedChoice::discard : UnsavedChoice::cancel;
}

bool MainContentComponent::readyToQuit()
{
    if (! hasUnsavedChanges())
        return true;

    const auto choice = askAboutUnsavedChanges ? askAboutUnsavedChanges() : UnsavedChoice::cancel;
    if (choice == UnsavedChoice::discard)
        return true;
    if (choice == UnsavedChoice::cancel)
        return false;

    manta.data.status.reportErrorsOf ([this] {
        if (settingsFile == juce::File())
        {
            topBar.saveSettings();
            return;
        }
        const auto result = SettingsFileDialogs::saveTo (manta.data, settingsFile);
        const auto note = result.outcome == FileResult::succeeded ? settingsFileUsed (settingsFile) : juce::String();
        manta.data.status.report (result.message + note);
    }, "Error: ");
    return ! hasUnsavedChanges();
}

void MainContentComponent::keepUnsavedSettingsForNextStart()
{
    if (recoveryFile == juce::File() || ! hasUnsavedChanges())
        return;
    recoveryFile.getParentDirectory().createDirectory();
    const auto result = MantaData::saveToFile (manta.data.createValueTree(), recoveryFile);
    std::cout << (result.outcome == FileResult::succeeded ? "kept the unsaved settings in " : "could not keep the unsaved settings in ")
              << recoveryFile.getFullPathName() << std::endl;
}

void MainContentComponent::keepMidiConnections()
{
    for (const auto port : { MidiIO::Port::main, MidiIO::Port::expression })
        midiConnections.choose (port, lastSettingsFile.midiDestinations (MidiIO::portName (port)));

    midiConnections.onChoicesChanged = [this] (MidiIO::Port port, const juce::StringArray& chosen) {
        const auto whyNot = lastSettingsFile.rememberMidiDestinations (MidiIO::portName (port), chosen);
        if (whyNot.isNotEmpty())
            manta.data.status.report ("The MIDI connections chosen cannot be kept for the next start: " + whyNot + ".");
    };
    midiConnections.onMessage = [this] (const juce::String& message) { manta.data.status.report (message); };
    topBar.showMidiToMenu (midiToMenu);
    midiConnections.start();
}

void MainContentComponent::offerKeptSettings()
{
    if (recoveryFile == juce::File() || ! recoveryFile.existsAsFile())
        return;
    statusLine.offer ("Restore unsaved",
                      "Settings not saved when Padweave was last ended were kept in " + recoveryFile.getFullPathName()
                          + ": click to restore them",
                      [this] { restoreKeptSettings(); });
}

void MainContentComponent::restoreKeptSettings()
{
    manta.data.status.reportErrorsOf ([this] {
        FileResult result;
        history.perform ("Restore unsaved settings", [&] { result = manta.data.loadFromFile (recoveryFile); },
                         EditHistory::Step::replacesAll);
        if (result.outcome != FileResult::succeeded)
        {
            manta.data.status.report ("Could not restore the unsaved settings: " + result.message);
            return;
        }
        manta.panic();
        loadGuiFromModel();
        recoveryFile.deleteFile();
        showTitleIfChanged();
        manta.data.status.report ("Restored the settings not saved when Padweave was last ended");
    }, "Error: ");
}

void MainContentComponent::loadFileFromAnotherStart (const juce::File& file)
{
    manta.data.status.reportErrorsOf ([this, &file] { manta.data.status.report (topBar.loadFile (file).message); },
                                      "Error: ");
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
