#pragma once

#include "PanelPart.h"

// The line at the bottom of the panel: what the program has to tell the user
// (results of connecting, of files, of undo, errors) and, when it has nothing
// new to say, the shown editor's hint. A long message takes two lines in a
// smaller font, and the line's tooltip always holds the whole of it.
class StatusLine final : public PanelPart
{
public:
    StatusLine();

    void layOut (const PanelGrid& grid) override;
    void resized() override;

    // Shows a message until the next one or a new hint. An empty message
    // clears the line back to the hint.
    void show (const juce::String& message);

    // Shows the hint of the editor now shown. The same hint again (the panel
    // lays the editor out on every resize) leaves a message standing.
    void showHint (const juce::String& newHint);

    juce::String text() const { return label.getText(); }

    // Shows a button at the end of the line that runs the action once; it
    // stays, whatever the line shows, until clicked or withdrawn.
    void offer (const juce::String& buttonText, const juce::String& tooltip, std::function<void()> action);
    void withdrawOffer();
    bool isOffering() const { return offerButton.isVisible(); }

private:
    void setText (const juce::String& text);

    juce::Label label;
    juce::TextButton offerButton;
    std::function<void()> offerAction;
    juce::String hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLine)
};
