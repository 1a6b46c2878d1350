/*
 * Turns a choice of set into a file to load and a picture on the pads. choose resolves the choice
 * to a number, looks up its file and hands it to the load callback, then reports the outcome and
 * lets showPicture light the pads and start the timer that takes the picture down. A failed choice
 * leaves the current number alone, so the next step still counts from the set in use.
 */
#include "SetSwitcher.h"

SetSwitcher::SetSwitcher (MantaData& model, std::function<bool (const juce::File&)> load)
    : data (model), loadFile (std::move (load))
{
}

SetSwitcher::~SetSwitcher()
{
    stopTimer();
}

void SetSwitcher::use (const SetList& sets, const juce::File& inUse)
{
    list = sets;
    currentNumber = list.numberOf (inUse);
}

int SetSwitcher::numberOf (SetChoice choice) const
{
    // Stepping wraps around the list, so one button pair reaches every set;
    // before any set, "next" is the first and "previous" the last.
    const int count = list.size();
    switch (choice.kind)
    {
        case SetChoice::Kind::number: return choice.number;
        // With 3 sets and set 3 in use this gives 3 % 3 + 1 = 1. The test for an empty list comes
        // first because a remainder by 0 is undefined.
        case SetChoice::Kind::next: return count == 0 ? 0 : currentNumber % count + 1;
        case SetChoice::Kind::previous: return count == 0 ? 0 : (currentNumber + count - 2) % count + 1;
    }
    return 0;
}

bool SetSwitcher::choose (SetChoice choice)
{
    const int number = numberOf (choice);
    const auto file = list.file (number);
    if (file == juce::File())
    {
        data.status.report (list.isEmpty() ? juce::String ("No set to switch to: the set list is empty")
                                           : "There is no set " + juce::String (number) + ": the set list has "
                                                 + juce::String (list.size()));
        showPicture (PadLightOverlays::errorPicture());
        return false;
    }

    if (! loadFile (file))
    {
        data.status.report ("Set " + juce::String (number) + " could not load; the settings in use play on");
        showPicture (PadLightOverlays::errorPicture());
        return false;
    }

    currentNumber = number;
    data.status.report ("Set " + juce::String (number) + " of " + juce::String (list.size()) + ": \""
                        + file.getFileNameWithoutExtension() + "\"");
    showPicture (PadLightOverlays::setNumberPicture (number));
    return true;
}

void SetSwitcher::showPicture (const PadLightOverlays::Picture& picture)
{
    data.padLights.showPicture (picture);
    data.requestLeds (LedRequest::allPads);
    // Starting a running timer begins its interval anew, so a second switch shows its picture for
    // the full time.
    startTimer (pictureMs);
}

void SetSwitcher::timerCallback()
{
    // A JUCE timer repeats until stopped, and the picture needs ending once.
    stopTimer();
    data.padLights.endPicture();
    data.requestLeds (LedRequest::allPads);
}
