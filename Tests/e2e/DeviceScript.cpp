/*
 * Plays a virtual device from commands.txt, which a script extends while the program runs, and
 * writes the results into the same folder. Each runNewCommands() call keeps a report pending and
 * then runs the lines it has not run yet, handing those it does not know to the caller. pads and
 * buttons hold the current sensor values, from which whole reports are built. done and
 * framesLogged remember how far the input and the LED log have got, so repeated calls handle only
 * what is new.
 */
#include "DeviceScript.h"

#include "MidiRecorder.h"
#include "VirtualManta.h"

#include <cstdio>
#include <iterator>

namespace vm = virtualmanta;

DeviceScript::DeviceScript (const juce::File& outputFolder, const juce::String& serialNumber)
    : folder (outputFolder),
      serial (serialNumber),
      midiLog (outputFolder.getChildFile ("midi.txt").getFullPathName().toStdString()),
      ledLog (outputFolder.getChildFile ("leds.txt").getFullPathName().toStdString())
{
}

void DeviceScript::plugDevice()
{
    device = vm::plug (serial.toWideCharPointer());
}

const char* DeviceScript::nameOf (DeviceState state)
{
    static const char* const names[] = { "connected", "waiting", "foundButNotOpenable", "inUseElsewhere", "disconnectedByUser" };
    // A negative value becomes a huge size_t, so the one comparison below catches both ends of the
    // range.
    const auto index = static_cast<size_t> (state);
    return index < std::size (names) ? names[index] : "invalid";
}

void DeviceScript::midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen)
{
    // Keeps lines from different threads from mixing; std::endl flushes each one, so a reader of
    // the file sees it at once.
    std::lock_guard<std::mutex> lock (midiMutex);
    midiLog << MidiRecorder::describe ({ port, message, portOpen }) << std::endl;
}

void DeviceScript::runNewCommands (const std::function<void (const juce::StringArray& words)>& otherCommand)
{
    // Refilled only once the queue is empty; queueing on each call regardless could pile up
    // reports faster than they are read.
    if (device != 0 && vm::pendingReports (device) == 0)
        queueState();

    // Only whole lines: the script may be half-way through writing the next.
    const auto text = folder.getChildFile ("commands.txt").loadFileAsString();
    const auto complete = text.upToLastOccurrenceOf ("\n", false, false);
    const auto lines = complete.isEmpty() ? juce::StringArray() : juce::StringArray::fromLines (complete);
    // done counts empty lines too and outlives the call, so the file may only grow. With "plug", a
    // newline and "pre" in it, one line runs and done becomes 1; "press 3 40" runs once its own
    // newline is there.
    for (; done < lines.size(); ++done)
    {
        if (lines[done].isEmpty())
            continue;
        const auto words = juce::StringArray::fromTokens (lines[done].trim(), " ", "");
        if (! runDeviceCommand (words) && otherCommand)
            otherCommand (words);
    }
}

bool DeviceScript::runDeviceCommand (const juce::StringArray& words)
{
    if (words[0] == "press" || words[0] == "release")
    {
        // The remainder keeps the pad number inside the array. A missing word reads as 0, so a
        // press without a value acts as a release.
        pads[static_cast<size_t> (words[1].getIntValue()) % pads.size()] = words[0] == "press" ? words[2].getIntValue() : 0;
        // Queued at once, so a press and a release found in the same pass still make two reports.
        queueState();
    }
    else if (words[0] == "button")
    {
        // The mask folds the number into 0 to 3: button 5 sets button 1.
        buttons[static_cast<size_t> (words[1].getIntValue() & 3)] = words[2].getIntValue();
        queueState();
    }
    else if (words[0] == "unplug")
    {
        vm::unplug (device);
    }
    else if (words[0] == "plug")
    {
        // pads and buttons are left as they were, so a pad held before the unplug is still held in
        // the next report.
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
    else
    {
        return false;
    }
    return true;
}

void DeviceScript::queueState()
{
    vm::DeviceState state;
    std::copy (pads.begin(), pads.end(), state.pads.begin());
    std::copy (buttons.begin(), buttons.end(), state.buttons.begin());
    vm::queueReport (device, vm::buildReport (state));
}

void DeviceScript::writeState (const juce::String& state) const
{
    // rename() replaces the old file in one step; JUCE's moveFileTo deletes
    // it first, and a script reading in between found no state at all.
    const auto written = folder.getChildFile ("state.tmp");
    // Written beside state.txt, so the rename stays within one folder.
    written.replaceWithText (state, false, false, "\n");
    std::rename (written.getFullPathName().toRawUTF8(), folder.getChildFile ("state.txt").getFullPathName().toRawUTF8());
}

void DeviceScript::appendNewFrames()
{
    const auto written = vm::allWrittenReports();
    for (; framesLogged < written.size(); ++framesLogged)
    {
        juce::String line;
        const auto& bytes = written[framesLogged].bytes;
        // Starts at 1 to leave out the leading byte: bytes 00 0a ff are logged as "0a ff".
        for (size_t i = 1; i < bytes.size(); ++i)
            line << juce::String::toHexString (bytes[i]).paddedLeft ('0', 2) << (i + 1 < bytes.size() ? " " : "");
        ledLog << line << std::endl;
    }
}
