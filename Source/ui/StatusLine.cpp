#include "StatusLine.h"

#include "Controls.h"

StatusLine::StatusLine()
{
    controls::setUpLabel (*this, label, "statusLabel", {});
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({ 0, 2, 0, 2 });
}

void StatusLine::layOut (const PanelGrid& grid)
{
    setBounds (grid.statusLine());
}

void StatusLine::resized()
{
    label.setBounds (getLocalBounds());
    controls::fitText (label, 0.6f);
}

void StatusLine::show (const juce::String& message)
{
    setText (message.isEmpty() ? hint : message);
}

void StatusLine::showHint (const juce::String& newHint)
{
    if (newHint == hint && label.getText().isNotEmpty())
        return;
    hint = newHint;
    setText (hint);
}

void StatusLine::setText (const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setTooltip (text);
    controls::fitText (label, 0.6f);
}
