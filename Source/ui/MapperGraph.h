#pragma once

#include "CurveEditorButtons.h"
#include "EditHistory.h"
#include "TouchMarkers.h"
#include "MapperCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Editor of the curve drawn freehand: dragging across the graph draws the
// curve under the pointer, one stroke from each press.
class MapperGraph final : public juce::Component, private juce::ChangeListener
{
public:
    explicit MapperGraph (MapperCurve& curveToEdit);
    ~MapperGraph() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows each pressed pad's value on the curve; touchesShown() for tests.
    void showTouches (const PadTouches& source) { touchMarkers.showTouches (source); }
    TouchMarkers& touchesShown() { return touchMarkers; }

    // Where the user's changes go to be undone: a whole drag is one step.
    EditSteps edits;

    int graphWidth = 0;
    float xScale = 0.0f;
    float yScale = 0.0f;
    bool drawnInStroke = false;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    int indexAt (int x) const;
    int valueAt (int y) const;

    MapperCurve& curve;
    CurveEditorButtons buttons { *this, [this] { edits.step ("Invert curve", [this] { curve.invert(); }); },
                                 [this] { edits.step ("Flip curve", [this] { curve.flip(); }); },
                                 [this] { edits.step ("Reset curve", [this] { curve.reset(); }); } };

    // Last, so that its frame ticks stop first.
    TouchMarkers touchMarkers { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapperGraph)
};
