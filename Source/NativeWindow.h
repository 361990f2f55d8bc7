#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// What the editor needs to know of its native window that JUCE does not tell it. A plug-in's
// window is embedded in the host's, and JUCE only sees its own part of it.
namespace NativeWindow
{
// Whether the component can be seen on screen at all. JUCE's isShowing() reads only the state of
// the component's own top-level peer, so on X11 it cannot tell that a host has minimised or
// unmapped the window that an editor is embedded in; the X server's map state of the peer's
// window can: it is viewable only while every window around it is mapped. One X request.
// Elsewhere this is Component::isShowing().
bool isOnScreen (const juce::Component&);

// Whether the keyboard focus is somewhere in the top-level window that holds this component's
// window (on X11 the host's window, with its frame). False when another application's window,
// or no window, has it; true where this cannot be told.
bool focusIsWithinTopLevel (const juce::Component&);

// Runs the function with X errors ignored, and waits for the X server's answers before it
// returns, so that none of its errors reaches the host's error handler (Xlib's default one ends
// the process). For work that may touch windows that another process has already destroyed.
void ignoringXErrors (const std::function<void()>&);
} // namespace NativeWindow
