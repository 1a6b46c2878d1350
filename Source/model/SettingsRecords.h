#pragma once

#include "LayoutLeds.h"
#include "Modes.h"
#include "SettingRules.h"

#include <juce_core/juce_core.h>

#include <array>
#include <stdexcept>
#include <string>
#include <type_traits>

// Every saved setting, each listed once: its field with its default in a
// record below, and its key and allowed values in that record's visit
// function. The records are templates over how they hold their values, so the
// same list makes the plain snapshot a file is written from (Plain) and the
// live model the engine reads (Shared). Visiting them in the order below is
// the order of the ".manta" file.

// The values the panel offers for settings chosen from a list, and the labels
// beside them.
struct SettingChoices
{
    static constexpr int controllerNumbers[] = { 1, 2, 3, 4, 7, 10, 11, 5 };
    static constexpr const char* slider0Labels[] = { "Sli1 CC1 Modwh", "Sli1 CC2 Breath", "Sli1 CC3 Undef",
                                                     "Sli1 CC4 Foot",  "Sli1 CC7 Vol",    "Sli1 CC10 Pan",
                                                     "Sli1 CC11 Exp",  "Sli1 CC5 Porta" };
    static constexpr const char* slider1Labels[] = { "Sli2 CC1 Mod",  "Sli2 CC2 Breath", "Sli2 CC3 Undef",
                                                     "Sli2 CC4 Foot", "Sli2 CC7 Vol",    "Sli2 CC10 Pan",
                                                     "Sli2 CC11 Exp", "Sli2 CC5 Porta" };
    static constexpr int padControllerNumbers[] = { 1, 2, 3, 4, 7, 10, 11, -1 }; // -1: channel pressure
    static constexpr const char* padControllerLabels[] = { "Pad CC1 Mod",  "Pad CC2 Breath", "Pad CC3 Undef",
                                                           "Pad CC4 Foot", "Pad CC7 Vol",    "Pad CC10 Pan",
                                                           "Pad CC11 Exp", "Pad Chan Press" };
    static constexpr float thinningValues[] = { 0.0f, 0.2f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
    static constexpr const char* thinningLabels[] = { "Thinning 0", "Thinning 0.2", "Thinning 0.5", "Thinning 1",
                                                      "Thinning 2", "Thinning 4",   "Thinning 8" };
};

// The settings of the main panel: channels, polling, velocity, expression.
template <template <typename> class Holder>
struct PanelSettings
{
    Holder<bool> fastVel { true };
    Holder<int> channel { 1 };
    Holder<int> pollInterval { 1 };
    Holder<EditMode> editMode { EditMode::lineGraph };
    Holder<float> thin { 1.0f };
    Holder<int> slider0CC { 2 };
    Holder<int> slider1CC { 5 };
    Holder<int> numMultiChannels { 8 };
    Holder<ExpressionMode> expressionMode { ExpressionMode::polyAftertouch };
    Holder<int> ccToUse { -1 };
    Holder<bool> hirescc { false };
    Holder<bool> exprOut { false };
    Holder<int> expChan { 1 }; // "CC one channel" sends on this channel
    Holder<int> mpeMembers { 15 }; // MPE: member channels 2..mpeMembers + 1
    Holder<PolyMono> polyMono { PolyMono::polyphonic };
    Holder<int> mpeBendRange { 48 };  // MPE member channels, as MPE receivers assume
    Holder<int> multiBendRange { 2 }; // "Multi channel CC", as every synthesiser assumes
    Holder<int> hostLedChannel { 1 }; // notes in on this channel light pads
    Holder<HostLedMode> hostLedMode { HostLedMode::overlay };
};

// The rule of each panel setting, named once: the panel's boxes are bound to
// their settings through these, so a box cannot name a setting that does not
// exist, and each rule carries the labels its box shows.
struct PanelRules
{
    using C = SettingChoices;
    static constexpr setting::Flag fastVel { "fastVel" }; // a button, not a box
    static constexpr setting::WholeNumber channel { "channel", 1, 16, { "ch ", "" } };
    static constexpr setting::WholeNumber pollInterval { "pollInterval", 1, 6, { "poll ", "ms" } };
    static constexpr setting::ModeNumber<EditMode> editMode { "editMode" }; // the editor buttons
    static constexpr setting::OneOf<float, 7> thin { "thin", C::thinningValues, C::thinningLabels };
    static constexpr setting::OneOf<int, 8> slider0CC { "slider0CC", C::controllerNumbers, C::slider0Labels };
    static constexpr setting::OneOf<int, 8> slider1CC { "slider1CC", C::controllerNumbers, C::slider1Labels };
    static constexpr setting::WholeNumber numMultiChannels { "numMultiChannels", 2, 16, { "", " channel multi" } };
    static constexpr setting::ModeNumber<ExpressionMode> expressionMode {
        "expressionMode", { "Poly Aftertouch", "CC one channel", "Multi channel CC", "Off", "MPE" }
    };
    static constexpr setting::OneOf<int, 8> ccToUse { "ccToUse", C::padControllerNumbers, C::padControllerLabels };
    static constexpr setting::Flag hirescc { "hirescc", { "7bit CC", "14bit CC" } };
    static constexpr setting::Flag exprOut { "exprOut", { "Normal", "Exp Out" } };
    // Added after the first files were written: a file without it plays on channel 1, as before.
    static constexpr setting::WholeNumber expChan { "expChan", 1, 16, { "ch ", "" }, setting::WholeNumber::quietWhenMissing };
    // Added later as well: MPE had shared "numMultiChannels"; a file without
    // it takes the whole zone, as MPE senders do by default.
    static constexpr setting::WholeNumber mpeMembers { "mpeMembers", 1, 15, { "", " member channels", "1 member channel" },
                                                       setting::WholeNumber::quietWhenMissing };
    // Added later still: a file without it plays polyphonically, as all files did.
    static constexpr setting::ModeNumber<PolyMono> polyMono { "polyMono",
                                                              { "Polyphonic", "Mono Legato", "Mono Retrig" },
                                                              setting::WholeNumber::quietWhenMissing };
    // Added with tunings: the pitch-bend range receivers are told, in
    // semitones; a file without them takes the receivers' usual ranges. Set
    // in the tuning menu, not by a box of the panel. Both take what MIDI's
    // bend-range message can say, up to eight octaves.
    static constexpr setting::WholeNumber mpeBendRange { "mpeBendRange", 1, 96, {}, setting::WholeNumber::quietWhenMissing };
    static constexpr setting::WholeNumber multiBendRange { "multiBendRange", mpeBendRange.lowest, mpeBendRange.highest, {},
                                                           setting::WholeNumber::quietWhenMissing };
    // Added with "MantaIn": the channel whose notes light the pads, and
    // whether the host's colours go over the layout's or replace them. A
    // file without them takes channel 1 and over, quietly.
    static constexpr setting::WholeNumber hostLedChannel { "hostLedChannel", 1, 16, {}, setting::WholeNumber::quietWhenMissing };
    static constexpr setting::ModeNumber<HostLedMode> hostLedMode { "hostLedMode", {}, setting::WholeNumber::quietWhenMissing };
};

template <typename Visit, typename... Records>
void visitPanelSettings (Visit&& visit, Records&... records)
{
    using R = PanelRules;
    visit (R::fastVel, records.fastVel...);
    visit (R::channel, records.channel...);
    visit (R::pollInterval, records.pollInterval...);
    visit (R::editMode, records.editMode...);
    visit (R::thin, records.thin...);
    visit (R::slider0CC, records.slider0CC...);
    visit (R::slider1CC, records.slider1CC...);
    visit (R::numMultiChannels, records.numMultiChannels...);
    visit (R::expressionMode, records.expressionMode...);
    visit (R::ccToUse, records.ccToUse...);
    visit (R::hirescc, records.hirescc...);
    visit (R::exprOut, records.exprOut...);
    visit (R::expChan, records.expChan...);
    visit (R::mpeMembers, records.mpeMembers...);
    visit (R::polyMono, records.polyMono...);
    visit (R::mpeBendRange, records.mpeBendRange...);
    visit (R::multiBendRange, records.multiBendRange...);
    visit (R::hostLedChannel, records.hostLedChannel...);
    visit (R::hostLedMode, records.hostLedMode...);
}

// Calls `use` with the field of `record` that a rule of PanelRules describes.
// Throws std::logic_error for a rule the visit above leaves out.
template <typename Rule, typename Record, typename Use>
void withPanelSetting (const Rule& rule, Record& record, Use&& use)
{
    bool found = false;
    visitPanelSettings (
        [&] (const auto& visited, auto& field) {
            if constexpr (std::is_same_v<std::decay_t<decltype (visited)>, Rule>)
            {
                if (&visited == &rule)
                {
                    use (field);
                    found = true;
                }
            }
        },
        record);
    if (! found)
        throw std::logic_error (std::string (rule.key) + " is not visited as a panel setting");
}

// Which layout and which curve play. The live model knows them as the layout
// and the curve its editors last made active (see MantaData), so this record
// is plain only.
struct PlayingSettings
{
    ActiveLayout activeLayout = ActiveLayout::isomorphic;
    ActiveCurve activeCurve = ActiveCurve::lineGraph;

