#include "TopBar.h"

#include "Controls.h"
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

TopBar::TopBar (MyManta& engineToControl, std::function<void()> settingsLoaded)
    : manta (engineToControl), data (engineToControl.data), onSettingsLoaded (std::move (settingsLoaded))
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

    setUpComboBox (*this, fileBox, "fileBox", "save and load settings", { "file", "save", "load" }, 1);
    fileBox.onChange = [this] {
        data.status.reportErrorsOf ([this] { handleFileBox (fileBox.getSelectedItemIndex()); }, "Error: ");
    };

    setUpComboBox (*this, pollIntervalBox, "pollIntervalBox",
                   "How often to check the manta for new events. Shorter times = more cpu.", numbered ("", 1, 6, "ms"), 1);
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
    panicButton.onClick = [this] {
        manta.midi.panicButton();
        manta.panic();
    };

    setUpButton (*this, connectButton, "connectButton", "Connect", "connect to manta");
    connectButton.setColour (juce::TextButton::buttonOnColourId, lightGreen);
    connectButton.setColour (juce::TextButton::textColourOffId, black);
    connectButton.setColour (juce::TextButton::textColourOnId, black);
    connectButton.onClick = [this] { data.status.reportErrorsOf ([this] { toggleConnection(); }, "Error: "); };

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
}

void TopBar::handleFileBox (int index)
{
    if (index < 0 || index > 2)
        throw std::invalid_argument ("edit mode error");

    fileBox.setSelectedId (1, juce::dontSendNotification);

    FileResult result;
    if (index == 1)
    {
        std::cout << "save" << 1 << std::endl;
        result = SettingsFileDialogs::createDataTree (data);
    }
    else if (index == 2)
    {
        std::cout << "load" << 2 << std::endl;
        result = SettingsFileDialogs::loadDataTree (data);
        if (result.outcome == FileResult::succeeded)
        {
            // Held notes belong to the old settings.
            manta.panic();
            onSettingsLoaded();
        }
    }

    if (result.outcome != FileResult::cancelled)
        data.status.report (result.message);
}

const juce::String TopBar::notOpenableMessage =
    "Found a Manta but cannot open it, usually a matter of permissions: see the udev rule in the README";

void TopBar::toggleConnection()
{
    connectButton.setToggleState (connectToManta(), juce::dontSendNotification);
}

bool TopBar::connectToManta()
{
    // The click means what the button showed: the watcher may have connected
    // a Manta a moment before the window heard of it, and a click on
    // "Connect" must not disconnect that one.
    if (connectButton.getToggleState())
    {
        manta.disconnect();
        showNotConnected();
        data.status.report ("Disconnected");
        return false;
    }

    const auto result = manta.connect();
    if (result.connected)
    {
        showConnected (result.serial);
        return true;
    }

    showNotConnected();
    if (result.foundButNotOpenable)
    {
        data.status.report (notOpenableMessage);
    }
    else
    {
        std::cout << "Could not find an attached Manta." << std::endl;
        data.status.report ("Could not find an attached Manta; waiting for one to be plugged in");
    }
    return false;
}

void TopBar::showConnected (int serial)
{
    connectedSerial = serial;
    std::cout << "serial is " << connectedSerial << std::endl;
    connectButton.setToggleState (true, juce::dontSendNotification);
    connectButton.setButtonText ("Connected to " + juce::String (connectedSerial));
    data.status.report ("Connected successfully to serial " + juce::String (connectedSerial));
}

void TopBar::showNotConnected()
{
    connectButton.setToggleState (false, juce::dontSendNotification);
    connectButton.setButtonText ("Connect");
}

void TopBar::mantaDisconnected()
{
    // Back already, or disconnected by the user since: that is what shows.
    const auto state = manta.deviceStatus().state;
    if (state != DeviceState::waiting && state != DeviceState::foundButNotOpenable)
        return;

    showNotConnected();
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
        data.status.report (notOpenableMessage);
}
