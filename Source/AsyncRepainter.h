#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Repaints a component from any thread. On the message thread it repaints at
// once; from another thread (the engine, when a device button transposes the
// layout) it posts the repaint and returns without waiting for the message
// thread.
class AsyncRepainter final : private juce::AsyncUpdater
{
public:
    explicit AsyncRepainter (juce::Component& componentToRepaint);
    ~AsyncRepainter() override;

    void repaintFromAnyThread();

private:
    void handleAsyncUpdate() override;

    juce::Component& component;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncRepainter)
};
