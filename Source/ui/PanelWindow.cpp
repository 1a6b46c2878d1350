#include "PanelWindow.h"
#include "WindowPlace.h"

PanelWindow::PanelWindow (Instrument& instrument, const MainContentComponent::StartUp& startUp)
    : DocumentWindow ({}, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    auto* content = new MainContentComponent (instrument, startUp);
    setContentOwned (content, true);
    setName (content->title());
    content->onTitleChanged = [this] (const juce::String& title) { setName (title); };
    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);

    // JUCE's own restoring places the window inside the window manager's
    // frame as it was saved with it; plain bounds would move the window
    // down by the title bar's height at every start.
    // JUCE then takes the size as the frame's and makes the window smaller
    // by the frame; the size the window had is set again after.
    const auto& memory = instrument.memory();
    const auto remembered = rememberedBounds (memory);
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (remembered);
    const auto placed = display != nullptr ? placedOnScreen (remembered, display->userArea) : juce::Rectangle<int>();
    const bool restored = ! remembered.isEmpty() && display != nullptr
                          && restoreWindowStateFromString (placed.toString() + " " + memory.windowFrame());
    if (restored)
        setSize (placed.getWidth(), placed.getHeight());
    else if (const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        setBounds (placedOnScreen (primary->userArea.withSizeKeepingCentre (openingSize, openingSize), primary->userArea));
    else
        centreWithSize (openingSize, openingSize);

    setVisible (true);
    handKeyboardToPanel();

    // Restoring asks the window manager for the frame twice; one that frames
    // the window in between (a slow board, a busy machine) has the window
    // made smaller by its frame, and a window remembered so shrinks further
    // at each start. Looked at again while the frame may still come.
    if (restored)
    {
        sizeRestored = { placed.getWidth(), placed.getHeight() };
        shrinkLooksLeft = looksAfterAChange;
    }
    frameLooksLeft = looksAfterAChange;
    lookAtThePlaceForAWhile();
}

// After every move or resize, whoever made it, the window's place is looked
// at again for a while: a window manager busy framing the window can leave
// it elsewhere than JUCE believes, and taps on buttons would go unanswered.
void PanelWindow::moved()
{
    DocumentWindow::moved();
    lookAtThePlaceForAWhile();
}

void PanelWindow::resized()
{
    DocumentWindow::resized();
    lookAtThePlaceForAWhile();
}

void PanelWindow::lookAtThePlaceForAWhile()
{
    placeLooksLeft = looksAfterAChange;
    if (! isTimerRunning())
        startTimer (lookIntervalMs);
}

void PanelWindow::timerCallback()
{
    if (shrinkLooksLeft > 0)
    {
        --shrinkLooksLeft;
        undoShrinkingByTheFrame (sizeRestored);
    }
    if (frameLooksLeft > 0)
    {
        --frameLooksLeft;
        bringTheFrameOntoTheScreen();
    }
    if (placeLooksLeft > 0)
    {
        --placeLooksLeft;
        if (auto* peer = getPeer())
            WindowPlace::believedPlaceIsReal (*peer);
    }
    if (shrinkLooksLeft == 0 && placeLooksLeft == 0 && frameLooksLeft == 0)
        stopTimer();
}

// Placed at the start without its frame, which comes later: a title bar
// above the top of a small screen could not be grabbed to move the window,
// and a status line below its bottom would not be seen. Only at the start;
// a window the user moves partly off the screen stays there.
void PanelWindow::bringTheFrameOntoTheScreen()
{
    auto* peer = getPeer();
    if (peer == nullptr || isFullScreen() || isMinimised())
        return;
    const auto frame = peer->getFrameSizeIfPresent();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (! frame || display == nullptr)
        return;
    const auto fitted = fittedWithItsFrame (getScreenBounds(), *frame, display->userArea);
    if (fitted != getScreenBounds())
        setBounds (fitted);
}

void PanelWindow::undoShrinkingByTheFrame (juce::Point<int> wanted)
{
    auto* peer = getPeer();
    if (peer == nullptr || isFullScreen() || isMinimised())
        return;
    const auto frame = peer->getFrameSizeIfPresent();
    if (! frame)
        return;
    // Only the size the fault leaves: a size the user chose meanwhile stays.
    if (getWidth() == wanted.x - frame->getLeftAndRight() && getHeight() == wanted.y - frame->getTopAndBottom())
        setSize (wanted.x, wanted.y);
}

PanelWindow::~PanelWindow()
{
    if (auto* content = dynamic_cast<MainContentComponent*> (getContentComponent()))
        content->instrument().memory().rememberWindowState (getWindowStateAsString());
}

MainContentComponent& PanelWindow::panel()
{
    return *dynamic_cast<MainContentComponent*> (getContentComponent());
}

juce::Rectangle<int> PanelWindow::rememberedBounds (const LastSettingsFile& memory)
{
    const auto numbers = memory.windowBounds();
    if (numbers.size() != 4)
        return {};
    return { numbers[0], numbers[1], numbers[2], numbers[3] };
}

namespace
{
int sizeWithin (int size, int minimum, int screenSize)
{
    return juce::jmax (minimum, juce::jmin (juce::jlimit (minimum, PanelWindow::maximumSize, size), screenSize));
}
} // namespace

juce::Rectangle<int> PanelWindow::placedOnScreen (juce::Rectangle<int> wanted, juce::Rectangle<int> screen)
{
    const auto placed = wanted.withSize (sizeWithin (wanted.getWidth(), minimumWidth, screen.getWidth()),
                                         sizeWithin (wanted.getHeight(), minimumHeight, screen.getHeight()));
    return placed.constrainedWithin (screen);
}

juce::Rectangle<int> PanelWindow::fittedWithItsFrame (juce::Rectangle<int> window, juce::BorderSize<int> frame,
                                                      juce::Rectangle<int> screen)
{
    const auto outer = frame.addedTo (window);
    if (screen.contains (outer))
        return window;
    const auto width = sizeWithin (window.getWidth(), minimumWidth, screen.getWidth() - frame.getLeftAndRight());
    const auto height = sizeWithin (window.getHeight(), minimumHeight, screen.getHeight() - frame.getTopAndBottom());
    // On a screen smaller than the smallest window, its top left (the title
    // bar, by which it can be moved) stays on it.
    const auto placeAlong = [] (int start, int length, int screenStart, int screenLength) {
        return juce::jmax (screenStart, juce::jmin (start, screenStart + screenLength - length));
    };
    const auto fittedWidth = width + frame.getLeftAndRight();
    const auto fittedHeight = height + frame.getTopAndBottom();
    const juce::Rectangle<int> fitted (placeAlong (outer.getX(), fittedWidth, screen.getX(), screen.getWidth()),
                                       placeAlong (outer.getY(), fittedHeight, screen.getY(), screen.getHeight()),
                                       fittedWidth, fittedHeight);
    return frame.subtractedFrom (fitted);
}

void PanelWindow::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();
    if (isActiveWindow())
        handKeyboardToPanel();
}

void PanelWindow::focusGained (FocusChangeType cause)
{
    // The system gives the focus to the window itself when it maps it or
    // makes it active again; the panel, not its frame, handles the keys.
    DocumentWindow::focusGained (cause);
    handKeyboardToPanel();
}

void PanelWindow::handKeyboardToPanel()
{
    auto* content = getContentComponent();
    if (content != nullptr && content->isShowing() && ! content->hasKeyboardFocus (true))
        content->grabKeyboardFocus();
}
