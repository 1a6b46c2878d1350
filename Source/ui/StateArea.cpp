/*
 * Shows the device's connection as coloured text and the traffic of the two MIDI ports as flashing
 * lamps. State arrives in two ways: showDevice and showMidi are told of a change and rewrite their
 * labels at once, while a timer polls readMessageCounts and compares the counts with those of its
 * last look. showMidi sets midiAvailable, and layOutMidi reads it to decide whether the lamps take
 * room from the MIDI text. The labels are fitted again after a new text and after a resize, since
 * the font that fits depends on both.
 */
#include "StateArea.h"

#include "Controls.h"
#include "InstalledFiles.h"

namespace
{
const juce::Colour darkText (0xff202020);
const juce::Colour lampOn = juce::Colours::limegreen;
const juce::Colour lampOff = juce::Colours::darkolivegreen;

// The lamps read the counters this often; a flash lasts longer than a tick.
constexpr int checksPerSecond = 30;

const char* const midiCheck = "check /dev/snd/seq and that the snd-seq module is loaded";
} // namespace

ActivityLight::ActivityLight (const juce::String& caption) : text (caption) {}

void ActivityLight::setLit (bool shouldBeLit)
{
    // The timer sets both lamps on its ticks, so only a real change repaints; otherwise they would
    // be redrawn about 30 times a second.
    if (lit != shouldBeLit)
    {
        lit = shouldBeLit;
        repaint();
    }
}

void ActivityLight::setAvailable (bool portOpen)
{
    available = portOpen;
    // A closed port puts its lamp out. setLit repaints only when lit changes, so the repaint below
    // is what turns an already dark lamp hollow.
    setLit (lit && portOpen);
    repaint();
}

namespace
{
float lampDiameterFor (juce::Rectangle<float> bounds)
{
    // The width limit leaves a narrow light room for its caption: 50 by 20 gives min (14, 20) =
    // 14, but 20 by 20 gives min (14, 8) = 8.
    return juce::jmin (bounds.getHeight() * 0.7f, bounds.getWidth() * 0.4f);
}

juce::Rectangle<float> captionAreaFor (juce::Rectangle<float> bounds)
{
    const float diameter = lampDiameterFor (bounds);
    // Clears the lamp, its inset of 1 and a gap of a third of the diameter, at least 2: a diameter
    // of 15 trims 15 + 5 + 1 = 21.
    return bounds.withTrimmedLeft (diameter + juce::jmax (2.0f, diameter / 3.0f) + 1.0f);
}
} // namespace

juce::Font ActivityLight::captionFont() const
{
    const auto bounds = getLocalBounds().toFloat();
    // Measured against the same caption area that paint draws in, so a change to one must reach
    // the other.
    return controls::fittingFont ({ text }, captionAreaFor (bounds).getWidth() - 1.0f, bounds.getHeight() * 0.6f);
}

void ActivityLight::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float diameter = lampDiameterFor (bounds);
    const auto lamp = juce::Rectangle<float> (diameter, diameter)
                          .withPosition (bounds.getX() + 1.0f, bounds.getCentreY() - diameter / 2.0f);

    if (available)
    {
        g.setColour (lit ? lampOn : lampOff);
        g.fillEllipse (lamp);
    }
    g.setColour (darkText);
    g.drawEllipse (lamp, juce::jmax (1.0f, diameter / 10.0f));

    const auto textArea = captionAreaFor (bounds);
    g.setFont (captionFont());
    g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centredLeft, 1, controls::squash);
}

