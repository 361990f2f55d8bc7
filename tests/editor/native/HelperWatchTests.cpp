#include "HelperWatch.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// The watch over a browser view's helper, around stand-ins for JUCE's Linux view: this program's
// own calls of pipe and fork reach the watch as the plug-in's do.

namespace
{
bool isClosed (int fd)
{
    return fcntl (fd, F_GETFD) == -1 && errno == EBADF;
}

// Whether the two descriptors are still the two ends of one pipe: a byte written comes out. A
// closed read end is looked for first, as writing to a pipe with no reader raises SIGPIPE.
bool stillOnePipe (int readEnd, int writeEnd)
{
    char byte = 'x';
    return ! isClosed (readEnd) && write (writeEnd, &byte, 1) == 1 && read (readEnd, &byte, 1) == 1 && byte == 'x';
}

// The pipes of JUCE's Linux view: the reply pipe and the command pipe, whose helper's ends the
// view closes once the helper has started, and its reader's control pipe, which it keeps whole.
struct ViewPipes
{
    int reply[2]{}, command[2]{}, control[2]{};
};

// What a thread of the host holds: a file it opened before the view was made, maybe another, and
// the pipe it opens while the view is made.
struct HostDescriptors
{
    int file = open ("/dev/null", O_RDONLY | O_CLOEXEC);
    int otherFile = -1;
    int pipe[2]{ -1, -1 };

    ~HostDescriptors()
    {
        for (const auto fd : { file, otherFile, pipe[0], pipe[1] })
            if (fd >= 0)
                close (fd);
    }
};

// The view gives up the reply pipe's write end and the command pipe's read end, two numbers in a
// row; a host's pipe that takes both gets them the other way round, so each of its ends also
// differs from the view's end of that number in direction. Only a descriptor opened or closed by
// the host beside it gives a host's pipe end the number of a view's end of the same direction.
struct HostThreadCase
{
    const char* name;
    void (*run) (HostDescriptors&);
};

const HostThreadCase hostThreadCases[]{
    { "opens a pipe, whose ends take both numbers the other way round", [] (HostDescriptors& host) { ASSERT_EQ (pipe (host.pipe), 0); } },
    { "opens a file, then a pipe, whose read end takes the number of the command pipe's read end",
      [] (HostDescriptors& host)
      {
          host.otherFile = open ("/dev/null", O_RDONLY | O_CLOEXEC);
          ASSERT_EQ (pipe (host.pipe), 0);
      } },
    { "closes its file, then opens a pipe, whose write end takes the number of the reply pipe's write end",
      [] (HostDescriptors& host)
      {
          close (std::exchange (host.file, -1));
          ASSERT_EQ (pipe (host.pipe), 0);
      } },
};
} // namespace

// The watch closes only the ends the view kept, once the view has gone. A thread of the host opens
// a pipe while the view is made, just after the view has closed the helper's ends, and so takes
// one or both of their numbers: it keeps its pipe. Meanwhile the reply pipe never reads as ended.
TEST (HelperWatch, ClosesOnlyTheEndsTheViewKept)
{
    for (const auto& c : hostThreadCases)
    {
        SCOPED_TRACE (c.name);
        ViewPipes view;
        HostDescriptors host;

        {
            BrowserRuntime::HelperWatch watch (
                [&]() -> juce::WebBrowserComponent*
                {
                    EXPECT_EQ (pipe (view.reply), 0);
                    EXPECT_EQ (pipe (view.command), 0);
                    close (view.reply[1]);
                    close (view.command[0]);
                    std::thread ([&] { c.run (host); }).join();
                    const std::set<int> givenUp{ view.reply[1], view.command[0] };
                    EXPECT_TRUE (givenUp.count (host.pipe[0]) + givenUp.count (host.pipe[1]) > 0)
                        << "the host's pipe took none of the numbers the view gave up";
                    EXPECT_EQ (pipe (view.control), 0);
                    return nullptr;
                });

            pollfd reply{ view.reply[0], POLLIN, 0 };
            EXPECT_EQ (poll (&reply, 1, 0), 0) << "the reply pipe reads as ended while the watch lives";

            for (const auto fd : { view.reply[0], view.command[1], view.control[0], view.control[1] })
                EXPECT_FALSE (isClosed (fd)) << "descriptor " << fd << " closed while the view may still use it";
        }

        for (const auto fd : { view.reply[0], view.command[1], view.control[0], view.control[1] })
            EXPECT_TRUE (isClosed (fd)) << "the view's descriptor " << fd << " left open";

        EXPECT_TRUE (stillOnePipe (host.pipe[0], host.pipe[1])) << "the host's pipe was closed";
    }
}

namespace
{
// A helper that runs until it is killed.
pid_t startHelper()
{
    const auto pid = fork();

    if (pid == 0)
        for (;;)
            pause();

    return pid;
}

bool isUnreapedZombie (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
}

struct HelperCase
{
    const char* name;
    std::function<pid_t()> makeView; // what the view does with its helper; the helper left for JUCE to reap, or 0
};

const HelperCase helperCases[]{
    { "no helper started", [] { return (pid_t) 0; } },
    { "the helper died before it answered, and the view reaped it",
      []
      {
          const auto helper = startHelper();
          kill (helper, SIGKILL);
          waitpid (helper, nullptr, 0);
          return (pid_t) 0;
      } },
    { "the helper runs", [] { return startHelper(); } },
};
} // namespace

// Whether the helper has ended, as the view's making left it and after it has been killed; the
// ended helper stays unreaped for JUCE, which waits for it itself as the view goes and would
// otherwise signal a process number that may belong to another process by then.
TEST (HelperWatch, TellsWhenTheHelperHasEndedAndLeavesItForTheView)
{
    for (const auto& c : helperCases)
    {
        SCOPED_TRACE (c.name);
        pid_t helper = 0;
        BrowserRuntime::HelperWatch watch (
            [&]() -> juce::WebBrowserComponent*
            {
                helper = c.makeView();
                return nullptr;
            });

        if (helper == 0)
        {
            EXPECT_TRUE (watch.hasEnded());
            continue;
        }

        EXPECT_FALSE (watch.hasEnded());
        ASSERT_EQ (kill (helper, SIGKILL), 0);

        for (int i = 0; i < 500 && ! isUnreapedZombie (helper); ++i)
            juce::Thread::sleep (10);

        EXPECT_TRUE (watch.hasEnded());
        EXPECT_TRUE (isUnreapedZombie (helper)) << "the watch reaped the helper";
        EXPECT_EQ (waitpid (helper, nullptr, WNOHANG), helper);
    }
}
