#include "HelperWatch.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <fcntl.h>
 #include <fstream>
 #include <set>
 #include <string>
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
bool pipeSignalWasHeld = false;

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
    sigset_t before;
    pthread_sigmask (SIG_BLOCK, &signals, &before);
    pipeSignalWasHeld = sigismember (&before, SIGPIPE) == 1;
}

void releasePipeSignal()
{
    if (--pipeSignalHolds > 0 || pipeSignalWasHeld)
        return;

    // A write to a dead helper left the signal pending on this thread: it must not go off now.
    const auto signals = pipeSignal();
    sigset_t pending;

    if (sigpending (&pending) == 0 && sigismember (&pending, SIGPIPE) == 1)
    {
        const timespec noWait{};
        sigtimedwait (&signals, nullptr, &noWait);
    }

    pthread_sigmask (SIG_UNBLOCK, &signals, nullptr);
}

// JUCE starts each helper as a child of the host, with this argument followed by the helper's
// ends of the command and the reply pipe.
constexpr auto helperArgument = "--juce-gtkwebkitfork-child";

struct RunningHelper
{
    pid_t pid = 0;
    int replyPipe = -1; // as the helper numbers it
};

std::vector<RunningHelper> runningHelpers()
{
    std::vector<RunningHelper> helpers;
    const auto self = getpid();

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = (pid_t) entry.getFile().getFileName().getIntValue();

        if (pid <= 0)
            continue;

        // The parent is the second field after the command name, which may hold blanks.
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

        if (fields.size() < 2 || (pid_t) fields[1].getIntValue() != self)
            continue;

        std::ifstream commandLine (entry.getFile().getChildFile ("cmdline").getFullPathName().toStdString(), std::ios::binary);
        std::string argument, commandPipe, replyPipe;

        while (std::getline (commandLine, argument, '\0'))
            if (argument == helperArgument && std::getline (commandLine, commandPipe, '\0') && std::getline (commandLine, replyPipe, '\0'))
                helpers.push_back ({ pid, std::atoi (replyPipe.c_str()) });
    }

    return helpers;
}
} // namespace

HelperWatch::HelperWatch (const std::function<void()>& createView)
{
    JUCE_ASSERT_MESSAGE_THREAD
    holdPipeSignal();

    std::set<pid_t> before;

    for (const auto& running : runningHelpers())
        before.insert (running.pid);

    createView();

    for (const auto& running : runningHelpers())
    {
        if (before.count (running.pid) != 0)
            continue;

        helper = running.pid;
        const auto path = "/proc/" + std::to_string (running.pid) + "/fd/" + std::to_string (running.replyPipe);
        replyPipe = open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        break;
    }
}

HelperWatch::~HelperWatch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (replyPipe >= 0)
        close (replyPipe);

    releasePipeSignal();
}

bool HelperWatch::hasEnded() const
{
    if (helper == 0)
        return false;

    // Looked at without reaping it: JUCE waits for its helper itself when the view goes. A
    // helper that is no longer our child has been reaped by someone else, so it has ended.
    siginfo_t info{};
    return waitid (P_PID, (id_t) helper, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == helper;
}
#else
HelperWatch::HelperWatch (const std::function<void()>& createView)
{
    createView();
}

HelperWatch::~HelperWatch() = default;

bool HelperWatch::hasEnded() const
{
    return false;
}
#endif
} // namespace BrowserRuntime
