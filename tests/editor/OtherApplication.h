#pragma once

#include "XWindows.h"

#include <juce_core/juce_core.h>


// Another application on the same display, for tests of where the keys go when the page's window
// and someone else's window meet: xev, which prints every key it receives.
class OtherApplication
{
public:
    OtherApplication();
    ~OtherApplication();

    // Waits until its window is on screen; returns its top-level window (0 if it never came).
    XWindows::Window waitForWindow();

    // Takes the focus, by a click into its window (until the window manager has given it the focus)
    // or, with the pointer left where it is, by setting the X input focus itself once, as an
    // application that moves the keys to a window of its own does; returns its top-level window
    // (0 if it never had the focus).
    XWindows::Window takeFocus (bool byClick);

    bool receivedKey (const char* keysym) const;
    bool isRunning() const { return started; }

private:
    juce::TemporaryFile output{ ".txt" };
    juce::ChildProcess process;
    XWindows::Window window = 0;
    bool started = false;
};

// Samples where the X focus is for a while, running the message loop between samples: how many
// samples found it outside this top-level window.
int samplesOutside (XWindows::Window topLevel, int forMs);
