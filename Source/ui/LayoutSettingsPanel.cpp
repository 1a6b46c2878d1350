/*
 * Builds the right-hand column of transpose buttons and copy menus, and turns each click or choice
 * into a change of the two layouts. The constructor gives the controls their texts and handlers,
 * and layOut() later places them by the shared grid. A handler passes its work to
 * history.perform() under a step name, and that call runs inside reportErrorsOf(), so an exception
 * thrown on the way does not escape into the button or box that called. The tuning menu is only
 * created and placed here.
 */
#include "LayoutSettingsPanel.h"

#include "Controls.h"

namespace
{
const juce::Colour lightBlue (0xffadd8e6);
} // namespace

LayoutSettingsPanel::LayoutSettingsPanel (Instrument& instrument)
    : data (instrument.model()), history (instrument.history()), tuningMenu (instrument)
{
    using namespace controls;

    addAndMakeVisible (tuningMenu);

    setUpLabel (*this, layoutLabel, "layoutLabel", "Layout and LED Settings");

    // Each row ties a member button to its texts and to the signed number of semitones it moves
    // the layout, so the row for "-12" ends in transpose (-12).
    const struct
    {
        juce::TextButton& button;
        const char* id;
        const char* text;
        const char* tooltip;
        int semitones;
    } transposers[] = {
        { semitoneDownButton, "semitoneDownButton", "-1", "transpose down a semitone", -1 },
        { semitoneUpButton, "semitoneUpButton", "+1", "transpose up a semitone", 1 },
        { octaveDownButton, "octaveDownButton", "-12", "transpose down an octave", -12 },
        { octaveUpButton, "octaveUpButton", "+12", "transpose up an octave", 12 },
    };
    for (const auto& t : transposers)
    {
        setUpButton (*this, t.button, t.id, t.text, t.tooltip);
        // The handler takes its own copy of the number: the table is gone when the constructor
        // returns, long before the first click. The buttons can be held by reference in the table
        // because they are members of the panel.
        t.button.onClick = [this, semitones = t.semitones] {
            data.status.reportErrorsOf ([this, semitones] {
                history.perform ("Transpose", [this, semitones] { data.transpose (semitones); });
            }, "Error: ");
        };
    }

    setUpButton (*this, copyNotesButton, "copyNotesButton", "Copy notes Iso->Free",
                 "copy the current iso note layout to the arbitrary note layout");
    copyNotesButton.onClick = [this] {
        data.status.reportErrorsOf ([this] { history.perform ("Copy notes", [this] { data.copyNotesIsoToFree(); }); },
                                    "Error: ");
    };

    setUpCopyBox (copyLedsIsoToFreeBox, "copyLedsIsoToFreeBox", "Copy LEDs iso->free",
                  "copy LED settings from iso layout to free layout", CopyDirection::isoToFree);
    setUpCopyBox (copyLedsFreeToIsoBox, "copyLedsFreeToIsoBox", "Copy LEDs free->iso",
                  "copy LED settings from free layout to iso layout", CopyDirection::freeToIso);
}

// The first item is the box's caption; choosing one of the others copies
// and shows the caption again.
void LayoutSettingsPanel::setUpCopyBox (juce::ComboBox& box, const juce::String& id, const juce::String& caption,
                                        const juce::String& tooltip, CopyDirection direction)
{
    // The order of the items is tied to LedCopy, because the chosen index is cast straight to that
    // type. "by Pad" is at index 2 and so becomes the LedCopy of value 2; a new or moved item
    // needs the same change there and in the range check below.
    controls::setUpComboBox (*this, box, id, tooltip,
                             { caption, "by Pitch Class", "by Pad", "by Midi Note number", "All 3 setting types" }, 1);
    // The box is captured by reference, which holds because the handler is stored in that same box
    // and cannot outlast it.
    box.onChange = [this, &box, direction] {
        data.status.reportErrorsOf ([this, &box, direction] {
            const int index = box.getSelectedItemIndex();
            // The index is -1 when no item is selected. The exception ends in the surrounding
            // reportErrorsOf(), before anything is copied.
            if (index < 0 || index > 4)
                throw std::invalid_argument ("edit mode error");
            // The index has to be read before this, since it is 0 from here on. Going back to the
            // caption before copying leaves the box ready even if the copy throws, and lets the
            // same item be chosen twice in a row. Without dontSendNotification the change would
            // run this handler again.
            box.setSelectedId (1, juce::dontSendNotification);
            if (index > 0)
                history.perform ("Copy LEDs", [this, index, direction] { data.copyLeds (static_cast<LedCopy> (index), direction); });
        }, "Error: ");
    };
}

void LayoutSettingsPanel::layOut (const PanelGrid& grid)
{
    setBounds (grid.rightPanel());

    const double x = grid.rightColumnX;
    const double u = grid.unit;
    const double cw = grid.cellWidth;
    const double rh = grid.rowHeight;
    // Three column steps less half a margin: a unit of 50 and a half margin of 4 give 146.
    const double wide = 3 * u - grid.halfMargin;

    // As wide as the buttons below it: one column made its title unreadably small.
    place (layoutLabel, controls::truncated (x, grid.rowTop (2), wide, rh));
    controls::fitText (layoutLabel);
    place (semitoneDownButton, controls::truncated (x, grid.rowTop (3), cw, rh));
    place (semitoneUpButton, controls::truncated (x + u, grid.rowTop (3), cw, rh));
    place (octaveDownButton, controls::truncated (x, grid.rowTop (4), cw, rh));
    place (octaveUpButton, controls::truncated (x + u, grid.rowTop (4), cw, rh));
    place (copyNotesButton, controls::truncated (x, grid.rowTop (5), wide, rh));
    place (copyLedsFreeToIsoBox, controls::truncated (x, grid.rowTop (6), wide, rh));
    place (copyLedsIsoToFreeBox, controls::truncated (x, grid.rowTop (7), wide, rh));
    place (tuningMenu, controls::truncated (x, grid.rowTop (8), wide, rh));
}

void LayoutSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (lightBlue);
}
