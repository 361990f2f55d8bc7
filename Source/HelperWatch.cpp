#include "HelperWatch.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <dirent.h>
 #include <fcntl.h>
 #include <fstream>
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

// JUCE starts each helper as a child of the host, with this argument followed by the helper's
// ends of the command and the reply pipe.
constexpr auto helperArgument = "--juce-gtkwebkitfork-child";

struct RunningHelper
{
    pid_t pid = 0;
    int commandPipe = -1, replyPipe = -1; // as the helper numbers them
};

// What a descriptor refers to ("pipe:[inode]" for a pipe), or nothing once it is closed.
std::string targetOf (const std::string& descriptorPath)
{
    char target[128];
    const auto length = readlink (descriptorPath.c_str(), target, sizeof (target));
    return length > 0 ? std::string (target, (size_t) length) : std::string();
}

std::string targetOf (pid_t process, int descriptor)
{
    return targetOf ("/proc/" + std::to_string (process) + "/fd/" + std::to_string (descriptor));
}

// This process's open pipe descriptors, with what each refers to.
std::map<int, std::string> openPipes()
{
    std::map<int, std::string> pipes;

    if (auto* descriptors = opendir ("/proc/self/fd"))
    {
        while (const auto* entry = readdir (descriptors))
            if (auto target = targetOf (std::string ("/proc/self/fd/") + entry->d_name); target.rfind ("pipe:", 0) == 0)
                pipes.emplace (std::atoi (entry->d_name), std::move (target));

        closedir (descriptors);
    }

    return pipes;
}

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
                helpers.push_back ({ pid, std::atoi (commandPipe.c_str()), std::atoi (replyPipe.c_str()) });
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

    const auto pipesBefore = openPipes();
    createView();
    const auto pipesAfter = openPipes();

    for (const auto& running : runningHelpers())
    {
        if (before.count (running.pid) != 0)
            continue;

        helper = running.pid;
        findViewPipes (pipesBefore, pipesAfter, { targetOf (helper, running.commandPipe), targetOf (helper, running.replyPipe) });

        const auto path = "/proc/" + std::to_string (running.pid) + "/fd/" + std::to_string (running.replyPipe);
        replyPipe = open (path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        break;
    }
}

void HelperWatch::findViewPipes (const std::map<int, std::string>& before,
                                 const std::map<int, std::string>& after,
                                 const std::set<std::string>& helperPipes)
{
    std::vector<ViewPipe> opened;
    std::map<std::string, int> openedEnds;

    for (const auto& [fd, target] : after)
    {
        if (const auto old = before.find (fd); old == before.end() || old->second != target)
        {
            opened.push_back ({ fd, target });
            ++openedEnds[target];
        }
    }

    // The view's two channels to its helper share their pipes with the helper. Its reader thread's
    // control pipe is the one new pipe with both ends here.
    for (const auto& pipe : opened)
        if (helperPipes.count (pipe.target) != 0 || openedEnds[pipe.target] == 2)
            viewPipes.push_back (pipe);
}

HelperWatch::~HelperWatch()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (replyPipe >= 0)
        close (replyPipe);

    // JUCE never closes the view's pipes. The view has gone, and none of its threads is left to use
    // them; a descriptor that no longer refers to the same pipe was closed and reused elsewhere.
    for (const auto& pipe : viewPipes)
        if (targetOf (getpid(), pipe.fd) == pipe.target)
            close (pipe.fd);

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
