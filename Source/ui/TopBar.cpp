#include "TopBar.h"

#include "Controls.h"
#include "InstalledFiles.h"
#include "SettingBoxes.h"
#include "SettingsFileDialogs.h"

#include <iostream>

namespace
{
const juce::Colour lightGrey (0xffd3d3d3);
const juce::Colour lightBlue (0xffadd8e6);
const juce::Colour lightGoldenrodYellow (0xfffafad2);
const juce::Colour lightGreen (0xff90ee90);
const juce::Colour black (0xff000000);
} // namespace

TopBar::TopBar (MyManta& engineToControl, EditHistory& historyToUse, std::function<void()> settingsLoaded)
    : manta (engineToControl), data (engineToControl.data), history (historyToUse),
      onSettingsLoaded (std::move (settingsLoaded))
{
    using namespace controls;

    setUpComboBox (*this, channelBox, "channelBox", "Sets base midi channel", numbered ("ch ", 1, 16, ""), 1);
    channelBox.onChange = [this] {
        data.status.reportErrorsOf ([this] {
            settingbox::store (channelBox, "channel", data, "channel setting error");
            manta.player.settingsChanged();
            std::cout << "channel= " << data.channel.load() << std::endl;
        }, "Error: ");
    };

    setUpComboBox (*this, fileBox, "fileBox", "save settings (Ctrl+S) and load settings (Ctrl+O); about Padweave",
                   { "file", "save", "load", "about" }, 1);
    fileBox.onChange = [this] {
        data.status.reportErrorsOf ([this] { handleFileBox (fileBox.getSelectedItemIndex()); }, "Error: ");
    };

    setUpComboBox (*this, pollIntervalBox, "pollIntervalBox",
                   "How often to check the manta for new events. Shorter times = more cpu.", numbered ("poll ", 1, 6, "ms"),
                   1);
    pollIntervalBox.onChange = [this] {
        data.status.reportErrorsOf ([this] {
            settingbox::store (pollIntervalBox, "pollInterval", data, "pollInterval setting error");
            std::cout << "pollInterval= " << data.pollInterval.load() << std::endl;
        }, "Error: ");
    };

    setUpButton (*this, fastVelButton, "fastVelButton", "Fast Vel Mode",
                 "Fast Vel mode uses first pad touch value as velocity. Manta Vel mode calculates a velocity based on "
                 "first 2 pad values, so adds 6ms latency.");
    fastVelButton.setClickingTogglesState (true);
    fastVelButton.setColour (juce::TextButton::buttonOnColourId, lightBlue);
    fastVelButton.setColour (juce::TextButton::buttonColourId, lightGoldenrodYellow);
    fastVelButton.setColour (juce::TextButton::textColourOffId, black);
    fastVelButton.setColour (juce::TextButton::textColourOnId, black);
    fastVelButton.onClick = [this] {
        const bool fast = ! data.fastVel.load();
        data.fastVel.store (fast);
        fastVelButton.setButtonText (fast ? "Fast Vel Mode" : "Manta Vel Mode");
        std::cout << "fastVel= " << fast << std::endl;
    };

    setUpButton (*this, panicButton, "panicButton", "Panic", "send allnotesoff");
    panicButton.onClick = [this] { data.status.reportErrorsOf ([this] { manta.panicButton(); }, "Error: "); };

    setUpButton (*this, connectButton, "connectButton", "Connect", "connect to manta");
    connectButton.setColour (juce::TextButton::buttonOnColourId, lightGreen);
    connectButton.setColour (juce::TextButton::textColourOffId, black);
    connectButton.setColour (juce::TextButton::textColourOnId, black);
    connectButton.onClick = [this] { data.status.reportErrorsOf ([this] { toggleConnection(); }, "Error: "); };

    stateArea.setComponentID ("stateArea");
    stateArea.readMessageCounts = [this] {
        return StateArea::MessageCounts { manta.midi.messagesSent (MidiIO::Port::main),
                                          manta.midi.messagesSent (MidiIO::Port::expression) };
    };
    addAndMakeVisible (stateArea);
    addAndMakeVisible (tuningMenu);
    showMidiState();

    setUpComboBox (*this, polyMonoBox, "polyMonoBox", "poly/monophonic mode",
                   { "Polyphonic", "Mono Legato", "Mono Retrig" }, 1);
    polyMonoBox.onChange = [this] {
        data.status.reportErrorsOf ([this] {
            const int i = polyMonoBox.getSelectedItemIndex();
            if (i < 0 || i > 2)
                throw std::invalid_argument ("polyMono setting error");
            data.polyMono.store (modeFromNumber<PolyMono> (i + 1));
            manta.panic(); // which also forgets the held pads and applies the new mode
            std::cout << "polyMono= " << i + 1 << std::endl;
        }, "Error: ");
    };
}

