#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the editor needs to know of its native window that JUCE does not tell it. A plug-in's
// window is embedded in the host's, so JUCE only sees its own part of it.
namespace NativeWindow
{
// Whether the keyboard focus is somewhere in the top-level window that holds this component's
// window (on X11 the host's window, with its frame). False when another application's window,
// or no window, has it; true where this cannot be told.
bool focusIsWithinTopLevel (juce::Component&);
} // namespace NativeWindow
