/*
 * Supplies the PrintTo overloads that GoogleTest finds by argument type when it prints a value.
 * Each writes the number as well, so a value without a name can still be identified.
 */
#pragma once

#include "Modes.h"

#include <ostream>

// Modes print as their names in test failures, not as raw bytes.
inline void PrintTo (ExpressionMode mode, std::ostream* os)
{
    // These modes count from 1, so index 0 is a filler: 5 prints "mpe (5)", while 0 and 6 print as
    // invalid.
    static const char* const names[] = { "?", "polyAftertouch", "ccOneChannel", "multiChannelCc", "off", "mpe" };
    const int n = numberOf (mode);
    *os << (n >= 1 && n <= 5 ? names[n] : "invalid") << " (" << n << ")";
}

inline void PrintTo (PolyMono mode, std::ostream* os) { *os << "PolyMono " << numberOf (mode); }
inline void PrintTo (EditMode mode, std::ostream* os) { *os << "EditMode " << numberOf (mode); }
inline void PrintTo (LedSettingMode mode, std::ostream* os) { *os << "LedSettingMode " << numberOf (mode); }
inline void PrintTo (DeviceLedMode mode, std::ostream* os) { *os << "DeviceLedMode " << numberOf (mode); }
inline void PrintTo (ActiveLayout mode, std::ostream* os) { *os << "ActiveLayout " << numberOf (mode); }
inline void PrintTo (ActiveCurve mode, std::ostream* os) { *os << "ActiveCurve " << numberOf (mode); }
inline void PrintTo (LedColour colour, std::ostream* os)
{
    // Colours count from 0, so no filler is needed: 2 prints "red (2)".
    static const char* const names[] = { "off", "yellow", "red" };
    const int n = numberOf (colour);
    *os << (n >= 0 && n <= 2 ? names[n] : "invalid") << " (" << n << ")";
}
