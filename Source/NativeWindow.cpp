// JUCE's X11 declarations, on the platforms that have them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "NativeWindow.h"

namespace NativeWindow
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
::Window windowOf (const juce::ComponentPeer& peer)
{
    return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
}

// The child of the root window that holds this window; 0 when it has gone.
::Window topLevelOf (::Display* display, ::Window window)
{
    auto& x = *juce::X11Symbols::getInstance();

    for (;;)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (x.xQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return 0;

        if (children != nullptr)
            x.xFree (children);

        if (parent == root || parent == 0)
            return window;

        window = parent;
    }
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

bool focusIsWithinTopLevel (const juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (peer == nullptr || display == nullptr)
        return true;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    ::Window focused = 0;
    int revert = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focused, &revert);

    // None and PointerRoot are no window: nobody has the keys, and nobody is to get them.
    if (focused == None || focused == PointerRoot)
        return false;

    const auto topLevel = topLevelOf (display, windowOf (*peer));
    return topLevel != 0 && topLevelOf (display, focused) == topLevel;
}

void ignoringXErrors (const std::function<void()>& work)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (display == nullptr)
    {
        work();
        return;
    }

    auto& x = *juce::X11Symbols::getInstance();
    const auto previous = x.xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    work();
    x.xSync (display, False);
    x.xSetErrorHandler (previous);
}
#else
bool isOnScreen (const juce::Component& component)
{
    return component.isShowing();
}

bool focusIsWithinTopLevel (const juce::Component&)
{
    return true;
}

void ignoringXErrors (const std::function<void()>& work)
{
    work();
}
#endif
} // namespace NativeWindow
