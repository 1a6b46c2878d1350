#pragma once

#include "PanelGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One part of the main panel. The panel hands every part the same grid; a
// part takes its own bounds from it and places its controls, whose places
// the grid gives in the panel's coordinates.
class PanelPart : public juce::Component
{
public:
    virtual void layOut (const PanelGrid& grid) = 0;

protected:
    // Places a control given in the panel's coordinates.
    void place (juce::Component& control, juce::Rectangle<int> inPanel)
    {
        control.setBounds (inPanel - getPosition());
    }
};