    // Showing an editor makes what it edits play.
    void show (EditMode shown)
    {
        switch (shown)
        {
            case EditMode::lineGraph: activeCurve = ActiveCurve::lineGraph; break;
            case EditMode::mapperGraph: activeCurve = ActiveCurve::mapperGraph; break;
            case EditMode::isoLayout: activeLayout = ActiveLayout::isomorphic; break;
            case EditMode::freeLayout: activeLayout = ActiveLayout::free; break;
        }
    }
};

template <typename Visit, typename... Records>
void visitPlayingSettings (Visit&& visit, Records&... records)
{
    using namespace setting;
    // Added after the first files were written: a file without them plays
    // what played before it was loaded, apart from what the editor it shows
    // makes active, as such files always did.
    visit (ModeNumber<ActiveLayout> { "activeLayout", {}, WholeNumber::quietWhenMissing }, records.activeLayout...);
    visit (ModeNumber<ActiveCurve> { "activeCurve", {}, WholeNumber::quietWhenMissing }, records.activeCurve...);
}

// A layout's LED colours, each saved as its number.
constexpr setting::Entries<LedColour> ledColours (const char* element, size_t saved)
{
    return { element, LedColour::off, LedColour::red, saved };
}

// The tuning: the texts of a Scala scale and keyboard mapping, kept whole so
// that a settings file copied elsewhere plays the same. Empty texts: twelve
// equal steps at A 440 (no scale), the Scala default mapping (no mapping).
// Plain only: the live model keeps the tuning made from them (LiveTuning).
struct TuningSettings
{
    juce::String scale;
    juce::String mapping;
};

template <typename Visit, typename... Records>
void visitTuningSettings (Visit&& visit, Records&... records)
{
    using namespace setting;
    visit (TextIn { "tuning", "scale" }, records.scale...);
    visit (TextIn { "tuning", "mapping" }, records.mapping...);
}

// Every pad's note (-150..210 are kept; only 0..127 sound) and the layout's LEDs.
constexpr int lowestStoredNote = -150;
constexpr int highestStoredNote = 210;

template <template <typename> class Holder>
struct IsoLayoutSettings
{
    IsoLayoutSettings()
    {
        for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
            setting::assign (isoNote[static_cast<size_t> (pad)], isoNoteFor (pad, defaultBaseNote, 5, 7));
        for (size_t i = 0; i < pitchClassLedArrayIso.size(); ++i)
            setting::assign (pitchClassLedArrayIso[i], LayoutLeds::defaultPitchClassLeds[i]);
    }

