#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// What the X server says about windows and the keyboard focus, for tests that must know where
// the keys are or where a pop-up opened, beyond what the page or JUCE can tell.
namespace XWindows
{
using Window = unsigned long;

// The window that has the X input focus (0 for none, 1 for the pointer's root).
Window inputFocus();

// Moves the X input focus, as a window manager does when it focuses a top-level window.
void setInputFocus (Window);

// The first window below this one, at any depth, that speaks XEmbed (has _XEMBED_INFO): the page's
// window below the editor's; 0 for none.
Window embeddedClientBelow (Window);

// Presses a key (a keysym's name, as xdotool takes it) as the keyboard does, but only while the X input
// focus is in this window or below it. The server is held from the look to the key, so that no window
// manager moves the focus in between: a key so pressed reaches that window, however late on a busy
// machine. Says whether it was pressed.
bool pressKeyWhileFocusIsIn (Window, const char* key);

// The child of the root window that holds this window: a top-level window with its frame.
Window topLevelOf (Window);

// Where the window's top-left corner is on screen, as the X server has it now: a window manager
// that moves a new window late leaves JUCE's idea of it behind for a moment.
juce::Point<int> screenOrigin (Window);

struct Popup
{
    Window window;
    juce::Rectangle<int> bounds;
};

// The first window below this one, at any depth, that the process of this id says it made
// (_NET_WM_PID); 0 for none.
Window windowOfProcessBelow (Window, int processId);

// Resizes a window of any client, as the client's embedder may. The tests' connection serves one
// thread at a time: this may run on another thread while no other function here runs.
void resize (Window, int width, int height);

// The pop-ups on screen: mapped windows that the window manager does not manage (menus).
std::vector<Popup> popupsOnScreen();

// The screen's pixels under the given area, read from the X server (the browser view draws in a
// window of its own, which no component snapshot can see); an invalid image if they could not be read.
juce::Image grabScreen (juce::Rectangle<int> area);

// Writes the image as a PNG file of this name in the folder that MOSSGLEN_WINDOW_ARTIFACTS names (else a
// folder in the temporary one), for a person to look at; returns the file.
juce::File writeArtifact (const juce::Image&, const juce::String& name);

// The share of pixels, from 0 to 1, whose colour differs by more than the tolerance in any channel
// between two images of the same size (1 when the sizes differ).
double shareOfDifferentPixels (const juce::Image&, const juce::Image&, int tolerance);
} // namespace XWindows
