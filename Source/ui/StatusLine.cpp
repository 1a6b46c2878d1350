#include "StatusLine.h"

#include "Controls.h"

StatusLine::StatusLine()
{
    controls::setUpLabel (*this, label, "statusLabel", {});
    label.setJustificationType (juce::Justification::centred);
}

void StatusLine::layOut (const PanelGrid& grid)
{
    setBounds (grid.statusLine());
    label.setFont (juce::Font (static_cast<float> (0.03 * grid.height), juce::Font::plain));
}

void StatusLine::resized()
{
    label.setBounds (getLocalBounds());
}

void StatusLine::show (const juce::String& message)
{
    label.setText (message, juce::dontSendNotification);
}