    static constexpr int defaultBaseNote = 30;

    // Note of a pad: baseNote + ceil(row/2) x upRight + floor(row/2) x upLeft
    // + column x (upRight - upLeft), with row 0 at the bottom.
    static int isoNoteFor (int pad, int baseNote, int upLeft, int upRight)
    {
        const int row = pad / 8;
        const int column = pad % 8;
        return baseNote + (row + 1) / 2 * upRight + row / 2 * upLeft + column * (upRight - upLeft);
    }

    Holder<DeviceLedMode> ledMantaModeIso { DeviceLedMode::redAndYellow };
    Holder<int> upLeft { 5 };
    Holder<int> upRight { 7 };
    Holder<LedSettingMode> settingModeIso { LedSettingMode::byPitchClass };
    std::array<Holder<int>, LayoutLeds::padArraySize> isoNote {};
    std::array<Holder<LedColour>, LayoutLeds::padArraySize> padLedArrayIso {};
    std::array<Holder<LedColour>, LayoutLeds::pitchClassArraySize> pitchClassLedArrayIso {};
    std::array<Holder<LedColour>, LayoutLeds::midiNoteArraySize> midiNoteLedArrayIso {};
};

template <typename Visit, typename... Records>
void visitIsoLayoutSettings (Visit&& visit, Records&... records)
{
    using namespace setting;
    visit (ModeNumber<DeviceLedMode> { "ledMantaModeIso" }, records.ledMantaModeIso...);
    visit (WholeNumber { "upLeft", -12, 12 }, records.upLeft...);
    visit (WholeNumber { "upRight", -12, 12 }, records.upRight...);
    visit (ModeNumber<LedSettingMode> { "settingModeIso" }, records.settingModeIso...);
    visit (Entries<int> { "isoNote", lowestStoredNote, highestStoredNote, 50 }, records.isoNote...);
    visit (ledColours ("padLedArrayIso", 50), records.padLedArrayIso...);
    visit (ledColours ("pitchClassLedArrayIso", 14), records.pitchClassLedArrayIso...);
    visit (ledColours ("midiNoteLedArrayIso", LayoutLeds::midiNoteArraySize), records.midiNoteLedArrayIso...);
}

template <template <typename> class Holder>
struct ArbLayoutSettings
{
    ArbLayoutSettings()
    {
        for (size_t pad = 0; pad < arbNote.size(); ++pad)
            setting::assign (arbNote[pad], defaultNotes[pad]);
        for (size_t i = 0; i < pitchClassLedArrayArb.size(); ++i)
            setting::assign (pitchClassLedArrayArb[i], LayoutLeds::defaultPitchClassLeds[i]);
    }

