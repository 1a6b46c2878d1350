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
        return [this, action] {
            data.status.reportErrorsOf ([this, &action] { instrument.applyEdit (action); }, "Error: ");
        };
    };

    setUpLabel (*this, expressionLabel, "expressionLabel", "Expression Settings");

    setUpComboBox (*this, slider0Box, "slider0Box", "Which CC number to attribute to top slider",
                   { "Sli1 CC1 Modwh", "Sli1 CC2 Breath", "Sli1 CC3 Undef", "Sli1 CC4 Foot", "Sli1 CC7 Vol",
                     "Sli1 CC10 Pan", "Sli1 CC11 Exp", "Sli1 CC5 Porta" },
                   2);
    slider0Box.onChange = guarded ([this] { settingbox::store (slider0Box, "slider0CC", data, "CC setting error"); });

    setUpComboBox (*this, slider1Box, "slider1Box", "Which CC number to attribute to lower slider",
                   { "Sli2 CC1 Mod", "Sli2 CC2 Breath", "Sli2 CC3 Undef", "Sli2 CC4 Foot", "Sli2 CC7 Vol",
                     "Sli2 CC10 Pan", "Sli2 CC11 Exp", "Sli2 CC5 Porta" },
                   8);
    slider1Box.onChange = guarded ([this] { settingbox::store (slider1Box, "slider1CC", data, "CC setting error"); });

    setUpComboBox (*this, expressionModeBox, "expressionModeBox", "send pad coverage data as",
                   { "Poly Aftertouch", "CC one channel", "Multi channel CC", "Off", "MPE" }, 1);
    expressionModeBox.onChange = guarded ([this] {
        settingbox::store (expressionModeBox, "expressionMode", data, "edit mode error");
        enableExpressionControls();
        std::cout << "expressionMode = " << numberOf (data.expressionMode.load()) << std::endl;
    });

    setUpComboBox (*this, expChannelBox, "expChannelBox", "Sets expression midi channel", numbered ("ch ", 1, 16, ""), 1);
    expChannelBox.onChange = guarded ([this] {
        settingbox::store (expChannelBox, "expChan", data, "expChan setting error");
        std::cout << "expChan= " << data.expChan.load() << std::endl;
    });

    setUpComboBox (*this, ccToUseBox, "ccToUseBox", "Which CC number to send pad coverage data as",
                   { "Pad CC1 Mod", "Pad CC2 Breath", "Pad CC3 Undef", "Pad CC4 Foot", "Pad CC7 Vol", "Pad CC10 Pan",
                     "Pad CC11 Exp", "Pad Chan Press" },
                   8, false);
    ccToUseBox.onChange = guarded ([this] {
        settingbox::store (ccToUseBox, "ccToUse", data, "CC setting error");
        enableExpressionControls();
    });

    setUpComboBox (*this, hiResBox, "hiResBox", "hi res controllers?", { "7bit CC", "14bit CC" }, 1, false);
    hiResBox.onChange = guarded ([this] {
        settingbox::store (hiResBox, "hirescc", data, "hires setting error");
        std::cout << "hires set to " << (data.hirescc.load() ? 1 : 0) << std::endl;
    });

    setUpComboBox (*this, numMultiChannelsBox, "numMultiChannelsBox",
                   "How many channels to use in multi channel expression mode", numbered ("", 2, 16, " channel multi"),
                   8, false, 2);
    numMultiChannelsBox.onChange = guarded ([this] {
        settingbox::store (numMultiChannelsBox, "numMultiChannels", data, "numMultiChannels setting error");
        std::cout << "nummultichans = " << data.numMultiChannels.load() << std::endl;
    });

    auto memberCounts = numbered ("", 1, 15, " member channels");
    memberCounts.set (0, "1 member channel");
    setUpComboBox (*this, mpeMembersBox, "mpeMembersBox", "How many member channels the MPE zone has: channels 2 and up",
                   memberCounts, 15, false);
    mpeMembersBox.setVisible (false); // until MPE is chosen
    mpeMembersBox.onChange = guarded ([this] {
        settingbox::store (mpeMembersBox, "mpeMembers", data, "mpeMembers setting error");
        std::cout << "mpeMembers = " << data.mpeMembers.load() << std::endl;
    });

    setUpComboBox (*this, thinBox, "thinBox", "Amount change for a new message to be sent. based on 0-127 msb",
                   { "Thinning 0", "Thinning 0.2", "Thinning 0.5", "Thinning 1", "Thinning 2", "Thinning 4", "Thinning 8" },
                   4);
    thinBox.onChange = guarded ([this] {
        settingbox::store (thinBox, "thin", data, "thin setting error");
        std::cout << "thin= " << data.thin.load() << std::endl;
    });

    setUpComboBox (*this, expOutBox, "expOutBox",
                   "Exp Out sends expression messages to alternate midi output for separate processing.  Doesn't apply "
                   "to PolyAfter",
                   { "Normal", "Exp Out" }, 1, false);
    expOutBox.onChange = guarded ([this] {
        settingbox::store (expOutBox, "exprOut", data, "expOut setting error");
        const bool routed = data.exprOut.load();
        std::cout << "exprOut=" << routed << "expOut=" << routed << std::endl;
    });

    // The boxes start as the rules have them for the model's mode, as after any change.
    enableExpressionControls();
}

