#include "EditorHarness.h"

// The pace of the display ticks: each tick sends four events and a trailing evaluation, whose
// answer frees the editor to send the next.

namespace
{
// Counts the ticks that reach the page (one scope event each), from now on, by the page's clock.
const char* const countTicks = R"((() => {
    window.__ticks = 0;
    window.__countingSince = performance.now();
    window.__JUCE__.backend.addEventListener('scopeUpdate', () => ++window.__ticks);
    return true;
})())";
} // namespace

// A page that keeps up gets every tick of the editor's timer, about 30 a second, with no note
// playing; an editor that waits for answers it never notices sends one a second.
TEST (DisplayFeed, AnIdlePageGetsAboutThirtyTicksASecond)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    const auto installed = harness.evaluate (countTicks);
    ASSERT_TRUE (installed.ok) << installed.error;
    ASSERT_TRUE (harness.waitForScript ("performance.now() - window.__countingSince >= 3000"));

    const auto rate = harness.evaluate ("window.__ticks * 1000 / (performance.now() - window.__countingSince)");
    ASSERT_TRUE (rate.ok) << rate.error;
    EXPECT_GE ((double) rate.value, 15.0) << "ticks a second";
}
