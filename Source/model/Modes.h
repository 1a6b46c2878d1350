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

// Whether a mode gives every note a channel of its own: only then can a note
// be bent to its own pitch, and a tuning be played in tune.
constexpr bool givesEachNoteItsChannel (ExpressionMode mode)
{
    return mode == ExpressionMode::multiChannelCc || mode == ExpressionMode::mpe;
}

// What the status line and the "Tuning" menu say when a tuning is loaded
// while such a mode is not chosen.
constexpr const char* tuningPlaysUntunedMessage =
    "Poly aftertouch and CC one channel play the tuning untuned: choose MPE or Multi channel CC";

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

// The colour of a pad's LED. Files hold these numbers, and the editors cycle
// through the colours in this order.
enum class LedColour
{
    off = 0,
    yellow = 1,
    red = 2
};

// How the pads a host lights through "MantaIn" meet the layout's own colours:
// over them (a pad the host leaves dark shows the layout's colour), or
// instead of them (a pad the host leaves dark is dark).
enum class HostLedMode
{
    overlay = 1,
    replace = 2
};

// The range of numbers each mode takes, and the error a number outside it
// raises; the messages are the ones the program has always shown.
struct ModeNumberRange
{
    int lowest;
    int highest;
    const char* error;
};

// A mode without a range of its own below does not compile.
template <typename Mode>
constexpr ModeNumberRange noRangeFor()
{
    static_assert (sizeof (Mode) == 0, "every mode needs its range of numbers");
    return {};
}

template <typename Mode>
inline constexpr ModeNumberRange modeNumbers = noRangeFor<Mode>();

template <>
inline constexpr ModeNumberRange modeNumbers<ExpressionMode> { 1, 5, "Invalid expressionmode" };
template <>
inline constexpr ModeNumberRange modeNumbers<PolyMono> { 1, 3, "polymono mode fuckup" };
template <>
inline constexpr ModeNumberRange modeNumbers<EditMode> { 1, 4, "edit mode error" };
template <>
inline constexpr ModeNumberRange modeNumbers<ActiveLayout> { 1, 2, "active layout error" };
template <>
inline constexpr ModeNumberRange modeNumbers<ActiveCurve> { 1, 2, "active curve error" };
template <>
inline constexpr ModeNumberRange modeNumbers<LedSettingMode> { 1, 3, "invalid ledsetting Mode" };
template <>
inline constexpr ModeNumberRange modeNumbers<DeviceLedMode> { 0, 2, "invalid ledsetting Mode" };
template <>
inline constexpr ModeNumberRange modeNumbers<HostLedMode> { 1, 2, "invalid host LED mode" };
template <>
inline constexpr ModeNumberRange modeNumbers<LedColour> { 0, 2, "Invalid int led colour code" };

template <typename Mode>
constexpr int numberOf (Mode mode)
{
    return static_cast<int> (mode);
}

template <typename Mode>
constexpr bool isValidModeNumber (int number)
{
    return number >= modeNumbers<Mode>.lowest && number <= modeNumbers<Mode>.highest;
}

// The mode a number stands for; throws std::invalid_argument for any other number.
template <typename Mode>
Mode modeFromNumber (int number)
{
    if (! isValidModeNumber<Mode> (number))
        throw std::invalid_argument (modeNumbers<Mode>.error);
    return static_cast<Mode> (number);
}

// Throws for a value that holds no named mode (one cast from a stray number).
template <typename Mode>
Mode checkedMode (Mode mode)
{
    return modeFromNumber<Mode> (numberOf (mode));
}
