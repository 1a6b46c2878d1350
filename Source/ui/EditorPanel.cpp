/*
 * Switches between four editors and makes the model play what the shown one edits. A click on a
 * selector stores the mode in the model, and showEditor then reads it back from there, swaps the
 * child component, activates the matching curve or layout and renews the marks. Laying out the
 * panel and loading settings end in the same showEditor call, so the model's editMode alone
 * decides what is on screen.
 */
#include "EditorPanel.h"

#include "Controls.h"
#include "PanelLook.h"

#include <iostream>

namespace
{
const juce::Colour lightBlue (0xffadd8e6);
constexpr int editorSelectorGroup = 1;

// The empty hint after the switch serves a value that is none of the four modes.
const char* hintFor (EditMode mode)
{
    switch (mode)
    {
        case EditMode::lineGraph: return "double click to add or remove points";
        case EditMode::mapperGraph: return "drag to draw";
        case EditMode::isoLayout: return "click to set LEDs. Use upleft & upright to specify isomorphic layout";
        case EditMode::freeLayout: return "left click for leds, right click for semis, middle or shift click for 8ves";
    }
    return "";
}
} // namespace

EditorPanel::EditorPanel (MantaData& dataToEdit, EditHistory& history) : data (dataToEdit)
{
    lineGraph.edits.connect (history);
    mapperGraph.edits.connect (history);
    isoEditor.edits.connect (history);
    arbEditor.edits.connect (history);
    isoEditor.showTouches (data.touches);
    lineGraph.showTouches (data.touches);
    mapperGraph.showTouches (data.touches);
    arbEditor.showTouches (data.touches);

    lineGraph.setComponentID ("lineGraph");
    mapperGraph.setComponentID ("mapperGraph");
    isoEditor.setComponentID ("isoEditor");
    arbEditor.setComponentID ("arbEditor");

    setUpSelector (expGraphButton, "expGraphButton", "Exp Graph", "edit expression mapping on a line graph",
                   EditMode::lineGraph);
    setUpSelector (expGraph2Button, "expGraph2Button", "Exp Graph 2", "edit expression mapping on a drag mapper",
                   EditMode::mapperGraph);
    setUpSelector (isoLayoutButton, "isoLayoutButton", "Isomorphic Layout",
                   "activate and set the iso note layout and attached led settings", EditMode::isoLayout);
    setUpSelector (freeLayoutButton, "freeLayoutButton", "Free Layout",
                   "activate and set the free note layout and attached led settings", EditMode::freeLayout);
    // Set without notification, since a notified change would run onClick, which stores editMode
    // and shows an editor before the panel has any bounds.
    expGraphButton.setToggleState (true, juce::dontSendNotification);

    // Under a tuning the pads name their degree and period instead of a note.
    for (auto* editor : { static_cast<LayoutEditor*> (&isoEditor), static_cast<LayoutEditor*> (&arbEditor) })
        editor->labelOf = [this] (int note) {
            // An empty label from the tuning means that it has none for this note, and the plain
            // note name is used. The tuning is asked at each call, so a later change of tuning
            // needs no new function here.
            const auto tuned = data.tuning.labelOf (note);
            return tuned.isNotEmpty() ? tuned : NoteLayout::labelOf (note);
        };
    // Both functions read the same flag, one negated, so the two layout editors give opposite
    // answers. They are set before showWhatPlays, because an editor without the function says that
    // its layout plays.
    isoEditor.isPlaying = [this] { return ! data.arbActive.load(); };
    arbEditor.isPlaying = [this] { return data.arbActive.load(); };
    showWhatPlays();

    // Clicks between the selectors and on the empty strip beside them belong
    // to the panel behind.
    setInterceptsMouseClicks (false, true);
}

void EditorPanel::setUpSelector (juce::TextButton& button, const juce::String& id, const juce::String& text,
                                 const juce::String& tooltip, EditMode mode)
{
    controls::setUpButton (*this, button, id, text, tooltip);
    // The shared group makes JUCE turn the other selectors off when one goes on, so that one at a
    // time is lit.
    button.setRadioGroupId (editorSelectorGroup);
    button.setConnectedEdges (juce::Button::ConnectedOnBottom);
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonOnColourId, lightBlue);
    // Dark text on the light blue of the shown editor's selector.
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    // The mode is captured by value because the parameter is gone when a click comes.
    button.onClick = [this, mode] { data.status.reportErrorsOf ([this, mode] { selectEditor (mode); }, "Error: "); };
}

