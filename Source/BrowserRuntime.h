#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// Whether the browser view can really start on this machine, beyond what
// WebBrowserComponent::areOptionsSupported knows.
namespace BrowserRuntime
{
// On Linux the view's helper process needs the X display named by DISPLAY, and it loads WebKitGTK and its
// companions by their unversioned names, which only the development packages install.
// Without either, the view would stay blank, or its helper would die and take the host
// down with a broken pipe, so the editor asks here first. Elsewhere this is true.
bool canStart();

// Makes the runtime look missing (or real again), so that tests can take the
// notice-page path on a machine that has the runtime.
void simulateMissingRuntime (bool shouldLookMissing);
} // namespace BrowserRuntime
