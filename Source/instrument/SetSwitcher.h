#pragma once

#include "ButtonGestures.h"
#include "MantaData.h"
#include "SetList.h"

#include <juce_events/juce_events.h>

#include <functional>

// Switches between the sets of a set list on the message thread, as the
// Manta's buttons or a host's Program Change choose them. A set loads
// through the instrument's own loading of a settings file, so the same
// rules as any settings change decide which notes end. The pads then show
// the set's number for a moment (PadLightOverlays::setNumberPicture), or,
// when the set cannot load, every pad red while the old set plays on.
class SetSwitcher final : private juce::Timer
{
public:
    // How long the pads show a set's number, or that it could not load.
    static constexpr int pictureMs = 1000;

    // `load` loads a settings file as the one in use, saying what came of it,
    // and returns whether it was taken.
    SetSwitcher (MantaData& model, std::function<bool (const juce::File&)> load);
    ~SetSwitcher() override;

    // The sets to switch between; the current one is the set whose file is
    // `inUse`, if any.
    void use (const SetList& sets, const juce::File& inUse);
    const SetList& sets() const { return list; }
    // The number of the set loaded last, 0 before any.
    int current() const { return currentNumber; }

    // Loads the set chosen. Returns whether it loaded.
    bool choose (SetChoice choice);

private:
    void timerCallback() override;
    void showPicture (const PadLightOverlays::Picture& picture);
    int numberOf (SetChoice choice) const;

    MantaData& data;
    std::function<bool (const juce::File&)> loadFile;
    SetList list;
    int currentNumber = 0;

    JUCE_DECLARE_NON_COPYABLE (SetSwitcher)
};
