/*
 * Turns the controls of the panel's top band into edits and commands for the instrument, and shows
 * the state of the model, the device and the MIDI ports on them. Edits of settings go through
 * instrument.applyEdit; file, panic and connection commands call the instrument directly. The way
 * back is loadFromModel, showDeviceState and showMidiState. They update the controls without
 * notifying, so that showing a value never counts as an edit.
 */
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

TopBar::TopBar (Instrument& instrumentToPlay) : instrument (instrumentToPlay), data (instrumentToPlay.model())
{
    using namespace controls;

    settingbox::setUp (*this, channelBox, "channelBox", "Sets base midi channel", PanelRules::channel);
    // settingbox::store throws when no item is selected, so the edit runs inside reportErrorsOf.
    // The poll interval and poly/mono boxes follow the same pattern.
    channelBox.onChange = [this] {
        data.status.reportErrorsOf ([this] {
            instrument.applyEdit ([this] { settingbox::store (channelBox, PanelRules::channel, data); });
            std::cout << "channel= " << data.channel.load() << std::endl;
        }, "Error: ");
    };

    setUpComboBox (*this, fileBox, "fileBox",
                   "save settings to the file in use (Ctrl+S), save them as another file (Ctrl+Shift+S), "
                   "load settings (Ctrl+O); about Padweave",
                   { "file", "save", "save as", "load", "about" }, 1);
    // The item's index is cast straight to FileMenuItem, so the texts above and the enum must keep
    // the same order. With no item selected the index is -1, which handleFileBox rejects by
    // throwing.
    fileBox.onChange = [this] {
        data.status.reportErrorsOf ([this] { handleFileBox (static_cast<FileMenuItem> (fileBox.getSelectedItemIndex())); },
                                    "Error: ");
    };

    settingbox::setUp (*this, pollIntervalBox, "pollIntervalBox",
                       "How often to check the manta for new events. Shorter times = more cpu.", PanelRules::pollInterval);
    pollIntervalBox.onChange = [this] {
        data.status.reportErrorsOf ([this] {
            instrument.applyEdit ([this] { settingbox::store (pollIntervalBox, PanelRules::pollInterval, data); });
            std::cout << "pollInterval= " << data.pollInterval.load() << std::endl;
        }, "Error: ");
    };

    setUpButton (*this, fastVelButton, "fastVelButton", "Fast Vel Mode",
                 "Fast Vel mode uses first pad touch value as velocity. Manta Vel mode calculates a velocity based on "
                 "first 2 pad values, so adds 6ms latency.");
    // The button flips its own toggle state before onClick runs, while the handler derives the new
    // value from the model. The two agree as long as the toggle is the opposite of fastVel, which
    // loadFromModel establishes: from fast, a click turns the face on and stores false.
    fastVelButton.setClickingTogglesState (true);
    fastVelButton.setColour (juce::TextButton::buttonOnColourId, lightBlue);
    fastVelButton.setColour (juce::TextButton::buttonColourId, lightGoldenrodYellow);
    fastVelButton.setColour (juce::TextButton::textColourOffId, black);
    fastVelButton.setColour (juce::TextButton::textColourOnId, black);
    fastVelButton.onClick = [this] {
        const bool fast = ! data.fastVel.load();
        instrument.applyEdit ([this, fast] { data.fastVel.store (fast); });
        fastVelButton.setButtonText (fast ? "Fast Vel Mode" : "Manta Vel Mode");
        std::cout << "fastVel= " << fast << std::endl;
    };

    setUpButton (*this, panicButton, "panicButton", "Panic", "send allnotesoff");
    panicButton.onClick = [this] { data.status.reportErrorsOf ([this] { instrument.panic(); }, "Error: "); };

    setUpButton (*this, connectButton, "connectButton", "Connect", "connect to manta");
    connectButton.setColour (juce::TextButton::buttonOnColourId, lightGreen);
    connectButton.setColour (juce::TextButton::textColourOffId, black);
    connectButton.setColour (juce::TextButton::textColourOnId, black);
    // The click only sends the command; the button's text and colour follow in showDeviceState.
    connectButton.onClick = [this] { data.status.reportErrorsOf ([this] { toggleConnection(); }, "Error: "); };

    stateArea.setComponentID ("stateArea");
    // The order must be main, then expression, as StateArea assigns the counts to its lamps by
    // position.
    stateArea.readMessageCounts = [this] {
        return StateArea::MessageCounts { instrument.messagesSent (MidiIO::Port::main),
                                          instrument.messagesSent (MidiIO::Port::expression) };
    };
    addAndMakeVisible (stateArea);
    showMidiState();

    settingbox::setUp (*this, polyMonoBox, "polyMonoBox", "poly/monophonic mode", PanelRules::polyMono);
    polyMonoBox.onChange = [this] {
        data.status.reportErrorsOf ([this] {
            instrument.applyEdit ([this] { settingbox::store (polyMonoBox, PanelRules::polyMono, data); });
            std::cout << "polyMono= " << numberOf (data.polyMono.load()) << std::endl;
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
    // Two grid units less half a margin, which leaves a gap before the next control: with a unit
    // of 80 and a half margin of 4, 156.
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
    // the state, then where the MIDI goes.
    const int menuUnits = midiToButton != nullptr ? 1 : 0;
    // The area starts at unit 2 and runs to unit 8, or to unit 7 when the menu button needs the
    // last one. With a unit of 80 and a half margin of 4 it is 476 wide without the button and 396
    // with it, ending 4 before the button's left edge.
    place (stateArea, controls::truncated (m + 2 * u, grid.rowTop (1), (6 - menuUnits) * u - grid.halfMargin, rh));
    if (midiToButton != nullptr)
        place (*midiToButton, controls::truncated (m + 7 * u, grid.rowTop (1), cw, rh));
}

// Keeps only the button's address, so the button must outlive its use in layOut. It gets its
// place, and the state area gives up a unit, at the next layOut.
void TopBar::showMidiToMenu (juce::Button& menuButton)
{
    midiToButton = &menuButton;
    addAndMakeVisible (menuButton);
}

void TopBar::paint (juce::Graphics& g)
{
    g.fillAll (lightGrey);
}

// settingbox::load throws when no item shows the stored value; the boxes after the failing one
// then keep what they showed.
void TopBar::loadFromModel()
{
    const bool fast = data.fastVel.load();
    fastVelButton.setButtonText (fast ? "Fast Vel Mode" : "Manta Vel Mode");
    // The face is on while the device's own velocity is in use, as clicking leaves it.
    fastVelButton.setToggleState (! fast, juce::dontSendNotification);

    settingbox::load (channelBox, PanelRules::channel, data);
    settingbox::load (pollIntervalBox, PanelRules::pollInterval, data);
    settingbox::load (polyMonoBox, PanelRules::polyMono, data);
}

// The item was read before the caption is selected again, so the action is not lost. The reset
// also makes choosing the same action twice in a row a change each time, which a combo box needs
// in order to notify.
void TopBar::handleFileBox (FileMenuItem item)
{
    // The menu is a list of actions: it shows its caption again at once.
    fileBox.setSelectedId (1, juce::dontSendNotification);
    switch (item)
    {
        // Choosing the caption itself does nothing.
        case FileMenuItem::caption: return;
        case FileMenuItem::save: saveSettings(); return;
        case FileMenuItem::saveAs: saveSettingsAs(); return;
        case FileMenuItem::load: loadSettings(); return;
        case FileMenuItem::about: showAboutText (aboutText (version)); return;
    }
    throw std::invalid_argument ("file menu item out of range");
}

juce::String TopBar::aboutText (const juce::String& version)
{
    return "Padweave " + (version.isNotEmpty() ? version : juce::String ("(version unknown)"))
           + "\nPlays the Manta touch controller as a MIDI instrument.\n\n"
           + "README: " + installed::readme + "\n"
           + "udev rule (access to the Manta): " + installed::udevRule + "\n\n"
           + "Licence: GNU General Public License, version 3 (GPLv3), the licence of the JUCE framework it is built with.";
}

// The file in use is written without asking, since saving to it is what the command means. With
// none in use this becomes "save as", which asks for a name.
void TopBar::saveSettings()
{
    const auto inUse = instrument.settingsFile();
    if (inUse == juce::File())
    {
        saveSettingsAs();
        return;
    }
    std::cout << "save" << 1 << std::endl;
    instrument.saveSettingsFile (inUse);
}

void TopBar::saveSettingsAs()
{
    std::cout << "save" << 1 << std::endl;
    const auto chosen = chooseFileToSave();
    if (chosen == juce::File())
    {
        // Cancelling, here or at the replace question, saves nothing and reports an empty message.
        data.status.report ({});
        return;
    }

    // Asked about the file that will be written, ".manta" added or not.
    const auto target = SettingsFileDialogs::saveTargetFor (chosen);
    // The question is asked only when a file is there. Choosing "live" gives the target
    // "live.manta", and it is that file, not "live", that is looked for, asked about and written.
    if (target.replacesAFile && ! confirmReplace (target.file))
    {
        data.status.report ({});
        return;
    }

    instrument.saveSettingsFile (target.file);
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
    // The chosen file is loaded under exactly the name picked; no extension is added as it is for
    // saving.
    instrument.loadSettingsFile (chosen);
}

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
        instrument.disconnect();
    else
        instrument.connect();
    // Answers from the instrument's state after the command, not from the button, which may still
    // show the state before it.
    return instrument.deviceStatus().state == DeviceState::connected;
}

void TopBar::showDeviceState (DeviceShown state, const juce::String& detail)
{
    // Only connected offers "Disconnect". In the other states, waiting and lost included, the
    // button says "Connect", and because connectToManta reads this toggle, a click then calls
    // connect.
    const bool connected = state == DeviceShown::connected;
    connectButton.setToggleState (connected, juce::dontSendNotification);
    connectButton.setButtonText (connected ? "Disconnect" : "Connect");
    connectButton.setTooltip (connected ? "disconnect from the manta" : "connect to manta");
    stateArea.showDevice (state, detail);
}

// Reads both ports afresh, so it can be called again whenever they may have changed.
void TopBar::showMidiState()
{
    stateArea.showMidi (instrument.isPortOpen (MidiIO::Port::main), instrument.isPortOpen (MidiIO::Port::expression));
}
