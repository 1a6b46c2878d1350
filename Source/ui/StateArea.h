#pragma once

#include "DeviceShown.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

// A lamp that lights for a moment each time a message goes out of its MIDI
// port, beside the port's short name. A port that could not be created shows
// a hollow lamp.
class ActivityLight final : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit ActivityLight (const juce::String& caption);

    void paint (juce::Graphics& g) override;

    void setLit (bool shouldBeLit);
    bool isLit() const { return lit; }
    void setAvailable (bool portOpen);
    bool isAvailable() const { return available; }
    juce::String caption() const { return text; }
    // The caption's font, as large as the light's height and the width beside the lamp allow.
    juce::Font captionFont() const;

private:
    juce::String text;
    bool lit = false;
    bool available = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActivityLight)
};

// The panel's state at a glance, in a place of its own that hints and
// messages never take: the device's connection and the MIDI output, with an
// activity light per port. When the MIDI ports could not be created it says
// so, and what to check, for as long as the program runs.
class StateArea final : public juce::Component, private juce::Timer
{
public:
    // Messages sent so far on the main and on the expression port.
    using MessageCounts = std::array<std::uint32_t, 2>;

    StateArea();
    ~StateArea() override;

    void resized() override;

    void showDevice (DeviceShown state, const juce::String& detail = {});
    void showMidi (bool mainPortOpen, bool expressionPortOpen);

    // Where the lights read how many messages went out; polled a few dozen
    // times a second, never touching the thread that sends.
    std::function<MessageCounts()> readMessageCounts;

    // A light whose count moved since the last look lights up, and stays lit
    // for lightMs after the last message; the timer calls this with the time.
    void checkActivity (juce::uint32 nowMs);
    static constexpr juce::uint32 lightMs = 120;

    static juce::String textFor (DeviceShown state, const juce::String& detail);

private:
    void timerCallback() override;
    void layOutMidi();

    juce::Label deviceLabel;
    juce::Label midiLabel;
    ActivityLight mainLight { "Main" };
    ActivityLight expressionLight { "Exp" };
    bool midiAvailable = true;

    MessageCounts seen {};
    std::array<juce::uint32, 2> litUntil {};
    bool countsRead = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateArea)
};
