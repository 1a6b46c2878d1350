/*
 * Puts the parts of the window together and stands between them and the instrument. The
 * constructor registers as listener, connects, lays out, loads the start-up settings and then
 * offers kept ones, in an order that matters. Afterwards the instrument's callbacks refresh the
 * controls, the status line and the title, while key presses go to the instrument or the top bar.
 * A timer compares the title with the one last shown, and readyToQuit() decides whether closing
 * may go ahead.
 */
#include "MainComponent.h"

#include "SettingsFileDialogs.h"

#include <iostream>

namespace
{
const juce::Colour paleGoldenrod (0xffeee8aa);
const juce::String programName ("Padweave");
// The title may trail a change made through a control by about this long.
constexpr int titleCheckIntervalMs = 250;
} // namespace

MainContentComponent::MainContentComponent (Instrument& instrumentToShow, const StartUp& startUp)
    : shown (instrumentToShow)
{
    setLookAndFeel (&look);
    tooltipWindow.setLookAndFeel (&look);
    tooltipWindow.setMillisecondsBeforeTipAppears (650);
    tooltipWindow.setInterceptsMouseClicks (false, false);

    topBar.setComponentID ("topBar");
    expressionSettings.setComponentID ("expressionSettings");
    layoutSettings.setComponentID ("layoutSettings");
    editorPanel.setComponentID ("editorPanel");
    statusLine.setComponentID ("statusLine");
    // The casts give the braced list a single element type; pointers to five different classes
    // would not form one.
    for (juce::Component* part : { static_cast<juce::Component*> (&topBar), static_cast<juce::Component*> (&expressionSettings),
                                   static_cast<juce::Component*> (&layoutSettings), static_cast<juce::Component*> (&editorPanel),
                                   static_cast<juce::Component*> (&statusLine) })
        addAndMakeVisible (part);

    // Ctrl+Z and the others reach the panel from whichever control has the focus.
    setWantsKeyboardFocus (true);

    std::cout << "main component constructed" << std::endl;

    // Registered before connecting and loading, so that whatever the instrument tells during those
    // steps reaches this view.
    shown.addListener (this);
    editorPanel.onHint = [this] (const juce::String& hint) { statusLine.showHint (hint); };
    askAboutUnsavedChanges = [this] { return askWithDialog(); };
    topBar.version = startUp.version;
    topBar.showMidiToMenu (midiToMenu);

    topBar.toggleConnection();
    // Setting the size calls resized() at once, so the parts have been added by now and get their
    // places before the settings load.
    setSize (600, 600);
    shown.loadAtStart (startUp.fileToLoad);
    // Has to follow the start-up load: settingsFileUsed() withdraws a standing offer and forgets
    // the kept settings, so an offer made earlier would be lost if the load leads there.
    offerKeptSettings();
    // onTitleChanged is still empty during construction, so the first title is only recorded.
    // Whoever sets the callback has to read title() for the starting value.
    shownTitle = title();
    startTimer (titleCheckIntervalMs);
}

MainContentComponent::~MainContentComponent()
{
    // The instrument goes on without this view: nothing it tells may reach it any more.
    shown.removeListener (this);
    // The Component base is destroyed after the members, so it would still point to the look when
    // that is already gone. Both users let go of it here.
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
    // Set before the parts are laid out, so that any text height asked of the look meanwhile
    // belongs to the new size.
    look.setMinimumTextHeight (grid.readableTextHeight());
    topBar.layOut (grid);
    expressionSettings.layOut (grid);
    layoutSettings.layOut (grid);
    statusLine.layOut (grid);
    data.status.reportErrorsOf ([this, &grid] { editorPanel.layOut (grid); }, "Error: ");
}

// Returns true for a shortcut it has taken, even if the action then reports an error; false leaves
// the key to the parent components.
bool MainContentComponent::keyPressed (const juce::KeyPress& key)
{
    // JUCE's command modifier is Cmd on macOS and Ctrl elsewhere. Alt is ruled out because AltGr
    // arrives as Ctrl+Alt on Windows, and typing a character with it must not trigger a shortcut.
    const auto mods = key.getModifiers();
    if (! mods.isCommandDown() || mods.isAltDown())
        return false;

    const auto letter = juce::CharacterFunctions::toLowerCase (static_cast<juce::juce_wchar> (key.getKeyCode()));
    // The shifted form comes first because the plain test after it does not look at Shift. The
    // same goes for "s" below, while Ctrl+Shift+Y and Ctrl+Shift+O are left untaken.
    if (letter == 'z' && mods.isShiftDown())
        redo();
    else if (letter == 'z')
        undo();
    else if (letter == 'y' && ! mods.isShiftDown())
        redo();
    else if (letter == 's' && mods.isShiftDown())
        data.status.reportErrorsOf ([this] { topBar.saveSettingsAs(); }, "Error: ");
    else if (letter == 's')
        data.status.reportErrorsOf ([this] { topBar.saveSettings(); }, "Error: ");
    else if (letter == 'o' && ! mods.isShiftDown())
        data.status.reportErrorsOf ([this] { topBar.loadSettings(); }, "Error: ");
    else
        return false;
    return true;
}