// The panel covers the editor area and the selector row, whose first and last buttons are enough
// to span it.
void EditorPanel::layOut (const PanelGrid& grid)
{
    const auto area = grid.editorArea();
    const auto firstSelector = grid.editorSelector (0);
    setBounds (area.getUnion (firstSelector).getUnion (grid.editorSelector (3)));

    place (expGraphButton, grid.editorSelector (0));
    place (expGraph2Button, grid.editorSelector (1));
    place (isoLayoutButton, grid.editorSelector (2));
    place (freeLayoutButton, grid.editorSelector (3));
    // Needs the position that setBounds has just given, to turn the area into the panel's own
    // coordinates. With the area at (200, 100) and the selectors' top left at (200, 60), the panel
    // sits at (200, 60) and editorArea starts at (0, 40).
    editorArea = area - getPosition();

    // The shown editor takes its bounds from editorArea in showEditor, so a new layout has to go
    // through it again.
    showEditor();
}

void EditorPanel::showEditor()
{
    // All four are removed without asking which one was shown; JUCE ignores the removal of a
    // component that is not a child.
    for (juce::Component* editor : { static_cast<juce::Component*> (&lineGraph), static_cast<juce::Component*> (&mapperGraph),
                                     static_cast<juce::Component*> (&isoEditor), static_cast<juce::Component*> (&arbEditor) })
        removeChildComponent (editor);

    const auto mode = checkedMode (data.editMode.load());
    switch (mode)
    {
        case EditMode::lineGraph:
            lineGraph.setBounds (editorArea);
            addAndMakeVisible (lineGraph);
            // The map is recalculated before the curve is activated, so that the old map is not
            // the one that starts to play.
            data.lineGraphCurve.recalcGraphMap();
            data.activateLineGraph();
            break;
        case EditMode::mapperGraph:
            mapperGraph.setBounds (editorArea);
            addAndMakeVisible (mapperGraph);
            data.activateMapperGraph();
            break;
        case EditMode::isoLayout:
            data.activateIsoLayout();
            isoEditor.setBounds (editorArea);
            addAndMakeVisible (isoEditor);
            data.isoLayout.refresh();
            break;
        case EditMode::freeLayout:
            data.activateArbLayout();
            arbEditor.setBounds (editorArea);
            addAndMakeVisible (arbEditor);
            data.arbLayout.refresh();
            break;
    }

    // Comes after the switch, because the marks are read from activeCurve and arbActive, which the
    // activation above changes.
    showWhatPlays();
    // The hint is optional: calling an empty std::function would throw.
    if (onHint)
        onHint (hintFor (mode));
}

void EditorPanel::showWhatPlays()
{
    // The playing curve is known by the address of its table, so the curves' marks compare
    // pointers, not contents. Curve and layout are independent: with the free layout shown after
    // the mapper graph, both expGraph2Button and freeLayoutButton are marked.
    const auto* curve = data.activeCurve.load();
    const bool arbPlays = data.arbActive.load();
    PanelLook::showPlayingMark (expGraphButton, curve == data.lineGraphCurve.graphMap.data());
    PanelLook::showPlayingMark (expGraph2Button, curve == data.mapperCurve.curveTable.data());
    PanelLook::showPlayingMark (isoLayoutButton, ! arbPlays);
    PanelLook::showPlayingMark (freeLayoutButton, arbPlays);
    isoEditor.showWhetherPlaying();
    arbEditor.showWhetherPlaying();
}

juce::TextButton& EditorPanel::selectorFor (EditMode mode)
{
    switch (checkedMode (mode))
    {
        case EditMode::lineGraph: return expGraphButton;
        case EditMode::mapperGraph: return expGraph2Button;
        case EditMode::isoLayout: return isoLayoutButton;
        case EditMode::freeLayout: return freeLayoutButton;
    }
    return expGraphButton;
}

// The mode must be stored first, since showEditor takes no argument and reads it from the model.
void EditorPanel::selectEditor (EditMode mode)
{
    data.editMode.store (mode);
    std::cout << "editMode = " << numberOf (mode) << std::endl;
    showEditor();
}

// The selector is set silently, so that selectEditor does not run as if the user had clicked; the
// one showEditor call at the end does the switching, after the boxes hold the loaded values.
void EditorPanel::loadFromModel()
{
    selectorFor (data.editMode.load()).setToggleState (true, juce::dontSendNotification);
    isoEditor.loadBoxesFromModel();
    arbEditor.loadBoxesFromModel();
    showEditor();
}
