#include "EditorHarness.h"
#include "OtherApplication.h"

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

struct ForeignCase
{
    const char* name;
    bool clickPageFirst; // a focus hold runs while the other window takes the keys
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
        {
            ASSERT_TRUE (harness.waitForPage());
        }
        else
        {
            EditorHarness::pumpFor (1000);
        }

        if (c.clickPageFirst)
        {
            ASSERT_TRUE (harness.clickAt (header, 0.5f, 0.5f));
        }

        OtherApplication other;
        ASSERT_TRUE (other.isRunning());
        // After a click on the page the pointer stays on it, and the page's hold of the keys runs.
        const auto otherTopLevel = other.takeFocus (! c.clickPageFirst);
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
        EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return other.receivedKey ("q"); }, EditorHarness::patienceMs))
            << "the typing did not reach the other application";
    }
}
