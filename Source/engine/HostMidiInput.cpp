/*
 * Opens a MIDI input through the given factory and turns what arrives into set choices and pad
 * colours. Each message passes from the port's callback to take, where a program change goes to
 * programChanged and notes become colours in data.padLights. Colours are stored before the LED
 * update is requested, so the update finds them.
 */
#include "HostMidiInput.h"

HostMidiInput::PortFactory HostMidiInput::systemPorts()
{
    return [] (const juce::String& name, juce::MidiInputCallback* callback) { return juce::MidiInput::createNewDevice (name, callback); };
}

HostMidiInput::HostMidiInput (MantaData& model, std::function<void (SetChoice)> onProgramChange, PortFactory makePort)
    : data (model), programChanged (std::move (onProgramChange))
{
    // An empty factory, or one that returns null, leaves port null, and the other methods allow
    // for that.
    if (makePort)
        port = makePort (portName(), this);
    if (port != nullptr)
        port->start();
}

HostMidiInput::~HostMidiInput()
{
    if (port != nullptr)
        port->stop();
    port.reset();
}

juce::String HostMidiInput::identifier() const
{
    return port != nullptr ? port->getIdentifier() : juce::String();
}

void HostMidiInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // No exception may leave the port's thread.
    try
    {
        take (message);
    }
    catch (const std::exception& error)
    {
        data.status.report (juce::String ("MIDI in error: ") + error.what());
    }
}

void HostMidiInput::take (const juce::MidiMessage& message)
{
    // Handled before the channel test, so a program change on any channel chooses a set.
    if (message.isProgramChange())
    {
        if (programChanged)
            programChanged (SetChoice { SetChoice::Kind::number, message.getProgramChangeNumber() + 1 });
        return;
    }

    if (message.getChannel() != data.hostLedChannel.load())
        return;

    // A note-on with velocity 0 takes this branch, not the note-off one.
    if (message.isNoteOn (true))
        data.padLights.setHostColour (message.getNoteNumber(), PadLightOverlays::hostColourForVelocity (message.getVelocity()));
    else if (message.isNoteOff (false))
        data.padLights.setHostColour (message.getNoteNumber(), LedColour::off);
    else if (message.isAllNotesOff())
        data.padLights.clearHostColours();
    else
        return;
    data.requestLeds (LedRequest::allPads);
}
