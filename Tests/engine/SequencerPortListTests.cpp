#include "SequencerPortList.h"

#include <gtest/gtest.h>

using sequencerportlist::ReportedPort;

// Each port under the headings it belongs to, by the "client:port" name that
// --connect takes; a port both ways under both; a name that is not UTF-8
// shown with U+FFFD for each bad byte, never refused; an empty side said so.
TEST (SequencerPortList, ListsEachPortByItsNameUnderWhatItDoes)
{
    struct Case
    {
        const char* what;
        std::vector<ReportedPort> ports;
        juce::String expected;
    };
    const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));
    const Case cases[] = {
        { "nothing there",
          {},
          "MIDI destinations (for --connect and --connect-exp):\n  (none)\nMIDI sources:\n  (none)\n" },
        { "a synthesiser, a keyboard and a port both ways",
          { { "FLUID Synth", "Synth input port", true, false },
            { "Keystation", "Keystation MIDI 1", false, true },
            { "Midi Through", "Midi Through Port-0", true, true } },
          "MIDI destinations (for --connect and --connect-exp):\n"
          "  FLUID Synth:Synth input port\n"
          "  Midi Through:Midi Through Port-0\n"
          "MIDI sources:\n"
          "  Keystation:Keystation MIDI 1\n"
          "  Midi Through:Midi Through Port-0\n" },
        { "names that are not text",
          { { "Bad\xc0\xaf", "in\xff", true, false } },
          "MIDI destinations (for --connect and --connect-exp):\n"
          "  Bad" + replacement + replacement + ":in" + replacement + "\n"
          "MIDI sources:\n  (none)\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sequencerportlist::describe (c.ports), c.expected) << c.what;
}
