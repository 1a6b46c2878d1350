#include "MainComponent.h"

#include <iostream>

namespace
{
const juce::Colour paleGoldenrod (0xffeee8aa);
} // namespace

MainContentComponent::MainContentComponent()
{
    tooltipWindow.setMillisecondsBeforeTipAppears (650);

    if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*> (&getLookAndFeel()))
        v4->setColourScheme (juce::LookAndFeel_V4::getLightColourScheme());

    topBar.setComponentID ("topBar");
    expressionSettings.setComponentID ("expressionSettings");
    layoutSettings.setComponentID ("layoutSettings");
    editorPanel.setComponentID ("editorPanel");
    statusLine.setComponentID ("statusLine");
    for (juce::Component* part : { static_cast<juce::Component*> (&topBar), static_cast<juce::Component*> (&expressionSettings),
                                   static_cast<juce::Component*> (&layoutSettings), static_cast<juce::Component*> (&editorPanel),
                                   static_cast<juce::Component*> (&statusLine) })
        addAndMakeVisible (part);

    std::cout << "main component constructed" << std::endl;

    manta.onDisconnected = [this] { mantaDisconnected(); };
    manta.onConnected = [this] (int serial) { topBar.mantaConnected (serial); };
    manta.onFoundButNotOpenable = [this] { topBar.mantaNotOpenable(); };
    manta.data.status.onMessage = [this] (const juce::String& message) { showStatus (message); };

    topBar.toggleConnection();
    setSize (600, 600);
}

MainContentComponent::~MainContentComponent()
{
    // The engine stops with the MyManta member, destroyed last; nothing it
    // reports may reach this panel after this point.
    manta.data.status.onMessage = nullptr;
    manta.onDisconnected = nullptr;
    manta.onConnected = nullptr;
    manta.onFoundButNotOpenable = nullptr;
}

void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (paleGoldenrod);
}

void MainContentComponent::resized()
{
    const PanelGrid grid (getWidth(), getHeight());
    topBar.layOut (grid);
    expressionSettings.layOut (grid);
    layoutSettings.layOut (grid);
    statusLine.layOut (grid);
    manta.data.status.reportErrorsOf ([this, &grid] { editorPanel.layOut (grid); }, "Error: ");
}

void MainContentComponent::mantaDisconnected()
{
    topBar.mantaDisconnected();
}

void MainContentComponent::showStatus (const juce::String& message)
{
    statusLine.show (message);
}

void MainContentComponent::loadGuiFromModel()
{
    std::cout << "refreshing gui from model" << std::endl;
    topBar.loadFromModel();
    expressionSettings.loadFromModel();
    editorPanel.loadFromModel();
}
