#pragma once

#include "LayoutLeds.h"
#include "Modes.h"
#include "SettingRules.h"

#include <juce_core/juce_core.h>

#include <array>

// Every saved setting, each listed once: its field with its default in a
// record below, and its key and allowed values in that record's visit
// function. The records are templates over how they hold their values, so the
// same list makes the plain snapshot a file is written from (Plain) and the
// live model the engine reads (Shared). Visiting them in the order below is
// the order of the ".manta" file.

// The values the panel offers for settings chosen from a list.
struct SettingChoices
{
    static constexpr int controllerNumbers[] = { 1, 2, 3, 4, 7, 10, 11, 5 };
    static constexpr int padControllerNumbers[] = { 1, 2, 3, 4, 7, 10, 11, -1 }; // -1: channel pressure
    static constexpr float thinningValues[] = { 0.0f, 0.2f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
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
};

template <typename Visit, typename... Records>
void visitPanelSettings (Visit&& visit, Records&... records)
{
    using namespace setting;
    using C = SettingChoices;
    visit (Flag { "fastVel" }, records.fastVel...);
    visit (WholeNumber { "channel", 1, 16 }, records.channel...);
    visit (WholeNumber { "pollInterval", 1, 6 }, records.pollInterval...);
    visit (ModeNumber<EditMode> { "editMode" }, records.editMode...);
    visit (OneOf<float, 7> { "thin", C::thinningValues }, records.thin...);
    visit (OneOf<int, 8> { "slider0CC", C::controllerNumbers }, records.slider0CC...);
    visit (OneOf<int, 8> { "slider1CC", C::controllerNumbers }, records.slider1CC...);
    visit (WholeNumber { "numMultiChannels", 2, 16 }, records.numMultiChannels...);
    visit (ModeNumber<ExpressionMode> { "expressionMode" }, records.expressionMode...);
    visit (OneOf<int, 8> { "ccToUse", C::padControllerNumbers }, records.ccToUse...);
    visit (Flag { "hirescc" }, records.hirescc...);
    visit (Flag { "exprOut" }, records.exprOut...);
    // Added after the first files were written: a file without it plays on channel 1, as before.
    visit (WholeNumber { "expChan", 1, 16, WholeNumber::quietWhenMissing }, records.expChan...);
    // Added later as well: MPE had shared "numMultiChannels"; a file without
    // it takes the whole zone, as MPE senders do by default.
    visit (WholeNumber { "mpeMembers", 1, 15, WholeNumber::quietWhenMissing }, records.mpeMembers...);
    // Added later still: a file without it plays polyphonically, as all files did.
    visit (ModeNumber<PolyMono> { "polyMono", WholeNumber::quietWhenMissing }, records.polyMono...);
    // Added with tunings: the pitch-bend range receivers are told, in
    // semitones; a file without them takes the receivers' usual ranges.
    visit (WholeNumber { "mpeBendRange", 1, 96, WholeNumber::quietWhenMissing }, records.mpeBendRange...);
    visit (WholeNumber { "multiBendRange", 1, 96, WholeNumber::quietWhenMissing }, records.multiBendRange...);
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
    visit (ModeNumber<ActiveLayout> { "activeLayout", WholeNumber::quietWhenMissing }, records.activeLayout...);
    visit (ModeNumber<ActiveCurve> { "activeCurve", WholeNumber::quietWhenMissing }, records.activeCurve...);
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
    std::array<Holder<int>, LayoutLeds::padArraySize> padLedArrayIso {};
    std::array<Holder<int>, LayoutLeds::pitchClassArraySize> pitchClassLedArrayIso {};
    std::array<Holder<int>, LayoutLeds::midiNoteArraySize> midiNoteLedArrayIso {};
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
    visit (Entries<int> { "padLedArrayIso", 0, 2, 50 }, records.padLedArrayIso...);
    visit (Entries<int> { "pitchClassLedArrayIso", 0, 2, 14 }, records.pitchClassLedArrayIso...);
    visit (Entries<int> { "midiNoteLedArrayIso", 0, 2, LayoutLeds::midiNoteArraySize }, records.midiNoteLedArrayIso...);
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
    std::array<Holder<int>, LayoutLeds::padArraySize> padLedArrayArb {};
    std::array<Holder<int>, LayoutLeds::pitchClassArraySize> pitchClassLedArrayArb {};
    std::array<Holder<int>, LayoutLeds::midiNoteArraySize> midiNoteLedArrayArb {};
};

template <typename Visit, typename... Records>
void visitArbLayoutSettings (Visit&& visit, Records&... records)
{
    using namespace setting;
    visit (ModeNumber<DeviceLedMode> { "ledMantaModeArb" }, records.ledMantaModeArb...);
    visit (ModeNumber<LedSettingMode> { "settingModeArb" }, records.settingModeArb...);
    visit (Entries<int> { "arbNote", lowestStoredNote, highestStoredNote, 50 }, records.arbNote...);
    visit (Entries<int> { "padLedArrayArb", 0, 2, 50 }, records.padLedArrayArb...);
    visit (Entries<int> { "pitchClassLedArrayArb", 0, 2, 14 }, records.pitchClassLedArrayArb...);
    visit (Entries<int> { "midiNoteLedArrayArb", 0, 2, LayoutLeds::midiNoteArraySize }, records.midiNoteLedArrayArb...);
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
