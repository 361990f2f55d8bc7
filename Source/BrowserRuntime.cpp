#include "BrowserRuntime.h"

#include <atomic>
#include <chrono>

#if JUCE_LINUX || JUCE_BSD
 #include <gdk/gdk.h>

 #include <csignal>
 #include <dlfcn.h>
 #include <fstream>
 #include <string>
 #include <vector>
 #include <unistd.h>
#endif

namespace BrowserRuntime
{
namespace
{
std::atomic<bool> lookMissing{ false };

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

// WebKitGTK keeps the page's storage in folders named after GLib's program name, under the
// XDG data and cache folders. JUCE starts the helper as a temporary executable with a new
// random name each time, so every window would get empty storage and leave two folders
// behind. One fixed name gives every window and every host the same storage.
void useProductStorageFolders (void* glib)
{
    if (auto* setProgramName = reinterpret_cast<void (*) (const char*)> (dlsym (glib, "g_set_prgname")))
        setProgramName (storageFolderName);
}

// A press on the page must leave the keys with the page. On a click, the window manager first
// focuses the host's top-level window and then lets the press through; the embedding editor
// then sees its window lose the focus, and tells the page so after the page has taken the
// press. Left alone, every other click would leave the keys nowhere. So after a press on the
// page, while the pointer stays on it (for a few seconds at most), whenever the X input focus
// is elsewhere in the same top-level window the page takes it back and asks its embedder for
// the focus again. Focus that moves to another top-level window is left there.
namespace PageFocus
{
struct Api
{
    void* gdk = dlopen ("libgdk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
    void* gtk = dlopen ("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
    void* glib = dlopen ("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    void* gobject = dlopen ("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);

    template <typename Function>
    Function* find (void* library, const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Function*> (dlsym (library, name)) : nullptr;
    }

    void (*setEventHandler) (GdkEventFunc, gpointer, GDestroyNotify) = find<void (GdkEventFunc, gpointer, GDestroyNotify)> (gdk, "gdk_event_handler_set");
    GdkWindow* (*toplevelOf) (GdkWindow*) = find<GdkWindow* (GdkWindow*)> (gdk, "gdk_window_get_toplevel");
    GdkDisplay* (*displayOf) (GdkWindow*) = find<GdkDisplay* (GdkWindow*)> (gdk, "gdk_window_get_display");
    void (*frameOf) (GdkWindow*, GdkRectangle*) = find<void (GdkWindow*, GdkRectangle*)> (gdk, "gdk_window_get_frame_extents");
    void (*userDataOf) (GdkWindow*, gpointer*) = find<void (GdkWindow*, gpointer*)> (gdk, "gdk_window_get_user_data");
    unsigned long (*xidOf) (GdkWindow*) = find<unsigned long (GdkWindow*)> (gdk, "gdk_x11_window_get_xid");
    void* (*xDisplayOf) (GdkDisplay*) = find<void* (GdkDisplay*)> (gdk, "gdk_x11_display_get_xdisplay");
    void (*trapErrors) (GdkDisplay*) = find<void (GdkDisplay*)> (gdk, "gdk_x11_display_error_trap_push");
    void (*untrapErrors) (GdkDisplay*) = find<void (GdkDisplay*)> (gdk, "gdk_x11_display_error_trap_pop_ignored");
    void (*dispatch) (GdkEvent*) = find<void (GdkEvent*)> (gtk, "gtk_main_do_event");
    gboolean (*hasToplevelFocus) (void*) = find<gboolean (void*)> (gtk, "gtk_window_has_toplevel_focus");
    void* (*focusWidgetOf) (void*) = find<void* (void*)> (gtk, "gtk_window_get_focus");
    void (*grabFocus) (void*) = find<void (void*)> (gtk, "gtk_widget_grab_focus");
    GList* (*toplevels)() = find<GList* ()> (gtk, "gtk_window_list_toplevels");
    GType (*binType)() = find<GType()> (gtk, "gtk_bin_get_type");
    void* (*childOf) (void*) = find<void* (void*)> (gtk, "gtk_bin_get_child");
    gboolean (*canFocus) (void*) = find<gboolean (void*)> (gtk, "gtk_widget_get_can_focus");
    void (*setFocus) (void*, void*) = find<void (void*, void*)> (gtk, "gtk_window_set_focus");
    void (*freeList) (GList*) = find<void (GList*)> (glib, "g_list_free");
    gboolean (*isA) (GTypeInstance*, GType) = find<gboolean (GTypeInstance*, GType)> (gobject, "g_type_check_instance_is_a");
    guint (*addTimeout) (guint, GSourceFunc, gpointer) = find<guint (guint, GSourceFunc, gpointer)> (glib, "g_timeout_add");
    int (*setInputFocus) (void*, unsigned long, int, unsigned long) = find<int (void*, unsigned long, int, unsigned long)> (x11, "XSetInputFocus");
    int (*getInputFocus) (void*, unsigned long*, int*) = find<int (void*, unsigned long*, int*)> (x11, "XGetInputFocus");
    int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) =
        find<int (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)> (x11, "XQueryTree");
    int (*freeData) (void*) = find<int (void*)> (x11, "XFree");

    bool isComplete() const
    {
        return setEventHandler && toplevelOf && displayOf && frameOf && userDataOf && xidOf && xDisplayOf && trapErrors && untrapErrors && dispatch
               && hasToplevelFocus && focusWidgetOf && grabFocus && toplevels && binType && childOf && canFocus && setFocus && freeList && isA
               && addTimeout && setInputFocus && getInputFocus && queryTree && freeData;
    }
};

const Api& api()
{
    static const Api resolved;
    return resolved;
}

// How long after a press the page keeps the focus, unless the pointer leaves it first, and how
// often it looks. Long enough for a host whose message loop is slow to settle its focus.
constexpr guint holdAfterPressMs = 10000, checkIntervalMs = 10;

GdkWindow* pageWindow = nullptr;
std::chrono::steady_clock::time_point holdUntil;
bool checking = false;

// The child of the root window that holds this window: the host's top-level window.
unsigned long topLevelOf (void* display, unsigned long window)
{
    const auto& x = api();

    for (;;)
    {
        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (x.queryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            x.freeData (children);

        if (parent == root || parent == 0)
            return window;

        window = parent;
    }
}

void keepFocus()
{
    const auto& x = api();
    auto* display = x.displayOf (pageWindow);
    auto* xDisplay = x.xDisplayOf (display);
    const auto page = x.xidOf (pageWindow);

    x.trapErrors (display);

    unsigned long focused = 0;
    int revert = 0;
    x.getInputFocus (xDisplay, &focused, &revert);

    // Another top-level window holds the focus: the user has moved on, so leave it there.
    if (focused != page && focused > 1 && topLevelOf (xDisplay, focused) == topLevelOf (xDisplay, page))
    {
        constexpr int revertToParent = 2;
        x.setInputFocus (xDisplay, page, revertToParent, 0);
    }

    x.untrapErrors (display);

    // The embedder told the page that it lost the focus: asking for it again brings the page's
    // focus back in step with the window that has it.
    gpointer plug = nullptr;
    x.userDataOf (pageWindow, &plug);

    if (plug != nullptr && ! x.hasToplevelFocus (plug))
        if (auto* widget = x.focusWidgetOf (plug))
            x.grabFocus (widget);
}

gboolean checkFocus (gpointer)
{
    if (pageWindow != nullptr)
        keepFocus();

    checking = std::chrono::steady_clock::now() < holdUntil;
    return checking;
}

bool hasLeftPage (const GdkEventCrossing& crossing)
{
    if (pageWindow == nullptr || api().toplevelOf (crossing.window) != pageWindow)
        return false;

    GdkRectangle frame{};
    api().frameOf (pageWindow, &frame);
    const auto x = (int) crossing.x_root, y = (int) crossing.y_root;
    return x < frame.x || y < frame.y || x >= frame.x + frame.width || y >= frame.y + frame.height;
}

void handleEvent (GdkEvent* event, gpointer)
{
    // The pointer on its way to another control of the host: that one may take the keys.
    if (event->type == GDK_LEAVE_NOTIFY && hasLeftPage (event->crossing))
        holdUntil = {};

    if (event->type == GDK_BUTTON_PRESS && event->button.window != nullptr)
    {
        const auto& x = api();
        pageWindow = x.toplevelOf (event->button.window);
        holdUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds (holdAfterPressMs);

        if (! checking)
        {
            checking = true;
            x.addTimeout (checkIntervalMs, checkFocus, nullptr);
        }
    }

    api().dispatch (event);
}

// Until the page is first clicked, its window has no focused widget, so keys that reach it go
// nowhere. The innermost widget that takes the focus is the browser itself.
void focusBrowserInEachWindow()
{
    const auto& x = api();
    auto* windows = x.toplevels();

    for (auto* item = windows; item != nullptr; item = item->next)
    {
        auto* window = item->data;

        if (x.focusWidgetOf (window) != nullptr)
            continue;

        void* focusable = nullptr;

        for (auto* widget = window; widget != nullptr;
             widget = x.isA (static_cast<GTypeInstance*> (widget), x.binType()) ? x.childOf (widget) : nullptr)
            if (x.canFocus (widget))
                focusable = widget;

        if (focusable != nullptr)
            x.setFocus (window, focusable);
    }

    x.freeList (windows);
}

// Runs once GTK's main loop has started, when JUCE has built the page's window and GTK's own
// event handler is in place.
int install (void*)
{
    if (api().isComplete())
    {
        focusBrowserInEachWindow();
        api().setEventHandler (handleEvent, nullptr, nullptr);
    }

    return 0;
}
} // namespace PageFocus

struct HelperProcessSetUp
{
    HelperProcessSetUp()
    {
        if (! isBrowserHelperProcess())
            return;

        std::signal (SIGTERM, exitOnTerminate);

        if (auto* glib = dlopen ("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL))
        {
            useProductStorageFolders (glib);

            if (auto* addIdle = reinterpret_cast<unsigned (*) (int (*) (void*), void*)> (dlsym (glib, "g_idle_add")))
                addIdle (PageFocus::install, nullptr);
        }
    }
} helperProcessSetUp;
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
        retired.view->setVisible (false);
        views.push_back ({ std::move (retired), juce::Time::getMillisecondCounterHiRes() + retiredViewLifetimeMs });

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
            views.erase (views.begin());

        if (views.empty())
            stopTimer();
    }

    std::vector<Entry> views;
};
} // namespace

void retire (RetiredView retired)
{
    if (retired.view != nullptr)
        RetiredViews::getInstance()->add (std::move (retired));
}
} // namespace BrowserRuntime
