/*
 * Checks the decision whether to play or refuse given the MIDI ports that could be opened, and the
 * line that explains a missing one. The first tests give MidiOutputCheck the state of the ports,
 * directly or through a MidiIO whose factory makes none. The others call whySequencerUnusable,
 * which finds the reason either by opening a path or from an error number and a group name passed
 * in, so that errors hard to provoke can be tested too.
 */
#include "MidiOutputCheck.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <vector>

namespace
{
using Verdict = MidiOutputCheck::Verdict;
} // namespace

// A failing comparison shows the verdict by name.
void PrintTo (Verdict verdict, std::ostream* stream)
{
    *stream << (verdict == Verdict::play ? "play" : "refuse");
}

namespace
{

struct PortsCase
{
    bool mainOpen;
    bool expressionOpen;
    Verdict verdict;
    const char* line;
};
} // namespace

TEST (MidiOutputCheck, RefusesOnlyWhenNoPortIsThereAndSaysWhatIsMissing)
{
    // One open port is enough to play, with a line naming the missing one; with none the verdict
    // is refuse and the line names no port. With both open the line is empty.
    const PortsCase cases[] = {
        { true, true, Verdict::play, "" },
        { true, false, Verdict::play, "MIDI port \"MantaExpOut\" not available: the reason" },
        { false, true, Verdict::play, "MIDI port \"MantaMainOut\" not available: the reason" },
        { false, false, Verdict::refuse, "MIDI output not available: the reason" },
    };
    for (const auto& c : cases)
    {
        int asked = 0;
        // The reason is passed as a function so that it is worked out only on demand. The counter
        // shows that it runs once even when both ports are missing.
        const auto check = MidiOutputCheck::of (c.mainOpen, c.expressionOpen, [&asked] {
            ++asked;
            return juce::String ("the reason");
        });
        const auto context = juce::String ("main ") + (c.mainOpen ? "open" : "missing") + ", expression "
                             + (c.expressionOpen ? "open" : "missing");
        EXPECT_EQ (check.verdict, c.verdict) << context;
        EXPECT_EQ (check.line, juce::String (c.line)) << context;
        // Looking at the device costs a system call or two: not when all is well.
        EXPECT_EQ (asked, c.mainOpen && c.expressionOpen ? 0 : 1) << context;
    }
}

TEST (MidiOutputCheck, APortFactoryThatMakesNothingIsRefused)
{
    std::vector<juce::String> asked;
    const MidiIO midi ([&asked] (const juce::String& name) {
        asked.push_back (name);
        return std::unique_ptr<juce::MidiOutput>();
    });
    // Both ports are asked for, main first, even though the first request already failed.
    EXPECT_EQ (asked, (std::vector<juce::String> { "MantaMainOut", "MantaExpOut" }));

    const auto check = MidiOutputCheck::of (midi);
    EXPECT_EQ (check.verdict, Verdict::refuse);
    EXPECT_TRUE (check.line.startsWith ("MIDI output not available: ")) << check.line;
    // The reason itself depends on the machine, so the test asks only that some text follows the
    // prefix.
    EXPECT_GT (check.line.length(), juce::String ("MIDI output not available: ").length()) << "no reason given";
}

TEST (MidiOutputCheck, TheDeviceIsLookedAtForTheReason)
{
    const TestFolder folder ("padweave-sequencer-device");
    const auto missing = folder.getChildFile ("seq").getFullPathName();
    EXPECT_EQ (whySequencerUnusable (missing.toRawUTF8()),
               missing + " does not exist: load the sequencer module (sudo modprobe snd-seq)");

    // Opening a folder for writing fails with what the system says of it.
    const auto notADevice = folder.get().getFullPathName();
    EXPECT_EQ (whySequencerUnusable (notADevice.toRawUTF8()), "cannot open " + notADevice + ": Is a directory");

    // A device that opens: the sequencer itself made no port.
    EXPECT_EQ (whySequencerUnusable ("/dev/null"), "/dev/null opens, but the sequencer made no port");
}

TEST (MidiOutputCheck, AnOpenErrorIsToldAsAPersonCanActOnIt)
{
    struct Case
    {
        int error;
        const char* group;
        const char* said;
    };
    // The error number picks the wording, and the group matters only for a permission error:
    // EACCES with "audio" adds the advice about the group, while EPERM with an empty group leaves
    // it out. An error without wording of its own, such as EBUSY, gets the system's text.
    const Case cases[] = {
        { ENOENT, "audio", "/dev/snd/seq does not exist: load the sequencer module (sudo modprobe snd-seq)" },
        { EACCES, "audio", "no permission to open /dev/snd/seq: the user must be in the group \"audio\" (sudo adduser USER audio)" },
        { EPERM, "", "no permission to open /dev/snd/seq" },
        { EBUSY, "audio", "cannot open /dev/snd/seq: Device or resource busy" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (whySequencerUnusable ("/dev/snd/seq", c.error, c.group), juce::String (c.said)) << "errno " << c.error;
}
