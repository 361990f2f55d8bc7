#include "EditorHosting.h"
#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <unistd.h>

// Windows whose browser helper dies while the host runs with the default SIGPIPE disposition,
// as this test program does: a write to a dead helper must never raise the signal.

namespace
{
using EditorHosting::pumpUntil;

// One instance of the plug-in with its editor in a host window.
struct HostedWindow
{
    HostedWindow() : instance (HostedBundle::createInstance())
    {
        if (instance == nullptr)
            return;

        HostedBundle::prepare (*instance, 44100.0, 512);
        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
            return;

        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
    }

    ~HostedWindow() { close(); }

    void close()
    {
        window.clearContentComponent();
        editor.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    EditorHosting::HostWindow window;
};

// The browser helpers running below this host, the programs JUCE writes out for them.
std::set<pid_t> browserHelpers()
{
    std::set<pid_t> helpers;

    for (const auto& process : EditorHosting::liveDescendants (getpid()))
        if (juce::File ("/proc/" + juce::String (process.pid) + "/exe").getLinkedTarget().getFileName().endsWith ("_juce_linux_subprocess"))
            helpers.insert (process.pid);

    return helpers;
}

// The window starts its helper from the host's message loop, once the host has made it.
pid_t newHelperSince (const std::set<pid_t>& before)
{
    pid_t started = 0;

    pumpUntil (
        [&]
        {
            for (const auto pid : browserHelpers())
                if (before.count (pid) == 0)
                    started = pid;

            return started != 0;
        },
        30000);

    return started;
}

// Gone from the process table: JUCE reaps a view's helper as it deletes the view, which is the
// view's last write to it, just before the view's watch goes.
bool reapedWithin (pid_t pid, int timeoutMs)
{
    return pumpUntil ([pid] { return ! juce::File ("/proc/" + juce::String (pid)).exists(); }, timeoutMs);
}
} // namespace

// Two windows open; the first closes, and then the second one's helper is killed: the host lives
// on while the second window's feed and view give up on their helper, and the window closes
// cleanly. The first window's going must not release what keeps the second one's writes safe.
TEST (EditorInHost, AHelperThatDiesAfterAnotherWindowClosedLeavesTheHostRunning)
{
    auto helpers = browserHelpers();
    HostedWindow first;
    ASSERT_NE (first.editor, nullptr);
    const auto firstHelper = newHelperSince (helpers);
    ASSERT_NE (firstHelper, 0) << "the first window started no helper";

    helpers = browserHelpers();
    HostedWindow second;
    ASSERT_NE (second.editor, nullptr);
    const auto secondHelper = newHelperSince (helpers);
    ASSERT_NE (secondHelper, 0) << "the second window started no helper";

    first.close();
    ASSERT_TRUE (reapedWithin (firstHelper, 30000)) << "the first window's view was never deleted";

    ASSERT_EQ (kill (secondHelper, SIGKILL), 0);
    ASSERT_TRUE (reapedWithin (secondHelper, 30000)) << "the second window's view never let its dead helper go";

    // The window stays open with its display timer running.
    pumpUntil ([] { return false; }, 2000);

    second.close();
    const auto left = EditorHosting::pumpUntilAllEnd ([] { return EditorHosting::liveDescendants (getpid()); }, 30000);
    EXPECT_TRUE (left.empty()) << "still running after both windows closed: " << EditorHosting::describe (left);
}
