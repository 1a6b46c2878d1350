#pragma once

#include "Instrument.h"
#include "PanelPart.h"
#include "SettingsFileDialogs.h"
#include "StateArea.h"

#include <functional>

// The band along the top of the panel: base channel, the file menu, the poll
// interval, the velocity mode, Panic, the connection and polyphony, and
// below them the state of the device and of the MIDI output.
class TopBar final : public PanelPart
{
public:
    explicit TopBar (Instrument& instrumentToPlay);

    void layOut (const PanelGrid& grid) override;
    void paint (juce::Graphics& g) override;

    // Shows the settings of this part as the model holds them, without notifying.
    void loadFromModel();

    // Connects to a Manta, or disconnects when one is playing.
    void toggleConnection();
    // The same, returning whether a Manta is connected afterwards.
    bool connectToManta();

    // Every change of the device's state ends here: the state area shows it
    // and the connect button says what a click will do.
    void showDeviceState (DeviceShown state, const juce::String& detail = {});
    // Shows whether the MIDI ports could be created.
    void showMidiState();
    // Takes the "MIDI to" menu's button, shown after the state area.
    void showMidiToMenu (juce::Button& menuButton);

    // The file menu's actions, also on Ctrl+S, Ctrl+Shift+S and Ctrl+O. A
    // save goes to the settings file in use and asks for a file only when
    // there is none; "save as" always asks. A cancelled choice clears the
    // status line of an older message.
    void saveSettings();
    void saveSettingsAs();
    void loadSettings();

    SettingsFileDialogs::Chooser chooseFileToSave = SettingsFileDialogs::askForFileToSave;
    SettingsFileDialogs::Chooser chooseFileToLoad = SettingsFileDialogs::askForFileToLoad;
    SettingsFileDialogs::ReplaceQuestion confirmReplace = SettingsFileDialogs::askToReplace;
    // The program's version, shown in "About", and the text that shows it
    // with where the README and the udev rule are and the licence.
    juce::String version;
    static juce::String aboutText (const juce::String& version);
    // Shows the "About" text; a message box unless replaced.
    std::function<void (const juce::String&)> showAboutText = [] (const juce::String& text) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "About Padweave", text);
    };

private:
    // The file menu's items, in the order shown; the caption comes first.
    enum class FileMenuItem
    {
        caption,
        save,
        saveAs,
        load,
        about
    };
    void handleFileBox (FileMenuItem item);

    Instrument& instrument;
    MantaData& data;

    juce::ComboBox channelBox;
    juce::ComboBox fileBox;
    juce::ComboBox pollIntervalBox;
    juce::TextButton fastVelButton;
    juce::TextButton panicButton;
    juce::TextButton connectButton;
    juce::ComboBox polyMonoBox;
    StateArea stateArea;
    juce::Button* midiToButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
