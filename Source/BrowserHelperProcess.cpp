#include "BrowserHelperProcess.h"

#include "BrowserRuntime.h"

#if JUCE_LINUX || JUCE_BSD
 #include <gdk/gdk.h>

 #include <algorithm>
 #include <chrono>
 #include <cmath>
 #include <map>
 #include <csignal>
 #include <cstdlib>
 #include <dlfcn.h>
 #include <fstream>
 #include <optional>
 #include <poll.h>
 #include <string>
 #include <unistd.h>

 #if JUCE_LINUX
  #include <sys/prctl.h>
 #endif

namespace BrowserRuntime
{
namespace
{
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

// WebKitGTK keeps the page's storage in folders named after GLib's program name, under the
// XDG data and cache folders. JUCE starts the helper as a temporary executable with a new
// random name each time, so every window would get empty storage and leave two folders
// behind. One fixed name gives every window and every host the same storage.
void useProductStorageFolders (void* glib)
{
    if (auto* setProgramName = reinterpret_cast<void (*) (const char*)> (dlsym (glib, "g_set_prgname")))
        setProgramName (storageFolderName);
}

// A held key repeats, and every repeat is a round trip through the page. While the page is busy
// drawing, the repeats pile up in front of the page, and the key's release, which ends its note,
// waits behind all of them: a note held for a second and a half ended most of a second late. A
// letter's repeats change nothing on the page (its keys play a note once per press, and no field
// takes letters), so they go no further. Other keys (arrows, Backspace, digits) repeat as ever.
//
// A letter's release can also go elsewhere: to another application that took the keys while the
// letter was held, or to a client that grabbed the keyboard. WebKit, which never saw that release
// either, would take the letter's next press for a repeat, which the page ignores, and the key
// would play nothing. So a press of a letter still counted as down is a repeat only soon after
// its last press (the first repeat comes after the keyboard's repeat delay, the rest at its repeat
// rate) and while the page has kept the keys; otherwise WebKit is given the lost release first,
// and the press is a press of its own.
namespace LetterRepeats
{
enum class Verdict
{
    pass,
    drop,
    releaseFirst
};

// The X server's own repeat delay, until the keyboard's is known; the margin covers the time it
// takes the first repeat to come after the delay.
constexpr guint32 defaultRepeatDelayMs = 660, repeatDelayMarginMs = 250;
guint32 repeatWindowMs = defaultRepeatDelayMs + repeatDelayMarginMs;

struct Down
{
    guint32 lastPressMs;
    bool releaseMayBeLost;
};

// Each letter key that is down, by its key code.
std::map<guint16, Down> lettersDown;

bool isLetter (guint keyval)
{
    return (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) || (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z);
}

void setRepeatDelay (guint32 delayMs)
{
    repeatWindowMs = delayMs + repeatDelayMarginMs;
}

// The letters still down now may be let go of while another window has the keys.
void keysLeftPage()
{
    for (auto& [key, down] : lettersDown)
        down.releaseMayBeLost = true;
}

Verdict verdictFor (const GdkEvent& event)
{
    if (event.type == GDK_KEY_RELEASE)
        lettersDown.erase (event.key.hardware_keycode);

    if (event.type != GDK_KEY_PRESS || ! isLetter (event.key.keyval))
        return Verdict::pass;

    const auto [entry, isFirstPress] = lettersDown.try_emplace (event.key.hardware_keycode, Down{ event.key.time, false });

    if (isFirstPress)
        return Verdict::pass;

    const auto releaseWasLost = entry->second.releaseMayBeLost || event.key.time - entry->second.lastPressMs >= repeatWindowMs;
    entry->second = { event.key.time, false };
    return releaseWasLost ? Verdict::releaseFirst : Verdict::drop;
}
} // namespace LetterRepeats

// A press on the page must leave the keys with the page. On a click, the window manager first
// focuses the host's top-level window and then lets the press through; the embedding editor
// then sees its window lose the focus, and tells the page so after the page has taken the
// press. Left alone, every other click would leave the keys nowhere. So after a press on the
// page, while the pointer stays on it (ten seconds at most), whenever the X input focus
// is elsewhere in the same top-level window the page takes it back and asks its embedder for
// the focus again. Focus that moves to another top-level window is left there.
//
// The hold belongs to the page's own window, the GtkPlug that JUCE embeds in the editor, and
// it looks that window up whenever it acts. Presses in other windows of this process, such as a
// menu's pop-up, which GTK destroys as soon as a choice is made, neither start it nor are kept.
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
    void (*userDataOf) (GdkWindow*, gpointer*) = find<void (GdkWindow*, gpointer*)> (gdk, "gdk_window_get_user_data");
    unsigned long (*xidOf) (GdkWindow*) = find<unsigned long (GdkWindow*)> (gdk, "gdk_x11_window_get_xid");
    void* (*xDisplayOf) (GdkDisplay*) = find<void* (GdkDisplay*)> (gdk, "gdk_x11_display_get_xdisplay");
    void (*trapErrors) (GdkDisplay*) = find<void (GdkDisplay*)> (gdk, "gdk_x11_display_error_trap_push");
    void (*untrapErrors) (GdkDisplay*) = find<void (GdkDisplay*)> (gdk, "gdk_x11_display_error_trap_pop_ignored");
    void (*dispatch) (GdkEvent*) = find<void (GdkEvent*)> (gtk, "gtk_main_do_event");
    GdkEvent* (*copyEvent) (const GdkEvent*) = find<GdkEvent* (const GdkEvent*)> (gdk, "gdk_event_copy");
    void (*freeEvent) (GdkEvent*) = find<void (GdkEvent*)> (gdk, "gdk_event_free");
    GdkDisplay* (*defaultDisplay)() = find<GdkDisplay*()> (gdk, "gdk_display_get_default");
    GType (*plugType)() = find<GType()> (gtk, "gtk_plug_get_type");
    GdkWindow* (*windowOfWidget) (void*) = find<GdkWindow* (void*)> (gtk, "gtk_widget_get_window");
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
    int (*queryPointer) (void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned*) =
        find<int (void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned*)> (x11, "XQueryPointer");
    int (*getGeometry) (void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) =
        find<int (void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*)> (x11, "XGetGeometry");
    int (*repeatRate) (void*, unsigned, unsigned*, unsigned*) = find<int (void*, unsigned, unsigned*, unsigned*)> (x11, "XkbGetAutoRepeatRate");
    GType (*typeFromName) (const gchar*) = find<GType (const gchar*)> (gobject, "g_type_from_name");
    void (*setProperties) (gpointer, const gchar*, ...) = find<void (gpointer, const gchar*, ...)> (gobject, "g_object_set");
    void* (*settings)() = find<void*()> (gtk, "gtk_settings_get_default");
    GdkAtom (*internAtom) (const gchar*, gboolean) = find<GdkAtom (const gchar*, gboolean)> (gdk, "gdk_atom_intern");
    gboolean (*getProperty) (GdkWindow*, GdkAtom, GdkAtom, gulong, gulong, gint, GdkAtom*, gint*, gint*, guchar**) =
        find<gboolean (GdkWindow*, GdkAtom, GdkAtom, gulong, gulong, gint, GdkAtom*, gint*, gint*, guchar**)> (gdk, "gdk_property_get");
    void (*freeMemory) (gpointer) = find<void (gpointer)> (glib, "g_free");
    gint (*scaleOf) (GdkWindow*) = find<gint (GdkWindow*)> (gdk, "gdk_window_get_scale_factor");
    void (*setScale) (GdkDisplay*, gint) = find<void (GdkDisplay*, gint)> (gdk, "gdk_x11_display_set_window_scale");
    GdkEventMask (*eventsOf) (GdkWindow*) = find<GdkEventMask (GdkWindow*)> (gdk, "gdk_window_get_events");
    void (*setEvents) (GdkWindow*, GdkEventMask) = find<void (GdkWindow*, GdkEventMask)> (gdk, "gdk_window_set_events");
    gulong (*connectSignal) (gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags) =
        find<gulong (gpointer, const gchar*, GCallback, gpointer, GClosureNotify, GConnectFlags)> (gobject, "g_signal_connect_data");
    void (*resize) (void*, gint, gint) = find<void (void*, gint, gint)> (gtk, "gtk_window_resize");