void MainContentComponent::instrumentMessage (const juce::String& message)
{
    showStatus (message);
}

void MainContentComponent::deviceShown (DeviceShown state, const juce::String& detail)
{
    topBar.showDeviceState (state, detail);
}

void MainContentComponent::settingsReplaced()
{
    loadGuiFromModel();
}

void MainContentComponent::settingsFileUsed()
{
    // The user has saved or loaded since: kept settings are no longer offered.
    if (statusLine.isOffering())
    {
        statusLine.withdrawOffer();
        shown.forgetKeptSettings();
    }
    // Updates the title at once instead of waiting for the next timer tick.
    showTitleIfChanged();
}

juce::String MainContentComponent::title() const
{
    // A default File stands for no settings file. With a file named "a.txt" and unsaved changes
    // the result is "Padweave - a.txt *", without a file and changes just "Padweave".
    const auto file = shown.settingsFile();
    return programName + (file == juce::File() ? juce::String() : " - " + file.getFileName())
           + (shown.hasUnsavedChanges() ? " *" : "");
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
    // Stored before the callback runs, so a callback that leads back here finds nothing new and
    // does not loop.
    shownTitle = now;
    if (onTitleChanged)
        onTitleChanged (now);
}

MainContentComponent::UnsavedChoice MainContentComponent::askWithDialog() const
{
    const auto file = shown.settingsFile();
    const auto what = file == juce::File() ? juce::String ("The settings have")
                                           : "The settings of \"" + file.getFileName() + "\" have";
    // Without a callback argument the box is modal: the call returns only when the user has
    // answered.
    const int answer = juce::AlertWindow::showYesNoCancelBox (
        juce::MessageBoxIconType::QuestionIcon, "Unsaved changes",
        what + " changed since they were last saved. Save them before closing?", "Save", "Don't save", "Cancel",
        nullptr, nullptr);
    // JUCE gives 1 for the first button, 2 for the second and 0 for cancel. Everything other than
    // 1 and 2 counts as cancel, so a dismissed box keeps the program running.
    return answer == 1 ? UnsavedChoice::save : answer == 2 ? UnsavedChoice::discard : UnsavedChoice::cancel;
}

bool MainContentComponent::readyToQuit()
{
    if (! shown.hasUnsavedChanges())
        return true;

    // With no way to ask, the answer is cancel, so that unsaved changes are not dropped silently.
    const auto choice = askAboutUnsavedChanges ? askAboutUnsavedChanges() : UnsavedChoice::cancel;
    if (choice == UnsavedChoice::discard)
        return true;
    if (choice == UnsavedChoice::cancel)
        return false;

    data.status.reportErrorsOf ([this] { topBar.saveSettings(); }, "Error: ");
    // Judged by what is still unsaved, not by how the save went: an error caught above leaves the
    // changes in place and so gives false.
    return ! shown.hasUnsavedChanges();
}

void MainContentComponent::offerKeptSettings()
{
    if (! shown.hasKeptSettings())
        return;
    statusLine.offer ("Restore unsaved",
                      "Settings not saved when Padweave was last ended were kept in "
                          + shown.keptSettingsFile().getFullPathName() + ": click to restore them",
                      [this] { restoreKeptSettings(); });
}

void MainContentComponent::restoreKeptSettings()
{
    shown.restoreKeptSettings();
    showTitleIfChanged();
}

void MainContentComponent::loadFileFromAnotherStart (const juce::File& file)
{
    data.status.reportErrorsOf ([this, &file] { shown.loadSettingsFile (file); }, "Error: ");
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
    // Refreshes only the tuning; the transpose buttons and copy boxes hold no setting of their
    // own.
    layoutSettings.loadFromModel();
    editorPanel.loadFromModel();
}
