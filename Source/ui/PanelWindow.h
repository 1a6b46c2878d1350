#pragma once

#include "MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The window that holds the main panel, titled as the panel says (the
// settings file in use, and whether it is saved). Whenever it becomes the
// active window it hands the keyboard to the panel, so Ctrl+O and the other
// shortcuts work from the moment it shows, without a click; and it opens
// where and as large as it was left, kept on the screen.
class PanelWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    // The instrument outlives the window.
    PanelWindow (Instrument& instrument, const MainContentComponent::StartUp& startUp);
    // Remembers the window's place for the next run.
    ~PanelWindow() override;

    void activeWindowStatusChanged() override;
    void focusGained (FocusChangeType cause) override;

    MainContentComponent& panel();

    // The smallest window fits a seven-inch 800x480 touchscreen with a
    // title bar and a task bar.
    static constexpr int minimumWidth = 500;
    static constexpr int minimumHeight = 400;
    static constexpr int maximumSize = 1200;
    // A first start's size, centred on the screen when it fits.
    static constexpr int openingSize = 600;

    // The bounds a window wanting `wanted` gets on a screen whose free area
    // is `screen`: its size within the window's limits and the screen's,
    // and all of it on the screen.
    static juce::Rectangle<int> placedOnScreen (juce::Rectangle<int> wanted, juce::Rectangle<int> screen);
    // The bounds of a window at `window` whose window manager adds `frame`
    // around it, so that the window and its frame are on the screen's free
    // area: moved first, made smaller only when it cannot fit otherwise, never
    // below the smallest size.
    static juce::Rectangle<int> fittedWithItsFrame (juce::Rectangle<int> window, juce::BorderSize<int> frame,
                                                    juce::Rectangle<int> screen);

    // The window's bounds as the memory keeps them, or an empty rectangle.
    static juce::Rectangle<int> rememberedBounds (const LastSettingsFile& memory);

private:
    void handKeyboardToPanel();
    void moved() override;
    void resized() override;
    // A timer of the window's own, not callAfterDelay: it goes with the
    // window, which may close before the last look.
    void timerCallback() override;
    void lookAtThePlaceForAWhile();
    void undoShrinkingByTheFrame (juce::Point<int> wanted);
    void bringTheFrameOntoTheScreen();

    static constexpr int lookIntervalMs = 250;
    static constexpr int looksAfterAChange = 10;
    juce::Point<int> sizeRestored;
    int shrinkLooksLeft = 0;
    int placeLooksLeft = 0;
    // The frame comes when the window manager frames the window, after it
    // shows; until then the window cannot know whether its title bar fits.
    int frameLooksLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelWindow)
};