void TopBar::layOut (const PanelGrid& grid)
{
    setBounds (grid.topBand());

    const double m = grid.margin;
    const double u = grid.unit;
    const double cw = grid.cellWidth;
    const double rh = grid.rowHeight;
    const double wide = 2 * u - grid.halfMargin;
    const double top = grid.rowTop (0);

    place (channelBox, controls::truncated (m, top, cw, rh));
    place (fileBox, controls::truncated (m + u, top, cw, rh));
    place (pollIntervalBox, controls::truncated (m + 2 * u, top, cw, rh));
    place (fastVelButton, controls::truncated (m + 3 * u, top, wide, rh));
    place (panicButton, controls::truncated (m + 5 * u, top, cw, rh));
    place (connectButton, controls::truncated (m + 6 * u, top, wide, rh));
    place (polyMonoBox, controls::truncated (m, grid.rowTop (1), wide, rh));
    // The rest of the second row, under the file menu to the connect button:
    // the state, then the tuning.
    place (stateArea, controls::truncated (m + 2 * u, grid.rowTop (1), 4 * u - grid.halfMargin, rh));
    place (tuningMenu, controls::truncated (m + 6 * u, grid.rowTop (1), wide, rh));
}

void TopBar::paint (juce::Graphics& g)
{
    g.fillAll (lightGrey);
}

void TopBar::loadFromModel()
{
    const bool fast = data.fastVel.load();
    fastVelButton.setButtonText (fast ? "Fast Vel Mode" : "Manta Vel Mode");
    // The face is on while the device's own velocity is in use, as clicking leaves it.
    fastVelButton.setToggleState (! fast, juce::dontSendNotification);

    settingbox::load (channelBox, "channel", data, "channel setting error");
    settingbox::load (pollIntervalBox, "pollInterval", data, "pollInterval setting error");
    settingbox::load (polyMonoBox, "polyMono", data, "polyMono setting error");
    tuningMenu.loadFromModel();
}

void TopBar::handleFileBox (int index)
{
    if (index < 0 || index > 3)
        throw std::invalid_argument ("edit mode error");

    fileBox.setSelectedId (1, juce::dontSendNotification);
    if (index == 1)
        saveSettings();
    else if (index == 2)
        loadSettings();
    else if (index == 3)
        showAboutText (aboutText (version));
}

juce::String TopBar::aboutText (const juce::String& version)
{
    return "Padweave " + (version.isNotEmpty() ? version : juce::String ("(version unknown)"))
           + "\nPlays the Manta touch controller as a MIDI instrument.\n\n"
           + "README: " + installed::readme + "\n"
           + "udev rule (access to the Manta): " + installed::udevRule + "\n\n"
           + "Licence: GNU General Public License, version 3 (GPLv3), the licence of the JUCE framework it is built with.";
}

void TopBar::saveSettings()
{
    std::cout << "save" << 1 << std::endl;
    const auto chosen = chooseFileToSave();
    if (chosen == juce::File())
    {
        data.status.report ({});
        return;
    }

    // Asked about the file that will be written, ".manta" added or not.
    const auto target = SettingsFileDialogs::saveTargetFor (chosen);
    if (target.replacesAFile && ! confirmReplace (target.file))
    {
        data.status.report ({});
        return;
    }

    auto result = SettingsFileDialogs::saveTo (data, target.file);
    if (result.outcome == FileResult::succeeded && onFileUsed)
        result.message << onFileUsed (target.file);
    data.status.report (result.message);
}

