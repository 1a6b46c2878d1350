#pragma once

#include "SettingsRecords.h"

#include <juce_data_structures/juce_data_structures.h>

#include <stdexcept>
#include <type_traits>

// Every saved setting as plain values, with the defaults of a new model: the
// content of a ".manta" file, and a snapshot of the live model.
struct MantaSettings : PanelSettings<Plain>,
                       PlayingSettings,
                       IsoLayoutSettings<Plain>,
                       ArbLayoutSettings<Plain>,
                       MapperSettings,
                       LineGraphSettings,
                       TuningSettings
{
    // Visits every setting of the given records in the order of the file:
    // the panel's settings, what plays, the isomorphic layout, the free
    // layout, the drag mapper, the line graph and the tuning.
    template <typename Visit, typename... Records>
    static void visitAll (Visit&& visit, Records&... records)
    {
        visitPanelSettings (visit, part<PanelSettings<Plain>> (records)...);
        visitPlayingSettings (visit, part<PlayingSettings> (records)...);
        visitIsoLayoutSettings (visit, part<IsoLayoutSettings<Plain>> (records)...);
        visitArbLayoutSettings (visit, part<ArbLayoutSettings<Plain>> (records)...);
        visitMapperSettings (visit, part<MapperSettings> (records)...);
        visitLineGraphSettings (visit, part<LineGraphSettings> (records)...);
        visitTuningSettings (visit, part<TuningSettings> (records)...);
    }

    bool operator== (const MantaSettings& other) const;
    bool operator!= (const MantaSettings& other) const { return ! (*this == other); }

    // The tree of the file, named "dataTree".
    juce::ValueTree toValueTree() const;

    // Reads and checks a whole tree. A key or element that is missing keeps
    // its default and is added to missingKeys; a value the program cannot use
    // throws Invalid naming the key and the value. `playing` is what plays
    // in the model it is loaded into: a file that does not say which layout
    // and curve play keeps those (apart from what its shown editor makes
    // active, as such files always did). What was repaired of the shapes
    // older versions wrote is added to `repairs`.
    static MantaSettings fromValueTree (const juce::ValueTree& tree, juce::StringArray& missingKeys,
                                        juce::StringArray& repairs, const PlayingSettings& playing);

    class Invalid : public std::runtime_error
    {
    public:
        explicit Invalid (const juce::String& message) : std::runtime_error (message.toStdString()) {}
    };

    // How far a value read from a file may stray from a bound or from the
    // node before it, in curve units, and still be taken (and held at the
    // bound): the float rounding of positions computed on screen.
    static constexpr float nodeTolerance = 1.0e-3f;

    // How far beyond that a node read from a file may stray, and still be
    // repaired instead of refused: one pixel of the smallest line graph (a
    // 500 by 500 window gives it 390 by 200 pixels), as the previous release
    // wrote positions taken from the screen without holding them in order.
    static constexpr float pixelOfX = lastX / 390.0f;
    static constexpr float pixelOfY = 1.0f / 200.0f;

private:
    // One of the records a settings record is made of, as const as the whole.
    template <typename Part, typename Record>
    static auto& part (Record& record)
    {
        if constexpr (std::is_const_v<Record>)
            return static_cast<const Part&> (record);
        else
            return static_cast<Part&> (record);
    }
};
