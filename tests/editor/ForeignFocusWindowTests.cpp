#include "EditorHarness.h"
#include "XWindows.h"

// Where the keys go when the page's window and another application's window meet, with real
// X clicks and key presses under a window manager. The page may move the keys within its own
// top-level window and never out of another application's.

namespace
{
const juce::String header = ".header";

XWindows::Window windowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (XWindows::Window) (juce::pointer_sized_uint) peer->getNativeHandle() : 0;
}

// Another application: xev, which prints every key it receives.
class OtherApplication
{
public:
    OtherApplication()
    {
        started = process.start (juce::StringArray{ "sh", "-c", "exec xev -geometry 320x240+20+20 -name 'another application' > '"
                                                                  + output.getFile().getFullPathName() + "'" });
    }

    ~OtherApplication() { process.kill(); }

    // Clicks into its window, which its window manager then focuses; returns its top-level window.
    XWindows::Window clickToFocus (XWindows::Window pageTopLevel)
    {
        XWindows::Window focused = 0;

        EditorHarness::pumpUntil (
            [&]
            {
                EditorHarness::xdotool ({ "mousemove", "180", "140", "click", "1" });
                EditorHarness::pumpFor (200);
                focused = XWindows::topLevelOf (XWindows::inputFocus());
                return focused != 0 && focused != pageTopLevel && output.getFile().loadFileAsString().contains ("ButtonPress");
            },
            20000);

        return focused;
    }

    bool receivedKey (const char* keysym) const
    {
        return output.getFile().loadFileAsString().contains (juce::String (", ") + keysym + "), same_screen");
    }

    bool isRunning() const { return started; }

private:
    juce::TemporaryFile output{ ".txt" };
    juce::ChildProcess process;
    bool started = false;
};

// Samples where the X focus is for a while: how many samples found it outside this top-level window.
int samplesOutside (XWindows::Window topLevel, int forMs)
{
    int outside = 0;

    for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) forMs; juce::Time::getMillisecondCounter() < end;)
    {
        EditorHarness::pumpFor (100);

        if (XWindows::topLevelOf (XWindows::inputFocus()) != topLevel)
            ++outside;
    }

    return outside;
}

struct ForeignCase
{
    const char* name;
    bool clickPageFirst; // a focus hold runs
    bool showAgain;      // the editor is hidden and shown while the other window has the keys
};
} // namespace

// The user clicks another application's window just after the plug-in's window opened, or after
// clicking the page, or while the host shows the editor again: the other window keeps the keys
// for good, and gets the typing.
TEST (ForeignFocusWindow, AnotherApplicationsWindowKeepsTheKeys)
{
    const ForeignCase cases[]{ { "while the window opens", false, false },
                               { "after a click on the page", true, false },
                               { "when the editor is shown again", false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness harness;
        ASSERT_NE (harness.editor(), nullptr);
        const auto pageTopLevel = XWindows::topLevelOf (windowOf (harness.window()));

        if (c.clickPageFirst || c.showAgain)
            ASSERT_TRUE (harness.waitForPage());
        else
            EditorHarness::pumpFor (1000);

        if (c.clickPageFirst)
            ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));

        OtherApplication other;
        ASSERT_TRUE (other.isRunning());
        const auto otherTopLevel = other.clickToFocus (pageTopLevel);
        ASSERT_NE (otherTopLevel, 0u) << "the other application's window never took the focus";
        ASSERT_NE (otherTopLevel, pageTopLevel);

        if (c.showAgain)
        {
            harness.editor()->setVisible (false);
            EditorHarness::pumpFor (200);
            harness.editor()->setVisible (true);
        }

        EXPECT_EQ (samplesOutside (otherTopLevel, 6000), 0) << "the plug-in took the keys from the other application";

        ASSERT_TRUE (EditorHarness::xdotool ({ "type", "q" }));
        EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return other.receivedKey ("q"); }, 5000)) << "the typing did not reach the other application";
    }
}

namespace
{
// The host's window, as the window manager focuses it on a click: the page's window in it has
// lost the keys until the page takes them back.
void focusHostWindow (EditorHarness& harness)
{
    XWindows::setInputFocus (windowOf (harness.window()));
}

bool keyPlays (EditorHarness& harness)
{
    harness.notesPlayed();
    const auto pressed = EditorHarness::pressKey ("j", true);
    EditorHarness::pumpFor (100);
    return EditorHarness::pressKey ("j", false) && pressed && harness.waitForNotes ("+71 -71");
}

// Whether the host's window still has the keys a second after it took them.
bool hostWindowKeepsTheKeys (EditorHarness& harness)
{
    focusHostWindow (harness);
    EditorHarness::pumpFor (1000);
    return XWindows::inputFocus() == windowOf (harness.window());
}

// The window's own grab of the keys, after it is shown, is over by then.
constexpr int afterOpeningMs = 4000;
} // namespace

// After a press on the page, the page takes the keys back whenever they move elsewhere in its
// own top-level window, as the window manager moves them on every click, for ten seconds.
TEST (FocusHoldWindow, APressKeepsTheKeysWithThePageForTenSeconds)
{
    const auto opened = juce::Time::getMillisecondCounter();
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();
    EditorHarness::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - opened > (juce::uint32) afterOpeningMs; }, afterOpeningMs);

    ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));
    const auto pressed = juce::Time::getMillisecondCounter();

    for (const auto atMs : { 1000, 4000, 8000 })
    {
        SCOPED_TRACE (testing::Message() << atMs << " ms after the press");
        EditorHarness::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - pressed >= (juce::uint32) atMs; }, atMs);
        focusHostWindow (harness);
        EditorHarness::pumpFor (300);
        EXPECT_TRUE (keyPlays (harness)) << "the page did not take the keys back";
    }

    EditorHarness::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - pressed >= 11000; }, 11000);
    EXPECT_TRUE (hostWindowKeepsTheKeys (harness)) << "the page still took the keys eleven seconds after the press";
}

// A pointer that leaves the page is on its way to another control of the host, which may take
// the keys; and with no press at all, the page takes nothing once its window has opened.
TEST (FocusHoldWindow, TheHostsWindowKeepsTheKeysWithoutAPressOrOnceThePointerLeft)
{
    const auto opened = juce::Time::getMillisecondCounter();
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.startPlaying();
    EditorHarness::pumpUntil ([&] { return juce::Time::getMillisecondCounter() - opened > (juce::uint32) afterOpeningMs; }, afterOpeningMs);

    {
        SCOPED_TRACE ("no press");
        ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", "5", "5" }));
        EXPECT_TRUE (hostWindowKeepsTheKeys (harness));
    }

    {
        SCOPED_TRACE ("a press, then the pointer left the page");
        ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));
        EXPECT_TRUE (keyPlays (harness));
        ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", "5", "5" }));
        EditorHarness::pumpFor (300);
        EXPECT_TRUE (hostWindowKeepsTheKeys (harness));
    }
}
