#pragma once

#include "MyManta.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The "Tuning" menu and, beside it, the name of the tuning that plays:
// back to twelve equal steps, a Scala scale or keyboard mapping from a file,
// and the pitch-bend ranges receivers are told. The menu says when the
// expression mode sends every note on one channel, where a tuning cannot
// play.
class TuningMenu final : public juce::Component
{
public:
    explicit TuningMenu (MyManta& engineToTune);

    void resized() override;

    // Shows the name of the tuning the model holds.
    void loadFromModel();

    // Loads a scale or a mapping file, keeping the other; the status line
    // says what came of it. Returns whether it was taken.
    bool loadScale (const juce::File& file);
    bool loadMapping (const juce::File& file);

    // The same for a program started with a tuning: the scale and, unless
    // it is empty, the mapping, taken together or not at all.
    static bool loadFiles (MyManta& manta, const juce::File& scale, const juce::File& mapping);
    void useTwelveEqualSteps();
    // Sets the ranges in semitones (1..96); false, with a message, for others.
    bool setBendRanges (int mpeRange, int multiRange);

    // Chooses a file to load; a dialog unless replaced (by tests).
    std::function<void (const juce::String& title, const juce::String& pattern, std::function<void (juce::File)>)> chooseFile;

    static const juce::String oneChannelNote;

private:
    void showMenu();
    void askForBendRanges();
    static bool readInto (juce::String& text, const juce::File& file, int largest, MantaData& data);
    bool useTexts (const TuningSettings& texts, const juce::String& fileName);
    static bool useTexts (MyManta& manta, const TuningSettings& texts, const juce::String& fileName);
    static bool oneChannelMode (const MantaData& data);

    MyManta& manta;
    MantaData& data;
    juce::TextButton menuButton { "Tuning" };
    juce::Label nameLabel;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningMenu)
};
