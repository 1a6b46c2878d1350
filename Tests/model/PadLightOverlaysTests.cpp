/*
 * Checks which colour a pad shows when several sources want it: a picture hides the rest, then
 * comes the host's colour, then the layout's. Set pictures are built from the number alone and
 * compared pad by pad.
 */
#include "PadLightOverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST (PadLightOverlays, ASetNumberCountsFromTheFirstPadAndEndsRedOnItsOwn)
{
    using Y = std::vector<int>;
    struct Case
    {
        int number;
        Y yellow;
        int red;
    };
    // Set 1 has no yellow pad and set 48 uses the last pad there is. The yellow list for 48 is
    // left empty because the loop works it out as every pad below 47.
    for (const auto& c : { Case { 1, {}, 0 }, Case { 3, { 0, 1 }, 2 }, Case { 48, {}, 47 } })
    {
        const auto picture = PadLightOverlays::setNumberPicture (c.number);
        for (int pad = 0; pad < PadLightOverlays::numPads; ++pad)
        {
            const bool yellow = c.number == 48 ? pad < 47 : std::find (c.yellow.begin(), c.yellow.end(), pad) != c.yellow.end();
            const auto expected = pad == c.red ? LedColour::red : yellow ? LedColour::yellow : LedColour::off;
            EXPECT_EQ (picture[static_cast<size_t> (pad)], expected) << "set " << c.number << ", pad " << pad;
        }
    }
    // Never the same as the error's picture, whatever the set.
    for (int number = 1; number <= 48; ++number)
        EXPECT_NE (PadLightOverlays::setNumberPicture (number), PadLightOverlays::errorPicture()) << number;
}

TEST (PadLightOverlays, APictureHidesHostAndLayoutUntilItEnds)
{
    PadLightOverlays lights;
    lights.setHostColour (40, LedColour::yellow);
    // The picture of set 2 is yellow on pad 0 and red on pad 1, so pad 5 is off although the host
    // and the layout both give it a colour.
    lights.showPicture (PadLightOverlays::setNumberPicture (2));
    EXPECT_EQ (lights.colourOf (1, 40, LedColour::off, HostLedMode::overlay), LedColour::red);
    EXPECT_EQ (lights.colourOf (5, 40, LedColour::red, HostLedMode::overlay), LedColour::off);
    lights.endPicture();
    EXPECT_EQ (lights.colourOf (5, 40, LedColour::red, HostLedMode::overlay), LedColour::yellow) << "the host's colour is kept";
    // The host coloured 40 and not 41, so in overlay mode the layout's red comes through.
    EXPECT_EQ (lights.colourOf (5, 41, LedColour::red, HostLedMode::overlay), LedColour::red);
    EXPECT_EQ (lights.colourOf (5, 200, LedColour::red, HostLedMode::replace), LedColour::off) << "a pad beyond MIDI";
}
