#pragma once

namespace BrowserRuntime
{
// JUCE runs the browser view's helper as a process of its own, started from the plug-in's
// module. In that process this prepares what must be in place before JUCE's helper code and
// GTK run (how it ends, where the page's storage lives, where the keys go, at what scale it draws) and returns true;
// anywhere else it does nothing and returns false. The module calls it as it loads.
bool setUpIfHelperProcess();
} // namespace BrowserRuntime