void ExpressionSettingsPanel::enableExpressionControls()
{
    const auto mode = data.expressionMode.load();
    const bool controllers = mode == ExpressionMode::ccOneChannel || mode == ExpressionMode::multiChannelCc;
    // MPE sends channel pressure on the main port: only its own member
    // count applies, shown in the channel count's place.
    const bool mpe = mode == ExpressionMode::mpe;
    numMultiChannelsBox.setEnabled (mode == ExpressionMode::multiChannelCc);
    numMultiChannelsBox.setVisible (! mpe);
    mpeMembersBox.setEnabled (mpe);
    mpeMembersBox.setVisible (mpe);
    ccToUseBox.setEnabled (controllers);
    expOutBox.setEnabled (mode == ExpressionMode::ccOneChannel);
    // Channel pressure has no 14-bit form.
    hiResBox.setEnabled (controllers && data.ccToUse.load() != -1);
    expChannelBox.setEnabled (mode == ExpressionMode::ccOneChannel);
}

void ExpressionSettingsPanel::layOut (const PanelGrid& grid)
{
    setBounds (grid.leftPanel());

    const double m = grid.margin;
    const double rh = grid.rowHeight;
    const double wideColumn = 2.6 * grid.cellWidth;
    const double secondColumn = wideColumn + 1.5 * m;
    const double narrowColumn = 1.5 * grid.cellWidth;

    place (expressionLabel, controls::truncated (m, grid.rowTop (2), 3 * grid.unit, rh));
    controls::fitText (expressionLabel);
    place (slider0Box, controls::truncated (m, grid.rowTop (3), wideColumn, rh));
    place (slider1Box, controls::truncated (m, grid.rowTop (4), wideColumn, rh));
    place (expressionModeBox, controls::truncated (m, grid.rowTop (5), wideColumn, rh));
    place (expChannelBox, controls::truncated (secondColumn, grid.rowTop (5), narrowColumn, rh));
    place (ccToUseBox, controls::truncated (m, grid.rowTop (6), wideColumn, rh));
    place (hiResBox, controls::truncated (secondColumn, grid.rowTop (6), narrowColumn, rh));
    place (numMultiChannelsBox, controls::truncated (m, grid.rowTop (7), wideColumn, rh));
    place (mpeMembersBox, controls::truncated (m, grid.rowTop (7), wideColumn, rh));
    place (thinBox, controls::truncated (m, grid.rowTop (8), wideColumn, rh));
    place (expOutBox, controls::truncated (secondColumn, grid.rowTop (8), narrowColumn, rh));
}

void ExpressionSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (lightSteelBlue);
}

void ExpressionSettingsPanel::loadFromModel()
{
    settingbox::load (thinBox, "thin", data, "thin mode error");
    settingbox::load (numMultiChannelsBox, "numMultiChannels", data, "numMultiChannels setting error");
    settingbox::load (mpeMembersBox, "mpeMembers", data, "mpeMembers setting error");
    settingbox::load (expressionModeBox, "expressionMode", data, "expression mode error");
    settingbox::load (ccToUseBox, "ccToUse", data, "CC setting error");
    enableExpressionControls();
    settingbox::load (hiResBox, "hirescc", data, "hires setting error");

    settingbox::load (expOutBox, "exprOut", data, "expOut setting error");

    settingbox::load (slider1Box, "slider1CC", data, "CC setting error");
    settingbox::load (slider0Box, "slider0CC", data, "CC setting error");
    settingbox::load (expChannelBox, "expChan", data, "expChan setting error");
}
