#pragma once

#include <stdexcept>

// The program's modes. Each is stored as its enum; it becomes a number only
// where a settings file or a combo box id needs one, and these numbers are the
// ones files have always held.

// What the pressure of held pads becomes.
enum class ExpressionMode
{
    polyAftertouch = 1,
    ccOneChannel = 2, // one controller or channel pressure on the base channel
    multiChannelCc = 3, // every note on a channel of its own, with its controller
    off = 4,
    mpe = 5 // MIDI Polyphonic Expression, lower zone
};

enum class PolyMono
{
    polyphonic = 1,
    monoLegato = 2,
    monoRetrig = 3
};

// Which editor the panel shows.
enum class EditMode
{
    lineGraph = 1,
    mapperGraph = 2,
    isoLayout = 3,
    freeLayout = 4
};

// Which note layout plays, whichever editor is shown.
enum class ActiveLayout
{
    isomorphic = 1,
    free = 2
};

// Which curve turns pad values into velocity and expression.
enum class ActiveCurve
{
    lineGraph = 1,
    mapperGraph = 2
};

// Which of a layout's three LED arrays decides the colours of its pads.
enum class LedSettingMode
{
    byPitchClass = 1,
    byPad = 2,
    byMidiNote = 3
};

// What the device itself shows of a layout's colours.
enum class DeviceLedMode
{
    redAndYellow = 0,
    redOnly = 1, // yellow shows on touch, by the device
    yellowOnTouchOnly = 2
};

// The range of numbers each mode takes, and the error a number outside it
// raises; the messages are the ones the program has always shown.
template <typename Mode>
struct ModeNumbers;

template <>
struct ModeNumbers<ExpressionMode>
{
    static constexpr int lowest = 1, highest = 5;
    static constexpr const char* error = "Invalid expressionmode";
};

template <>
struct ModeNumbers<PolyMono>
{
    static constexpr int lowest = 1, highest = 3;
    static constexpr const char* error = "polymono mode fuckup";
};

template <>
struct ModeNumbers<EditMode>
{
    static constexpr int lowest = 1, highest = 4;
    static constexpr const char* error = "edit mode error";
};

template <>
struct ModeNumbers<ActiveLayout>
{
    static constexpr int lowest = 1, highest = 2;
    static constexpr const char* error = "active layout error";
};

template <>
struct ModeNumbers<ActiveCurve>
{
    static constexpr int lowest = 1, highest = 2;
    static constexpr const char* error = "active curve error";
};

template <>
struct ModeNumbers<LedSettingMode>
{
    static constexpr int lowest = 1, highest = 3;
    static constexpr const char* error = "invalid ledsetting Mode";
};

template <>
struct ModeNumbers<DeviceLedMode>
{
    static constexpr int lowest = 0, highest = 2;
    static constexpr const char* error = "invalid ledsetting Mode";
};

template <typename Mode>
constexpr int numberOf (Mode mode)
{
    return static_cast<int> (mode);
}

template <typename Mode>
constexpr bool isValidModeNumber (int number)
{
    return number >= ModeNumbers<Mode>::lowest && number <= ModeNumbers<Mode>::highest;
}

// The mode a number stands for; throws std::invalid_argument for any other number.
template <typename Mode>
Mode modeFromNumber (int number)
{
    if (! isValidModeNumber<Mode> (number))
        throw std::invalid_argument (ModeNumbers<Mode>::error);
    return static_cast<Mode> (number);
}

// Throws for a value that holds no named mode (one cast from a stray number).
template <typename Mode>
Mode checkedMode (Mode mode)
{
    return modeFromNumber<Mode> (numberOf (mode));
}
