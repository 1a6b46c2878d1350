/*
 * Connects the expression controls to the settings in the instrument's model. A change in a box
 * runs through one wrapper, which hands the storing to the instrument as an edit and reports
 * errors to the status. In the other direction, loadFromModel fills the boxes from the model. Both
 * ways use the same PanelRules entry for a box, and both let enableExpressionControls decide from
 * the model which controls apply.
 */
#include "ExpressionSettingsPanel.h"

#include "Controls.h"
#include "SettingBoxes.h"

#include <iostream>

namespace
{
const juce::Colour lightSteelBlue (0xffb0c4de);
} // namespace

ExpressionSettingsPanel::ExpressionSettingsPanel (Instrument& instrumentToPlay)
    : instrument (instrumentToPlay), data (instrumentToPlay.model())
{
    using namespace controls;
    // Each change is applied at once, and the instrument decides what it
    // means for the notes that sound: those whose routing changed end, and
    // an MPE zone is announced or withdrawn.
    const auto guarded = [this] (std::function<void()> action) {
        // The returned function keeps its own copy of action, because it runs long after the
        // constructor has ended. The inner lambda refers to that copy, which is sound as long as
        // reportErrorsOf runs it before returning.
        return [this, action] {
            data.status.reportErrorsOf ([this, &action] { instrument.applyEdit (action); }, "Error: ");
        };
    };

    setUpLabel (*this, expressionLabel, "expressionLabel", "Expression Settings");

    using settingbox::setUp;
    using R = PanelRules;

    // Each box is tied to one rule, used here, in its onChange and in loadFromModel. The three
    // must name the same rule, or a loaded setting would be shown in one box and stored by
    // another.
    setUp (*this, slider0Box, "slider0Box", "Which CC number to attribute to top slider", R::slider0CC);
    slider0Box.onChange = guarded ([this] { settingbox::store (slider0Box, R::slider0CC, data); });

    setUp (*this, slider1Box, "slider1Box", "Which CC number to attribute to lower slider", R::slider1CC);
    slider1Box.onChange = guarded ([this] { settingbox::store (slider1Box, R::slider1CC, data); });

    setUp (*this, expressionModeBox, "expressionModeBox", "send pad coverage data as", R::expressionMode);
    // The mode is stored before the controls are enabled, since enableExpressionControls looks at
    // the model and not at the box; the other way round it would apply the previous mode.
    expressionModeBox.onChange = guarded ([this] {
        settingbox::store (expressionModeBox, R::expressionMode, data);
        enableExpressionControls();
        std::cout << "expressionMode = " << numberOf (data.expressionMode.load()) << std::endl;
    });

    setUp (*this, expChannelBox, "expChannelBox", "Sets expression midi channel", R::expChan);
    expChannelBox.onChange = guarded ([this] {
        settingbox::store (expChannelBox, R::expChan, data);
        std::cout << "expChan= " << data.expChan.load() << std::endl;
    });

    setUp (*this, ccToUseBox, "ccToUseBox", "Which CC number to send pad coverage data as", R::ccToUse, false);
    // A new controller can change whether the resolution applies, so the controls are checked
    // again here too.
    ccToUseBox.onChange = guarded ([this] {
        settingbox::store (ccToUseBox, R::ccToUse, data);
        enableExpressionControls();
    });

    setUp (*this, hiResBox, "hiResBox", "hi res controllers?", R::hirescc, false);
    hiResBox.onChange = guarded ([this] {
        settingbox::store (hiResBox, R::hirescc, data);
        std::cout << "hires set to " << (data.hirescc.load() ? 1 : 0) << std::endl;
    });

    setUp (*this, numMultiChannelsBox, "numMultiChannelsBox", "How many channels to use in multi channel expression mode",
           R::numMultiChannels, false);
    numMultiChannelsBox.onChange = guarded ([this] {
        settingbox::store (numMultiChannelsBox, R::numMultiChannels, data);
        std::cout << "nummultichans = " << data.numMultiChannels.load() << std::endl;
    });

    setUp (*this, mpeMembersBox, "mpeMembersBox", "How many member channels the MPE zone has: channels 2 and up",
           R::mpeMembers, false);
    mpeMembersBox.setVisible (false); // until MPE is chosen
    mpeMembersBox.onChange = guarded ([this] {
        settingbox::store (mpeMembersBox, R::mpeMembers, data);
        std::cout << "mpeMembers = " << data.mpeMembers.load() << std::endl;
    });

    setUp (*this, thinBox, "thinBox", "Amount change for a new message to be sent. based on 0-127 msb", R::thin);
    thinBox.onChange = guarded ([this] {
        settingbox::store (thinBox, R::thin, data);
        std::cout << "thin= " << data.thin.load() << std::endl;
    });

    setUp (*this, expOutBox, "expOutBox",
           "Exp Out sends expression messages to alternate midi output for separate processing.  Doesn't apply "
           "to PolyAfter",
           R::exprOut, false);
    expOutBox.onChange = guarded ([this] {
        settingbox::store (expOutBox, R::exprOut, data);
        const bool routed = data.exprOut.load();
        std::cout << "exprOut=" << routed << "expOut=" << routed << std::endl;
    });

    // The boxes start as the rules have them for the model's mode, as after any change.
    enableExpressionControls();
}

