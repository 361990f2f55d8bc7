#include "EditorHarness.h"

#include <functional>

namespace
{
// Counts the display events that reach the page, beside the page's own listeners.
const char* const countDisplayEvents = R"((() => {
    window.__displayEventCount = 0;
    for (const name of ['filterCurveUpdate', 'spectrumUpdate', 'scopeUpdate', 'envUpdate'])
        window.__JUCE__.backend.addEventListener(name, () => ++window.__displayEventCount);
    return true;
})())";

int displayEventCount (EditorHarness& harness)
{
    // Evaluations travel to the page behind the events sent before them, so the count includes
    // every event that the editor had sent by now.
    const auto result = harness.evaluate ("window.__displayEventCount");
    EXPECT_TRUE (result.ok) << result.error;
    return result.ok ? (int) result.value : -1;
}

struct WayOutOfSight
{
    const char* name;
    std::function<bool (EditorHarness&)> hide, show;
};

const WayOutOfSight waysOutOfSight[]{
    { "minimised",
      [] (EditorHarness& harness)
      {
          auto& window = harness.window();
          window.setMinimised (true);
          return EditorHarness::pumpUntil ([&] { return window.isMinimised(); }, EditorHarness::patienceMs);
      },
      [] (EditorHarness& harness)
      {
          // As a task bar does it: the window manager maps the window again.
          auto& window = harness.window();
          const auto id = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
          return EditorHarness::xdotool ({ "windowactivate", id }) &&
                 EditorHarness::pumpUntil ([&] { return ! window.isMinimised(); }, EditorHarness::patienceMs);
      } },
    // As Ardour does when its plug-in window is closed: the window is unmapped, the editor kept.
    { "hidden",
      [] (EditorHarness& harness)
      {
          harness.window().setVisible (false);
          return true;
      },
      [] (EditorHarness& harness)
      {
          harness.window().setVisible (true);
          return true;
      } },
    // As a host that swaps the views of its window does: the window stays on screen.
    { "the editor hidden in its shown window",
      [] (EditorHarness& harness)
      {
          harness.editor()->setVisible (false);
          return true;
      },
      [] (EditorHarness& harness)
      {
          harness.editor()->setVisible (true);
          return true;
      } },
};

constexpr int ticksOutOfSight = 30;
} // namespace

// While the host minimises or hides its window, or hides the editor inside it, and keeps the editor,
// no display event reaches the page, whether the editor is the window's content or, as hosts embed
// it, a child window inside it; once the editor is back in sight, the events flow again.
TEST (DisplaysOutOfSight, NoEventReachesThePageWhileTheHostWindowIsMinimisedOrHidden)
{
    for (const auto placement : { EditorHarness::Placement::childWindow, EditorHarness::Placement::content })
    {
        SCOPED_TRACE (placement == EditorHarness::Placement::childWindow ? "editor in a child window" : "editor as the window's content");
        EditorHarness harness (MossglenAudioProcessorEditor::defaultWidth, MossglenAudioProcessorEditor::defaultHeight, placement);
        ASSERT_TRUE (harness.waitForPage());

        const auto installed = harness.evaluate (countDisplayEvents);
        ASSERT_TRUE (installed.ok) << installed.error;
        ASSERT_TRUE (harness.waitForScript ("window.__displayEventCount >= 8")) << "no display events while the window was shown";

        for (const auto& way : waysOutOfSight)
        {
            SCOPED_TRACE (way.name);
            ASSERT_TRUE (way.hide (harness)) << "the window could not be put out of sight";

            // Ticks that ran before the window manager had acted may still have sent their events.
            EditorHarness::pumpFor (5 * MossglenAudioProcessorEditor::displayIntervalMs);
            const auto before = displayEventCount (harness);
            EditorHarness::pumpFor (ticksOutOfSight * MossglenAudioProcessorEditor::displayIntervalMs);
            EXPECT_EQ (displayEventCount (harness), before) << "display events reached the page while the window was out of sight";

            ASSERT_TRUE (way.show (harness)) << "the window could not be shown again";
            EXPECT_TRUE (harness.waitForScript ("window.__displayEventCount >= " + juce::String (displayEventCount (harness) + 8)))
                << "the display events did not come back with the window";
        }
    }
}
