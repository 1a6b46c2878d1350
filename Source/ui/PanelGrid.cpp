/*
 * Reduces the panel's size to a few margins and pitches in the constructor, from which the methods
 * work out positions and rectangles on demand. Sums are done in double and cut at the end by
 * controls::truncated. No method changes the fields, so a resized panel needs a new grid.
 */
#include "PanelGrid.h"

#include "Controls.h"

// The integer divisions are meant to give whole pixels. A panel of 840 by 600 has margin 21,
// rowPitch 30, unit 100, rowMargin 15 and rowHeight 22.5.
PanelGrid::PanelGrid (int panelWidth, int panelHeight)
    : width (panelWidth),
      height (panelHeight),
      margin (panelWidth / 40),
      rowPitch (panelHeight / 20),
      unit (width / 8.4),
      halfMargin (margin / 2.0),
      rowMargin (juce::jmin (panelWidth, panelHeight) / 40),
      halfRowMargin (rowMargin / 2.0),
      cellWidth (unit - halfMargin),
      rowHeight (rowPitch - halfRowMargin),
      rightColumnX (margin + 0.55 * width)
{
}

double PanelGrid::rowTop (int k) const
{
    if (k == 0)
        return rowMargin;
    if (k == 1)
        return rowPitch + rowMargin;
    // The extra half margin clears the settings panels' top edge: at height 600 and rowMargin 15
    // the panels start at 75 and row 2 at 82.5.
    return halfRowMargin + rowMargin + k * rowPitch;
}

juce::Rectangle<int> PanelGrid::topBand() const
{
    return controls::truncated (halfMargin, halfRowMargin, width - 2 * halfMargin, 2 * rowPitch + halfRowMargin);
}

juce::Rectangle<int> PanelGrid::leftPanel() const
{
    return controls::truncated (halfMargin, 2 * rowPitch + rowMargin, 0.55 * (width - 3 * halfMargin),
                                7 * rowPitch + halfRowMargin);
}

juce::Rectangle<int> PanelGrid::rightPanel() const
{
    return controls::truncated (0.55 * width + 0.5 * halfMargin, 2 * rowPitch + rowMargin,
                                0.45 * (width - 3 * halfMargin), 7 * rowPitch + halfRowMargin);
}

juce::Rectangle<int> PanelGrid::editorArea() const
{
    return controls::truncated (halfMargin, 0.54 * height, width - 2 * halfMargin, 0.4 * height);
}

juce::Rectangle<int> PanelGrid::editorSelector (int k) const
{
    // Cut first, as editorArea() cuts its top, so both start from the same pixel.
    const double top = static_cast<int> (0.54 * height) - rowHeight;
    const double left = static_cast<int> (halfMargin);
    return controls::truncated (left + 2 * k * cellWidth, top, 2 * cellWidth, rowHeight);
}

float PanelGrid::readableTextHeight() const
{
    return 9.0f + static_cast<float> (juce::jmin (width, height) - 500.0) / 100.0f;
}

juce::Rectangle<int> PanelGrid::statusLine() const
{
    return controls::truncated (margin, 0.95 * height, width - 2 * margin, 0.05 * height);
}
