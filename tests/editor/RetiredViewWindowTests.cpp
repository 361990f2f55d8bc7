#include "BrowserRuntime.h"
#include "EditorHarness.h"

#include <memory>
#include <optional>

// A closed window's browser view is kept for a moment before it is deleted, with its page still
// running in the helper (BrowserRuntime::retire).

namespace
{
// The value of an expression in the page of a view whose editor has gone.
std::optional<int> numberIn (juce::WebBrowserComponent& view, const juce::String& expression)
{
    struct Answer
    {
        bool came = false;
        std::optional<int> number;
    };

    // Shared with the callback, which may still arrive after a timeout.
    auto answer = std::make_shared<Answer>();
    view.evaluateJavascript (expression,
                             [answer] (juce::WebBrowserComponent::EvaluationResult result)
                             {
                                 if (const auto* value = result.getResult())
                                     answer->number = (int) *value;

                                 answer->came = true;
                             });
    EditorHarness::pumpUntil ([&] { return answer->came; }, EditorHarness::patienceMs);
    return answer->number;
}
} // namespace

// The page asks the plug-in for something every 20 ms. Once its window has closed, the plug-in tells
// it nothing more, whatever it asks, until its view goes. The view is kept while the test asks its
// page, however long a busy machine takes to answer.
TEST (RetiredView, TellsAClosedWindowsPageNothingMore)
{
    BrowserRuntime::keepRetiredViews (true);
    const juce::ScopeGuard letGo{ [] { BrowserRuntime::keepRetiredViews (false); } };

    auto harness = std::make_unique<EditorHarness>();
    ASSERT_TRUE (harness->waitForPage());
    ASSERT_TRUE (harness->evaluateAsync ("const ask = Juce.getNativeFunction ('getSampleRate');"
                                         "window.answers = 0;"
                                         "setInterval (() => ask().then (() => ++window.answers), 20);")
                     .ok);
    ASSERT_TRUE (harness->waitForScript ("window.answers > 3")) << "the page got no answers while its window was open";

    const juce::Component::SafePointer<juce::WebBrowserComponent> view (harness->view());
    harness.reset();
    ASSERT_NE (view, nullptr) << "the closed window's view was deleted at once";

    const auto answersAtClose = numberIn (*view, "window.answers");
    EditorHarness::pumpFor (200);
    const auto answersLater = numberIn (*view, "window.answers");

    ASSERT_TRUE (answersAtClose.has_value() && answersLater.has_value()) << "the closed window's page did not run";
    EXPECT_EQ (*answersLater, *answersAtClose) << "the closed window's page was answered";

    BrowserRuntime::keepRetiredViews (false);
    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return view == nullptr; }, EditorHarness::patienceMs))
        << "the closed window's view was never deleted";
}
