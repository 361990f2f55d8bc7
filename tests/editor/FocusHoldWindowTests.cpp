#include "EditorHarness.h"
#include "OtherApplication.h"

#include <X11/Xlib.h>

#include <functional>

// The page's hold of the keys after a press on it, met with the exact X situations that must
// leave it running: the pointer crossing into a window inside the page, a menu's pop-up that
// opens and closes. Real X input under a window manager.

namespace
{
const juce::String header = ".header";

XWindows::Window hostWindowOf (EditorHarness& harness)
{
    return (XWindows::Window) (juce::pointer_sized_uint) harness.window().getPeer()->getNativeHandle();
}

// The window manager moves the keys to the host's window, as on a click on its frame: the page
// takes them back to a window of its own in the same top-level window.
bool pageTakesTheKeysBack (EditorHarness& harness)
{
    const auto host = hostWindowOf (harness);
    const auto topLevel = XWindows::topLevelOf (host);
    XWindows::setInputFocus (host);

    return EditorHarness::pumpUntil (
        [&]
        {
            const auto focused = XWindows::inputFocus();
            return focused != host && XWindows::topLevelOf (focused) == topLevel;
        },
        5000);
}

// A window of this test's own, mapped under the pointer inside the page: the page's window sees
// the pointer leave it for a window inside it.
class WindowUnderPointer
{
public:
    WindowUnderPointer() : display (XOpenDisplay (nullptr))
    {
        ::Window root = 0, child = 0, deepest = DefaultRootWindow (display);
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;

        while (XQueryPointer (display, deepest, &root, &child, &rootX, &rootY, &x, &y, &mask) && child != 0)
            deepest = child;

        XQueryPointer (display, deepest, &root, &child, &rootX, &rootY, &x, &y, &mask);
        window = XCreateSimpleWindow (display, deepest, x - 20, y - 20, 40, 40, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
    }

    ~WindowUnderPointer()
    {
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

private:
    Display* display;
    ::Window window = 0;
};

// A menu's pop-up opened by the press and closed by a choice in it.
void chooseFromAMenu (EditorHarness& harness)
{
    const auto before = XWindows::popupsOnScreen();
    ASSERT_TRUE (harness.clickAt ("#combo-filterType"));
    const auto popup = EditorHarness::waitForNewPopup (before);
    ASSERT_TRUE (popup.has_value()) << "the menu opened no pop-up";

    // The pop-up takes its input once it is drawn.
    EditorHarness::pumpFor (300);
    const auto& b = popup->bounds;
    ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", juce::String (b.getCentreX()), juce::String (b.getY() + b.getHeight() * 3 / 8), "click", "1" }));
    ASSERT_TRUE (EditorHarness::pumpUntil (
        [&]
        {
            const auto open = XWindows::popupsOnScreen();
            return std::none_of (open.begin(), open.end(), [&] (const auto& p) { return p.window == popup->window; });
        },
        EditorHarness::patienceMs))
        << "the pop-up stayed open";
}
} // namespace

// The pointer stays on the page after a press, while it crosses into a window inside the page or
// comes out of a menu's pop-up that closes: the hold goes on, and the page takes the keys back from
// the host's window.
TEST (FocusHold, ThePointerCrossingWithinThePageKeepsTheHold)
{
    struct Crossing
    {
        const char* name;
        std::function<void (EditorHarness&)> pressAndCross;
    };

    const Crossing crossings[]{
        { "into a window inside the page",
          [] (EditorHarness& harness)
          {
              ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));
              const WindowUnderPointer inside;
              EditorHarness::pumpFor (300);
          } },
        { "out of a menu's pop-up that closed", chooseFromAMenu },
    };

    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    for (const auto& crossing : crossings)
    {
        SCOPED_TRACE (crossing.name);
        const auto pressed = juce::Time::getMillisecondCounter();
        crossing.pressAndCross (harness);
        ASSERT_FALSE (HasFatalFailure());

        EXPECT_TRUE (pageTakesTheKeysBack (harness)) << "the page left the keys with the host's window, "
                                                     << juce::Time::getMillisecondCounter() - pressed << " ms after the press";
    }
}

