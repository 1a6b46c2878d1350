#pragma once

#include "ArbEditor.h"
#include "EditHistory.h"
#include "IsoEditor.h"
#include "LineGraph.h"
#include "MantaData.h"
#include "MapperGraph.h"
#include "PanelPart.h"

// The four editors, one shown at a time in the editor area, and the four
// selector buttons above it. Showing a layout editor makes its layout play;
// showing a curve editor makes its curve play.
//
// Whichever editor is shown, the selectors mark the layout and the curve
// that play, as the model has them, and the layout editors say whether
// their layout plays. Only showing an editor and applying whole settings
// (a file loaded, an undo) change what plays, and the panel shows the
// editor again after both: the marks are set there.
class EditorPanel final : public PanelPart
{
public:
    // The editors' changes go to the history, to be undone.
    EditorPanel (MantaData& dataToEdit, EditHistory& history);

    void layOut (const PanelGrid& grid) override;

    // Shows the editor named by editMode and makes what it edits active.
    void showEditor();

    // Shows the selected editor and the editors' boxes as the model holds
    // them (after a settings file was loaded).
    void loadFromModel();

    juce::Rectangle<int> editorAreaInPanel() const { return editorArea + getPosition(); }

    // Receives the hint of each editor shown, for the status line.
    std::function<void (const juce::String&)> onHint;

private:
    // Marks the selectors of the layout and the curve that play, and tells
    // the layout editors whether theirs does.
    void showWhatPlays();
    void setUpSelector (juce::TextButton& button, const juce::String& id, const juce::String& text,
                        const juce::String& tooltip, EditMode mode);
    void selectEditor (EditMode mode);
    juce::TextButton& selectorFor (EditMode mode);

    MantaData& data;
    juce::Rectangle<int> editorArea;

    LineGraph lineGraph { data.lineGraphCurve };
    MapperGraph mapperGraph { data.mapperCurve };
    IsoEditor isoEditor { data.isoLayout, data.status };
    ArbEditor arbEditor { data.arbLayout, data.status };

    juce::TextButton expGraphButton;
    juce::TextButton expGraph2Button;
    juce::TextButton isoLayoutButton;
    juce::TextButton freeLayoutButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorPanel)
};
