#include "NativeWindow.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace NativeWindow
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Xlib, as JUCE loads it, with a connection of our own for these questions.
class XQueries
{
public:
    XQueries()
    {
        if (library == nullptr)
            return;

        openDisplay = find<void* (const char*)> ("XOpenDisplay");
        closeDisplay = find<int (void*)> ("XCloseDisplay");
        getInputFocus = find<int (void*, unsigned long*, int*)> ("XGetInputFocus");
        queryTree = find<int (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)> ("XQueryTree");
        freeData = find<int (void*)> ("XFree");

        if (openDisplay && closeDisplay && getInputFocus && queryTree && freeData)
            display = openDisplay (nullptr);
    }

    ~XQueries()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isAvailable() const noexcept { return display != nullptr; }

    unsigned long focusedWindow() const
    {
        unsigned long focused = 0;
        int revert = 0;
        getInputFocus (display, &focused, &revert);
        return focused;
    }

    // The child of the root window that holds this window; 0 when it has gone.
    unsigned long topLevelOf (unsigned long window) const
    {
        for (;;)
        {
            unsigned long root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;

            if (queryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            if (children != nullptr)
                freeData (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }

private:
    template <typename Function>
    Function* find (const char* name) const
    {
        return reinterpret_cast<Function*> (dlsym (library, name));
    }

    void* library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*getInputFocus) (void*, unsigned long*, int*) = nullptr;
    int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    int (*freeData) (void*) = nullptr;
    void* display = nullptr;
};

// Message thread only, like the editor that asks.
const XQueries& xQueries()
{
    static const XQueries queries;
    return queries;
}
} // namespace

bool focusIsWithinTopLevel (juce::Component& component)
{
    auto* peer = component.getPeer();
    const auto& x = xQueries();

    if (peer == nullptr || ! x.isAvailable())
        return true;

    // None and PointerRoot are no window: nobody has the keys, and nobody is to get them.
    constexpr unsigned long pointerRoot = 1;
    const auto focused = x.focusedWindow();

    if (focused <= pointerRoot)
        return false;

    const auto topLevel = x.topLevelOf ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    return topLevel != 0 && x.topLevelOf (focused) == topLevel;
}
#else
bool focusIsWithinTopLevel (juce::Component&)
{
    return true;
}
#endif
} // namespace NativeWindow