// With ccOneChannel the controller, channel and output port apply; with multiChannelCc the
// controller and channel count; with mpe the member count alone. In other modes all of these are
// disabled and the channel count stays visible. The slider and thinning boxes do not depend on the
// mode and are left as they are.
void ExpressionSettingsPanel::enableExpressionControls()
{
    const auto mode = data.expressionMode.load();
    const bool controllers = mode == ExpressionMode::ccOneChannel || mode == ExpressionMode::multiChannelCc;
    // MPE sends channel pressure on the main port: only its own member
    // count applies, shown in the channel count's place.
    const bool mpe = mode == ExpressionMode::mpe;
    // The two count boxes lie on the same spot, so their visibility must stay opposite, or one
    // would cover the other.
    numMultiChannelsBox.setEnabled (mode == ExpressionMode::multiChannelCc);
    numMultiChannelsBox.setVisible (! mpe);
    mpeMembersBox.setEnabled (mpe);
    mpeMembersBox.setVisible (mpe);
    // A controller number is used by both CC modes, on one channel or on several.
    ccToUseBox.setEnabled (controllers);
    expOutBox.setEnabled (mode == ExpressionMode::ccOneChannel);
    // Channel pressure has no 14-bit form.
    hiResBox.setEnabled (controllers && data.ccToUse.load() != -1);
    // Several channels and MPE choose their channels by a count, so a single expression channel is
    // offered for ccOneChannel only.
    expChannelBox.setEnabled (mode == ExpressionMode::ccOneChannel);
}

// The wide boxes start one margin in and secondColumn lies half a margin beyond their right edge.
// With cellWidth 40 and margin 10, a wide box runs from 10 to 114 and a narrow one from 119 to
// 179.
void ExpressionSettingsPanel::layOut (const PanelGrid& grid)
{
    setBounds (grid.leftPanel());

    const double m = grid.margin;
    const double rh = grid.rowHeight;
    const double wideColumn = 2.6 * grid.cellWidth;
    const double secondColumn = wideColumn + 1.5 * m;
    const double narrowColumn = 1.5 * grid.cellWidth;

    place (expressionLabel, controls::truncated (m, grid.rowTop (2), 3 * grid.unit, rh));
    // Follows the placing, because the font is chosen from the label's size.
    controls::fitText (expressionLabel);
    place (slider0Box, controls::truncated (m, grid.rowTop (3), wideColumn, rh));
    place (slider1Box, controls::truncated (m, grid.rowTop (4), wideColumn, rh));
    place (expressionModeBox, controls::truncated (m, grid.rowTop (5), wideColumn, rh));
    place (expChannelBox, controls::truncated (secondColumn, grid.rowTop (5), narrowColumn, rh));
    place (ccToUseBox, controls::truncated (m, grid.rowTop (6), wideColumn, rh));
    place (hiResBox, controls::truncated (secondColumn, grid.rowTop (6), narrowColumn, rh));
    // This box and the next get equal bounds on purpose: the mode decides which of them is seen,
    // and neither has to be moved when it changes.
    place (numMultiChannelsBox, controls::truncated (m, grid.rowTop (7), wideColumn, rh));
    place (mpeMembersBox, controls::truncated (m, grid.rowTop (7), wideColumn, rh));
    place (thinBox, controls::truncated (m, grid.rowTop (8), wideColumn, rh));
    place (expOutBox, controls::truncated (secondColumn, grid.rowTop (8), narrowColumn, rh));
}

void ExpressionSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (lightSteelBlue);
}

// The loads must stay silent: a notified box would run its onChange and send the value just read
// back to the instrument as a new edit.
void ExpressionSettingsPanel::loadFromModel()
{
    using R = PanelRules;
    settingbox::load (thinBox, R::thin, data);
    settingbox::load (numMultiChannelsBox, R::numMultiChannels, data);
    settingbox::load (mpeMembersBox, R::mpeMembers, data);
    settingbox::load (expressionModeBox, R::expressionMode, data);
    settingbox::load (ccToUseBox, R::ccToUse, data);
    // Reads the mode and controller from the model, so it does not depend on which boxes have been
    // loaded so far.
    enableExpressionControls();
    settingbox::load (hiResBox, R::hirescc, data);

    settingbox::load (expOutBox, R::exprOut, data);

    settingbox::load (slider1Box, R::slider1CC, data);
    settingbox::load (slider0Box, R::slider0CC, data);
    settingbox::load (expChannelBox, R::expChan, data);
}
