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

// The window that has the keyboard focus: on X11 its window ID (or None or PointerRoot), one X
// request; elsewhere 0. It tells only whether the focus has moved since it was last asked.
juce::pointer_sized_uint focusedWindow();

// Whether the keyboard focus is somewhere in the top-level window that holds this component's
// window (on X11 the host's window, with its frame). False when another application's window,
// or no window, has it; true where this cannot be told.
bool focusIsWithinTopLevel (const juce::Component&);

// Whether the keyboard focus is on a window of JUCE's own for this component: its peer's window or
// one that JUCE made inside it (such as its key proxy), not a window that it embeds (an XEmbed
// client, such as the browser's page) nor one elsewhere. A few X requests. Elsewhere false.
bool focusIsOnOwnWindow (const juce::Component&);

// Runs the action only if the keyboard focus is within the component's top-level window, with the
// X server held from the look-up to the end of the action: no other client (a window manager
// focusing the window the user just clicked) can move the focus in between, so an action that
// moves the keys within this window cannot take them from that application. Says whether it ran.
bool whileFocusIsWithinTopLevel (const juce::Component&, const std::function<void()>& action);

// How many of the screen's pixels one of the component's units takes: the host's content scale, JUCE's
// display scale and any transform on the way, as JUCE places the native windows it embeds. Elsewhere 1.
double pixelsPerUnit (const juce::Component&);

// Places the windows embedded (XEmbed) in the component, such as the browser view's page, again, and then
// tells them their scale in screen pixels per unit, as a 32-bit CARDINAL property set to this value on each.
// JUCE places an embedded window when its component moves or resizes, not when a transform on the way (a
// host's content scale) changes its size on screen. Says whether there was one. Elsewhere false.
bool setScaleOfEmbeddedWindows (juce::Component&, const char* property, long value);

// Keeps the X errors of the plug-in's own X connection from the host's error handler, from now
// until the plug-in's GUI shuts down. Inside a plug-in JUCE installs no handler of its own, and the
// host's may end the process on any error (Xlib's default one does, and so does GTK 2's). JUCE's
// embedding of the browser's window can name windows that are already gone or not yet viewable
// (its focus checks walk a destroyed window's tree, its focus requests can reach an unmapped
// window), so errors on that connection are expected and harmless, as a JUCE application treats
// them. Errors on every other connection still reach the host's handler. Message thread only.
void keepOwnXErrorsFromHost();
} // namespace NativeWindow
