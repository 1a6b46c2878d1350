#pragma once

#include "ButtonGestures.h"
#include "MantaData.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

// The program's MIDI input port, "MantaIn", through which a host talks back:
// a Program Change chooses a set (program 0, shown as 1 by most hosts, is
// set 1), and notes on the chosen channel light the pads that play them
// (velocity 1..63 yellow, 64..127 red; a note-off, velocity 0 or All Notes
// Off gives the pads back to the layout). What comes in never changes what
// the pads play.
//
// Messages arrive on the port's own thread, which touches nothing of the
// playing path: colours go into atomics, the pads' update is posted for the
// engine thread as any LED request, and a set choice is handed to
// `onProgramChange`, which must only post it on (to the message thread).
class HostMidiInput final : private juce::MidiInputCallback
{
public:
    using PortFactory = std::function<std::unique_ptr<juce::MidiInput> (const juce::String& name, juce::MidiInputCallback* callback)>;

    static juce::String portName() { return "MantaIn"; }
    // The system's own ports (ALSA's sequencer); an empty factory makes none.
    static PortFactory systemPorts();

    // Makes the port and starts it; without a sequencer there is no port and
    // nothing comes in.
    HostMidiInput (MantaData& model, std::function<void (SetChoice)> onProgramChange, PortFactory makePort = systemPorts());
    // Stops the port before anything it uses goes.
    ~HostMidiInput() override;

    bool isOpen() const { return port != nullptr; }
    // The port's identifier as the sequencer knows it ("client-port"), or empty.
    juce::String identifier() const;

    // One message as the port hands it in.
    void take (const juce::MidiMessage& message);

private:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    MantaData& data;
    std::function<void (SetChoice)> programChanged;
    std::unique_ptr<juce::MidiInput> port;

    JUCE_DECLARE_NON_COPYABLE (HostMidiInput)
};
