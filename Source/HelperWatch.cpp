#include "HelperWatch.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <fcntl.h>
 #include <string>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace BrowserRuntime
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Message thread only, like the views.
int pipeSignalHolds = 0;
bool pipeSignalWasHeld = false, pipeSignalWasPending = false;

sigset_t pipeSignal()
{
    sigset_t signals;
    sigemptyset (&signals);
    sigaddset (&signals, SIGPIPE);
    return signals;
}

void holdPipeSignal()
{
    if (pipeSignalHolds++ > 0)
        return;

    const auto signals = pipeSignal();
    sigset_t before, pending;
    pthread_sigmask (SIG_BLOCK, &signals, &before);
    pipeSignalWasHeld = sigismember (&before, SIGPIPE) == 1;
    pipeSignalWasPending = sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1;
}

void releasePipeSignal()
{
    if (--pipeSignalHolds > 0)
        return;

    // A write to a dead helper left the signal pending on this thread: it must not go off when the
    // host unblocks it, now or later. One that was pending before the hold is the host's own.
    const auto signals = pipeSignal();
    sigset_t pending;

    if (! pipeSignalWasPending && sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1)
    {
        const timespec noWait{};
        sigtimedwait (&signals, nullptr, &noWait);
    }

    if (! pipeSignalWasHeld)
        pthread_sigmask (SIG_UNBLOCK, &signals, nullptr);
}

// What the module's own calls of pipe and fork made on this thread while a view was being made.
struct ViewMaking
{
    pid_t helper = 0;
    std::vector<PipeEnd> pipeEnds;
};

thread_local ViewMaking* viewMaking = nullptr;

// Message thread only, like the views.
std::vector<HelperWatch*> liveWatches;

bool isRunningChild (pid_t process)
{
    siginfo_t info{};
    return waitid (P_PID, (id_t) process, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != process;
}
} // namespace

PipeEnd PipeEnd::of (int fd)
{
    struct stat status{};
    fstat (fd, &status);
    return { fd, status.st_dev, status.st_ino, fcntl (fd, F_GETFL) & O_ACCMODE };
}

bool PipeEnd::isStillOpen() const
{
    struct stat status{};
    const auto flags = fcntl (fd, F_GETFL);
    return flags != -1 && fstat (fd, &status) == 0 && S_ISFIFO (status.st_mode) && status.st_dev == device
           && status.st_ino == inode && (flags & O_ACCMODE) == accessMode;
}

HelperWatch::HelperWatch (const std::function<juce::WebBrowserComponent*()>& createView)
{
    JUCE_ASSERT_MESSAGE_THREAD
    holdPipeSignal();

    // Each view whose helper has ended lets go of its window again: JUCE's embedding takes it back
    // when it meets the event of its own embedding of that window late, after it let go, as it does
    // when the message thread was held up between the two.
    for (auto* watch : liveWatches)
        if (watch->hasEnded())
            watch->letGoOfHelperWindow();

    ViewMaking making;
    viewMaking = &making;
    const juce::ScopeGuard stopWatching{ [] { viewMaking = nullptr; } };
    view = createView();

    helper = making.helper;
    viewPipeEnds = std::move (making.pipeEnds);
    liveWatches.push_back (this);

    // JUCE reaps a helper that dies before it has answered the view, and the view then has no page.
    if (helper == 0 || ! isRunningChild (helper))
    {
        ended = true;
        letGoOfHelperWindow();
    }

    // The reply pipe is the one whose write end the view gave to the helper and whose read end it kept.
    for (size_t i = 0; i + 1 < viewPipeEnds.size(); i += 2)
    {
        const auto& readEnd = viewPipeEnds[i];

        if (readEnd.isStillOpen() && ! viewPipeEnds[i + 1].isStillOpen())
        {
            const auto path = "/proc/self/fd/" + std::to_string (readEnd.fd);
            replyPipe = open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            break;
        }
    }
}

HelperWatch::~HelperWatch()
{
    JUCE_ASSERT_MESSAGE_THREAD
    liveWatches.erase (std::find (liveWatches.begin(), liveWatches.end(), this));

    if (replyPipe >= 0)
        close (replyPipe);

    // JUCE never closes the pipes it keeps, and the view, with every thread of it, has gone. The
    // ends it handed to the helper were closed as it made them, and their numbers may be another's now.
    for (const auto& end : viewPipeEnds)
        if (end.isStillOpen())
            close (end.fd);

    releasePipeSignal();
}

bool HelperWatch::hasEnded()
{
    // Looked at without reaping it: JUCE waits for its helper itself when the view goes. A
    // helper that is no longer our child has been reaped by someone else, so it has ended; once
    // ended, its number is never asked about again, as it may belong to another process by then.
    if (! ended && ! isRunningChild (helper))
    {
        ended = true;
        letGoOfHelperWindow();
    }

    return ended;
}

void HelperWatch::letGoOfHelperWindow()
{
    // The view's embedding of the helper's window is its one XEmbedComponent, made only once the
    // helper has answered. The X errors of letting go of a window that has gone are the plug-in's own.
    if (view != nullptr)
        for (auto* child : view->getChildren())
            if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (child))
                embedding->removeClient();
}
#else
HelperWatch::HelperWatch (const std::function<juce::WebBrowserComponent*()>& createView) : view (createView()) {}

HelperWatch::~HelperWatch() = default;

bool HelperWatch::hasEnded()
{
    return false;
}
#endif
} // namespace BrowserRuntime

#if JUCE_LINUX || JUCE_BSD
// The linker hands this module's own calls of pipe and fork to these (cmake/Plugin.cmake); the
// host's, and those of every other library, go straight to the C library.
extern "C"
{
int __real_pipe (int descriptors[2]);
pid_t __real_fork();

int __wrap_pipe (int descriptors[2])
{
    const auto result = __real_pipe (descriptors);

    if (result == 0 && BrowserRuntime::viewMaking != nullptr)
        for (int end = 0; end < 2; ++end)
            BrowserRuntime::viewMaking->pipeEnds.push_back (BrowserRuntime::PipeEnd::of (descriptors[end]));

    return result;
}

pid_t __wrap_fork()
{
    const auto process = __real_fork();

    if (process > 0 && BrowserRuntime::viewMaking != nullptr)
        BrowserRuntime::viewMaking->helper = process;

    return process;
}
}
#endif
