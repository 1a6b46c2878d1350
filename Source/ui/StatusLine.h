#pragma once

#include "PanelPart.h"

// The line at the bottom of the panel: what the program has to tell the
// user (connections, errors, file results, the shown editor's hint).
class StatusLine final : public PanelPart
{
public:
    StatusLine();

    void layOut (const PanelGrid& grid) override;
    void resized() override;

    void show (const juce::String& message);
    juce::String text() const { return label.getText(); }

private:
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusLine)
};
