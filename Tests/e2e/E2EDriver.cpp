/*
 * Plays an end-to-end script against the running window: every 20 ms the timer takes the script's
 * new commands, rewrites state.txt from what the panel shows and logs the new LED frames. Commands
 * that `script` does not carry out itself come back to runCommand, which acts on the panel.
 * `panel` is null before attach and after stopDriving, and commands and state are then passed
 * over. The calls go plugDevice, attach, stopDriving, and writeFinalFrames once the panel is down.
 */
#include "InstrumentProbe.h"
#include "E2EDriver.h"

#include "Controls.h"

E2EDriver::E2EDriver (const juce::File& outputFolder, const juce::String& serialNumber) : script (outputFolder, serialNumber)
{
}

E2EDriver::~E2EDriver()
{
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void E2EDriver::plugDevice()
{
    script.plugDevice();
}

void E2EDriver::attach (MainContentComponent& mainPanel)
{
    panel = &mainPanel;
    // The engine gets a pointer to `script` and nothing here takes it back, so the driver has to
    // outlive the panel.
    InstrumentProbe::engine (panel->instrument()).midiOutput().addObserver (&script);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    startTimer (20);
}

void E2EDriver::stopDriving()
{
    stopTimer();
    // The last state has to be written before `panel` is cleared, because writeState returns at
    // once without one.
    writeState();
    panel = nullptr;
}

void E2EDriver::timerCallback()
{
    // Commands run before the state is written, so the "commands=" count in state.txt already
    // includes those of this tick.
    script.runNewCommands ([this] (const juce::StringArray& words) { runCommand (words); });
    writeState();
    script.appendNewFrames();
}

void E2EDriver::runCommand (const juce::StringArray& words)
{
    if (words[0] == "answer-close" && panel != nullptr)
    {
        using Choice = MainContentComponent::UnsavedChoice;
        // A missing or unknown word counts as cancel, the answer that keeps the window open.
        const auto choice = words[1] == "save" ? Choice::save : words[1] == "discard" ? Choice::discard : Choice::cancel;
        // The answer is stored for later: it replaces the dialog for each close that follows,
        // until another "answer-close" changes it.
        panel->askAboutUnsavedChanges = [choice] { return choice; };
    }
    else if (words[0] == "click-offer" && panel != nullptr)
    {
        // triggerClick posts the click to the message loop, so the state written in this same tick
        // can still show the time before it.
        if (auto* offer = controls::find<juce::Button> (*panel, "offerButton"))
            offer->triggerClick();
    }
    else if (words[0] == "request-leds" && panel != nullptr)
    {
        panel->instrument().model().requestLeds (MyManta::allPads);
    }
}

void E2EDriver::writeState()
{
    if (panel == nullptr)
        return;

    const auto& data = InstrumentProbe::engine (panel->instrument()).model();
    const auto* connectButton = controls::find<juce::Button> (*panel, "connectButton");
    const auto* statusLabel = controls::find<juce::Label> (*panel, "statusLabel");
    const auto* deviceLabel = controls::find<juce::Label> (*panel, "deviceStateLabel");
    const auto* midiLabel = controls::find<juce::Label> (*panel, "midiStateLabel");
    juce::String state;
    state << "connect=" << connectButton->getButtonText() << "\n"
          << "connected=" << (connectButton->getToggleState() ? 1 : 0) << "\n"
          << "status=" << statusLabel->getText() << "\n"
          << "device=" << deviceLabel->getText() << "\n"
          << "midi=" << midiLabel->getText() << "\n"
          << "channel=" << data.channel.load() << "\n"
          << "arbNote0=" << data.arbLayout.arbNote[0].load() << "\n"
          << "editMode=" << numberOf (data.editMode.load()) << "\n"
          << "expressionMode=" << numberOf (data.expressionMode.load()) << "\n"
          << "engine=" << (EngineProbe::loop (InstrumentProbe::engine (panel->instrument())).isThreadRunning() ? "running" : "stopped") << "\n"
          << "deviceState=" << DeviceScript::nameOf (panel->instrument().deviceStatus().state) << "\n"
          << "title=" << panel->getTopLevelComponent()->getName() << "\n"
          << "offer=" << (controls::find<juce::Button> (*panel, "offerButton")->isVisible() ? 1 : 0) << "\n"
          << "panelOnScreen=" << panel->getScreenPosition().toString() << "\n"
          << "pointerSeen=" << pointerSeen.toString() << "\n"
          << "presses=" << pressesSeen << "\n"
          << "releases=" << releasesSeen << "\n"
          << "commands=" << script.commandsDone() << "\n";
    script.writeState (state);
}

void E2EDriver::writeFinalFrames()
{
    script.appendNewFrames();
}
