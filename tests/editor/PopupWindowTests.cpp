#include "EditorHarness.h"
#include "XWindows.h"

#include <functional>
#include <optional>

// Every pop-up the page can open, used with real X input the way a person uses it: the
// menus' own windows belong to the browser's helper process, which must outlive every choice.

namespace
{
const juce::String header = ".header";

bool waitUntilClosed (const XWindows::Popup& popup)
{
    return EditorHarness::pumpUntil (
        [&]
        {
            const auto open = XWindows::popupsOnScreen();
            return std::none_of (open.begin(), open.end(), [&] (const auto& p) { return p.window == popup.window; });
        },
        EditorHarness::patienceMs);
}

// The centre of item i of n in a menu whose items share its height.
juce::Point<int> itemOf (const XWindows::Popup& popup, int item, int items)
{
    const auto& b = popup.bounds;
    return { b.getCentreX(), b.getY() + (int) ((float) b.getHeight() * ((float) item + 0.5f) / (float) items) };
}

enum class Use
{
    mouse,
    keys,
    escape
};

struct MenuCase
{
    const char* name;
    const char* opener;    // pressed first, when the menu sits in a panel that must open
    const char* selector;
    const char* parameter; // null for the interface language
    int items;
    int choice; // what the menu holds afterwards
    Use use;
};

// Each menu starts at its first choice.
const MenuCase menuCases[]{
    { "Osc 1 Wave by mouse", nullptr, "#combo-oscWave", "oscWave", 4, 1, Use::mouse },
    { "Osc 2 Wave by mouse", nullptr, "#combo-osc2Wave", "osc2Wave", 4, 3, Use::mouse },
    { "Filter Type by mouse", nullptr, "#combo-filterType", "filterType", 4, 2, Use::mouse },
    { "Filter Slope by mouse", nullptr, "#combo-filterSlope", "filterSlope", 3, 1, Use::mouse },
    { "LFO Shape by mouse", nullptr, "#combo-lfoShape", "lfoShape", 4, 3, Use::mouse },
    { "Voice Mode by mouse", nullptr, "#combo-voiceMode", "voiceMode", 3, 2, Use::mouse },
    { "Language by mouse", "#gear-btn", "#lang-select", nullptr, 3, 1, Use::mouse },
    { "Filter Type by keys", nullptr, "#combo-filterType", "filterType", 4, 1, Use::keys },
    { "Osc 1 Wave closed with Escape", nullptr, "#combo-oscWave", "oscWave", 4, 0, Use::escape },
};

// After a pop-up: the page still runs, and a click on it leaves the computer keys playing.
void expectPageStillPlays (EditorHarness& harness)
{
    const auto alive = harness.evaluate ("1 + 1");
    ASSERT_TRUE (alive.ok) << "the page no longer answers: " << alive.error;

    harness.notesPlayed();
    ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));
    ASSERT_TRUE (EditorHarness::pressKey ("j", true));
    EditorHarness::pumpFor (150);
    ASSERT_TRUE (EditorHarness::pressKey ("j", false));
    EXPECT_TRUE (harness.waitForNotes ("+71 -71")) << "the keys did not play after a click on the page";
}
} // namespace

