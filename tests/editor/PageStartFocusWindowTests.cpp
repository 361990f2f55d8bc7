#include "EditorHarness.h"
#include "BusyCore.h"
#include "OtherApplication.h"

#include <optional>

// Where the keys go while the page starts in a window that has just opened, and when the host
// shows the editor again: the page and the editor may take the keys within the host's window,
// never from another application and never from nowhere. Real X input under a window manager.

namespace
{
XWindows::Window hostWindowOf (EditorHarness& harness)
{
    return (XWindows::Window) (juce::pointer_sized_uint) harness.window().getPeer()->getNativeHandle();
}

enum class Moment
{
    never,
    beforeThePage,
    asThePageAppears,
    afterThePage
};

struct StartCase
{
    const char* name;
    Moment otherTakesTheKeys;
};

const StartCase startCases[]{ { "the host's window keeps the keys", Moment::never },
                              { "another application takes them before the page appears", Moment::beforeThePage },
                              { "another application takes them as the page appears", Moment::asThePageAppears },
                              { "another application takes them after the page appeared", Moment::afterThePage } };

class PageStart : public testing::TestWithParam<bool>
{
};
} // namespace

// The window opens and its window manager gives it the keys; another application may take them
// at any moment of the page's start and keeps them then, on an idle core as on a busy one, where
// the start takes seconds. Left alone, the host's window hands them to the page without a click.
TEST_P (PageStart, AnotherApplicationThatTakesTheKeysKeepsThem)
{
    std::optional<BusyCore> busy;

    if (GetParam())
        busy.emplace();

    for (const auto& c : startCases)
    {
        SCOPED_TRACE (c.name);
        OtherApplication other;
        ASSERT_TRUE (other.isRunning());
        ASSERT_NE (other.waitForWindow(), 0u);

        EditorHarness harness;
        ASSERT_NE (harness.editor(), nullptr);
        // As the user sees it: the window opens with the keys, given by the window manager or else
        // by the user's click on its frame.
        // (The window manager puts a frame around the window in its own time: its top-level is
        // looked up each time.)
        const auto hostHasTheKeys = [&] { return XWindows::topLevelOf (XWindows::inputFocus()) == XWindows::topLevelOf (hostWindowOf (harness)); };

        const auto shownAt = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (EditorHarness::pumpUntil (
            [&]
            {
                if (hostHasTheKeys())
                    return true;

                if (juce::Time::getMillisecondCounter() - shownAt > 5000)
                {
                    XWindows::setInputFocus (hostWindowOf (harness));
                    EditorHarness::pumpFor (200);
                }

                return false;
            },
            30000))
            << "the new window never had the keys";

        XWindows::Window otherTopLevel = 0;
        const auto takeTheKeys = [&] { otherTopLevel = other.takeFocus (false); };

        if (c.otherTakesTheKeys == Moment::beforeThePage)
            takeTheKeys();

        ASSERT_TRUE (harness.waitForPage (60000));

        if (c.otherTakesTheKeys == Moment::asThePageAppears)
            takeTheKeys();

        if (c.otherTakesTheKeys == Moment::afterThePage)
        {
            EditorHarness::pumpFor (1000);
            takeTheKeys();
        }

        if (c.otherTakesTheKeys == Moment::never)
        {
            EXPECT_TRUE (harness.pressWhenThePageHasTheKeys ("a", 60, 20000)) << "the keys never reached the page";
            continue;
        }

        ASSERT_NE (otherTopLevel, 0u) << "the other application's window never took the keys";
        EXPECT_EQ (samplesOutside (otherTopLevel, 4000), 0) << "the page's start took the keys from the other application";

        ASSERT_TRUE (EditorHarness::xdotool ({ "type", "q" }));
        EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return other.receivedKey ("q"); }, EditorHarness::patienceMs))
            << "the typing did not reach the other application";
    }
}

INSTANTIATE_TEST_SUITE_P (PageStartFocus, PageStart, testing::Bool(),
                          [] (const auto& testCase) { return std::string (testCase.param ? "BusyCore" : "IdleCore"); });
