// JUCE's X11 declarations, on the platforms that have them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NativeWindow.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_gui_extra/juce_gui_extra.h>

 #include <dlfcn.h>
 #include <optional>
 #include <vector>
#endif

namespace NativeWindow
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
::Window windowOf (const juce::ComponentPeer& peer)
{
    return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
}

// The window's parent: None once that is the root window, nothing when the window has gone.
std::optional<::Window> parentOf (::Display* display, ::Window window)
{
    auto& x = *juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;

    if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    if (children != nullptr)
        x.xFree (children);

    return parent == root ? None : parent;
}

// The child of the root window that holds this window; 0 when it has gone.
::Window topLevelOf (::Display* display, ::Window window)
{
    for (;;)
    {
        const auto parent = parentOf (display, window);

        if (! parent.has_value())
            return 0;

        if (*parent == None)
            return window;

        window = *parent;
    }
}

::Window inputFocusOf (::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    ::Window focused = 0;
    int revert = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revert);
    return focused;
}
} // namespace

bool isOnScreen (const juce::Component& component)
{
    // isShowing() would ask the X server about the top-level peer's window state as well; the map
    // state below covers that too, so only the components' own flags are read here.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
        return component.isShowing();

    XWindowAttributes attributes;
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, windowOf (*peer), &attributes) != 0
           && attributes.map_state == IsViewable;
}

juce::pointer_sized_uint focusedWindow()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    return display != nullptr ? (juce::pointer_sized_uint) inputFocusOf (display) : 0;
}

bool focusIsWithinTopLevel (const juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto focused = inputFocusOf (display);

    // None and PointerRoot are no window: nobody has the keys, and nobody is to get them.
    if (focused == None || focused == PointerRoot)
        return false;

    const auto topLevel = topLevelOf (display, windowOf (*peer));
    return topLevel != 0 && topLevelOf (display, focused) == topLevel;
}

bool focusIsOnOwnWindow (const juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return false;

    const auto xembedInfo = juce::XWindowSystem::getInstance()->getAtoms().XembedInfo;
    const auto peerWindow = windowOf (*peer);
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto window = inputFocusOf (display);

    // From the focused window up to the peer's: an embedded client's window carries its XEmbed
    // information; JUCE's own windows in between (its key proxy, its embedding's host) do not.
    while (window != None && window != PointerRoot && window != peerWindow)
    {
        const juce::XWindowSystemUtilities::GetXProperty info (display, window, xembedInfo, 0, 2, false, xembedInfo);

        if (info.success && info.numItems > 0)
            return false;

        const auto parent = parentOf (display, window);

        if (! parent.has_value())
            return false;

        window = *parent;
    }

    return window == peerWindow;
}

bool whileFocusIsWithinTopLevel (const juce::Component& component, const std::function<void()>& action)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
    {
        action();
        return true;
    }

    auto& x = *juce::X11Symbols::getInstance();
    x.xGrabServer (display);
    const auto within = focusIsWithinTopLevel (component);

    if (within)
        action();

    x.xUngrabServer (display);
    x.xFlush (display);
    return within;
}

double pixelsPerUnit (const juce::Component& component)
{
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return 1.0;

    constexpr float side = 1000.0f;
    const auto& top = peer->getComponent();
    const auto area = top.getLocalArea (&component, juce::Rectangle<float> (side, side));
    return (double) area.getWidth() / side * peer->getPlatformScaleFactor() * top.getDesktopScaleFactor();
}

bool setScaleOfEmbeddedWindows (juce::Component& component, const char* property, long value)
{
    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    const auto xembedInfo = juce::XWindowSystem::getInstance()->getAtoms().XembedInfo;
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    const auto atom = juce::XWindowSystemUtilities::Atoms::getCreating (display, property);

    const auto forEachChild = [&] (::Window window, auto visit)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0 || children == nullptr)
            return;

        for (unsigned i = 0; i < count; ++i)
            visit (children[i]);

        x.xFree (children);
    };

    // JUCE's embedding puts each client in a window of its own, inside the peer's window.
    std::vector<::Window> clients;

    forEachChild (windowOf (*peer),
                  [&] (::Window embedding)
                  {
                      forEachChild (embedding,
                                    [&] (::Window client)
                                    {
                                        const juce::XWindowSystemUtilities::GetXProperty info (display, client, xembedInfo, 0, 2, false, xembedInfo);

                                        if (info.success && info.numItems > 0)
                                            clients.push_back (client);
                                    });
                  });

    if (clients.empty())
        return false;

    // Placed at their new size first: a client reading its size on the screen when the scale reaches it
    // then finds the size that goes with that scale, as the server takes one connection's requests in order.
    std::function<void (juce::Component&)> placeAgain = [&] (juce::Component& c)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&c))
            embedding->updateEmbeddedBounds();

        for (auto* child : c.getChildren())
            placeAgain (*child);
    };

    placeAgain (component);

    for (const auto client : clients)
        x.xChangeProperty (display, client, atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&value), 1);

    x.xFlush (display);
    return true;
}

namespace
{
// What the filter needs once it is in place, kept beyond the singleton that installs it: a host
// handler installed later may still call it after the plug-in's GUI has shut down.
::Display* ownDisplay = nullptr;
XErrorHandler hostHandler = nullptr;

int filterXError (::Display* display, XErrorEvent* event)
{
    if (display == ownDisplay || hostHandler == nullptr)
        return 0;

    return hostHandler (display, event);
}

class XErrorFilter final : public juce::DeletedAtShutdown
{
public:
    XErrorFilter()
    {
        ownDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        hostHandler = juce::X11Symbols::getInstance()->xSetErrorHandler (filterXError);
    }

    ~XErrorFilter() override
    {
        // JUCE closes its connection after this: errors from now on are the host's again, once
        // those of requests already made have come in.
        auto& x = *juce::X11Symbols::getInstance();
        x.xSync (ownDisplay, False);
        ownDisplay = nullptr;
        const auto current = x.xSetErrorHandler (hostHandler);

        // Someone installed a handler after the filter and may pass errors on to it: theirs stays,
        // and so does this module's code, which the host might otherwise unload under it.
        if (current != filterXError)
        {
            x.xSetErrorHandler (current);
            keepModuleLoaded();
        }

        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (XErrorFilter)

private:
    static void keepModuleLoaded()
    {
        Dl_info module{};

        if (dladdr (reinterpret_cast<void*> (filterXError), &module) != 0 && module.dli_fname != nullptr)
            dlopen (module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
};
} // namespace

void keepOwnXErrorsFromHost()
{
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        XErrorFilter::getInstance();
}
#else
bool isOnScreen (const juce::Component& component)
{
    return component.isShowing();
}

juce::pointer_sized_uint focusedWindow()
{
    return 0;
}

bool focusIsWithinTopLevel (const juce::Component&)
{
    return true;
}

bool focusIsOnOwnWindow (const juce::Component&)
{
    return false;
}

bool whileFocusIsWithinTopLevel (const juce::Component&, const std::function<void()>& action)
{
    action();
    return true;
}

double pixelsPerUnit (const juce::Component&)
{
    return 1.0;
}

bool setScaleOfEmbeddedWindows (juce::Component&, const char*, long)
{
    return false;
}

void keepOwnXErrorsFromHost() {}
#endif
} // namespace NativeWindow
