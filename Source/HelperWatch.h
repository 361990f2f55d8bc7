#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace BrowserRuntime
{
// One end of a pipe, as it was when the pipe was made: the descriptor is closed only while it
// still refers to that end, not once its number has gone to something else.
struct PipeEnd
{
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int accessMode = 0;

    static PipeEnd of (int fd);
    bool isStillOpen() const;
};

// Keeps the host safe when a browser view's helper process dies, and tells when it has.
//
// On Linux JUCE talks to the helper over two pipes. With the helper gone, its next write to
// the command pipe raises SIGPIPE, which ends a host that does not ignore it, and its thread
// that reads the reply pipe spins at the end of the file for good and keeps the view from
// ever closing. So while a watch lives, SIGPIPE is held on the message thread, where JUCE
// writes, so that a write to a dead helper only fails; and the host keeps the reply pipe's
// write end open, so that its reader finds the pipe empty instead of ended. The host's own
// signal dispositions are left as they are. JUCE also leaves the view's pipes open in the host
// when the view goes (its two channels to the helper and its reader thread's control pipe), four
// descriptors a window; the watch closes them once the view has gone.
//
// The view's pipes and helper are known from the module's own calls of pipe and fork, which the
// linker hands to the watch (cmake/Plugin.cmake), made on this thread while the view is made: the
// host's threads open and close descriptors of their own at any time, and those are never touched.
//
// A helper that has ended leaves its X window's id free, and the X server gives the next client
// that connects the ids of the one that went: the next helper's window may well get the same id.
// JUCE's embedding acts on whatever window has the id it holds (it takes that window's events, and
// unmaps it and moves it to the root window as the view goes), so it would take the next page's
// window away from it. So once a watch finds its helper ended, the view lets go of that window;
// and before every new view, each view whose helper has ended by then lets go of it (again).
class HelperWatch
{
public:
    // Runs createView, which makes one browser view (and so starts its helper) and returns it, on
    // the message thread; the watch then belongs to that view and its helper.
    explicit HelperWatch (const std::function<juce::WebBrowserComponent*()>& createView);

    // After the view has gone.
    ~HelperWatch();

    // Whether the helper has ended (crashed, or killed), whatever its exit; also true when the
    // view started none, or its helper ended before the view was made.
    bool hasEnded();

private:
    void letGoOfHelperWindow();

    juce::Component::SafePointer<juce::WebBrowserComponent> view;
    pid_t helper = 0;
    bool ended = false;
    int replyPipe = -1;
    std::vector<PipeEnd> viewPipeEnds;

    HelperWatch (const HelperWatch&) = delete;
    HelperWatch& operator= (const HelperWatch&) = delete;
};
} // namespace BrowserRuntime
