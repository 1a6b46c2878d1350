#pragma once

#include "Controls.h"
#include "MantaData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>
#include <string>

// Combo boxes bound to the panel's saved settings through their rules in the
// settings description (PanelRules in SettingsRecords.h): a box names its
// setting by its rule, so a setting that does not exist does not compile. The
// rule gives the box its items, the labels beside the values, and the item
// ids follow from it: a whole number is its own id, a mode its number, an item
// of a list its position + 1, a flag 1 (off) or 2 (on).
namespace settingbox
{
// The property that holds the key of the setting a box is bound to, by which
// the panel's boxes can be found for their settings.
inline const juce::Identifier boundSetting { "boundSetting" };

// What the status line says when a box shows no value of its setting.
template <typename Rule>
std::string errorFor (const Rule& rule)
{
    return std::string (rule.key) + " setting error";
}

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
        throw std::invalid_argument (errorFor (rule));
    return rule.values[id - 1];
}

// A box's items: their texts in order, the first with firstId, the next
// with the id after it, and so on.
struct Items
{
    juce::StringArray texts;
    int firstId = 1;
};

template <typename Rule>
void requireLabels (const Rule& rule)
{
    if (! rule.hasLabels())
        throw std::logic_error (std::string (rule.key) + " has no labels for a box");
}

inline Items itemsFor (const setting::Flag& rule)
{
    requireLabels (rule);
    return { { rule.labels[0], rule.labels[1] }, 1 };
}

inline Items itemsFor (const setting::WholeNumber& rule)
{
    requireLabels (rule);
    auto texts = controls::numbered (rule.labels.before, rule.lowest, rule.highest, rule.labels.after);
    if (rule.labels.forOne != nullptr && rule.lowest <= 1 && rule.highest >= 1)
        texts.set (1 - rule.lowest, rule.labels.forOne);
    return { texts, rule.lowest };
}

template <typename Mode>
Items itemsFor (const setting::ModeNumber<Mode>& rule)
{
    requireLabels (rule);
    juce::StringArray texts;
    for (const char* label : rule.labels)
        texts.add (label);
    return { texts, modeNumbers<Mode>.lowest };
}

template <typename T, size_t N>
Items itemsFor (const setting::OneOf<T, N>& rule)
{
    juce::StringArray texts;
    for (const char* label : rule.labels)
        texts.add (label);
    return { texts, 1 };
}

// Sets the box up with its setting's items, the default value selected, and
// binds it to the setting.
template <typename Rule>
void setUp (juce::Component& parent, juce::ComboBox& box, const juce::String& id, const juce::String& tooltip,
            const Rule& rule, bool enabled = true)
{
    const auto items = itemsFor (rule);
    const PanelSettings<Plain> defaults;
    int selected = 0;
    withPanelSetting (rule, defaults, [&] (const auto& value) { selected = idFor (rule, value); });
    controls::setUpComboBox (parent, box, id, tooltip, items.texts, selected, enabled, items.firstId);
    box.getProperties().set (boundSetting, juce::String (rule.key));
}

// Selects the item that shows the setting's value, without notifying;
// throws when no item shows it.
template <typename Rule>
void load (juce::ComboBox& box, const Rule& rule, const MantaData& data)
{
    withPanelSetting (rule, static_cast<const PanelSettings<Shared>&> (data), [&] (const auto& field) {
        const int id = idFor (rule, setting::valueOf (field));
        if (box.indexOfItemId (id) < 0)
            throw std::invalid_argument (errorFor (rule));
        box.setSelectedId (id, juce::dontSendNotification);
    });
}

// Stores the value the selected item shows; throws when no item is selected.
template <typename Rule>
void store (const juce::ComboBox& box, const Rule& rule, MantaData& data)
{
    const int id = box.getSelectedId();
    if (id == 0)
        throw std::invalid_argument (errorFor (rule));
    withPanelSetting (rule, static_cast<PanelSettings<Shared>&> (data),
                      [&] (auto& field) { setting::assign (field, valueFor (rule, id)); });
}
} // namespace settingbox