// In a window scaled twice, GTK's units are two of the screen's pixels. A press near either corner of
// the page, then the pointer crossing into a window inside the page, keeps the hold.
TEST (FocusHold, ACrossingWithinThePageKeepsTheHoldInAWindowScaledTwice)
{
    // JUCE scales its windows, and the editor tells the page's window its scale.
    juce::Desktop::getInstance().setGlobalScaleFactor (2.0f);
    const juce::ScopeGuard unscaled{ [] { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); } };
    EditorHarness harness (MossglenAudioProcessorEditor::minWidth, MossglenAudioProcessorEditor::minHeight);
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript ("devicePixelRatio === 2 && innerWidth === " + juce::String (MossglenAudioProcessorEditor::minWidth)))
        << "the page was not drawn at twice its size";

    const auto width = (float) MossglenAudioProcessorEditor::minWidth, height = (float) MossglenAudioProcessorEditor::minHeight;
    const std::pair<const char*, juce::Point<float>> presses[]{ { "near the top left", { 12.0f, 12.0f } },
                                                                { "near the bottom right", { width - 12.0f, height - 12.0f } } };

    for (const auto& [name, where] : presses)
    {
        SCOPED_TRACE (name);
        const auto point = harness.screenPointAt (where);
        ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", juce::String (point.x), juce::String (point.y), "click", "1" }));
        EditorHarness::pumpFor (300);
        const WindowUnderPointer inside;
        EditorHarness::pumpFor (300);

        EXPECT_TRUE (pageTakesTheKeysBack (harness)) << "the crossing ended the hold";
    }
}

// While the hold runs, another application moves the keys to a window of its own, the pointer left
// on the page: that window keeps them; the hold still takes them back from the host's own window.
TEST (FocusHold, AnotherApplicationsWindowKeepsTheKeysWhileTheHoldRuns)
{
    OtherApplication other;
    ASSERT_TRUE (other.isRunning());
    ASSERT_NE (other.waitForWindow(), 0u);

    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));

    const auto otherTopLevel = other.takeFocus (false);
    ASSERT_NE (otherTopLevel, 0u);
    EXPECT_EQ (samplesOutside (otherTopLevel, 2000), 0) << "the hold took the keys from the other application";

    EXPECT_TRUE (pageTakesTheKeysBack (harness)) << "the hold had ended";
}

// While a key or a knob is held, the page's window loses the focus: another application takes the
// keys (the focus also leaves the page and comes back around a press in the plug-in's window). The
// pointer's release still comes to the page, and the key plays on, or the knob turns on, until then.
TEST (FocusHold, AKeyOrAKnobHeldWhileTheWindowLosesTheFocusPlaysOnUntilItsRelease)
{
    OtherApplication other;
    ASSERT_TRUE (other.isRunning());
    ASSERT_NE (other.waitForWindow(), 0u);

    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();
    ASSERT_TRUE (harness.evaluate ("window.addEventListener('blur', (e) => { if (e.target === window) window.__blurred = true; }); true").ok);

    const auto windowLosesTheFocus = [&]
    {
        ASSERT_TRUE (harness.evaluate ("window.__blurred = false").ok);
        ASSERT_NE (other.takeFocus (false), 0u);
        ASSERT_TRUE (harness.waitForScript ("window.__blurred")) << "the page's window kept the focus";
    };

    const auto key = harness.screenPointOf ("#keyboard .key[data-note=\"60\"]", 0.5f, 0.85f);
    ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", juce::String (key.x), juce::String (key.y), "mousedown", "1" }));
    ASSERT_TRUE (harness.waitForNotes ("+60"));
    windowLosesTheFocus();

    // What the page sent before a script's answer has reached the processor a few blocks later.
    ASSERT_TRUE (harness.evaluate ("true").ok);
    EditorHarness::pumpFor (100);
    EXPECT_EQ (harness.notesPlayed(), "") << "the note ended before its release";
    ASSERT_TRUE (EditorHarness::xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (harness.waitForNotes ("-60"));

    const auto knob = harness.screenPointOf ("#knob-cutoff");
    ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", juce::String (knob.x), juce::String (knob.y), "mousedown", "1", "mousemove",
                                           juce::String (knob.x), juce::String (knob.y - 10) }));
    // The browser hands the page a change of focus ahead of input still waiting, so the focus moves
    // only once the page has seen the drag begin.
    ASSERT_TRUE (harness.waitForScript ("document.getElementById('knob-cutoff').hasPointerCapture(1)")) << "the drag did not begin";
    windowLosesTheFocus();
    ASSERT_TRUE (harness.evaluate ("true").ok);
    const auto before = harness.parameterValue ("cutoff");
    ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", juce::String (knob.x), juce::String (knob.y - 60), "mouseup", "1" }));
    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return harness.parameterValue ("cutoff") > before; }, EditorHarness::patienceMs))
        << "the drag ended before its release";
}
