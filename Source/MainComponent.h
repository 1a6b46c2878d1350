/*
 * Holds the controls and the engine by value in one JUCE component, so they are created and
 * destroyed together with the panel. JUCE calls in through paint, resized and the two listener
 * callbacks, on its message thread. Members are built in the order they are declared and destroyed
 * in reverse, so moving a declaration changes what is still alive during start-up and shutdown.
 */
#pragma once

#include "MyManta.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main panel: general controls along the top, expression settings on the
// left, layout and LED settings on the right, the four editor selectors, the
// editor area and a status line. It owns the engine, which owns the settings
// model and its editors.
class MainContentComponent final : public juce::Component,
                                   public juce::ComboBox::Listener,
                                   public juce::Button::Listener
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // One callback receives the changes of every box the panel is registered with, and the pointer
    // is what tells them apart. buttonClicked works the same way for buttons.
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    bool connectToManta();
    void mantaDisconnected();
    void showEditor();
    void loadGuiFromModel();

    // Shows a message in the status line (errors, file results).
    void showStatus (const juce::String& message);

    // With a null parent the tooltips get a desktop window of their own; they appear after the
    // mouse has rested for 650 milliseconds.
    juce::TooltipWindow tooltipWindow { nullptr, 650 };
    int connectedSerial = 0;
    juce::TextButton connectButton;
    juce::ComboBox channelBox;
    juce::ComboBox pollIntervalBox;
    juce::ComboBox thinBox;
    juce::ComboBox slider0Box;
    juce::ComboBox slider1Box;
    juce::ComboBox numMultiChannelsBox;
    juce::ComboBox expressionModeBox;
    juce::ComboBox ccToUseBox;
    juce::ComboBox hiResBox;
    juce::ComboBox expOutBox;
    juce::ComboBox fileBox;
    juce::ComboBox copyLedsIsoToFreeBox;
    juce::ComboBox copyLedsFreeToIsoBox;
    juce::ComboBox expChannelBox;
    juce::ComboBox polyMonoBox;
    juce::Label statusLabel;
    juce::Label expressionLabel;
    juce::Label layoutLabel;
    juce::Rectangle<int> editorArea;
    juce::Rectangle<int> topBand;
    juce::Rectangle<int> leftPanel;
    juce::Rectangle<int> rightPanel;
    juce::TextButton fastVelButton;
    juce::TextButton semitoneUpButton;
    juce::TextButton semitoneDownButton;
    juce::TextButton octaveUpButton;
    juce::TextButton octaveDownButton;
    juce::TextButton panicButton;
    juce::TextButton expGraphButton;
    juce::TextButton expGraph2Button;
    juce::TextButton isoLayoutButton;
    juce::TextButton freeLayoutButton;
    juce::TextButton copyNotesButton;
    // Declared after the controls, so it is constructed last and destroyed first: the controls
    // still exist while the engine shuts down.
    MyManta manta;

private:
    void setUpComboBoxes();
    void setUpButtons();
    // Item ids count up from firstId. JUCE reserves id 0 for "nothing selected", so an id given to
    // an item must not be 0.
    void setUpBox (juce::ComboBox& box, const juce::String& tooltip, const juce::StringArray& items, int selectedId,
                   bool enabled = true, int firstId = 1);
    void setUpButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip);
    void setUpEditorSelector (juce::TextButton& button, const juce::String& text, const juce::String& tooltip);

    void handleComboBox (juce::ComboBox* box);
    void handleButton (juce::Button* button);
    void handleFileBox (int index);
    void copyLeds (int index, bool isoToFree);
    void enableExpressionControls (int mode);
    void selectEditor (int mode);
    juce::TextButton& selectorFor (int mode);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
