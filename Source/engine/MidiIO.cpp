#include "MidiIO.h"

#include <algorithm>
#include <iostream>

MidiIO::MidiIO()
{
    makeMainOut();
    makeExpOut();
}

MidiIO::~MidiIO()
{
    std::lock_guard<std::mutex> lock (sendMutex);
    expOutput.reset();
    mainOutput.reset();
}

void MidiIO::makeMainOut()
{
    auto created = juce::MidiOutput::createNewDevice ("MantaMainOut");
    {
        std::lock_guard<std::mutex> lock (sendMutex);
        mainOutput = std::move (created);
    }

    if (mainOutput != nullptr)
    {
        deviceManager.setDefaultMidiOutputDevice (mainOutput->getIdentifier());
        std::cout << "created MantaOut main out \n";
    }
    else
    {
        std::cout << "failed to create main out \n";
    }
}

void MidiIO::makeExpOut()
{
    auto created = juce::MidiOutput::createNewDevice ("MantaExpOut");
    {
        std::lock_guard<std::mutex> lock (sendMutex);
        expOutput = std::move (created);
    }

    std::cout << (expOutput != nullptr ? "created MantaOut exp out \n" : "failed to create exp out \n");
}

MidiIO::Port MidiIO::controllerPort() const
{
    return expOut.load() ? Port::expression : Port::main;
}

void MidiIO::sendNoteOn (int channel, int note, int velocity)
{
    send (Port::main, juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)));
}

void MidiIO::sendNoteOff (int channel, int note, int)
{
    send (Port::main, juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (0)));
}

void MidiIO::sendPolyAfter (int channel, int note, int value)
{
    send (Port::main, juce::MidiMessage::aftertouchChange (channel, note, value));
}

void MidiIO::sendContController (int channel, int controller, int value)
{
    sendContController (controllerPort(), channel, controller, value);
}

void MidiIO::sendContControllerHiRes (int channel, int controller, int msb, int lsb)
{
    sendContControllerHiRes (controllerPort(), channel, controller, msb, lsb);
}

void MidiIO::sendChannelPressure (int channel, int value)
{
    sendChannelPressure (controllerPort(), channel, value);
}

void MidiIO::sendContController (Port port, int channel, int controller, int value)
{
    send (port, juce::MidiMessage::controllerEvent (channel, controller, value));
}

void MidiIO::sendContControllerHiRes (Port port, int channel, int controller, int msb, int lsb)
{
    sendPair (port,
              juce::MidiMessage::controllerEvent (channel, controller, msb),
              juce::MidiMessage::controllerEvent (channel, controller + 32, lsb));
}

void MidiIO::sendChannelPressure (Port port, int channel, int value)
{
    send (port, juce::MidiMessage::channelPressureChange (channel, value));
}

void MidiIO::sendRegisteredParameter (int channel, int parameter, int value)
{
    constexpr int rpnMsb = 101, rpnLsb = 100, dataEntry = 6, none = 127;
    const juce::MidiMessage messages[] = {
        juce::MidiMessage::controllerEvent (channel, rpnMsb, (parameter >> 7) & 127),
        juce::MidiMessage::controllerEvent (channel, rpnLsb, parameter & 127),
        juce::MidiMessage::controllerEvent (channel, dataEntry, value),
        juce::MidiMessage::controllerEvent (channel, rpnMsb, none),
        juce::MidiMessage::controllerEvent (channel, rpnLsb, none),
    };
    std::lock_guard<std::mutex> lock (sendMutex);
    for (const auto& message : messages)
        sendLocked (Port::main, message);
}

void MidiIO::panicButton()
{
    std::lock_guard<std::mutex> lock (sendMutex);
    for (int channel = 1; channel <= 16; ++channel)
        sendLocked (Port::main, juce::MidiMessage::allNotesOff (channel));
}

void MidiIO::addObserver (Observer* observer)
{
    std::lock_guard<std::mutex> lock (sendMutex);
    if (observer != nullptr && std::find (observers.begin(), observers.end(), observer) == observers.end())
        observers.push_back (observer);
}

void MidiIO::removeObserver (Observer* observer)
{
    std::lock_guard<std::mutex> lock (sendMutex);
    observers.erase (std::remove (observers.begin(), observers.end(), observer), observers.end());
}

void MidiIO::send (Port port, const juce::MidiMessage& message)
{
    std::lock_guard<std::mutex> lock (sendMutex);
    sendLocked (port, message);
}

void MidiIO::sendPair (Port port, const juce::MidiMessage& first, const juce::MidiMessage& second)
{
    // Both halves of a 14-bit value leave together, with nothing in between.
    std::lock_guard<std::mutex> lock (sendMutex);
    sendLocked (port, first);
    sendLocked (port, second);
}

void MidiIO::sendLocked (Port port, const juce::MidiMessage& message)
{
    auto* output = port == Port::main ? mainOutput.get() : expOutput.get();
    if (output != nullptr)
        output->sendMessageNow (message);

    for (auto* observer : observers)
        observer->midiSent (port, message, output != nullptr);
}
