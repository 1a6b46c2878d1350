#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where a top-level window really is, as the X server has it, against where
// JUCE believes it is.
//
// JUCE takes a window to be where it last asked it to go until the server
// reports otherwise. A window manager that frames the window while JUCE is
// still placing it (seen on a busy machine) can leave the window elsewhere
// without a report, and JUCE's idea then stays off for good. Buttons judge
// whether the pointer is over them from the pointer's place on the screen
// and the window's believed place: with the two apart, every tap on a button
// is ignored until the window is moved, which on a touchscreen board whose
// window never moves means for the whole evening.
namespace WindowPlace
{
    // Whether the window's believed top-left corner is its real one. When it
    // is not, JUCE is made to read the window's place from the server again
    // (as when the window manager moves it), and the answer is false; the
    // believed place is right once JUCE has handled that, on the message
    // thread. JUCE handles X events when its connection has news, so one
    // read off the connection by another call can wait for the next: a
    // caller looks again a little later until the answer is true. True for a
    // window that has no native window yet.
    bool believedPlaceIsReal (juce::ComponentPeer& peer);
}
