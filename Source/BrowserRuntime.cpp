#include "BrowserRuntime.h"

#include <atomic>
#include <deque>

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <cstdlib>
 #include <fstream>
 #include <optional>
 #include <string>
 #include <poll.h>
 #include <unistd.h>
#endif

#if JUCE_LINUX
 #include <sys/prctl.h>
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

// JUCE runs the view's helper as a process of its own, started with this argument and then the
// pipe that it reads the host's commands from. That pipe in the helper, nothing elsewhere.
std::optional<int> browserHelperCommandPipe()
{
    std::ifstream commandLine ("/proc/self/cmdline", std::ios::binary);
    std::string argument;

    while (std::getline (commandLine, argument, '\0'))
        if (argument == "--juce-gtkwebkitfork-child")
            return std::getline (commandLine, argument, '\0') ? std::optional<int> (std::atoi (argument.c_str())) : std::nullopt;

    return std::nullopt;
}

// When the helper is slow to quit, JUCE sends it SIGTERM and then waits for a normal exit,
// which a process ended by a signal never reports, so the host's message thread would wait
// for ever. Ending normally on SIGTERM gives JUCE the exit it waits for.
void exitOnTerminate (int)
{
    _exit (0);
}

pid_t helperHost = 0;

// The parent-death signal comes whenever the host thread that started the helper ends. Only
// the end of the whole host hands the helper to another parent, and only that ends it.
void exitWhenOrphaned (int)
{
    if (getppid() != helperHost)
        _exit (0);
}

// A helper whose host has died would otherwise spin for ever on its command pipe's end of file.
// The kernel's parent-death signal is used rather than watching that pipe: JUCE's pipes are not
// closed on exec, so every later helper of the same host holds this one's open too.
void endWithHost ([[maybe_unused]] int commandPipe)
{
   #if JUCE_LINUX
    helperHost = getppid();
    std::signal (SIGHUP, exitWhenOrphaned);
    prctl (PR_SET_PDEATHSIG, SIGHUP);

    // A host that died before the signal was asked for sends none. Its end of the command pipe
    // is closed then: the host's message thread waits for this helper, so it has started no
    // later helper that could hold it.
    pollfd commands{ commandPipe, 0, 0 };

    if (poll (&commands, 1, 0) == 1 && (commands.revents & POLLHUP) != 0)
        _exit (0);
   #endif
}

// Runs when the module is loaded, so in the helper before JUCE's helper entry point is called.
struct BrowserHelperStartUp
{
    BrowserHelperStartUp()
    {
        if (const auto commandPipe = browserHelperCommandPipe())
        {
            std::signal (SIGTERM, exitOnTerminate);
            endWithHost (*commandPipe);
        }
    }
} browserHelperStartUp;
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
        // It is deleted in a message of its own. This timer's message may have been queued before
        // the view's own callbacks that are still waiting; the new message comes after them, and
        // the queue runs it before it looks at X events again, so none can queue another.
        if (! views.empty() && now >= views.front().deleteAfterMs)
        {
            juce::MessageManager::callAsync (
                [retired = std::make_shared<RetiredView> (std::move (views.front().retired))]() mutable { retired.reset(); });
            views.pop_front();
        }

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
