#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>

// The tests run on the message thread, as the program's user interface does,
// and like both programs they take a write to a closed pipe or socket as an
// error rather than being killed by it: a UI test was seen to die of SIGPIPE
// under emulation, where the programs would have carried on.
int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
