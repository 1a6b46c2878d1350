#pragma once

#include "MantaData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <string>
#include <stdexcept>

// Combo boxes that show one of the panel's saved settings. The box's item ids
// follow from the setting's rule: a whole number is its own id, a mode its
// number, an item of a list its position + 1, a flag 1 (off) or 2 (on). So the
// description of the settings drives what every box shows.
namespace settingbox
{
inline const char* keyOf (const setting::Flag& rule) { return rule.key; }
inline const char* keyOf (const setting::WholeNumber& rule) { return rule.key; }
template <typename Mode>
const char* keyOf (const setting::ModeNumber<Mode>& rule) { return rule.key; }
template <typename T, size_t N>
const char* keyOf (const setting::OneOf<T, N>& rule) { return rule.key; }

inline int idFor (const setting::Flag&, bool value) { return value ? 2 : 1; }
inline int idFor (const setting::WholeNumber&, int value) { return value; }
template <typename Mode>
int idFor (const setting::ModeNumber<Mode>&, Mode value) { return numberOf (value); }
template <typename T, size_t N>
int idFor (const setting::OneOf<T, N>& rule, T value)
{
    const int index = rule.indexOf (value);
    return index < 0 ? 0 : index + 1;
}

inline bool valueFor (const setting::Flag&, int id) { return id == 2; }
inline int valueFor (const setting::WholeNumber&, int id) { return id; }
template <typename Mode>
Mode valueFor (const setting::ModeNumber<Mode>&, int id) { return modeFromNumber<Mode> (id); }
template <typename T, size_t N>
T valueFor (const setting::OneOf<T, N>& rule, int id)
{
    if (id < 1 || id > static_cast<int> (N))
        throw std::invalid_argument (std::string (rule.key) + " setting error");
    return rule.values[id - 1];
}

// Selects the item that shows the setting's value, without notifying;
// throws `error` when no item shows it.
inline void load (juce::ComboBox& box, const char* key, const MantaData& data, const char* error)
{
    visitPanelSettings (
        [&] (const auto& rule, const auto& field) {
            if (std::strcmp (keyOf (rule), key) != 0)
                return;
            const int id = idFor (rule, setting::valueOf (field));
            if (box.indexOfItemId (id) < 0)
                throw std::invalid_argument (error);
            box.setSelectedId (id, juce::dontSendNotification);
        },
        static_cast<const PanelSettings<Shared>&> (data));
}

// Stores the value the selected item shows; throws `error` when no item is selected.
inline void store (const juce::ComboBox& box, const char* key, MantaData& data, const char* error)
{
    const int id = box.getSelectedId();
    if (id == 0)
        throw std::invalid_argument (error);
    visitPanelSettings (
        [&] (const auto& rule, auto& field) {
            if (std::strcmp (keyOf (rule), key) == 0)
                setting::assign (field, valueFor (rule, id));
        },
        static_cast<PanelSettings<Shared>&> (data));
}
} // namespace settingbox
