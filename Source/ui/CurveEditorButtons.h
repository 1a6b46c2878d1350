#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The side panel right of the graph in both curve editors: "Invert", "Flip"
// and "Reset", and where its rows lie.
struct CurveEditorButtons
{
    CurveEditorButtons (juce::Component& editor, std::function<void()> invert, std::function<void()> flip,
                        std::function<void()> reset);

    // Row `row` of the side panel, counted from the top.
    static juce::Rectangle<int> sidePanelRow (int width, int height, int graphWidth, int row);

    // Places the three buttons in the first three rows.
    void layOut (int width, int height, int graphWidth);

    juce::TextButton invertButton { "Invert" };
    juce::TextButton flipButton { "Flip" };
    juce::TextButton resetButton { "Reset" };
};