    bool isComplete() const
    {
        return setEventHandler && toplevelOf && displayOf && userDataOf && xidOf && xDisplayOf && trapErrors && untrapErrors
               && dispatch && plugType && windowOfWidget && hasToplevelFocus && focusWidgetOf && grabFocus && toplevels && binType && childOf
               && canFocus && setFocus && freeList && isA && addTimeout && setInputFocus && getInputFocus && queryTree && freeData
               && typeFromName && connectSignal && queryPointer && getGeometry && copyEvent && freeEvent && defaultDisplay && repeatRate
               && setProperties && settings && internAtom && getProperty && freeMemory && scaleOf && setScale && eventsOf && setEvents
               && resize;
    }

    bool isPlug (void* widget) const { return widget != nullptr && isA (static_cast<GTypeInstance*> (widget), plugType()); }
};

const Api& api()
{
    static const Api resolved;
    return resolved;
}

// How long after a press the page keeps the focus, unless the pointer leaves it first, and how
// often it looks. Long enough for a host whose message loop is slow to settle its focus.
constexpr guint holdAfterPressMs = 10000, checkIntervalMs = 10;

std::chrono::steady_clock::time_point holdUntil;
bool checking = false;

// The page's window, the GtkPlug that holds the browser, while GTK has it on screen.
GdkWindow* findPageWindow()
{
    const auto& x = api();
    auto* windows = x.toplevels();
    GdkWindow* page = nullptr;

    for (auto* item = windows; item != nullptr && page == nullptr; item = item->next)
        if (x.isPlug (item->data))
            page = x.windowOfWidget (item->data);

    x.freeList (windows);
    return page;
}

// Whether a GDK window belongs to the page's own window, not to a pop-up of this process.
bool isInPage (GdkWindow* window)
{
    if (window == nullptr)
        return false;

    gpointer widget = nullptr;
    api().userDataOf (api().toplevelOf (window), &widget);
    return api().isPlug (widget);
}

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

void keepFocus (GdkWindow* pageWindow)
{
    const auto& x = api();
    auto* display = x.displayOf (pageWindow);
    auto* xDisplay = x.xDisplayOf (display);
    const auto page = x.xidOf (pageWindow);

    x.trapErrors (display);

    unsigned long focused = 0;
    int revert = 0;
    x.getInputFocus (xDisplay, &focused, &revert);

    // Another top-level window holds the focus, or none does: the user has moved on, so the
    // page neither takes the focus back nor asks its embedder for it.
    const auto pageTopLevel = topLevelOf (xDisplay, page);
    const auto focusInPageWindow = focused > 1 && pageTopLevel != 0 && topLevelOf (xDisplay, focused) == pageTopLevel;

    if (focusInPageWindow && focused != page)
    {
        constexpr int revertToParent = 2;
        x.setInputFocus (xDisplay, page, revertToParent, 0);
    }

    x.untrapErrors (display);

    if (! focusInPageWindow)
        return;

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
    checking = std::chrono::steady_clock::now() < holdUntil;

    if (checking)
        if (auto* pageWindow = findPageWindow())
            keepFocus (pageWindow);

    return checking;
}

bool hasLeftPage (const GdkEventCrossing& crossing)
{
    if (! isInPage (crossing.window))
        return false;

    // Where the pointer is, and where the host's top-level window is, come from the X server, both in
    // the screen's pixels. GDK's answers are in its own units, twice as large on a desktop scaled
    // twice; a crossing that GDK makes up for the page's own windows can be measured from the page;
    // and GDK's frame of an embedded window falls back to its place in the embedder.
    const auto& x = api();
    auto* pageWindow = x.toplevelOf (crossing.window);
    auto* display = x.displayOf (pageWindow);
    auto* xDisplay = x.xDisplayOf (display);
    const auto page = x.xidOf (pageWindow);
    unsigned long root = 0, child = 0;
    int pointerX = 0, pointerY = 0, windowX = 0, windowY = 0, frameX = 0, frameY = 0;
    unsigned buttons = 0, width = 0, height = 0, border = 0, depth = 0;

    x.trapErrors (display);
    const auto pointerFound = x.queryPointer (xDisplay, page, &root, &child, &pointerX, &pointerY, &windowX, &windowY, &buttons) != 0;
    const auto topLevel = topLevelOf (xDisplay, page);
    const auto frameFound = topLevel != 0 && x.getGeometry (xDisplay, topLevel, &root, &frameX, &frameY, &width, &height, &border, &depth) != 0;
    x.untrapErrors (display);

    const auto right = frameX + (int) (width + 2 * border), bottom = frameY + (int) (height + 2 * border);
    return ! pointerFound || ! frameFound || pointerX < frameX || pointerY < frameY || pointerX >= right || pointerY >= bottom;
}

// A window and the widgets nested in it one inside the other (the plug, its scrolled window and
// the browser), outermost first.
template <typename Visit>
void forEachNestedWidget (void* window, Visit visit)
{
    const auto& x = api();

    for (auto* widget = window; widget != nullptr;
         widget = x.isA (static_cast<GTypeInstance*> (widget), x.binType()) ? x.childOf (widget) : nullptr)
        visit (widget);
}

// The browser in a window, if it holds one.
template <typename Visit>
void forEachBrowser (void* window, Visit visit)
{
    const auto& x = api();

    if (const auto webViewType = x.typeFromName ("WebKitWebView"); webViewType != 0)
        forEachNestedWidget (window,
                             [&] (void* widget)
                             {
                                 if (x.isA (static_cast<GTypeInstance*> (widget), webViewType))
                                     visit (widget);
                             });
}

// The page is laid out at the editor's size: one of its CSS pixels takes as many of the screen's
// pixels as one of the editor's units, which the editor sets on the page's window. GTK draws at a
// whole scale of its own, never the desktop's (see setUpIfHelperProcess), so the browser's zoom
// makes up the rest: at a scale of 1 the page is drawn exactly as on an unscaled desktop.
GdkAtom pageScaleAtom()
{
    static const auto atom = api().internAtom (pageScaleProperty, FALSE);
    return atom;
}

void followPageScale (GdkWindow* pageWindow)
{
    const auto& x = api();
    GdkAtom type = nullptr;
    gint format = 0, bytes = 0;
    guchar* data = nullptr;

    if (! x.getProperty (pageWindow, pageScaleAtom(), x.internAtom ("CARDINAL", FALSE), 0, 1, FALSE, &type, &format, &bytes, &data))
        return;

    // GDK hands a 32-bit property over as longs.
    const auto thousandths = format == 32 && bytes >= (gint) sizeof (long) ? *reinterpret_cast<const long*> (data) : 0L;
    x.freeMemory (data);

    if (thousandths <= 0)
        return;

    // GTK takes the whole part of the scale and the zoom the rest, so that the zoom only ever enlarges:
    // zoomed out, WebKit holds small text at a minimum size of its own, and the text would outgrow its boxes.
    const auto scale = (double) thousandths / pageScaleUnit;
    const auto windowScale = std::max (1, (int) std::floor (scale + 0.01));

    gpointer plug = nullptr;
    x.userDataOf (pageWindow, &plug);

    if (x.scaleOf (pageWindow) != windowScale)
    {
        // GTK keeps the window's size in its own units across a new scale, and so resizes the window
        // on the screen by the ratio of the two; the window's size is the editor's to set, so it keeps
        // its size on the screen instead.
        auto* display = x.displayOf (pageWindow);
        unsigned long root = 0;
        int left = 0, top = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;

        x.trapErrors (display);
        const auto sized = x.getGeometry (x.xDisplayOf (display), x.xidOf (pageWindow), &root, &left, &top, &width, &height, &border, &depth) != 0;
        x.untrapErrors (display);

        x.setScale (display, windowScale);

        if (sized && plug != nullptr)
            x.resize (plug, std::max (1, (int) width / windowScale), std::max (1, (int) height / windowScale));
    }

    forEachBrowser (plug, [&] (void* browser) { x.setProperties (browser, "zoom-level", scale / windowScale, nullptr); });
}

// The desktop's font resolution would enlarge the whole page again (WebKitGTK zooms the page by it),
// so the browser's GTK keeps the resolution of an unscaled desktop.
void keepUnscaledFontResolution()
{
    constexpr gint unscaledDpi = 96 * 1024;
    api().setProperties (api().settings(), "gtk-xft-dpi", unscaledDpi, nullptr);
}

void handleEvent (GdkEvent* event, gpointer)
{
    switch (LetterRepeats::verdictFor (*event))
    {
        case LetterRepeats::Verdict::drop:
            return;

        case LetterRepeats::Verdict::releaseFirst:
            if (auto* release = api().copyEvent (event))
            {
                release->type = GDK_KEY_RELEASE;
                api().dispatch (release);
                api().freeEvent (release);
            }
            break;

        case LetterRepeats::Verdict::pass:
            break;
    }

    if (event->type == GDK_PROPERTY_NOTIFY && event->property.atom == pageScaleAtom() && isInPage (event->property.window))
        followPageScale (api().toplevelOf (event->property.window));

    // The pointer on its way to another control of the host: that one may take the keys.
    if (event->type == GDK_LEAVE_NOTIFY && hasLeftPage (event->crossing))
        holdUntil = {};

    if (event->type == GDK_BUTTON_PRESS && isInPage (event->button.window))
    {
        holdUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds (holdAfterPressMs);

        if (! checking)
        {
            checking = true;
            api().addTimeout (checkIntervalMs, checkFocus, nullptr);
        }
    }

    api().dispatch (event);
}

// Until the page is first clicked, its window has no focused widget, so keys that reach it go
// nowhere. The innermost widget that takes the focus is the browser itself. It is given the focus
// only while its window has the focus: a GtkPlug that gets a focused widget without it asks its
// embedder for the focus (XEmbed's request-focus), and JUCE grants that by taking the X focus from
// wherever it is, another application's window too. The editor hands the focus to the page itself
// while the host's window has it, and the browser then takes it here.
void focusBrowser (void* window)
{
    const auto& x = api();

    if (! x.hasToplevelFocus (window) || x.focusWidgetOf (window) != nullptr)
        return;

    void* focusable = nullptr;

    forEachNestedWidget (window,
                         [&] (void* widget)
                         {
                             if (x.canFocus (widget))
                                 focusable = widget;
                         });

    if (focusable != nullptr)
        x.setFocus (window, focusable);
}

// Each window follows its focus: given it, the window focuses the browser; losing it, the letters
// still down may be let go of while another window has the keys.
void followFocusInEachWindow()
{
    const auto& x = api();
    const auto whenFocusChanges = +[] (void* window, GParamSpec*, gpointer)
    {
        if (api().hasToplevelFocus (window))
            focusBrowser (window);
        else
            LetterRepeats::keysLeftPage();
    };
    auto* windows = x.toplevels();

    for (auto* item = windows; item != nullptr; item = item->next)
    {
        focusBrowser (item->data);
        x.connectSignal (item->data, "notify::has-toplevel-focus", reinterpret_cast<GCallback> (whenFocusChanges), nullptr, nullptr, GConnectFlags{});
    }

    x.freeList (windows);
}

void useKeyboardRepeatDelay()
{
    constexpr unsigned coreKeyboard = 0x0100; // XkbUseCoreKbd
    const auto& x = api();
    unsigned delayMs = 0, intervalMs = 0;

    if (auto* display = x.defaultDisplay())
        if (x.repeatRate (x.xDisplayOf (display), coreKeyboard, &delayMs, &intervalMs) != 0 && delayMs > 0)
            LetterRepeats::setRepeatDelay (delayMs);
}

// WebKit's own right-click menu offers Back, Forward, Stop and Reload. The view's history begins
// with the blank page that comes before the page, so Back would leave an empty window; the page
// has no use for any of them, so the menu never opens.
void suppressBrowserMenu()
{
    const auto& x = api();
    const auto refuseMenu = +[] (void*, void*, GdkEvent*, void*, gpointer) -> gboolean { return TRUE; };
    auto* windows = x.toplevels();

    for (auto* item = windows; item != nullptr; item = item->next)
        forEachBrowser (item->data,
                        [&] (void* browser)
                        { x.connectSignal (browser, "context-menu", reinterpret_cast<GCallback> (refuseMenu), nullptr, nullptr, GConnectFlags{}); });

    x.freeList (windows);
}

// Runs once GTK's main loop has started, when JUCE has built the page's window and GTK's own
// event handler is in place.
int install (void*)
{
    if (api().isComplete())
    {
        suppressBrowserMenu();
        followFocusInEachWindow();
        useKeyboardRepeatDelay();
        keepUnscaledFontResolution();
        api().setEventHandler (handleEvent, nullptr, nullptr);

        // The page's window reports its scale's changes from now on; the editor may have set it before.
        if (auto* pageWindow = findPageWindow())
        {
            api().setEvents (pageWindow, (GdkEventMask) (api().eventsOf (pageWindow) | GDK_PROPERTY_CHANGE_MASK));
            followPageScale (pageWindow);
        }
    }

    return 0;
}
} // namespace PageFocus
} // namespace

bool setUpIfHelperProcess()
{
    const auto commandPipe = browserHelperCommandPipe();

    if (! commandPipe.has_value())
        return false;

    std::signal (SIGTERM, exitOnTerminate);
    endWithHost (*commandPipe);

    // GTK would otherwise take its scale from the desktop (a HiDPI desktop's settings, or GDK_SCALE) and
    // draw the page that many times larger in a window of the editor's size; its scale follows the
    // editor's instead (followPageScale). GDK_DPI_SCALE would enlarge the font resolution that
    // keepUnscaledFontResolution holds at an unscaled desktop's.
    setenv ("GDK_SCALE", "1", 1);
    unsetenv ("GDK_DPI_SCALE");

    if (auto* glib = dlopen ("libglib-2.0.so.0", RTLD_NOW | RTLD_GLOBAL))
    {
        useProductStorageFolders (glib);

        if (auto* addIdle = reinterpret_cast<unsigned (*) (int (*) (void*), void*)> (dlsym (glib, "g_idle_add")))
            addIdle (PageFocus::install, nullptr);
    }

    return true;
}
} // namespace BrowserRuntime
#else
namespace BrowserRuntime
{
bool setUpIfHelperProcess()
{
    return false;
}
} // namespace BrowserRuntime
#endif
