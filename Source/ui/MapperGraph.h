#pragma once

#include "CurveEditorButtons.h"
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

    int graphWidth = 0;
    float xScale = 0.0f;
    float yScale = 0.0f;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    int indexAt (int x) const;
    int valueAt (int y) const;

    MapperCurve& curve;
    CurveEditorButtons buttons { *this, [this] { curve.invert(); }, [this] { curve.flip(); }, [this] { curve.reset(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapperGraph)
};
