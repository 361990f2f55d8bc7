#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

// Whether the browser view can really start on this machine, beyond what
// WebBrowserComponent::areOptionsSupported knows.
namespace BrowserRuntime
{
// On Linux the view's helper process loads WebKitGTK and its companions by their
// unversioned names, which only the development packages install. Without them the
// view would stay blank, so the editor asks here first. Elsewhere this is true.
bool librariesCanLoad();

// Makes the runtime look missing (or real again), so that tests can take the
// notice-page path on a machine that has the runtime.
void simulateMissingRuntime (bool shouldLookMissing);
} // namespace BrowserRuntime
