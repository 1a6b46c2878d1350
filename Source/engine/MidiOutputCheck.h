#pragma once

#include "MidiIO.h"

#include <functional>

// What the program's MIDI output amounts to once its two ports were made, and
// the line that tells a person what is missing and why. A program without a
// window refuses to start when no port could be made: a service that runs
// without a sound would look as if it played, and a failed start shows in
// systemctl and, with Restart=on-failure, is tried again once the sequencer
// is there.
struct MidiOutputCheck final
{
    enum class Verdict
    {
        play,  // both ports, or one: something is heard
        refuse // no port: nothing could ever be heard
    };

    Verdict verdict = Verdict::play;
    // Empty when both ports are there.
    juce::String line;

    // whyNot is asked only when a port is missing.
    static MidiOutputCheck of (bool mainOpen, bool expressionOpen, const std::function<juce::String()>& whyNot);
    static MidiOutputCheck of (const MidiIO& midi);
};

// Why the sequencer's device cannot be used, as a person can act on it: it
// does not exist (the module is not loaded), it may not be opened (the user
// is not in its group), or what the system said.
juce::String whySequencerUnusable (const char* device = "/dev/snd/seq");

// The same for an error that opening the device gave; group: the group that
// owns it, or empty when not known.
juce::String whySequencerUnusable (const juce::String& device, int openError, const juce::String& group);