    // Bottom row first; each row rises in whole tones.
    static constexpr int defaultNotes[LayoutLeds::padArraySize] = {
        42, 44, 46, 48, 50, 52, 54, 56,
        43, 45, 47, 49, 51, 53, 55, 57,
        49, 51, 53, 55, 57, 59, 61, 63,
        50, 52, 54, 56, 58, 60, 62, 64,
        56, 58, 60, 62, 64, 66, 68, 70,
        57, 59, 61, 63, 65, 67, 69, 71,
        0, 0
    };

    Holder<DeviceLedMode> ledMantaModeArb { DeviceLedMode::redAndYellow };
    Holder<LedSettingMode> settingModeArb { LedSettingMode::byPitchClass };
    std::array<Holder<int>, LayoutLeds::padArraySize> arbNote {};
    std::array<Holder<LedColour>, LayoutLeds::padArraySize> padLedArrayArb {};
    std::array<Holder<LedColour>, LayoutLeds::pitchClassArraySize> pitchClassLedArrayArb {};
    std::array<Holder<LedColour>, LayoutLeds::midiNoteArraySize> midiNoteLedArrayArb {};
};

template <typename Visit, typename... Records>
void visitArbLayoutSettings (Visit&& visit, Records&... records)
{
    using namespace setting;
    visit (ModeNumber<DeviceLedMode> { "ledMantaModeArb" }, records.ledMantaModeArb...);
    visit (ModeNumber<LedSettingMode> { "settingModeArb" }, records.settingModeArb...);
    visit (Entries<int> { "arbNote", lowestStoredNote, highestStoredNote, 50 }, records.arbNote...);
    visit (ledColours ("padLedArrayArb", 50), records.padLedArrayArb...);
    visit (ledColours ("pitchClassLedArrayArb", 14), records.pitchClassLedArrayArb...);
    visit (ledColours ("midiNoteLedArrayArb", LayoutLeds::midiNoteArraySize), records.midiNoteLedArrayArb...);
}

// The drag mapper's curve on its own 0..128 scale, one entry for each pad
// value 0..209. (Full pressure, 210, plays entry 209: see MapperCurve.)
struct MapperSettings
{
    static constexpr int tableSize = 211;
    static constexpr int drawnEntries = 210;

    MapperSettings()
    {
        for (int i = 0; i < drawnEntries; ++i)
            mapGraph[static_cast<size_t> (i)] = resetValue (i);
    }

    // The straight line from 0 to 127: floor(128 x i / 210).
    static float resetValue (int index) { return static_cast<float> ((128 * index) / 210); }

    std::array<float, drawnEntries> mapGraph {};
};

template <typename Visit, typename... Records>
void visitMapperSettings (Visit&& visit, Records&... records)
{
    visit (setting::Entries<float> { "mapGraph", 0.0f, 128.0f, MapperSettings::drawnEntries }, records.mapGraph...);
}

// The line graph's nodes: x a curve index 0..210, y a curve value 0..1.
struct LineGraphSettings
{
    struct Node
    {
        float x = 0.0f;
        float y = 0.0f;

        bool operator== (const Node& other) const { return x == other.x && y == other.y; }
        bool operator!= (const Node& other) const { return ! (*this == other); }
    };

    static constexpr int minNodes = 2;
    static constexpr int maxNodes = 10;
    static constexpr int nodeSlots = 11;
    static constexpr float lastX = 210.0f;

    LineGraphSettings()
    {
        for (int i = 0; i < numNodes; ++i)
            nodeArray[static_cast<size_t> (i)] = resetNode (i, numNodes);
    }

    // The reset nodes for a given count: evenly spread on the diagonal.
    static Node resetNode (int index, int count)
    {
        const float segments = static_cast<float> (count - 1);
        return { lastX / segments * static_cast<float> (index), 1.0f / segments * static_cast<float> (index) };
    }

    int numNodes = 5;
    std::array<Node, nodeSlots> nodeArray {};
};

template <typename Visit, typename... Records>
void visitLineGraphSettings (Visit&& visit, Records&... records)
{
    using namespace setting;
    visit (WholeNumberIn { "lineGraphNodes", "numNodes", LineGraphSettings::minNodes, LineGraphSettings::maxNodes },
           records.numNodes...);
    visit (NodeSlots { "lineGraphNodes", LineGraphSettings::maxNodes }, records.nodeArray...);
}
