#include "BrowserRuntime.h"

#include <atomic>
#include <deque>

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <fstream>
 #include <string>
 #include <unistd.h>
#endif

namespace BrowserRuntime
{
namespace
{
std::atomic<bool> lookMissing{ false };

#if JUCE_LINUX || JUCE_BSD
// The names JUCE's WebKitGTK back end opens, in the order it tries them.
struct LibrarySet
{
    const char* webkit;
    const char* javascriptCore;
    const char* soup;
};

constexpr LibrarySet webKitSets[]{
    { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so" },
    { "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so" },
};

// Once found, the libraries stay loaded: GLib-based libraries are not safe to
// unload, and the next window would only load them again.
bool findLibraries()
{
    static juce::DynamicLibrary gtk, glib, webkit, javascriptCore, soup;

    if (! gtk.open ("libgtk-3.so") || ! glib.open ("libglib-2.0.so"))
        return false;

    for (const auto& set : webKitSets)
    {
        if (webkit.open (set.webkit) && javascriptCore.open (set.javascriptCore) && soup.open (set.soup))
            return true;

        for (auto* library : { &webkit, &javascriptCore, &soup })
            library->close();
    }

    return false;
}

// JUCE runs the view's helper as a process of its own, started with this argument. When
// the helper is slow to quit, JUCE sends it SIGTERM and then waits for a normal exit, which
// a process ended by a signal never reports, so the host's message thread would wait for
// ever. Ending normally on SIGTERM gives JUCE the exit it waits for.
bool isBrowserHelperProcess()
{
    std::ifstream commandLine ("/proc/self/cmdline", std::ios::binary);
    std::string argument;

    while (std::getline (commandLine, argument, '\0'))
        if (argument == "--juce-gtkwebkitfork-child")
            return true;

    return false;
}

void exitOnTerminate (int)
{
    _exit (0);
}

struct HelperTerminationGuard
{
    HelperTerminationGuard()
    {
        if (isBrowserHelperProcess())
            std::signal (SIGTERM, exitOnTerminate);
    }
} helperTerminationGuard;
#endif
} // namespace

bool canStart()
{
    if (lookMissing)
        return false;

#if JUCE_LINUX || JUCE_BSD
    // A host without a display can still create the editor, for instance to ask its size.
    // The helper's GTK finds its display only through DISPLAY, whereas JUCE falls back to
    // ":0" without it, so both must be there.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty() ||
        juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return false;

    // Message thread only, like the editor that asks. A failed search is tried again
    // next time, so that a package installed meanwhile is found when the window reopens.
    static bool found = false;

    if (! found)
        found = findLibraries();

    return found;
#else
    return true;
#endif
}

void simulateMissingRuntime (bool shouldLookMissing)
{
    lookMissing = shouldLookMissing;
}

RetiredView::RetiredView (std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelaysIn,
                          std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboRelaysIn,
                          std::unique_ptr<juce::WebBrowserComponent> viewIn)
    : sliderRelays (std::move (sliderRelaysIn)), comboRelays (std::move (comboRelaysIn)), view (std::move (viewIn))
{
}

RetiredView::~RetiredView()
{
    view.reset();
}

namespace
{
class RetiredViews final : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    ~RetiredViews() override
    {
        stopTimer();
        clearSingletonInstance();
    }

    void add (RetiredView retired)
    {
        retired.getView()->setVisible (false);
        views.emplace_back (std::move (retired), juce::Time::getMillisecondCounterHiRes() + retiredViewLifetimeMs);

        if (! isTimerRunning())
            startTimer (retiredViewLifetimeMs / 5);
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (RetiredViews)

private:
    RetiredViews() = default;

    struct Entry
    {
        RetiredView retired;
        double deleteAfterMs;
    };

    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // Deleting a view blocks while its helper process ends, so one view goes per tick.
        if (! views.empty() && now >= views.front().deleteAfterMs)
            views.pop_front();

        if (views.empty())
            stopTimer();
    }

    // Entries are deleted where they are, never moved over one another.
    std::deque<Entry> views;
};
} // namespace

void retire (RetiredView retired)
{
    if (retired.getView() != nullptr)
        RetiredViews::getInstance()->add (std::move (retired));
}
} // namespace BrowserRuntime
