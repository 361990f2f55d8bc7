// GoogleTest comes before JUCE's X11 declarations, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NativeWindow.h"

// The plug-in's GUI ends as it does when a host unloads the plug-in: JUCE shuts it down and closes
// its X connection. A program of its own, since JUCE's GUI does not start again in it.

namespace
{
int errorsReachingTheHost = 0;

int hostsErrorHandler (Display*, XErrorEvent*)
{
    ++errorsReachingTheHost;
    return 0;
}
} // namespace

// The plug-in's last request fails (its window has gone), and the GUI shuts down before the X server
// has answered it: the error is still the plug-in's own, and never reaches the host's handler.
TEST (XErrorsAtShutdown, TheErrorOfARequestNotYetAnsweredStaysThePluginsOwn)
{
    juce::initialiseJuce_GUI();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);

    XSetErrorHandler (hostsErrorHandler);
    NativeWindow::keepOwnXErrorsFromHost();

    // Another client holds the server while the failing request is sent, so that its error comes
    // in only after anything here could have read it: it waits for the GUI's shutdown.
    auto* otherClient = XOpenDisplay (nullptr);
    ASSERT_NE (otherClient, nullptr);
    XGrabServer (otherClient);
    XSync (otherClient, False);

    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, window);
    XMapWindow (display, window);
    XFlush (display);

    XUngrabServer (otherClient);
    XCloseDisplay (otherClient);

    juce::shutdownJuce_GUI();
    EXPECT_EQ (errorsReachingTheHost, 0);
}
