#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace WindowVisibility
{
// Whether the component can be seen on screen at all. A plug-in editor is embedded as a child of
// the host's window, and JUCE's isShowing() only reads the state of the editor's own peer, so on
// X11 it cannot tell that the host has minimised or unmapped the window around it. The X server's
// map state of the peer's window can: it is viewable only while every ancestor is mapped.
// One XGetWindowAttributes call per call. Elsewhere this is Component::isShowing().
bool isOnScreen (const juce::Component&);
} // namespace WindowVisibility
