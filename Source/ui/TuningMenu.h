#pragma once

#include "Instrument.h"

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
    explicit TuningMenu (Instrument& instrumentToTune);

    void resized() override;

    // Shows the name of the tuning the model holds.
    void loadFromModel();


    // Chooses a file to load; a dialog unless replaced (by tests).
    std::function<void (const juce::String& title, const juce::String& pattern, std::function<void (juce::File)>)> chooseFile;

private:
    void showMenu();
    void askForBendRanges();

    Instrument& instrument;
    juce::TextButton menuButton { "Tuning" };
    juce::Label nameLabel;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TuningMenu)
};
