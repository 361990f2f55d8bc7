// GoogleTest comes before JUCE's X11 declarations, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

// JUCE's X11 declarations, to set the X focus on the connection that the editor asks on.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "EditorHarness.h"
#include "NativeWindow.h"
#include "OtherApplication.h"

// Whether the editor finds the keys within its own top-level window, and whether it would move
// them within that window then, for each place the X focus can be. Each focus is set while the X
// server serves the editor's connection alone, and put back before anyone else is served: a window
// manager moves a focus of None or PointerRoot to a window of its choice at once, so it could not
// be seen otherwise.
TEST (FocusWithinTopLevel, OnlyAWindowOfTheHostsTopLevelHoldsTheKeys)
{
    OtherApplication other;
    ASSERT_TRUE (other.isRunning());
    const auto otherTopLevel = other.waitForWindow();
    ASSERT_NE (otherTopLevel, 0u);

    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    auto& x = *juce::X11Symbols::getInstance();
    const auto host = (::Window) (juce::pointer_sized_uint) harness.window().getPeer()->getNativeHandle();

    struct Focus
    {
        const char* name;
        ::Window window;
        bool withinTopLevel;
    };

    const Focus focuses[]{ { "the host's window", host, true },
                           { "another application's window", (::Window) otherTopLevel, false },
                           { "None", None, false },
                           { "PointerRoot", PointerRoot, false } };

    for (const auto& focus : focuses)
    {
        SCOPED_TRACE (focus.name);
        x.xGrabServer (display);
        x.xSetInputFocus (display, focus.window, RevertToParent, CurrentTime);
        const auto within = NativeWindow::focusIsWithinTopLevel (*harness.editor());
        auto moved = false;
        const auto ran = NativeWindow::whileFocusIsWithinTopLevel (*harness.editor(), [&] { moved = true; });
        x.xGrabServer (display);
        x.xSetInputFocus (display, host, RevertToParent, CurrentTime);
        x.xUngrabServer (display);
        x.xSync (display, False);

        EXPECT_EQ (within, focus.withinTopLevel);
        EXPECT_EQ (moved, focus.withinTopLevel) << "the keys would have been moved";
        EXPECT_EQ (ran, moved);
    }
}
