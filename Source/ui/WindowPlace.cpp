// The X server's own view of the window is only reachable through JUCE's X
// layer, which this file alone opens up.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "WindowPlace.h"

namespace WindowPlace
{
    bool believedPlaceIsReal (juce::ComponentPeer& peer)
    {
        auto* xWindows = juce::XWindowSystem::getInstanceWithoutCreating();
        const auto window = (::Window) peer.getNativeHandle();
        if (xWindows == nullptr || window == 0 || xWindows->getDisplay() == nullptr)
            return true;

        const auto real = juce::Desktop::getInstance().getDisplays().physicalToLogical (xWindows->getWindowBounds (window, 0));
        if (real.getPosition() == peer.getBounds().getPosition())
            return true;

        // JUCE reads the window's place again when the server says the window
        // moved with its parent (a gravity event). Sent to the window itself,
        // it changes nothing else: unlike a configure event, it closes no menu
        // or question box that happens to be open.
        auto* display = xWindows->getDisplay();
        XEvent moved {};
        moved.xgravity.type = GravityNotify;
        moved.xgravity.send_event = True;
        moved.xgravity.display = display;
        moved.xgravity.event = window;
        moved.xgravity.window = window;
        moved.xgravity.x = real.getX();
        moved.xgravity.y = real.getY();
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        auto* x = juce::X11Symbols::getInstance();
        x->xSendEvent (display, window, False, StructureNotifyMask, &moved);
        x->xFlush (display);
        return false;
    }
}
