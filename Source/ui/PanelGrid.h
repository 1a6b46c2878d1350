#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main panel's proportions: every part and every control has its place as
// a fraction of the panel's size, so the window looks the same at any size.
// Positions are in the panel's coordinates, cut towards whole pixels.
struct PanelGrid
{
    PanelGrid (int panelWidth, int panelHeight);

    // Top of control row k: rows 0 and 1 in the top band, 2 to 8 in the two
    // settings panels.
    double rowTop (int k) const;

    juce::Rectangle<int> topBand() const;
    juce::Rectangle<int> leftPanel() const;
    juce::Rectangle<int> rightPanel() const;
    juce::Rectangle<int> editorArea() const;
    // The four editor selectors above the editor area, selector k of 0..3.
    juce::Rectangle<int> editorSelector (int k) const;
    juce::Rectangle<int> statusLine() const;

    // The smallest text that reads at a glance: 9 px in the smallest window,
    // a pixel more for each 100 its smaller side grows.
    float readableTextHeight() const;

    double width;
    double height;
    double margin;       // a fortieth of the width, in whole pixels
    double rowPitch;     // a twentieth of the height, in whole pixels
    double unit;         // a column: the width divided by 8.4
    double halfMargin;
    // Margins between rows: as the margin, but from the height where that is
    // the smaller, so that a wide low window still leaves its rows room for text.
    double rowMargin;
    double halfRowMargin;
    double cellWidth;    // a control one column wide
    double rowHeight;    // a control's height
    double rightColumnX; // where the right panel's controls start
};
