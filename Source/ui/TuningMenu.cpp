/*
 * Offers the tuning actions in a pop-up menu and shows the current tuning's name beside the
 * button. Files are picked through the replaceable chooseFile, and the bend ranges through a
 * dialog whose two numbers go to the instrument together. The menu and both dialogs are
 * asynchronous, so their results arrive in callbacks after the method that opened them has
 * returned. Nothing here updates the label after an action; that takes a call to loadFromModel.
 */
#include "TuningMenu.h"

#include "Controls.h"
#include "StrictNumber.h"

TuningMenu::TuningMenu (Instrument& instrumentToTune) : instrument (instrumentToTune)
{
    setComponentID ("tuningMenuArea");
    menuButton.setComponentID ("tuningMenu");
    menuButton.setTooltip ("Play a Scala scale through per-note pitch bend");
    menuButton.onClick = [this] { showMenu(); };
    addAndMakeVisible (menuButton);

    nameLabel.setComponentID ("tuningName");
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);

    // launchAsync returns at once, so the chooser lives in a member to outlast this call. Opening
    // another one destroys its predecessor.
    chooseFile = [this] (const juce::String& title, const juce::String& pattern, std::function<void (juce::File)> chosen) {
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), pattern);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [chosen] (const juce::FileChooser& fc) {
                                  // A cancelled dialog yields an empty File, and chosen is then
                                  // not called.
                                  if (fc.getResult() != juce::File())
                                      chosen (fc.getResult());
                              });
    };
    loadFromModel();
}

void TuningMenu::resized()
{
    auto area = getLocalBounds();
    menuButton.setBounds (area.removeFromLeft (area.getWidth() / 2));
    nameLabel.setBounds (area);
    controls::fitText (nameLabel);
}

void TuningMenu::loadFromModel()
{
    const auto name = instrument.tuningName();
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setTooltip (name);
    controls::fitText (nameLabel);
}

void TuningMenu::showMenu()
{
    juce::PopupMenu menu;
    menu.addItem ("12-TET (none)", [this] { instrument.useTwelveEqualSteps(); });
    menu.addItem (juce::String::fromUTF8 ("Load scale (.scl)\xe2\x80\xa6"), [this] {
        chooseFile ("Load a Scala scale", "*.scl", [this] (juce::File f) { instrument.loadTuningScale (f); });
    });
    menu.addItem (juce::String::fromUTF8 ("Load mapping (.kbm)\xe2\x80\xa6"), [this] {
        chooseFile ("Load a Scala keyboard mapping", "*.kbm", [this] (juce::File f) { instrument.loadTuningMapping (f); });
    });
    menu.addItem (juce::String::fromUTF8 ("Pitch-bend range\xe2\x80\xa6"), [this] { askForBendRanges(); });
    if (instrument.playsUntuned())
    {
        menu.addSeparator();
        // The first false disables the entry, so it is a notice that cannot be picked.
        menu.addItem (tuningPlaysUntunedMessage, false, false, nullptr);
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
}

void TuningMenu::askForBendRanges()
{
    auto* window = new juce::AlertWindow ("Pitch-bend range", "The bend range receivers are told, in semitones (" + juce::String (PanelRules::mpeBendRange.lowest) + " to "
                                                                    + juce::String (PanelRules::mpeBendRange.highest) + ")",
                                          juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("mpe", juce::String (instrument.model().mpeBendRange.load()), "MPE member channels:");
    window->addTextEditor ("multi", juce::String (instrument.model().multiBendRange.load()), "Multi channel CC:");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The dialog can outlive this component. The SafePointer turns null when the component is
    // deleted, and the callback then leaves without touching the instrument.
    juce::Component::SafePointer<TuningMenu> self (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window] (int result) {
        if (self == nullptr || result != 1)
            return;
        // What is not a whole number is out of range (-1), which the
        // instrument refuses and says why.
        const auto number = [window] (const char* name) {
            // The range is checked before the cast, so a huge entry cannot wrap into a valid int:
            // 48 stays 48, while 1000 and -3 both become -1.
            const auto value = strictnumber::whole (window->getTextEditorContents (name).trim());
            return value && *value >= 0 && *value <= 999 ? static_cast<int> (*value) : -1;
        };
        self->instrument.setBendRanges (number ("mpe"), number ("multi"));
    }), true);
}
