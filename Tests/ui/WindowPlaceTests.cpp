// A window the X server has somewhere else than JUCE believes: found, and
// JUCE brought to the real place, without the window moving.

// Google Test first: the X headers' macros (None, Bool) break its own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorTestHelpers.h"
#include "WindowPlace.h"

namespace
{
int ignoreXError (::Display*, XErrorEvent*) { return 0; }

// JUCE unloads the X library at its shutdown; the caches Xlib keeps for the
// life of the process would then be reported as leaks of an unknown library,
// which the leak checker's suppressions for Xlib cannot name. Kept loaded,
// they are named and let pass.
void keepTheXLibraryLoaded()
{
    static void* const kept = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);
    (void) kept;
}

// A plain window on the desktop, shown and settled. The program, a JUCE
// application, ignores X errors; a test binary is not one, and without a
// window manager JUCE asks for window properties by names the server does
// not know yet, which Xlib's own handler would end the process for.
struct ShownWindow
{
    ShownWindow()
    {
        juce::XWindowSystem::getInstance(); // loads the X library JUCE calls through
        keepTheXLibraryLoaded();
        previousHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
        window.setBounds (100, 120, 240, 160);
        window.addToDesktop (0);
        window.setVisible (true);
        pump (300);
    }
    ~ShownWindow()
    {
        window.removeFromDesktop();
        juce::X11Symbols::getInstance()->xSetErrorHandler (previousHandler);
    }

    juce::ComponentPeer& peer() { return *window.getPeer(); }
    ::Window native() { return (::Window) window.getPeer()->getNativeHandle(); }

    XErrorHandler previousHandler = nullptr;
    juce::Component window;
};

// Moves the window on the server and takes the server's reports of it off
// JUCE's queue before JUCE reads them: JUCE still believes the old place, as
// after a report lost to a window manager framing the window at the wrong
// moment.
void moveBehindJucesBack (::Window window, juce::Point<int> to, juce::Rectangle<int> size)
{
    auto* xWindows = juce::XWindowSystem::getInstance();
    auto* display = xWindows->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    x->xMoveResizeWindow (display, window, to.x, to.y, (unsigned int) size.getWidth(), (unsigned int) size.getHeight());
    x->xSync (display, False);
    XEvent report;
    while (x->xCheckTypedWindowEvent (display, window, ConfigureNotify, &report))
    {
    }
}
} // namespace

TEST (WindowPlace, AWindowMovedWithoutJuceHearingIsFoundAtItsRealPlace)
{
    ShownWindow shown;
    auto* xWindows = juce::XWindowSystem::getInstanceWithoutCreating();
    if (xWindows == nullptr || xWindows->getDisplay() == nullptr)
        GTEST_SKIP() << "no X display";
    ASSERT_NE (shown.window.getPeer(), nullptr);
    ASSERT_EQ (shown.peer().getBounds().getPosition(), juce::Point<int> (100, 120)) << "the window settled where it was put";
    EXPECT_TRUE (WindowPlace::believedPlaceIsReal (shown.peer())) << "nothing to mend before the move";

    moveBehindJucesBack (shown.native(), { 310, 205 }, shown.peer().getBounds());
    pump (200);
    ASSERT_EQ (shown.peer().getBounds().getPosition(), juce::Point<int> (100, 120))
        << "JUCE heard of the move: the fixture does not show the fault";

    EXPECT_FALSE (WindowPlace::believedPlaceIsReal (shown.peer())) << "the fault is seen";
    // Looked at again as the window does. JUCE handles X events when the
    // connection has news; an event another call read off the connection
    // first waits in Xlib's queue for the next news, which the next look
    // brings (seen under emulation).
    bool real = false;
    for (int look = 0; look < 20 && ! real; ++look)
    {
        pump (100);
        real = WindowPlace::believedPlaceIsReal (shown.peer());
    }
    EXPECT_TRUE (real) << "JUCE took in the real place within 20 looks";
    EXPECT_EQ (shown.peer().getBounds().getPosition(), juce::Point<int> (310, 205)) << "JUCE reads the real place";
    EXPECT_EQ (shown.window.getScreenPosition(), juce::Point<int> (310, 205)) << "and so does the component";
    EXPECT_EQ (shown.peer().getBounds().getWidth(), 240) << "the size is left alone";
    EXPECT_EQ (shown.peer().getBounds().getHeight(), 160);
}
