// The window around the panel: it opens where it was left, on the screen,
// and tells what the program is.

#include "EditorTestHelpers.h"
#include "LastSettingsFile.h"
#include "PanelWindow.h"
#include "TestFolder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

namespace vm = virtualmanta;

namespace
{
// The bounds asked for, the usable part of the screen and the bounds expected, each as x, y,
// width, height.
struct PlaceCase
{
    const char* name;
    juce::Rectangle<int> wanted, screen, placed;
};

void PrintTo (const PlaceCase& c, std::ostream* os) { *os << c.name; }

class Placing : public ::testing::TestWithParam<PlaceCase> {};
} // namespace

TEST_P (Placing, TheWindowStaysOnTheScreen)
{
    EXPECT_EQ (PanelWindow::placedOnScreen (GetParam().wanted, GetParam().screen), GetParam().placed);
}

// The size is settled first, between 500 x 400 and 1200 x 1200 and no larger than these screens,
// and the place follows from it. Off the right: 1920 - 1000 = 920. From the lost screen: 1280 -
// 700 = 580 and 1024 - 700 = 324. On the touchscreen the height drops from 600 to 480 and the top
// from -60 to 0. A screen need not start at 0: beside another one the left edge is 1920, so 1700
// moves there.
INSTANTIATE_TEST_SUITE_P (
    Cases, Placing,
    ::testing::Values (
        PlaceCase { "FitsAsItIs", { 100, 80, 1000, 800 }, { 0, 0, 1920, 1080 }, { 100, 80, 1000, 800 } },
        PlaceCase { "OffTheRightMovesBack", { 1500, 80, 1000, 800 }, { 0, 0, 1920, 1080 }, { 920, 80, 1000, 800 } },
        PlaceCase { "AboveTheTopMovesDown", { 10, -300, 600, 600 }, { 0, 30, 1920, 1050 }, { 10, 30, 600, 600 } },
        PlaceCase { "FromASecondScreenNowGone", { 2500, 1300, 700, 700 }, { 0, 0, 1280, 1024 }, { 580, 324, 700, 700 } },
        PlaceCase { "TallerThanTheScreenShrinks", { 0, 0, 1000, 1200 }, { 0, 0, 1366, 768 }, { 0, 0, 1000, 768 } },
        PlaceCase { "NeverBelowTheSmallestSize", { 50, 50, 200, 100 }, { 0, 0, 1920, 1080 }, { 50, 50, 500, 400 } },
        PlaceCase { "ASevenInchTouchscreen", { 100, -60, 600, 600 }, { 0, 0, 800, 480 }, { 100, 0, 600, 480 } },
        PlaceCase { "NeverAboveTheLargestSize", { 0, 0, 4000, 3000 }, { 0, 0, 5000, 4000 }, { 0, 0, 1200, 1200 } },
        PlaceCase { "ScreenBesideAnother", { 1700, 100, 800, 600 }, { 1920, 0, 1920, 1080 }, { 1920, 100, 800, 600 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
// The window's bounds are those inside the frame. The frame's four numbers are top, left, bottom
// and right, in JUCE's order.
struct FrameCase
{
    const char* name;
    juce::Rectangle<int> window;
    juce::BorderSize<int> frame;
    juce::Rectangle<int> screen, fitted;
};

void PrintTo (const FrameCase& c, std::ostream* os) { *os << c.name; }

class FittingTheFrame : public ::testing::TestWithParam<FrameCase> {};
} // namespace

// Worked out by hand: the frame is 25 px of title bar above the window and
// 1 px on the other sides.
TEST_P (FittingTheFrame, TheTitleBarAndTheBottomAreOnTheScreen)
{
    const auto& c = GetParam();
    const auto fitted = PanelWindow::fittedWithItsFrame (c.window, c.frame, c.screen);
    EXPECT_EQ (fitted, c.fitted);
    // The smallest size wins over the screen, so these two hold even where the window cannot fit.
    EXPECT_GE (fitted.getWidth(), PanelWindow::minimumWidth);
    EXPECT_GE (fitted.getHeight(), PanelWindow::minimumHeight);
}

// On the 800 x 480 screen the height left is 480 - 25 - 1 = 454. Under the task bar the top is 36
// + 25 = 61 and the height 444 - 26 = 418. Off the right, 1024 - 1 - 600 = 423 leaves room for the
// right border. On the tiny screen the window keeps 500 x 400 and runs over the right and the
// bottom.
INSTANTIATE_TEST_SUITE_P (
    Cases, FittingTheFrame,
    ::testing::Values (
        FrameCase { "AlreadyInside", { 340, 237, 600, 600 }, { 25, 1, 1, 1 }, { 0, 0, 1280, 1024 }, { 340, 237, 600, 600 } },
        // A window placed to fill an 800x480 screen: its title bar would be
        // above the top; it moves down and gets smaller by the frame.
        FrameCase { "FilledTheSevenInchScreen", { 100, 0, 600, 480 }, { 25, 1, 1, 1 }, { 0, 0, 800, 480 }, { 100, 25, 600, 454 } },
        FrameCase { "UnderATaskBar", { 100, 0, 600, 480 }, { 25, 1, 1, 1 }, { 0, 36, 800, 444 }, { 100, 61, 600, 418 } },
        FrameCase { "OffTheRightMovesBack", { 500, 100, 600, 300 + 200 }, { 25, 1, 1, 1 }, { 0, 0, 1024, 768 }, { 423, 100, 600, 500 } },
        // Smaller than the smallest window: the title bar stays on the screen.
        FrameCase { "ATinyScreen", { 0, 0, 600, 600 }, { 25, 1, 1, 1 }, { 0, 0, 400, 300 }, { 1, 25, 500, 400 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

namespace
{
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vm::reset();
    }

    TestFolder folder { "padweave-window" };
    // Made from folder, so it must stay declared after it: members are initialised in the order
    // they are declared.
    juce::File memory = folder.getChildFile ("Padweave").getChildFile ("Padweave.settings");
};
} // namespace

TEST_F (WindowTest, TheRememberedBoundsAreTheWindowsRectangle)
{
    EXPECT_TRUE (PanelWindow::rememberedBounds (LastSettingsFile (memory)).isEmpty()) << "a first run";
    // Each line makes a new LastSettingsFile on the same path, so the bounds come back from what
    // was stored and not from an object kept in between. The -20 must come back unchanged, as
    // moving a window onto the screen is a separate step, and the frame's numbers are not added to
    // the rectangle.
    LastSettingsFile (memory).rememberWindowState ("-20 35 1000 800 frame 20 1 1 1");
    EXPECT_EQ (PanelWindow::rememberedBounds (LastSettingsFile (memory)), juce::Rectangle<int> (-20, 35, 1000, 800));
}

TEST_F (WindowTest, AboutShowsTheVersionThePathsAndTheLicence)
{
    Instrument instrument (Instrument::Options {});
    // A version made up for the test, so finding it in the text proves that the one passed in is
    // shown.
    MainContentComponent panel (instrument, MainContentComponent::StartUp { {}, "9.87" });
    juce::StringArray shown;
    // Collects the text in place of showing it, so no dialog waits for a click.
    control<TopBar> (panel, "topBar").showAboutText = [&shown] (const juce::String& text) { shown.add (text); };
    box (panel, "fileBox").setSelectedId (5, juce::sendNotificationSync); // "about"
    ASSERT_EQ (shown.size(), 1);
    const auto text = shown[0];
    for (const char* part : { "Padweave 9.87", "/usr/share/doc/padweave/README.md",
                              "/lib/udev/rules.d/70-padweave-manta.rules", "GNU General Public License" })
        EXPECT_TRUE (text.contains (part)) << part << " in:\n" << text;
    // A combo box reports only a change of selection. If "about" stayed selected, choosing it a
    // second time would do nothing.
    EXPECT_EQ (box (panel, "fileBox").getText(), "file") << "the menu shows its caption again";
}