void TopBar::loadSettings()
{
    std::cout << "load" << 2 << std::endl;
    const auto chosen = chooseFileToLoad();
    if (chosen == juce::File())
    {
        data.status.report ({});
        return;
    }
    data.status.report (loadFile (chosen).message);
}

FileResult TopBar::loadFile (const juce::File& file)
{
    FileResult result;
    history.perform ("Load settings", [&] { result = data.loadFromFile (file); }, EditHistory::Step::replacesAll);
    if (result.outcome == FileResult::succeeded)
    {
        // Held notes belong to the old settings.
        manta.panic();
        onSettingsLoaded();
        if (onFileUsed)
            result.message << onFileUsed (file);
    }
    return result;
}

const juce::String TopBar::notOpenableMessage =
    juce::String ("Found a Manta but cannot open it, usually a matter of permissions: see the udev rule ")
    + installed::udevRule + " and " + installed::readme;

void TopBar::toggleConnection()
{
    connectToManta();
}

bool TopBar::connectToManta()
{
    // The click means what the button showed: the watcher may have connected
    // a Manta a moment before the window heard of it, and a click on
    // "Connect" must not disconnect that one.
    if (connectButton.getToggleState())
    {
        manta.disconnect();
        showDeviceState (DeviceShown::disconnectedByUser);
        data.status.report ("Disconnected");
        return false;
    }

    const auto result = manta.connect();
    if (result.connected)
    {
        showConnected (result.serial);
        return true;
    }

    if (result.stillClosing)
    {
        showDeviceState (DeviceShown::waiting);
        data.status.report ("The Manta is still closing its last connection; it connects by itself once that has closed");
    }
    else if (result.foundButNotOpenable)
    {
        showDeviceState (DeviceShown::cannotOpen, "check the udev rule");
        data.status.report (notOpenableMessage);
    }
    else
    {
        std::cout << "Could not find an attached Manta." << std::endl;
        showDeviceState (DeviceShown::waiting);
        data.status.report ("Could not find an attached Manta; waiting for one to be plugged in");
    }
    return false;
}

void TopBar::showConnected (int serial)
{
    connectedSerial = serial;
    std::cout << "serial is " << connectedSerial << std::endl;
    // As the device gives it: a serial need not be a number.
    const juce::String given (manta.GetSerialString().c_str());
    const auto shown = given.isNotEmpty() ? given : juce::String (connectedSerial);
    showDeviceState (DeviceShown::connected, shown);
    data.status.report ("Connected successfully to serial " + shown);
}

void TopBar::mantaDisconnected()
{
    // Back already, or disconnected by the user since: that is what shows.
    const auto state = manta.deviceStatus().state;
    if (state != DeviceState::waiting && state != DeviceState::foundButNotOpenable)
        return;

    showDeviceState (DeviceShown::lost);
    data.status.report ("The Manta was unexpectedly disconnected; waiting for it to come back");
}

void TopBar::mantaConnected (int serial)
{
    if (manta.deviceStatus().state == DeviceState::connected)
        showConnected (serial);
}

void TopBar::mantaNotOpenable()
{
    if (manta.deviceStatus().state == DeviceState::foundButNotOpenable)
    {
        showDeviceState (DeviceShown::cannotOpen, "check the udev rule");
        data.status.report (notOpenableMessage);
    }
}

void TopBar::showDeviceState (DeviceShown state, const juce::String& detail)
{
    const bool connected = state == DeviceShown::connected;
    connectButton.setToggleState (connected, juce::dontSendNotification);
    connectButton.setButtonText (connected ? "Disconnect" : "Connect");
    connectButton.setTooltip (connected ? "disconnect from the manta" : "connect to manta");
    stateArea.showDevice (state, detail);
}

void TopBar::showMidiState()
{
    stateArea.showMidi (manta.midi.isOpen (MidiIO::Port::main), manta.midi.isOpen (MidiIO::Port::expression));
}
