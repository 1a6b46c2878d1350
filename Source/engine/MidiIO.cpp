/*
 * Owns two MIDI outputs, one for notes and one that can carry controllers instead, and funnels
 * each message into send. The public senders check their values first and throw before anything
 * goes out. send delivers to the output if it exists, counts it, then tells the observers in their
 * slots. observerPasses ties sending to removal: removeObserver clears the slot and then waits for
 * a running pass, so an observer can be destroyed once removal returns, unless it was removed from
 * within a pass.
 */
#include "MidiIO.h"

#include "DebugLines.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

MidiIO::MidiIO (PortFactory makePort) : portFactory (std::move (makePort))
{
    makeMainOut();
    makeExpOut();
}

MidiIO::~MidiIO()
{
    expOutput.reset();
    mainOutput.reset();
}

void MidiIO::makeMainOut()
{
    mainOutput = portFactory (portName (Port::main));

    // A port that could not be made stays null; send then skips the output but still tells the
    // observers.
    if (mainOutput != nullptr)
    {
        deviceManager.setDefaultMidiOutputDevice (mainOutput->getIdentifier());
        debuglines::out() << "created MantaOut main out \n";
    }
    else
    {
        debuglines::out() << "failed to create main out \n";
    }
}

void MidiIO::makeExpOut()
{
    expOutput = portFactory (portName (Port::expression));

    debuglines::out() << (expOutput != nullptr ? "created MantaOut exp out \n" : "failed to create exp out \n");
}

namespace
{
// JUCE keeps only the low 7 bits of a data byte, so a value out of range
// would go out as another value: refuse it instead, so the fault shows.
int checked (int value, int lowest, int highest, const char* what)
{
    if (value < lowest || value > highest)
        throw std::invalid_argument (std::string ("MIDI ") + what + " out of range: " + std::to_string (value));
    return value;
}

int channelOf (int channel) { return checked (channel, 1, 16, "channel"); }
int dataByte (int value, const char* what) { return checked (value, 0, 127, what); }
} // namespace

juce::String MidiIO::portName (Port port)
{
    return port == Port::main ? "MantaMainOut" : "MantaExpOut";
}

bool MidiIO::isOpen (Port port) const
{
    return (port == Port::main ? mainOutput : expOutput) != nullptr;
}

// Relaxed order is enough for a plain tally: a reader learns how many messages went out, and
// nothing about other data.
std::uint32_t MidiIO::messagesSent (Port port) const
{
    return sentCounts[port == Port::main ? 0 : 1].load (std::memory_order_relaxed);
}

MidiIO::Port MidiIO::controllerPort() const
{
    // The switch is read on every call, so two calls in a row may choose different ports. A caller
    // that must stay on one port, as a note's expression does, uses the overloads that take a
    // Port.
    return expOut.load() ? Port::expression : Port::main;
}

void MidiIO::sendNoteOn (int channel, int note, int velocity)
{
    // Velocity starts at 1 because a note-on with velocity 0 means note-off in MIDI.
    send (Port::main, juce::MidiMessage::noteOn (channelOf (channel), dataByte (note, "note"),
                                                 static_cast<juce::uint8> (checked (velocity, 1, 127, "velocity"))));
}

void MidiIO::sendNoteOff (int channel, int note)
{
    send (Port::main, juce::MidiMessage::noteOff (channelOf (channel), dataByte (note, "note"),
                                                  static_cast<juce::uint8> (noteOffVelocity)));
}

void MidiIO::sendPolyAfter (int channel, int note, int value)
{
    send (Port::main, juce::MidiMessage::aftertouchChange (channelOf (channel), dataByte (note, "note"),
                                                           dataByte (value, "aftertouch")));
}

void MidiIO::sendPitchBend (int channel, int value)
{
    // Pitch bend is a 14-bit value whose centre, no bend, is 8192.
    send (Port::main, juce::MidiMessage::pitchWheel (channelOf (channel), checked (value, 0, 16383, "pitch bend")));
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
    send (port, juce::MidiMessage::controllerEvent (channelOf (channel), dataByte (controller, "controller"),
                                                    dataByte (value, "controller value")));
}

void MidiIO::sendContControllerHiRes (Port port, int channel, int controller, int msb, int lsb)
{
    // The low half travels on the controller 32 above the high half, so only 0..31 can be paired:
    // controller 1 goes with 33. Both messages are built before sendPair runs, so a bad low half
    // throws before the high half has gone out.
    sendPair (port,
              juce::MidiMessage::controllerEvent (channelOf (channel), checked (controller, 0, 31, "14-bit controller"),
                                                  dataByte (msb, "controller value")),
              juce::MidiMessage::controllerEvent (channel, controller + 32, dataByte (lsb, "controller value")));
}

