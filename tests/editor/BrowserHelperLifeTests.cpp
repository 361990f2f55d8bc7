#include "EditorHarness.h"

#include <future>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// How the browser's helper process ends, started here as JUCE starts it (this executable with the
// helper's argument and its ends of the command and reply pipes) rather than taken from an
// editor, so that nothing else can end it: the tests hold the other ends of both pipes.

namespace
{
struct Pipe
{
    Pipe() { valid = pipe (ends) == 0; }
    ~Pipe() { closeEnd (0), closeEnd (1); }

    void closeEnd (int end)
    {
        if (ends[end] >= 0)
            close (std::exchange (ends[end], -1));
    }

    int ends[2]{ -1, -1 };
    bool valid = false;
};

std::string helperExecutable()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
}

// Forks and runs the helper; between the two only what is safe after a fork is done.
pid_t startHelper (int commandReadEnd, int replyWriteEnd)
{
    const auto executable = helperExecutable();
    const auto readEnd = std::to_string (commandReadEnd), writeEnd = std::to_string (replyWriteEnd);
    const char* const arguments[]{ executable.c_str(), "--juce-gtkwebkitfork-child", readEnd.c_str(), writeEnd.c_str(), nullptr };

    const auto helper = fork();

    if (helper == 0)
    {
        execv (arguments[0], const_cast<char* const*> (arguments));
        _exit (127);
    }

    return helper;
}

// Sends the helper its settings in JUCE's framing (the length, then the JSON) and waits for its
// view's window handle, which says that GTK and WebKit are up, as in a running editor.
bool bringUp (int commandWriteEnd, int replyReadEnd)
{
    auto settings = juce::DynamicObject::Ptr (new juce::DynamicObject());
    settings->setProperty ("nativeIntegrationsEnabled", false);
    settings->setProperty ("userAgent", "");
    settings->setProperty ("userScript", "");
    settings->setProperty ("allowedOrigin", "");
    auto command = juce::DynamicObject::Ptr (new juce::DynamicObject());
    command->setProperty ("cmd", "init");
    command->setProperty ("params", settings.get());
    const auto json = juce::JSON::toString (command.get(), true).toStdString();
    const auto length = json.size();

    if (write (commandWriteEnd, &length, sizeof (length)) != (ssize_t) sizeof (length)
        || write (commandWriteEnd, json.data(), length) != (ssize_t) length)
        return false;

    pollfd reply{ replyReadEnd, POLLIN, 0 };
    unsigned long windowHandle = 0;
    return poll (&reply, 1, 60000) == 1 && read (replyReadEnd, &windowHandle, sizeof (windowHandle)) == (ssize_t) sizeof (windowHandle);
}

// Whether the process has ended: gone, or a zombie whose parent has not yet reaped it.
bool hasEnded (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWithChar ('Z');
}

bool endsWithin (pid_t pid, int timeoutMs)
{
    return EditorHarness::pumpUntil ([pid] { return hasEnded (pid); }, timeoutMs);
}

// Ends a helper that a test left running, and reaps it if it is ours.
void stop (pid_t pid)
{
    if (! hasEnded (pid))
        kill (pid, SIGKILL);

    waitpid (pid, nullptr, WNOHANG);
}
} // namespace

