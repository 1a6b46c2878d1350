#include "E2EDriver.h"

#include "Controls.h"
#include "MidiRecorder.h"
#include "VirtualManta.h"

#include <cstdio>

namespace vm = virtualmanta;

E2EDriver::E2EDriver (const juce::File& outputFolder, const juce::String& serialNumber)
    : folder (outputFolder),
      serial (serialNumber),
      midiLog (outputFolder.getChildFile ("midi.txt").getFullPathName().toStdString()),
      ledLog (outputFolder.getChildFile ("leds.txt").getFullPathName().toStdString())
{
}

E2EDriver::~E2EDriver()
{
    stopTimer();
}

void E2EDriver::plugDevice()
{
    device = vm::plug (serial.toWideCharPointer());
}

void E2EDriver::attach (MainContentComponent& mainPanel)
{
    panel = &mainPanel;
    panel->instrument().engineForTests().midi.addObserver (this);
    startTimer (20);
}

void E2EDriver::stopDriving()
{
    stopTimer();
    writeState();
    panel = nullptr;
}

void E2EDriver::midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen)
{
    std::lock_guard<std::mutex> lock (midiMutex);
    midiLog << MidiRecorder::describe ({ port, message, portOpen }) << std::endl;
}

void E2EDriver::timerCallback()
{
    // A real Manta reports its state all the time, touched or not; so does
    // this one, so that the first report after a connection shows the pads
    // as they are.
    if (device != 0 && vm::pendingReports (device) == 0)
        queueState();

    // Only whole lines: the script may be half-way through writing the next.
    const auto text = folder.getChildFile ("commands.txt").loadFileAsString();
    const auto complete = text.upToLastOccurrenceOf ("\n", false, false);
    const auto lines = complete.isEmpty() ? juce::StringArray() : juce::StringArray::fromLines (complete);
    for (; commandsDone < lines.size(); ++commandsDone)
        if (lines[commandsDone].isNotEmpty())
            runCommand (lines[commandsDone].trim());
    writeState();
    appendNewFrames();
}

void E2EDriver::runCommand (const juce::String& command)
{
    const auto words = juce::StringArray::fromTokens (command, " ", "");
    if (words[0] == "press" || words[0] == "release")
    {
        pads[static_cast<size_t> (words[1].getIntValue())] = words[0] == "press" ? words[2].getIntValue() : 0;
        queueState();
    }
    else if (words[0] == "button")
    {
        buttons[static_cast<size_t> (words[1].getIntValue() & 3)] = words[2].getIntValue();
        queueState();
    }
    else if (words[0] == "answer-close" && panel != nullptr)
    {
        using Choice = MainContentComponent::UnsavedChoice;
        const auto choice = words[1] == "save" ? Choice::save : words[1] == "discard" ? Choice::discard : Choice::cancel;
        panel->askAboutUnsavedChanges = [choice] { return choice; };
    }
    else if (words[0] == "click-offer" && panel != nullptr)
    {
        if (auto* offer = controls::find<juce::Button> (*panel, "offerButton"))
            offer->triggerClick();
    }
    else if (words[0] == "unplug")
    {
        vm::unplug (device);
    }
    else if (words[0] == "plug")
    {
        plugDevice();
    }
    else if (words[0] == "plug-locked")
    {
        device = vm::plugUnopenable (serial.toWideCharPointer());
    }
    else if (words[0] == "unlock")
    {
        vm::setOpenable (device, true);
    }
    else if (words[0] == "fail-writes")
    {
        const auto how = words[1] == "refused" ? vm::WriteFailure::refused
                         : words[1] == "gone"  ? vm::WriteFailure::gone
                                               : vm::WriteFailure::none;
        vm::failWrites (device, how);
    }
    else if (words[0] == "hang-writes")
    {
        vm::hangWrites (device, words[1].getIntValue());
    }
    else if (words[0] == "request-leds" && panel != nullptr)
    {
        panel->instrument().model().requestLeds (MyManta::allPads);
    }
}

void E2EDriver::queueState()
{
    vm::DeviceState state;
    std::copy (pads.begin(), pads.end(), state.pads.begin());
    std::copy (buttons.begin(), buttons.end(), state.buttons.begin());
    vm::queueReport (device, vm::buildReport (state));
}

void E2EDriver::writeState()
{
    if (panel == nullptr)
        return;

    const auto& data = panel->instrument().engineForTests().data;
    const auto* connectButton = controls::find<juce::Button> (*panel, "connectButton");
    const auto* statusLabel = controls::find<juce::Label> (*panel, "statusLabel");
    static const char* const deviceStates[] = { "connected", "waiting", "foundButNotOpenable", "disconnectedByUser" };
    const auto deviceState = static_cast<size_t> (panel->instrument().engineForTests().deviceStatus().state);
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
          << "engine=" << (panel->instrument().engineForTests().isThreadRunning() ? "running" : "stopped") << "\n"
          << "deviceState=" << (deviceState < 4 ? deviceStates[deviceState] : "invalid") << "\n"
          << "title=" << panel->getTopLevelComponent()->getName() << "\n"
          << "offer=" << (controls::find<juce::Button> (*panel, "offerButton")->isVisible() ? 1 : 0) << "\n"
          << "commands=" << commandsDone << "\n";
    // rename() replaces the old file in one step; JUCE's moveFileTo deletes
    // it first, and a script reading in between found no state at all.
    const auto written = folder.getChildFile ("state.tmp");
    written.replaceWithText (state, false, false, "\n");
    std::rename (written.getFullPathName().toRawUTF8(), folder.getChildFile ("state.txt").getFullPathName().toRawUTF8());
}

void E2EDriver::appendNewFrames()
{
    const auto written = vm::allWrittenReports();
    for (; framesLogged < written.size(); ++framesLogged)
    {
        juce::String line;
        const auto& bytes = written[framesLogged].bytes;
        for (size_t i = 1; i < bytes.size(); ++i)
            line << juce::String::toHexString (bytes[i]).paddedLeft ('0', 2) << (i + 1 < bytes.size() ? " " : "");
        ledLog << line << std::endl;
    }
}

void E2EDriver::writeFinalFrames()
{
    appendNewFrames();
}