void MidiIO::sendChannelPressure (Port port, int channel, int value)
{
    send (port, juce::MidiMessage::channelPressureChange (channelOf (channel), dataByte (value, "pressure")));
}

void MidiIO::sendRegisteredParameter (int channel, int parameter, int value)
{
    // The parameter number is split into two 7-bit halves: 130 goes out as 1 and 2. Selecting
    // 127/127 afterwards deselects the parameter, so a later data entry message cannot change it
    // by accident.
    constexpr int rpnMsb = 101, rpnLsb = 100, dataEntry = 6, none = 127;
    // Called for the check alone; a throw here leaves no half-finished sequence at the receiver.
    channelOf (channel);
    dataByte (value, "parameter value");
    const juce::MidiMessage messages[] = {
        juce::MidiMessage::controllerEvent (channel, rpnMsb, (parameter >> 7) & 127),
        juce::MidiMessage::controllerEvent (channel, rpnLsb, parameter & 127),
        juce::MidiMessage::controllerEvent (channel, dataEntry, value),
        juce::MidiMessage::controllerEvent (channel, rpnMsb, none),
        juce::MidiMessage::controllerEvent (channel, rpnLsb, none),
    };
    for (const auto& message : messages)
        send (Port::main, message);
}

void MidiIO::allNotesOff()
{
    for (int channel = 1; channel <= 16; ++channel)
        send (Port::main, juce::MidiMessage::allNotesOff (channel));
}

void MidiIO::addObserver (Observer* observer)
{
    if (observer == nullptr)
        return;
    // Adding an observer twice keeps one slot, so it hears each message once.
    for (auto& slot : observers)
        if (slot.load() == observer)
            return;
    for (auto& slot : observers)
    {
        Observer* empty = nullptr;
        // The exchange succeeds only on a slot that is still empty, so two threads adding at once
        // cannot overwrite each other.
        if (slot.compare_exchange_strong (empty, observer))
            return;
    }
    throw std::length_error ("MIDI output has no room for another observer");
}

namespace
{
// An observer that removes itself, or another, while it is being told of a
// message must not wait for the pass it is part of.
thread_local bool tellingObservers = false;
} // namespace

void MidiIO::removeObserver (Observer* observer)
{
    for (auto& slot : observers)
    {
        // Set afresh for each slot, because a failed exchange writes the slot's content into
        // expected.
        Observer* expected = observer;
        slot.compare_exchange_strong (expected, nullptr);
    }
    if (tellingObservers)
        return;
    // A pass that began before the slot was cleared may still hold it; one
    // that begins after finds it empty.
    const auto seen = observerPasses.load();
    // The count is odd while a pass runs: at 7 this waits until it reads anything else. Waiting
    // for an even count instead could miss the short gaps between passes. The caller must hold
    // nothing that an observer needs to finish, or the wait does not end.
    if (seen % 2 == 1)
        while (observerPasses.load() == seen)
            std::this_thread::sleep_for (std::chrono::microseconds (100));
}

void MidiIO::sendPair (Port port, const juce::MidiMessage& first, const juce::MidiMessage& second)
{
    // Both halves of a 14-bit value leave together: nothing else sends in between.
    send (port, first);
    send (port, second);
}

void MidiIO::send (Port port, const juce::MidiMessage& message)
{
    auto* output = port == Port::main ? mainOutput.get() : expOutput.get();
    if (output != nullptr)
    {
        output->sendMessageNow (message);
        sentCounts[port == Port::main ? 0 : 1].fetch_add (1, std::memory_order_relaxed);
    }

    // Ended also when an observer throws, or removing one would wait for ever.
    struct ObserverPass final
    {
        explicit ObserverPass (std::atomic<std::uint64_t>& passesToCount) : passes (passesToCount)
        {
            // The count turns odd before any slot is read. A remover that clears a slot therefore
            // either sees the pass and waits, or the pass sees the empty slot. This parity holds
            // only while passes do not overlap.
            passes.fetch_add (1);
            tellingObservers = true;
        }
        ~ObserverPass()
        {
            tellingObservers = false;
            passes.fetch_add (1);
        }
        // A copy would add to the count once more when destroyed and turn its parity round.
        ObserverPass (const ObserverPass&) = delete;
        ObserverPass& operator= (const ObserverPass&) = delete;
        std::atomic<std::uint64_t>& passes;
    } pass (observerPasses);
    // Observers run on the sending thread, so a slow one delays the next message. The last
    // argument tells them whether there was an output to send to.
    for (auto& slot : observers)
        if (auto* observer = slot.load())
            observer->midiSent (port, message, output != nullptr);
}
