/*
 * Shares one line between a text and an optional button: show and showHint both write through
 * setText, while offer and withdrawOffer change the button and lay the line out again.
 */
#include "StatusLine.h"

#include "Controls.h"

StatusLine::StatusLine()
{
    controls::setUpLabel (*this, label, "statusLabel", {});
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({ 0, 2, 0, 2 });
    controls::setUpButton (*this, offerButton, "offerButton", {}, {});
    offerButton.setVisible (false);
    offerButton.onClick = [this] {
        // Taken out first because withdrawOffer clears offerAction. Withdrawing before the call
        // also lets the action make a new offer without losing it.
        auto action = std::move (offerAction);
        withdrawOffer();
        if (action)
            action();
    };
}

void StatusLine::layOut (const PanelGrid& grid)
{
    setBounds (grid.statusLine());
}

void StatusLine::resized()
{
    auto bounds = getLocalBounds();
    // A visible button takes the last quarter: of 400, 100 go to the button, drawn 98 wide, and
    // 300 to the label.
    if (offerButton.isVisible())
        offerButton.setBounds (bounds.removeFromRight (bounds.getWidth() / 4).reduced (1));
    label.setBounds (bounds);
    controls::fitText (label, 0.6f);
}

void StatusLine::offer (const juce::String& buttonText, const juce::String& tooltip, std::function<void()> action)
{
    offerAction = std::move (action);
    offerButton.setButtonText (buttonText);
    offerButton.setTooltip (tooltip);
    offerButton.setVisible (true);
    resized();
}

void StatusLine::withdrawOffer()
{
    offerAction = nullptr;
    offerButton.setVisible (false);
    resized();
}

void StatusLine::show (const juce::String& message)
{
    setText (message.isEmpty() ? hint : message);
}

void StatusLine::showHint (const juce::String& newHint)
{
    // An empty label is filled even when the hint is the same.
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