// When the helper is slow to quit, JUCE sends it SIGTERM and then waits for a normal exit; a
// helper killed by the signal would leave the host's message thread waiting for ever.
TEST (BrowserHelperLife, ExitsNormallyOnTerminate)
{
    Pipe commands, replies;
    ASSERT_TRUE (commands.valid && replies.valid);
    const auto helper = startHelper (commands.ends[0], replies.ends[1]);
    ASSERT_GT (helper, 0);
    commands.closeEnd (0);
    replies.closeEnd (1);

    EXPECT_TRUE (bringUp (commands.ends[1], replies.ends[0])) << "the helper sent no window handle";
    ASSERT_EQ (kill (helper, SIGTERM), 0);

    int status = 0;
    const auto ended = EditorHarness::pumpUntil ([&] { return waitpid (helper, &status, WNOHANG) == helper; }, 30000);

    if (! ended)
    {
        kill (helper, SIGKILL);
        waitpid (helper, &status, 0);
    }

    ASSERT_TRUE (ended) << "the helper did not end after SIGTERM";
    EXPECT_TRUE (WIFEXITED (status)) << (WIFSIGNALED (status) ? "killed by signal " + std::to_string (WTERMSIG (status)) : std::string());
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

// The helper's host, a shell here, dies while the helper runs: the helper ends with it, although
// both its pipes stay open elsewhere.
TEST (BrowserHelperLife, EndsWhenItsHostDies)
{
    Pipe commands, replies, hostInput, helperPid;
    ASSERT_TRUE (commands.valid && replies.valid && hostInput.valid && helperPid.valid);

    // Only this process may hold the host's input open, so that closing it ends the host.
    fcntl (hostInput.ends[1], F_SETFD, FD_CLOEXEC);

    // The host starts the helper, says its pid, and lives until its input ends.
    const auto script = "\"$1\" --juce-gtkwebkitfork-child \"$2\" \"$3\" & echo $! >&\"$4\"; read line";
    const std::string arguments[]{ "bash", "-c", script, "bash", helperExecutable(), std::to_string (commands.ends[0]),
                                   std::to_string (replies.ends[1]), std::to_string (helperPid.ends[1]) };
    std::vector<char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, hostInput.ends[0], STDIN_FILENO);
    pid_t host = 0;
    const auto spawned = posix_spawn (&host, "/bin/bash", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ASSERT_EQ (spawned, 0);

    commands.closeEnd (0);
    replies.closeEnd (1);
    hostInput.closeEnd (0);
    helperPid.closeEnd (1);

    char said[32]{};
    pollfd readable{ helperPid.ends[0], POLLIN, 0 };
    ASSERT_EQ (poll (&readable, 1, 10000), 1);
    ASSERT_GT (read (helperPid.ends[0], said, sizeof (said) - 1), 0);
    const auto helper = (pid_t) std::atoi (said);
    ASSERT_GT (helper, 0);

    EXPECT_TRUE (bringUp (commands.ends[1], replies.ends[0])) << "the helper sent no window handle";
    EXPECT_FALSE (hasEnded (helper));

    hostInput.closeEnd (1);
    ASSERT_EQ (waitpid (host, nullptr, 0), host);

    EXPECT_TRUE (endsWithin (helper, EditorHarness::patienceMs)) << "the helper outlived its host";
    stop (helper);
}

// The signal that tells the helper about its host also comes when only the host's thread that
// started it ends: the helper must stay while the host lives.
TEST (BrowserHelperLife, OutlivesTheHostThreadThatStartedIt)
{
    Pipe commands, replies;
    ASSERT_TRUE (commands.valid && replies.valid);

    // The thread lives until the helper is up, so that the helper has asked for the signal by
    // the time the thread ends.
    std::promise<pid_t> started;
    std::promise<void> mayEnd;
    std::thread starter (
        [&]
        {
            started.set_value (startHelper (commands.ends[0], replies.ends[1]));
            mayEnd.get_future().wait();
        });

    const auto helper = started.get_future().get();
    commands.closeEnd (0);
    replies.closeEnd (1);
    const auto up = bringUp (commands.ends[1], replies.ends[0]);
    mayEnd.set_value();
    starter.join();
    ASSERT_GT (helper, 0);
    EXPECT_TRUE (up) << "the helper sent no window handle";

    EXPECT_FALSE (endsWithin (helper, 2000)) << "the helper ended while its host lived";

    kill (helper, SIGTERM);
    EXPECT_TRUE (endsWithin (helper, EditorHarness::patienceMs));
    stop (helper);
}

// A host that died before the helper could ask to be told leaves the helper's command pipe with
// no writer: the helper ends at once instead of spinning at the pipe's end for good.
TEST (BrowserHelperLife, EndsAtOnceWhenItsHostIsAlreadyGone)
{
    Pipe commands, replies;
    ASSERT_TRUE (commands.valid && replies.valid);
    commands.closeEnd (1);
    // The helper must not inherit the write end that stands for the host.
    const auto helper = startHelper (commands.ends[0], replies.ends[1]);
    ASSERT_GT (helper, 0);

    int status = -1;
    const auto ended = EditorHarness::pumpUntil ([&] { return waitpid (helper, &status, WNOHANG) == helper; }, EditorHarness::patienceMs);

    if (! ended)
    {
        kill (helper, SIGKILL);
        waitpid (helper, &status, 0);
    }

    EXPECT_TRUE (ended) << "the helper kept running without a host";
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}
