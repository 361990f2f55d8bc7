#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

namespace BrowserRuntime
{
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
class HelperWatch
{
public:
    // Runs createView, which makes one browser view (and so starts its helper), on the
    // message thread; the watch then belongs to that view's helper.
    explicit HelperWatch (const std::function<void()>& createView);

    // After the view has gone.
    ~HelperWatch();

    // Whether the helper has ended (crashed, or killed), whatever its exit.
    bool hasEnded() const;

private:
    struct ViewPipe
    {
        int fd;
        std::string target;
    };

    void findViewPipes (const std::map<int, std::string>& before,
                        const std::map<int, std::string>& after,
                        const std::set<std::string>& helperPipes);

    pid_t helper = 0;
    int replyPipe = -1;
    std::vector<ViewPipe> viewPipes;

    HelperWatch (const HelperWatch&) = delete;
    HelperWatch& operator= (const HelperWatch&) = delete;
};
} // namespace BrowserRuntime
