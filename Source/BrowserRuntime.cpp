#include "BrowserRuntime.h"

#include "BrowserHelperProcess.h"

#include <atomic>
#include <deque>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <vector>
#endif

namespace BrowserRuntime
{
namespace
{
std::atomic<bool> lookMissing{ false };

// As the module loads: in the browser's helper process, before JUCE's helper entry point runs.
[[maybe_unused]] const bool runsAsBrowserHelper = setUpIfHelperProcess();

#if JUCE_LINUX || JUCE_BSD
// Message thread only, like the editor that asks canStart.
juce::String unloadableLibrary;

// The names JUCE's WebKitGTK back end opens, in the order it tries them.
constexpr const char* libraryGroups[][5]{
    { "libgtk-3.so", "libglib-2.0.so", "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so", "libsoup-3.0.so" },
    { "libgtk-3.so", "libglib-2.0.so", "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so", "libsoup-2.4.so" },
};

// Whether every library of a group loads. A group that loads stays loaded for good: GLib-based
// libraries start threads of their own and are not safe to unload, not even when the host
// exits, and the next window would only load them again. A group that does not load completely
// is unloaded, since the two groups' libsoup versions must never meet in one process.
bool loadForGood (const char* const (&group)[5])
{
    std::vector<void*> loaded;

    for (const auto* name : group)
    {
        auto* handle = name != unloadableLibrary ? dlopen (name, RTLD_NOW | RTLD_LOCAL) : nullptr;

        if (handle == nullptr)
        {
            for (auto* library : loaded)
                dlclose (library);

            return false;
        }

        loaded.push_back (handle);
    }

    for (const auto* name : group)
        dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE | RTLD_NOLOAD);

    for (auto* library : loaded)
        dlclose (library);

    return true;
}

bool findLibraries()
{
    for (const auto& group : libraryGroups)
        if (loadForGood (group))
            return true;

    return false;
}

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

void simulateUnloadableLibrary ([[maybe_unused]] const juce::String& libraryName)
{
#if JUCE_LINUX || JUCE_BSD
    unloadableLibrary = libraryName;
#endif
}

RetiredView::RetiredView (std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelaysIn,
                          std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboRelaysIn,
                          std::unique_ptr<juce::WebBrowserComponent> viewIn,
                          std::unique_ptr<HelperWatch> helperWatchIn)
    : sliderRelays (std::move (sliderRelaysIn)),
      comboRelays (std::move (comboRelaysIn)),
      view (std::move (viewIn)),
      helperWatch (std::move (helperWatchIn))
{
}

RetiredView::~RetiredView()
{
    view.reset();
    helperWatch.reset();
}

namespace
{
// Message thread only, like the views.
bool keepViews = false;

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
        if (! views.empty() && ! keepViews && now >= views.front().deleteAfterMs)
        {
            juce::MessageManager::callAsync ([retired = std::make_shared<RetiredView> (std::move (views.front().retired))]() mutable
                                             { retired.reset(); });
            views.pop_front();
        }

        if (views.empty())
            stopTimer();
    }

    // Entries are deleted where they are, never moved over one another.
    std::deque<Entry> views;
};
} // namespace

void keepRetiredViews (bool shouldKeep)
{
    keepViews = shouldKeep;
}

void retire (RetiredView retired)
{
    if (retired.getView() != nullptr)
        RetiredViews::getInstance()->add (std::move (retired));
}
} // namespace BrowserRuntime
