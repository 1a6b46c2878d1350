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

private:
    void setText (const juce::String& text);

    juce::Label label;
    juce::String hint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLine)
};
