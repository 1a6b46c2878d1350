#pragma once

#include "Modes.h"

#include <array>
#include <atomic>
#include <cstddef>

// How a saved setting is described: its key in a ".manta" file, the values
// it may take and, for a setting the panel shows in a box, the labels beside
// the values. The records in SettingsRecords.h list every setting once with
// one of these rules; the file writer, the file reader, snapshots, applying
// a snapshot, comparing and the panel all walk that one list.

// How a record holds its values: plainly (a snapshot, a file's content) or as
// atomics that the engine thread reads while the message thread writes them.
template <typename T>
using Plain = T;
template <typename T>
using Shared = std::atomic<T>;

namespace setting
{
// true or false, saved as 1 or 0.
struct Flag
{
    const char* key;
    // The labels of off and on; none when no box shows the setting.
    std::array<const char*, 2> labels {};

    constexpr bool hasLabels() const { return labels[0] != nullptr && labels[1] != nullptr; }
};

// What a box shows beside a whole number: the number between two texts, and
// a text of its own for 1 where the plural would read wrong.
struct NumberLabels
{
    const char* before = nullptr; // none when no box shows the setting
    const char* after = "";
    const char* forOne = nullptr;
};

// A whole number within a range.
struct WholeNumber
{
    static constexpr bool quietWhenMissing = false;

    const char* key;
    int lowest;
    int highest;
    NumberLabels labels {};
    // A file without the key takes the default; false: without naming it.
    bool namedWhenMissing = true;

    constexpr bool hasLabels() const { return labels.before != nullptr; }
};

// A mode (an enum class), saved as its number.
template <typename Mode>
struct ModeNumber
{
    // One label per mode, the lowest number first.
    using Labels = std::array<const char*, static_cast<size_t> (modeNumbers<Mode>.highest - modeNumbers<Mode>.lowest + 1)>;

    const char* key;
    Labels labels {}; // none when no box shows the setting
    // A file without the key takes the default; false: without naming it.
    bool namedWhenMissing = true;

    constexpr bool hasLabels() const
    {
        for (const char* label : labels)
            if (label == nullptr)
                return false;
        return true;
    }
};

// One value of a fixed list, in the order the panel offers them, each with
// the label beside it.
template <typename T, size_t N>
struct OneOf
{
    const char* key;
    const T (&values)[N];
    const char* const (&labels)[N];

    constexpr bool hasLabels() const { return true; }

    // Position of a value in the list, -1 when it is not in it.
    int indexOf (T value) const
    {
        for (size_t i = 0; i < N; ++i)
            if (values[i] == value)
                return static_cast<int> (i);
        return -1;
    }
};

// An array saved as a child element with one attribute per entry ("i0",
// "i1", ...), each a number within a range. Only the first `saved` entries
// go to the file; the rest of the array keeps its defaults.
template <typename T>
struct Entries
{
    const char* element;
    T lowest;
    T highest;
    size_t saved;
};

// An attribute of a child element instead of the root.
struct WholeNumberIn
{
    const char* element;
    const char* key;
    int lowest;
    int highest;
};

// A text kept whole as an attribute of a child element, which is written
// only while the text is not empty. A file without it holds an empty text.
struct TextIn
{
    const char* element;
    const char* key;
};

// The line graph's node slots: "x0", "y0" ... in a child element. What the
// nodes in use must satisfy is checked after reading (see MantaSettings).
struct NodeSlots
{
    const char* element;
    size_t saved;
};

// ---- reading and writing a value however it is held ----

template <typename T>
T valueOf (const T& value)
{
    return value;
}

template <typename T>
T valueOf (const std::atomic<T>& value)
{
    return value.load();
}

template <typename T>
void assign (T& destination, const T& value)
{
    destination = value;
}

template <typename T>
void assign (std::atomic<T>& destination, const T& value)
{
    destination.store (value);
}

template <typename To, typename From>
void copyValue (To& destination, const From& source)
{
    assign (destination, valueOf (source));
}

template <typename To, typename From, size_t N>
void copyValue (std::array<To, N>& destination, const std::array<From, N>& source)
{
    for (size_t i = 0; i < N; ++i)
        copyValue (destination[i], source[i]);
}

// A visitor that copies every setting from the second record into the first.
struct CopyInto
{
    template <typename Rule, typename To, typename From>
    void operator() (const Rule&, To& destination, const From& source) const
    {
        copyValue (destination, source);
    }
};
} // namespace setting