StateArea::StateArea()
{
    controls::setUpLabel (*this, deviceLabel, "deviceStateLabel", {});
    controls::setUpLabel (*this, midiLabel, "midiStateLabel", {});
    for (auto* label : { &deviceLabel, &midiLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        label->setBorderSize ({ 0, 2, 0, 2 });
    }

    mainLight.setComponentID ("mainActivityLight");
    mainLight.setTooltip ("flashes when a message goes out of \"MantaMainOut\"");
    expressionLight.setComponentID ("expActivityLight");
    expressionLight.setTooltip ("flashes when a message goes out of \"MantaExpOut\"");
    addAndMakeVisible (mainLight);
    addAndMakeVisible (expressionLight);

    // Starting texts until the owner reports the real state. The area has no size yet, so resized
    // has to fit the fonts again.
    showDevice (DeviceShown::notFound);
    showMidi (true, true);
    startTimerHz (checksPerSecond);
}

StateArea::~StateArea()
{
    // The members are destroyed before the Timer base, so the ticks end here, while the lamps and
    // readMessageCounts still exist.
    stopTimer();
}

// Only connected and cannotOpen use the detail; the other states ignore it.
juce::String StateArea::textFor (DeviceShown state, const juce::String& detail)
{
    switch (state)
    {
        case DeviceShown::connected: return "Manta " + detail + " connected";
        case DeviceShown::notFound: return "No Manta found";
        case DeviceShown::waiting: return "Waiting for the Manta";
        case DeviceShown::cannotOpen:
            return detail.isEmpty() ? juce::String ("Manta found but cannot be opened")
                                    : "Manta found but cannot be opened: " + detail;
        case DeviceShown::disconnectedByUser: return "Disconnected";
        case DeviceShown::lost: return "Manta lost: waiting for it to come back";
    }
    return {};
}

void StateArea::showDevice (DeviceShown state, const juce::String& detail)
{
    deviceLabel.setText (textFor (state, detail), juce::dontSendNotification);

    juce::String tip;
    auto colour = darkText;
    switch (state)
    {
        case DeviceShown::connected: tip = "The Manta plays; the button beside says what a click does"; colour = juce::Colours::darkgreen; break;
        case DeviceShown::notFound: tip = "Plug a Manta in: Padweave connects it by itself"; break;
        case DeviceShown::waiting: tip = "Padweave connects as soon as a Manta is plugged in"; break;
        case DeviceShown::cannotOpen:
            tip = juce::String ("A Manta is plugged in but may not be opened: check the udev rule ") + installed::udevRule
                  + " (" + installed::readme + " says more) and that no other program holds it";
            colour = juce::Colours::darkred;
            break;
        case DeviceShown::disconnectedByUser: tip = "Click \"Connect\" to play again"; break;
        case DeviceShown::lost: tip = "Plug the Manta in again: Padweave connects it by itself"; colour = juce::Colours::darkred; break;
    }
    deviceLabel.setTooltip (tip);
    deviceLabel.setColour (juce::Label::textColourId, colour);
    controls::fitText (deviceLabel, 0.6f);
}

void StateArea::showMidi (bool mainPortOpen, bool expressionPortOpen)
{
    // One closed port hides both lamps and gives their room to the explanation. With main open and
    // expression closed the text names "MantaExpOut"; with both closed it names neither.
    midiAvailable = mainPortOpen && expressionPortOpen;
    mainLight.setAvailable (mainPortOpen);
    expressionLight.setAvailable (expressionPortOpen);

    juce::String text ("MIDI out");
    if (! mainPortOpen && ! expressionPortOpen)
        text = "MIDI output not available: " + juce::String (midiCheck);
    else if (! midiAvailable)
        text = "MIDI port \"" + juce::String (mainPortOpen ? "MantaExpOut" : "MantaMainOut") + "\" not available: "
               + midiCheck;

    midiLabel.setText (text, juce::dontSendNotification);
    midiLabel.setColour (juce::Label::textColourId, midiAvailable ? darkText : juce::Colours::darkred);
    midiLabel.setTooltip (midiAvailable
                              ? "The lights flash as messages go out of \"MantaMainOut\" and \"MantaExpOut\""
                              : "Padweave could not create its ALSA sequencer ports, so nothing it plays is heard. "
                                "Check that /dev/snd/seq exists and that the snd-seq module is loaded "
                                "(sudo modprobe snd-seq), then start Padweave again.");
    // midiAvailable may have changed, and with it the label's width; this also fits the new text.
    layOutMidi();
}

void StateArea::resized()
{
    // The device's state on the left, the MIDI output's on the right.
    const auto bounds = getLocalBounds();
    // layOutMidi trims the same two fifths with the same rounding, so the halves meet: a width of
    // 402 gives 160 here and 242 there.
    deviceLabel.setBounds (bounds.withWidth (bounds.getWidth() * 2 / 5));
    controls::fitText (deviceLabel, 0.6f);
    layOutMidi();
}

void StateArea::layOutMidi()
{
    auto midiArea = getLocalBounds().withTrimmedLeft (getWidth() * 2 / 5);
    mainLight.setVisible (midiAvailable);
    expressionLight.setVisible (midiAvailable);
    if (midiAvailable)
    {
        // Computed before anything is removed, so both lamps are equally wide. In an area of 400
        // by 30 the MIDI part is 240: 72 for each lamp, a gap of 10 and 86 for the text.
        const int lightWidth = midiArea.getWidth() * 3 / 10;
        expressionLight.setBounds (midiArea.removeFromRight (lightWidth));
        mainLight.setBounds (midiArea.removeFromRight (lightWidth));
        // A gap, so that the caption never touches the first lamp.
        midiArea.removeFromRight (juce::jmax (4, getHeight() / 3));
    }
    midiLabel.setBounds (midiArea);
    controls::fitText (midiLabel, 0.6f);
}

// Turns a changed count into a deadline, and the deadline into lit or dark. Counts are compared
// for difference, not growth, so one that wraps to zero still flashes. Several messages between
// two looks make one flash, and a later one moves the deadline on. A change seen at 1000 sets
// litUntil to 1120: lit at 1119, dark at 1120.
void StateArea::checkActivity (juce::uint32 nowMs)
{
    // An empty std::function throws when called, and the timer is started before the owner can
    // supply one.
    if (! readMessageCounts)
        return;

    const auto counts = readMessageCounts();
    // Same order as MessageCounts: main first, then expression.
    ActivityLight* lights[] = { &mainLight, &expressionLight };
    for (size_t port = 0; port < counts.size(); ++port)
    {
        // The first look only learns where the counts stand.
        if (countsRead && counts[port] != seen[port])
            litUntil[port] = nowMs + lightMs;
        seen[port] = counts[port];
        // The unsigned difference is read as signed so that a flash works across the millisecond
        // counter's wrap. A change at 4294967290 gives a deadline of 114; one millisecond later
        // the difference is still 119, where comparing the two values directly would call the
        // deadline past.
        lights[port]->setLit (static_cast<juce::int32> (litUntil[port] - nowMs) > 0);
    }
    // Set after the loop, so that the first look flashes neither port.
    countsRead = true;
}

void StateArea::timerCallback()
{
    checkActivity (juce::Time::getMillisecondCounter());
}
