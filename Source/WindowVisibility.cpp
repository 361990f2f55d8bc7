// JUCE's X11 declarations, on the platforms that have them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "WindowVisibility.h"

namespace WindowVisibility
{
bool isOnScreen (const juce::Component& component)
{
#if JUCE_LINUX || JUCE_BSD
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
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
#else
    return component.isShowing();
#endif
}
} // namespace WindowVisibility
