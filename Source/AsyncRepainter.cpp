/*
 * Repaints one component directly on the message thread, or through an asynchronous update from
 * elsewhere, which the destructor cancels if still pending.
 */
#include "AsyncRepainter.h"

AsyncRepainter::AsyncRepainter (juce::Component& componentToRepaint) : component (componentToRepaint) {}

AsyncRepainter::~AsyncRepainter()
{
    cancelPendingUpdate();
}

void AsyncRepainter::repaintFromAnyThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        component.repaint();
    else
        triggerAsyncUpdate();
}

void AsyncRepainter::handleAsyncUpdate()
{
    component.repaint();
}
