#include "DebugLines.h"
#include "MantaData.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <thread>

namespace
{
// std::cout into a string for as long as it lives; the lines shown again after.
class CapturedStandardOutput final
{
public:
    CapturedStandardOutput() : previous (std::cout.rdbuf (text.rdbuf())) {}
    ~CapturedStandardOutput()
    {
        std::cout.rdbuf (previous);
        debuglines::show (true);
    }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};
} // namespace

// The model says much as it is built and changed ("thedata constructed",
// "transpose 12"): all of it while the lines are shown, nothing while they
// are not, from any thread; and showing them again brings them back.
TEST (DebugLines, TheModelsLinesFollowTheSwitch)
{
    CapturedStandardOutput captured;
    debuglines::show (false);
    {
        MantaData quiet;
        std::thread other ([&quiet] { quiet.transpose (12); });
        other.join();
    }
    EXPECT_EQ (captured.str(), "");

    debuglines::show (true);
    {
        MantaData talkative;
        std::thread other ([&talkative] { talkative.transpose (12); });
        other.join();
    }
    const auto said = captured.str();
    EXPECT_NE (said.find ("thedata constructed"), std::string::npos) << said;
    EXPECT_NE (said.find ("transpose 12"), std::string::npos) << said;
}
