/*
 * Decides the colour each pad shows from three layers: a temporary picture, then the host's colour
 * for the pad's note, then the layout's own colour. Setters store into atomics that colourOf reads
 * without a lock. Showing or ending a picture leaves the host's colours untouched, so they return
 * afterwards.
 */
#include "PadLightOverlays.h"

LedColour PadLightOverlays::hostColourForVelocity (int velocity)
{
    if (velocity <= 0)
        return LedColour::off;
    return velocity < 64 ? LedColour::yellow : LedColour::red;
}

void PadLightOverlays::setHostColour (int note, LedColour colour)
{
    if (note >= 0 && note < numNotes)
        hostColours[static_cast<size_t> (note)].store (colour);
}

LedColour PadLightOverlays::hostColour (int note) const
{
    return note >= 0 && note < numNotes ? hostColours[static_cast<size_t> (note)].load() : LedColour::off;
}

void PadLightOverlays::clearHostColours()
{
    for (auto& colour : hostColours)
        colour.store (LedColour::off);
}

void PadLightOverlays::showPicture (const Picture& shown)
{
    for (size_t pad = 0; pad < picture.size(); ++pad)
        picture[pad].store (shown[pad]);
    // Set after the colours, so a reader that sees the flag turn true finds the new picture
    // already stored.
    pictureShown.store (true);
}

void PadLightOverlays::endPicture()
{
    pictureShown.store (false);
}

LedColour PadLightOverlays::colourOf (int pad, int note, LedColour layoutColour, HostLedMode mode) const
{
    if (pad < 0 || pad >= numPads)
        return LedColour::off;
    if (pictureShown.load())
        return picture[static_cast<size_t> (pad)].load();

    const auto host = hostColour (note);
    if (host != LedColour::off)
        return host;
    return checkedMode (mode) == HostLedMode::overlay ? layoutColour : LedColour::off;
}

PadLightOverlays::Picture PadLightOverlays::setNumberPicture (int number)
{
    Picture shown {};
    // Number 3 gives pads 0 and 1 yellow and pad 2 red. Zero leaves all pads off, and a number
    // above 48 lights all of them yellow with no red.
    for (int pad = 0; pad < number && pad < numPads; ++pad)
        shown[static_cast<size_t> (pad)] = pad == number - 1 ? LedColour::red : LedColour::yellow;
    return shown;
}

PadLightOverlays::Picture PadLightOverlays::errorPicture()
{
    Picture shown {};
    shown.fill (LedColour::red);
    return shown;
}
