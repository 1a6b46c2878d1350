#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The program's two virtual MIDI output ports and the only place where MIDI
// messages are built and sent. Only one thread sends at a time: the engine
// thread, or while no engine runs, the one thread EngineCommands lets run a
// command. So sending takes no lock: the ports are made with the object,
// and observers sit in a fixed table of atomics.
class MidiIO final
{
public:
    enum class Port
    {
        main,
        expression
    };

    // Sees every message as it is sent, with the port it was routed to, also
    // when that port could not be created (the message is then dropped).
    class Observer
    {
    public:
        virtual ~Observer() = default;
        virtual void midiSent (Port port, const juce::MidiMessage& message, bool portOpen) = 0;
    };

    // Makes a virtual output port of the given name, or nullptr when the
    // system has no MIDI sequencer.
    using PortFactory = std::function<std::unique_ptr<juce::MidiOutput> (const juce::String& name)>;

    explicit MidiIO (PortFactory makePort = juce::MidiOutput::createNewDevice);
    ~MidiIO();

    // The name the system shows for a port: "MantaMainOut" or "MantaExpOut".
    static juce::String portName (Port port);

    bool isOpen (Port port) const;

    // How many messages have gone out of a port so far. The window's activity
    // lights poll it; counting costs the sending thread one relaxed increment.
    std::uint32_t messagesSent (Port port) const;

    void makeMainOut();
    void makeExpOut();

    void sendNoteOn (int channel, int note, int velocity);
    // The Manta measures no release velocity: a note-off carries 64, MIDI's
    // value for a sender without one (0 would ask for the slowest release).
    static constexpr int noteOffVelocity = 64;
    void sendNoteOff (int channel, int note);
    void sendPolyAfter (int channel, int note, int value);
    // A 14-bit pitch bend, 8192 for none, on the main port with the notes.
    void sendPitchBend (int channel, int value);

    // Controllers and channel pressure go to the expression port while
    // expOut is set, else to the main port.
    void sendContController (int channel, int controller, int value);
    void sendContControllerHiRes (int channel, int controller, int msb, int lsb);
    void sendChannelPressure (int channel, int value);

    // The same to a port the caller chose.
    void sendContController (Port port, int channel, int controller, int value);
    void sendContControllerHiRes (Port port, int channel, int controller, int msb, int lsb);
    void sendChannelPressure (Port port, int channel, int value);

    // A registered parameter (RPN) set to a value, then the null RPN, as one
    // unit on the main port.
    void sendRegisteredParameter (int channel, int parameter, int value);

    // All Notes Off on every channel of the main port.
    void allNotesOff();

    // The port controllers and channel pressure take now.
    Port controllerPort() const;

    // At most maxObservers at once; adding more throws std::length_error.
    static constexpr int maxObservers = 8;
    void addObserver (Observer* observer);
    // Once it returns, the observer is called no more and may go: a send
    // that is telling it of a message is waited for.
    void removeObserver (Observer* observer);

    std::atomic<bool> expOut { false };
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<juce::MidiOutput> mainOutput;
    std::unique_ptr<juce::MidiOutput> expOutput;

private:
    void send (Port port, const juce::MidiMessage& message);
    void sendPair (Port port, const juce::MidiMessage& first, const juce::MidiMessage& second);

    PortFactory portFactory;
    std::array<std::atomic<std::uint32_t>, 2> sentCounts {};
    std::array<std::atomic<Observer*>, maxObservers> observers {};
    // Odd while a send is telling the observers; removing one waits for the
    // count to move on from an odd value it sees.
    std::atomic<std::uint64_t> observerPasses { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiIO)
};
