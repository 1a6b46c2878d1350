#pragma once

#include "EditorPanel.h"
#include "ExpressionSettingsPanel.h"
#include "LayoutSettingsPanel.h"
#include "MyManta.h"
#include "StatusLine.h"
#include "TopBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The main panel: general controls along the top, expression settings on the
// left, layout and LED settings on the right, the editor selectors and the
// editor area, and a status line. It owns the engine, which owns the
// settings model, and lays its parts out in proportion to its size.
class MainContentComponent final : public juce::Component
{
public:
    MainContentComponent();
    ~MainContentComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows every setting as the model holds it (after a settings file was loaded).
    void loadGuiFromModel();

    // Shows a message in the status line.
    void showStatus (const juce::String& message);

    // Declared first, so it outlives the editors and controls that show its model.
    MyManta manta;

private:
    void mantaDisconnected();

    juce::TooltipWindow tooltipWindow { nullptr, 650 };
    StatusLine statusLine;
    TopBar topBar { manta, [this] { loadGuiFromModel(); } };
    ExpressionSettingsPanel expressionSettings { manta };
    LayoutSettingsPanel layoutSettings { manta.data };
    EditorPanel editorPanel { manta.data };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
