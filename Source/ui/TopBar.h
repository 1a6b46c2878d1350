#pragma once

#include "MyManta.h"
#include "PanelPart.h"

#include <functional>

// The band along the top of the panel: base channel, the file menu, the poll
// interval, the velocity mode, Panic, the connection, and polyphony.
class TopBar final : public PanelPart
{
public:
    // `settingsLoaded` runs after a settings file was loaded, to show it.
    TopBar (MyManta& engineToControl, std::function<void()> settingsLoaded);

    void layOut (const PanelGrid& grid) override;
    void paint (juce::Graphics& g) override;

    // Shows the settings of this part as the model holds them, without notifying.
    void loadFromModel();

    // Connects to a Manta, or disconnects when one is playing.
    void toggleConnection();
    // The same, returning whether a Manta is connected afterwards.
    bool connectToManta();

    // What the engine tells, shown unless something newer already holds.
    void mantaDisconnected();
    void mantaConnected (int serial);
    void mantaNotOpenable();

    int connectedSerial = 0;

    static const juce::String notOpenableMessage;

private:
    void handleFileBox (int index);
    void showConnected (int serial);
    void showNotConnected();

    MyManta& manta;
    MantaData& data;
    std::function<void()> onSettingsLoaded;

    juce::ComboBox channelBox;
    juce::ComboBox fileBox;
    juce::ComboBox pollIntervalBox;
    juce::TextButton fastVelButton;
    juce::TextButton panicButton;
    juce::TextButton connectButton;
    juce::ComboBox polyMonoBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};
