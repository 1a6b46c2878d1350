#include "TuningMenu.h"

#include "Controls.h"

const juce::String TuningMenu::oneChannelNote = "Poly aftertouch and CC one channel play untuned: choose MPE or Multi channel CC";

TuningMenu::TuningMenu (MyManta& engineToTune) : manta (engineToTune), data (engineToTune.data)
{
    setComponentID ("tuningMenuArea");
    menuButton.setComponentID ("tuningMenu");
    menuButton.setTooltip ("Play a Scala scale through per-note pitch bend");
    menuButton.onClick = [this] { showMenu(); };
    addAndMakeVisible (menuButton);

    nameLabel.setComponentID ("tuningName");
    nameLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (nameLabel);

    chooseFile = [this] (const juce::String& title, const juce::String& pattern, std::function<void (juce::File)> chosen) {
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), pattern);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [chosen] (const juce::FileChooser& fc) {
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
    const auto texts = data.tuning.texts();
    const auto name = texts.scale.isEmpty() && texts.mapping.isEmpty() ? juce::String ("12-TET") : data.tuning.tuning().description();
    nameLabel.setText (name, juce::dontSendNotification);
    nameLabel.setTooltip (name);
    controls::fitText (nameLabel);
}

bool TuningMenu::oneChannelMode (const MantaData& data)
{
    const auto mode = checkedMode (data.expressionMode.load());
    return mode != ExpressionMode::mpe && mode != ExpressionMode::multiChannelCc;
}

void TuningMenu::showMenu()
{
    juce::PopupMenu menu;
    menu.addItem ("12-TET (none)", [this] { useTwelveEqualSteps(); });
    menu.addItem (juce::String::fromUTF8 ("Load scale (.scl)\xe2\x80\xa6"), [this] {
        chooseFile ("Load a Scala scale", "*.scl", [this] (juce::File f) { loadScale (f); });
    });
    menu.addItem (juce::String::fromUTF8 ("Load mapping (.kbm)\xe2\x80\xa6"), [this] {
        chooseFile ("Load a Scala keyboard mapping", "*.kbm", [this] (juce::File f) { loadMapping (f); });
    });
    menu.addItem (juce::String::fromUTF8 ("Pitch-bend range\xe2\x80\xa6"), [this] { askForBendRanges(); });
    if (oneChannelMode (data))
    {
        menu.addSeparator();
        menu.addItem (oneChannelNote, false, false, nullptr);
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton));
}

bool TuningMenu::useTexts (MyManta& manta, const TuningSettings& texts, const juce::String& fileName)
{
    auto& data = manta.data;
    const auto made = Tuning::of (texts);
    if (! made.tuning)
    {
        data.status.report ("Could not load \"" + fileName + "\": " + made.whyNot);
        return false;
    }
    data.tuning.set (texts);
    manta.player.settingsChanged();
    const auto name = texts.scale.isEmpty() && texts.mapping.isEmpty() ? juce::String ("12-TET") : made.tuning->description();
    data.status.report ("Tuning: " + name + (oneChannelMode (data) && data.tuning.needsBends() ? " (" + oneChannelNote + ")" : juce::String()));
    return true;
}

bool TuningMenu::useTexts (const TuningSettings& texts, const juce::String& fileName)
{
    if (! useTexts (manta, texts, fileName))
        return false;
    loadFromModel();
    // The pads' labels name the tuning's degrees.
    if (auto* top = getTopLevelComponent())
        top->repaint();
    return true;
}

bool TuningMenu::readInto (juce::String& text, const juce::File& file, int largest, MantaData& data)
{
    const auto read = scala::readFile (file, largest);
    if (! read.text)
    {
        data.status.report ("Could not load \"" + file.getFileName() + "\": " + read.whyNot);
        return false;
    }
    text = *read.text;
    return true;
}

bool TuningMenu::loadScale (const juce::File& file)
{
    auto texts = data.tuning.texts();
    return readInto (texts.scale, file, scala::largestScaleText, data) && useTexts (texts, file.getFileName());
}

bool TuningMenu::loadMapping (const juce::File& file)
{
    auto texts = data.tuning.texts();
    return readInto (texts.mapping, file, scala::largestMappingText, data) && useTexts (texts, file.getFileName());
}

bool TuningMenu::loadFiles (MyManta& manta, const juce::File& scale, const juce::File& mapping)
{
    TuningSettings texts;
    const bool read = readInto (texts.scale, scale, scala::largestScaleText, manta.data)
                      && (mapping == juce::File() || readInto (texts.mapping, mapping, scala::largestMappingText, manta.data));
    return read && useTexts (manta, texts, mapping == juce::File() ? scale.getFileName() : scale.getFileName() + ", " + mapping.getFileName());
}

void TuningMenu::useTwelveEqualSteps()
{
    useTexts ({}, {});
}

bool TuningMenu::setBendRanges (int mpeRange, int multiRange)
{
    if (mpeRange < 1 || mpeRange > 96 || multiRange < 1 || multiRange > 96)
    {
        data.status.report ("A pitch-bend range is a whole number of semitones from 1 to 96");
        return false;
    }
    data.mpeBendRange.store (mpeRange);
    data.multiBendRange.store (multiRange);
    manta.player.settingsChanged();
    data.status.report ("Pitch-bend range: MPE " + juce::String (mpeRange) + ", Multi channel CC " + juce::String (multiRange)
                        + " semitones");
    return true;
}

void TuningMenu::askForBendRanges()
{
    auto* window = new juce::AlertWindow ("Pitch-bend range", "The bend range receivers are told, in semitones (1 to 96)",
                                          juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("mpe", juce::String (data.mpeBendRange.load()), "MPE member channels:");
    window->addTextEditor ("multi", juce::String (data.multiBendRange.load()), "Multi channel CC:");
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    juce::Component::SafePointer<TuningMenu> self (this);
    window->enterModalState (true, juce::ModalCallbackFunction::create ([self, window] (int result) {
        if (self == nullptr || result != 1)
            return;
        const auto number = [window] (const char* name) {
            const auto text = window->getTextEditorContents (name).trim();
            return text.containsOnly ("0123456789") && text.length() <= 3 ? text.getIntValue() : -1;
        };
        self->setBendRanges (number ("mpe"), number ("multi"));
    }), true);
}
