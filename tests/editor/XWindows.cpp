/*
 * Finds, drives and photographs X windows for the tests over a single connection, which display()
 * opens on first use together with its error handler. The searches walk the server's window tree
 * through firstBelow and parentOf, with 0 standing for no window. Other processes can change that
 * tree at any moment, so each query checks for failure and falls back to an empty answer. Screen
 * areas become JUCE images, which can then be saved or compared.
 */
#include "XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace XWindows
{
namespace
{
// At namespace scope because an X error handler is a plain function pointer, so the lambda below
// can capture nothing.
XErrorHandler handlerBefore = nullptr;
Display* connection = nullptr;

// A connection of the tests' own; a window that has gone by the time it is asked about only
// gives an empty answer. Errors on every other connection go on to the handler before, which in
// a host test ends the process as a host's does.
Display* display()
{
    [[maybe_unused]] static const auto opened = []
    {
        // Set before the handler is installed, since the handler tells the tests' own errors from
        // others by this pointer.
        connection = XOpenDisplay (nullptr);
        handlerBefore = XSetErrorHandler ([] (Display* d, XErrorEvent* e)
                                          { return d == connection || handlerBefore == nullptr ? 0 : handlerBefore (d, e); });
        return true;
    }();
    return connection;
}

// The window's parent, 0 for a top-level window (a child of the root); none for a window that has gone.
std::optional<Window> parentOf (Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;

    if (XQueryTree (display(), window, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    // Xlib allocates the list of children even though only the parent is wanted here.
    if (children != nullptr)
        XFree (children);

    return parent == root ? 0 : parent;
}
// The first window below this one, at any depth and depth first, that matches; 0 for none.
template <typename Matches>
Window firstBelow (Window window, Matches matches)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;

    if (XQueryTree (display(), window, &root, &parent, &children, &count) == 0)
        return 0;

    Window found = 0;

    // A child is tested before what lies below it: with A holding A1, and B beside A, the order is
    // A, A1, B. The first match ends the loop at each level of the recursion.
    for (unsigned i = 0; i < count && found == 0; ++i)
        found = matches (children[i]) ? children[i] : firstBelow (children[i], matches);

    if (children != nullptr)
        XFree (children);

    return found;
}

// Whether the X input focus is in this window or below it.
bool focusIsIn (Window window)
{
    // The focus may be None (0) or PointerRoot (1) instead of a real window, and both end the
    // climb, as does a window that has gone.
    for (auto w = inputFocus(); w > PointerRoot; w = parentOf (w).value_or (0))
        if (w == window)
            return true;

    return false;
}
} // namespace

Window inputFocus()
{
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus (display(), &focused, &revert);
    return focused;
}

void setInputFocus (Window window)
{
    XSetInputFocus (display(), window, RevertToParent, CurrentTime);
    // Waits until the server has dealt with the request, so that an inputFocus() after this sees
    // its effect.
    XSync (display(), False);
}

Window embeddedClientBelow (Window window)
{
    const auto info = XInternAtom (display(), "_XEMBED_INFO", False);

    return firstBelow (window,
                       [&] (Window child)
                       {
                           int count = 0;
                           auto* properties = XListProperties (display(), child, &count);
                           // Only the presence of the property counts, not its value. A window
                           // without properties gives a null list and a count of 0, which is an
                           // empty range and so no match.
                           const auto found = std::find (properties, properties + count, info) != properties + count;

                           if (properties != nullptr)
                               XFree (properties);

                           return found;
                       });
}

bool pressKeyWhileFocusIsIn (Window window, const char* key)
{
    // An unknown key name becomes NoSymbol, for which there is no keycode, so it ends in the false
    // return below.
    const auto code = XKeysymToKeycode (display(), XStringToKeysym (key));

    if (window == 0 || code == 0)
        return false;

    // Looked at first without holding the server, which a caller waiting for the focus asks again and again.
    if (! focusIsIn (window))
        return false;

    // While the server is grabbed, no other client's request is handled, so the focus cannot be
    // moved between this second look and the key. The first look alone could be out of date by
    // now.
    XGrabServer (display());
    const auto within = focusIsIn (window);

    if (within)
        XTestFakeKeyEvent (display(), code, True, CurrentTime);

    // The server takes the key in before it answers the next request, so it goes where the focus is now.
    XSync (display(), False);
    XUngrabServer (display());
    // Sends the ungrab out at once; left in Xlib's buffer, it would keep the other clients
    // waiting.
    XSync (display(), False);
    return within;
}

// Climbs to the child of the root, which is the window itself if it is one already. Under a window
// manager that reparents, that is the manager's frame. Gives 0 if a window on the way up has gone.
Window topLevelOf (Window window)
{
    for (;;)
    {
        const auto parent = parentOf (window);

        if (! parent.has_value())
            return 0;

        if (*parent == 0)
            return window;

        window = *parent;
    }
}

juce::Point<int> screenOrigin (Window window)
{
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display(), window, DefaultRootWindow (display()), 0, 0, &x, &y, &child);
    return { x, y };
}

Window windowOfProcessBelow (Window window, int processId)
{
    const auto pidAtom = XInternAtom (display(), "_NET_WM_PID", False);

    return firstBelow (window,
                       [&] (Window child)
                       {
                           Atom type = 0;
                           int format = 0;
                           unsigned long items = 0, bytesAfter = 0;
                           unsigned char* data = nullptr;
                           // Xlib hands over items of format 32 as C longs, 8 bytes each on 64-bit
                           // Linux, hence the read through unsigned long. The length of 1 asked
                           // for is still counted in 32-bit units.
                           const auto found = XGetWindowProperty (display(), child, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &bytesAfter, &data) == Success
                                              && data != nullptr && items == 1 && format == 32
                                              && (int) *reinterpret_cast<unsigned long*> (data) == processId;

                           if (data != nullptr)
                               XFree (data);

                           return found;
                       });
}

void resize (Window window, int width, int height)
{
    XResizeWindow (display(), window, (unsigned) width, (unsigned) height);
    // Only sends the request; the window may still have its old size when this returns.
    XFlush (display());
}

std::vector<Popup> popupsOnScreen()
{
    std::vector<Popup> popups;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;

    if (XQueryTree (display(), DefaultRootWindow (display()), &root, &parent, &children, &count) == 0)
        return popups;

    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};

        // Menus and tooltips set override_redirect to bypass the window manager, which tells them
        // from ordinary windows. The attributes call gives 0 for a window that closed after the
        // tree was listed. Positions are relative to the parent, here the root, so they are screen
        // coordinates.
        if (XGetWindowAttributes (display(), children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.override_redirect && attributes.width > 1 && attributes.height > 1)
            popups.push_back ({ children[i], { attributes.x, attributes.y, attributes.width, attributes.height } });
    }

    if (children != nullptr)
        XFree (children);

    return popups;
}
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* pixels = XGetImage (display(), DefaultRootWindow (display()), area.getX(), area.getY(), (unsigned) area.getWidth(),
                              (unsigned) area.getHeight(), AllPlanes, ZPixmap);

    // The server refuses an area that reaches beyond the screen, and the caller then gets an
    // invalid image.
    if (pixels == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // Reads the pixel as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99.
            const auto p = XGetPixel (pixels, x, y);
            bits.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
        }

    XDestroyImage (pixels);
    return image;
}

juce::File writeArtifact (const juce::Image& image, const juce::String& name)
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("MOSSGLEN_WINDOW_ARTIFACTS", {});
    const auto folder = fromEnvironment.isNotEmpty() ? juce::File (fromEnvironment)
                                                     : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("mossglen-window-artifacts");
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    // A FileOutputStream appends to a file that exists, so a PNG from an earlier run has to go
    // first.
    file.deleteFile();

    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);

    return file;
}

// From 0.0 for alike to 1.0 for wholly different, which is also the answer for an invalid image or
// unequal sizes. That early return keeps the division below from meeting an area of 0.
double shareOfDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return 1.0;

    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly), second (b, juce::Image::BitmapData::readOnly);
    int different = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = first.getPixelColour (x, y), q = second.getPixelColour (x, y);

            // The tolerance is inclusive and applies to each channel by itself: at 8, a red of 100
            // against 108 still matches and 109 does not. A pixel counts once, however many
            // channels differ.
            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++different;
        }

    // With 25 differing pixels in a 100 by 50 image this is 25 / 5000 = 0.005.
    return (double) different / (a.getWidth() * a.getHeight());
}
} // namespace XWindows
