#include "Instrument.h"

#include <algorithm>

namespace
{
const char* const lastFileKey = "lastSettingsFile";

const char* const notOpenableMessage =
    "Found a Manta but cannot open it, usually a matter of permissions: see the udev rule "
    "/lib/udev/rules.d/70-padweave-manta.rules and /usr/share/doc/padweave/README.md";
} // namespace

Instrument::Instrument (const Options& options) : recovery (options.recovery)
{
    if (options.memory != juce::File())
        memory = std::make_unique<ConfigFile> (options.memory);

    manta.data.status.onMessage = [this] (const juce::String& message) { tell (message); };
    manta.onConnected = [this] (int) {
        if (manta.deviceStatus().state == DeviceState::connected)
            tellConnected();
    };
    manta.onDisconnected = [this] {
        const auto state = manta.deviceStatus().state;
        if (state == DeviceState::waiting || state == DeviceState::foundButNotOpenable)
            tell ("The Manta was unexpectedly disconnected; waiting for it to come back");
    };
    manta.onFoundButNotOpenable = [this] {
        if (manta.deviceStatus().state == DeviceState::foundButNotOpenable)
            tell (notOpenableMessage);
    };
}

Instrument::~Instrument()
{
    // The engine ends with the MyManta member; nothing it reports may reach
    // a listener after this point.
    manta.data.status.onMessage = nullptr;
    manta.onConnected = nullptr;
    manta.onDisconnected = nullptr;
    manta.onFoundButNotOpenable = nullptr;
}

void Instrument::addListener (Listener* listener)
{
    if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void Instrument::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void Instrument::addMidiObserver (MidiIO::Observer* observer)
{
    manta.midi.addObserver (observer);
}

void Instrument::removeMidiObserver (MidiIO::Observer* observer)
{
    manta.midi.removeObserver (observer);
}

void Instrument::tell (const juce::String& message)
{
    // A copy: a listener may remove itself while it is told.
    const auto toTell = listeners;
    for (auto* listener : toTell)
        listener->instrumentMessage (message);
}

void Instrument::tellConnected()
{
    // As the device gives it: a serial need not be a number.
    const juce::String given (manta.GetSerialString().c_str());
    tell ("Connected successfully to serial " + (given.isNotEmpty() ? given : juce::String (manta.deviceStatus().serial)));
}

bool Instrument::loadSettingsFile (const juce::File& file)
{
    const auto name = "\"" + file.getFileName() + "\"";
    const auto result = manta.data.loadFromFile (file);
    if (result.outcome != FileResult::succeeded)
    {
        tell ("Could not load " + name + " because " + result.detail);
        return false;
    }

    // Held notes belong to the old settings.
    manta.panic();
    fileInUse = file;
    juce::String note;
    if (memory != nullptr)
    {
        memory->setValue (lastFileKey, file.getFullPathName());
        const auto whyNot = memory->save();
        if (whyNot.isNotEmpty())
            note = ", but it cannot be remembered for the next start: " + whyNot;
    }
    tell ("Loaded " + name + result.detail + note);
    return true;
}

juce::File Instrument::settingsFile() const
{
    return fileInUse;
}

juce::File Instrument::rememberedSettingsFile() const
{
    if (memory == nullptr)
        return {};
    const auto path = memory->getValue (lastFileKey);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void Instrument::connect()
{
    const auto result = manta.connect();
    if (result.connected)
        tellConnected();
    else if (result.stillClosing)
        tell ("The Manta is still closing its last connection; it connects by itself once that has closed");
    else if (result.foundButNotOpenable)
        tell (notOpenableMessage);
    else
        tell ("Could not find an attached Manta; waiting for one to be plugged in");
}

void Instrument::disconnect()
{
    manta.disconnect();
    tell ("Disconnected");
}

DeviceStatus Instrument::deviceStatus() const
{
    return manta.deviceStatus();
}
