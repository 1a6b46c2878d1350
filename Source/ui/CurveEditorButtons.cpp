/*
 * Wires three buttons to the callbacks of a curve editor and places them beside its graph. The
 * buttons become children of the editor, but have no size until layOut is called.
 */
#include "CurveEditorButtons.h"

CurveEditorButtons::CurveEditorButtons (juce::Component& editor, std::function<void()> invert,
                                        std::function<void()> flip, std::function<void()> reset)
{
    invertButton.setComponentID ("invertButton");
    invertButton.setTooltip ("Invert graph");
    invertButton.onClick = std::move (invert);

    flipButton.setComponentID ("flipButton");
    flipButton.setTooltip ("Mirror left to right");
    flipButton.onClick = std::move (flip);

    resetButton.setComponentID ("resetButton");
    resetButton.setTooltip ("Reset Graph to X=Y");
    resetButton.onClick = std::move (reset);

    for (auto* button : { &invertButton, &flipButton, &resetButton })
        editor.addAndMakeVisible (button);
}

// The button takes four fifths of the space beside the graph; m is the margin at its sides and
// above each row. Width 500, height 300 and graphWidth 400 give buttonWidth 80, m 10 and rowHeight
// 30, so row 1 lies at x 410, y 50.
juce::Rectangle<int> CurveEditorButtons::sidePanelRow (int width, int height, int graphWidth, int row)
{
    const int buttonWidth = static_cast<int> ((width - graphWidth) * 0.8);
    const int m = (width - graphWidth - buttonWidth) / 2;
    const int rowHeight = height / 10;
    return { graphWidth + m, (row + 1) * m + row * rowHeight, buttonWidth, rowHeight };
}

void CurveEditorButtons::layOut (int width, int height, int graphWidth)
{
    invertButton.setBounds (sidePanelRow (width, height, graphWidth, 0));
    flipButton.setBounds (sidePanelRow (width, height, graphWidth, 1));
    resetButton.setBounds (sidePanelRow (width, height, graphWidth, 2));
}
