#pragma once

#include "MidiIO.h"

#include <mutex>
#include <string>
#include <vector>

// Records every MIDI message the program sends, with the port it went to.
// Thread-safe: the engine thread sends while a test thread reads.
class MidiRecorder final : public MidiIO::Observer
{
public:
    struct Sent
    {
        MidiIO::Port port;
        juce::MidiMessage message;
        bool portOpen;
    };

    explicit MidiRecorder (MidiIO& midiToWatch);
    ~MidiRecorder() override;

    void midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen) override;

    std::vector<Sent> messages() const;
    // One readable line per message, e.g. "main ch1 on 60 v100",
    // "exp ch2 cc 1=64", "main ch1 off 60", "main ch3 poly 61=40",
    // "exp ch1 pressure 20".
    std::vector<std::string> lines() const;
    void clear();
    size_t size() const;

    static std::string describe (const Sent& sent);

private:
    MidiIO& midi;
    mutable std::mutex mutex;
    std::vector<Sent> sent;
};