TEST (PopupWindow, EveryMenuChoiceReachesItsParameterAndLeavesThePageRunning)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();

    for (const auto& menu : menuCases)
    {
        SCOPED_TRACE (menu.name);

        if (menu.parameter != nullptr)
        {
            harness.setParameter (menu.parameter, 0.0f);
            ASSERT_TRUE (harness.waitForScript (juce::String ("document.querySelector('") + menu.selector + "').selectedIndex === 0"));
        }

        if (menu.opener != nullptr)
        {
            ASSERT_TRUE (harness.clickAt (menu.opener));
        }

        const auto before = XWindows::popupsOnScreen();
        ASSERT_TRUE (harness.clickAt (menu.selector));
        const auto popup = EditorHarness::waitForNewPopup (before);
        ASSERT_TRUE (popup.has_value()) << "the menu opened no pop-up";

        // The pop-up takes its input once it is drawn.
        EditorHarness::pumpFor (300);

        switch (menu.use)
        {
            case Use::mouse:
            {
                const auto item = itemOf (*popup, menu.choice, menu.items);
                ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", juce::String (item.x), juce::String (item.y) }));
                EditorHarness::pumpFor (100);
                ASSERT_TRUE (EditorHarness::xdotool ({ "click", "1" }));
                break;
            }
            case Use::keys:
                for (int step = 0; step < menu.choice; ++step)
                    ASSERT_TRUE (EditorHarness::xdotool ({ "key", "Down" }));

                ASSERT_TRUE (EditorHarness::xdotool ({ "key", "Return" }));
                break;
            case Use::escape:
                ASSERT_TRUE (EditorHarness::xdotool ({ "key", "Escape" }));
                break;
        }

        EXPECT_TRUE (waitUntilClosed (*popup)) << "the pop-up stayed open";

        if (menu.parameter != nullptr)
            EXPECT_TRUE (EditorHarness::pumpUntil (
                [&] { return juce::roundToInt (harness.parameterValue (menu.parameter)) == menu.choice; }, EditorHarness::patienceMs))
                << menu.parameter << " is " << harness.parameterValue (menu.parameter);
        else
            EXPECT_TRUE (
                EditorHarness::pumpUntil ([&] { return harness.processor().uiLanguage == menu.choice; }, EditorHarness::patienceMs))
                << "the interface language is " << harness.processor().uiLanguage;

        expectPageStillPlays (harness);

        if (HasFatalFailure())
            return;
    }
}

// The browser's own right-click menu offered Back, Forward, Stop and Reload, and Back left an
// empty window. Nothing a person can press takes the page away: the right button opens no menu
// anywhere on the page, and the browser's back and forward buttons and keys, or a script going
// back in the history as the menu did, leave the same document in place.
TEST (PopupWindow, NothingThePersonPressesTakesThePageAway)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();
    ASSERT_TRUE (harness.evaluate ("window.__sameDocument = true").ok);

    const auto pressAt = [&] (const char* selector, const char* button)
    {
        const auto point = harness.screenPointOf (selector, 0.5f, 0.5f);
        return EditorHarness::xdotool ({ "mousemove", juce::String (point.x), juce::String (point.y), "click", button });
    };

    const std::pair<const char*, std::function<bool()>> attempts[]{
        { "right button on the header", [&] { return pressAt (".header", "3"); } },
        { "right button on a knob", [&] { return pressAt ("#knob-cutoff", "3"); } },
        { "right button on a menu", [&] { return pressAt ("#combo-filterType", "3"); } },
        { "right button on a display", [&] { return pressAt ("canvas", "3"); } },
        { "back button", [&] { return pressAt (".header", "8"); } },
        { "forward button", [&] { return pressAt (".header", "9"); } },
        { "Alt+Left", [] { return EditorHarness::xdotool ({ "key", "alt+Left" }); } },
        { "Alt+Right", [] { return EditorHarness::xdotool ({ "key", "alt+Right" }); } },
        { "history.back()", [&] { return harness.evaluate ("history.back(), true").ok; } },
    };

    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();

    for (const auto& [name, attempt] : attempts)
    {
        SCOPED_TRACE (name);
        const auto before = XWindows::popupsOnScreen();
        ASSERT_TRUE (attempt());

        // A menu appears within a moment of the press, a navigation within a moment of its
        // request; neither may come.
        EditorHarness::pumpFor (1000);
        EXPECT_EQ (XWindows::popupsOnScreen().size(), before.size()) << "a menu opened";
        EXPECT_TRUE (harness.waitForScript ("location.href.startsWith('" + root + "') && window.__sameDocument === true"))
            << "the page was navigated away or reloaded";
        ASSERT_TRUE (EditorHarness::xdotool ({ "key", "Escape" }));
    }

    expectPageStillPlays (harness);
}
