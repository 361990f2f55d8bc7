#include "EditorHarness.h"

#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include <unistd.h>

// What the editor does about its browser helper process in this process: the hold on SIGPIPE
// while views live, and the window left after the helper has died.

namespace
{
// The command name of a process, and its parent: the second field after the name, which may hold blanks.
std::pair<juce::String, pid_t> nameAndParent (const juce::String& pid)
{
    const auto stat = juce::File ("/proc/" + pid + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    return { stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false),
             fields.size() >= 2 ? (pid_t) fields[1].getIntValue() : 0 };
}

// The browser helpers that this process started and has not yet reaped: JUCE starts each as a
// child running this same program, and reaps it as its view is deleted, just before the view's
// watch goes.
std::set<pid_t> unreapedHelpers()
{
    const auto self = nameAndParent ("self").first;
    std::set<pid_t> helpers;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        if (const auto pid = (pid_t) entry.getFile().getFileName().getIntValue(); pid > 0)
            if (nameAndParent (entry.getFile().getFileName()) == std::pair (self, getpid()))
                helpers.insert (pid);

    return helpers;
}

// The one helper started since `before` was taken.
pid_t newHelperSince (const std::set<pid_t>& before)
{
    for (const auto pid : unreapedHelpers())
        if (before.count (pid) == 0)
            return pid;

    return 0;
}

bool reapedWithin (pid_t pid, int timeoutMs)
{
    return EditorHarness::pumpUntil ([pid] { return ! juce::File ("/proc/" + juce::String (pid)).exists(); }, timeoutMs);
}

bool pipeSignalIn (const sigset_t& set)
{
    return sigismember (&set, SIGPIPE) == 1;
}

sigset_t currentMask()
{
    sigset_t mask;
    pthread_sigmask (SIG_BLOCK, nullptr, &mask);
    return mask;
}

juce::String differences (const sigset_t& expected, const sigset_t& actual)
{
    juce::StringArray names;

    for (int signal = 1; signal <= SIGRTMAX; ++signal)
        if (sigismember (&expected, signal) != sigismember (&actual, signal))
            names.add (juce::String (strsignal (signal)) + (sigismember (&actual, signal) == 1 ? " blocked" : " not blocked"));

    return names.joinIntoString (", ");
}

struct MaskCase
{
    const char* name;
    bool blockedBefore;
    bool twoOverlapping; // a second window opens before the first, whose helper dies, closes
};

const MaskCase maskCases[]{
    { "not blocked before, one window", false, false },
    { "not blocked before, two overlapping windows", false, true },
    { "blocked before, one window", true, false },
    { "blocked before, two overlapping windows", true, true },
};

// Long enough for the deletion of a closed window's view, which waits for its helper to end.
constexpr int reapTimeoutMs = 30000;
} // namespace

// SIGPIPE stays held on the message thread while any window lives, whichever closes first, and
// once the last one has gone the thread's mask is exactly as it was, whether SIGPIPE was blocked
// before or not; nor is a SIGPIPE that a write to a dead helper raised meanwhile left pending.
TEST (PipeSignalHold, TheMessageThreadsMaskIsAsBeforeOnceTheLastWindowHasGone)
{
    // Views of earlier tests in this process, still waiting to be deleted, would hold it meanwhile.
    ASSERT_TRUE (EditorHarness::pumpUntil ([] { return unreapedHelpers().empty(); }, reapTimeoutMs)) << "earlier windows never went";
    const juce::ScopeGuard restoreMask{ [original = currentMask()] { pthread_sigmask (SIG_SETMASK, &original, nullptr); } };

    for (const auto& c : maskCases)
    {
        SCOPED_TRACE (c.name);
        sigset_t pipeSignal;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        pthread_sigmask (c.blockedBefore ? SIG_BLOCK : SIG_UNBLOCK, &pipeSignal, nullptr);
        const auto before = currentMask();

        auto helpers = unreapedHelpers();
        auto last = std::make_unique<EditorHarness>();
        auto lastHelper = newHelperSince (helpers);
        ASSERT_NE (lastHelper, 0) << "the first window started no helper";
        EXPECT_TRUE (pipeSignalIn (currentMask())) << "SIGPIPE not held while a window is open";

        if (c.twoOverlapping)
        {
            helpers = unreapedHelpers();
            auto second = std::make_unique<EditorHarness>();
            const auto secondHelper = newHelperSince (helpers);
            ASSERT_NE (secondHelper, 0) << "the second window started no helper";

            // Its view's last writes go to a dead helper and raise SIGPIPE, held, on this thread.
            ASSERT_EQ (kill (lastHelper, SIGKILL), 0);
            last.reset();
            ASSERT_TRUE (reapedWithin (lastHelper, reapTimeoutMs)) << "the first window's view was never deleted";
            EXPECT_TRUE (pipeSignalIn (currentMask())) << "SIGPIPE released while the second window is still open";
            last = std::move (second);
            lastHelper = secondHelper;
        }

        last.reset();
        ASSERT_TRUE (reapedWithin (lastHelper, reapTimeoutMs)) << "the last window's view was never deleted";

        EXPECT_EQ (differences (before, currentMask()), juce::String());
        sigset_t pending;
        ASSERT_EQ (sigpending (&pending), 0);
        EXPECT_FALSE (pipeSignalIn (pending)) << "SIGPIPE left pending";
    }
}

// A window whose helper has died is left empty in the editor's background colour: it is not
// the notice page, which the editor paints when the browser cannot start at all.
TEST (HelperDeathWindow, LeavesTheEditorPlainWithoutTheNoticePage)
{
    const auto before = unreapedHelpers();
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    const auto helper = newHelperSince (before);
    ASSERT_NE (helper, 0) << "the window started no helper";

    ASSERT_EQ (kill (helper, SIGKILL), 0);
    ASSERT_TRUE (EditorHarness::pumpUntil ([&] { return harness.view() == nullptr; }, EditorHarness::patienceMs))
        << "the view stayed after its helper died";

    // Every pixel but the resize corner's, the one child left.
    auto& editor = *harness.editor();
    const auto snapshot = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const juce::Image::BitmapData pixels (snapshot, juce::Image::BitmapData::readOnly);
    juce::RectangleList<int> children;

    for (auto* child : editor.getChildren())
        children.add (child->getBounds());

    const auto background = pixels.getPixelColour (0, 0);
    int otherPixels = 0;

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            otherPixels += ! children.containsPoint ({ x, y }) && pixels.getPixelColour (x, y) != background ? 1 : 0;

    EXPECT_EQ (otherPixels, 0) << "pixels other than the background";
    EXPECT_EQ (background.toDisplayString (true),
               editor.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).toDisplayString (true));
}
