#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

// Opens the bundle's editor as a host does, in a window of its own. Needs an X display
// with a window manager: CTest runs these through tests/editor/run-with-display.sh.

// One step of JUCE's own Linux message loop (what MessageManager::runDispatchLoopUntil
// runs, which this build of JUCE leaves out). Safe here because tests never run from
// inside a message callback.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    for (;;)
    {
        if (condition())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

struct ProcessInfo
{
    pid_t parent = 0;
    char state = '?';
};

std::optional<ProcessInfo> processInfo (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();

    if (stat.isEmpty())
        return std::nullopt;

    // The command name may hold blanks and brackets; the fields after its last ')' do not.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

    if (fields.size() < 2)
        return std::nullopt;

    return ProcessInfo{ (pid_t) fields[1].getIntValue(), fields[0][0] == 0 ? '?' : (char) fields[0][0] };
}

// Every living process below this one: the browser's helper and the engine processes it starts.
std::set<pid_t> liveDescendants()
{
    std::map<pid_t, pid_t> parents;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = (pid_t) entry.getFile().getFileName().getIntValue();

        if (pid > 0)
            if (const auto info = processInfo (pid); info && info->state != 'Z')
                parents[pid] = info->parent;
    }

    std::set<pid_t> found{ getpid() };

    for (bool grew = true; grew;)
    {
        grew = false;

        for (const auto& [pid, parent] : parents)
            if (found.count (parent) != 0 && found.insert (pid).second)
                grew = true;
    }

    found.erase (getpid());
    return found;
}

juce::int64 residentKilobytes()
{
    const auto status = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : status)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}

class HostWindow final : public juce::DocumentWindow
{
public:
    HostWindow() : DocumentWindow ("Mossglen", juce::Colours::black, juce::DocumentWindow::closeButton) {}
    void closeButtonPressed() override {}
};
} // namespace

// After the first close the process holds what any editor leaves loaded for good (fonts,
// caches, the plug-in's JUCE singletons); nine more windows may add at most 16 MiB, under
// 2 MiB a window. (Measured here: 63 MiB after the first close, 65 MiB after the tenth.)
constexpr juce::int64 residentGrowthLimitKilobytes = 16 * 1024;

// How long each window stays open. A window closed at once or while its page still loads
// leaves callbacks of the browser view queued in the plug-in's message loop, which must not
// outlive the view; the long waits close a window whose page has loaded and runs.
constexpr int openForMs[]{ 0, 50, 200, 1000, 4000, 0, 20, 500, 100, 4000 };

TEST (EditorInHost, OpensAndClosesTenTimesLeavingNothingRunning)
{
    auto instance = HostedBundle::createInstance();
    ASSERT_NE (instance, nullptr);

    juce::int64 residentAfterFirstClose = 0;

    for (int round = 1; round <= (int) std::size (openForMs); ++round)
    {
        const auto openMs = openForMs[round - 1];
        SCOPED_TRACE (testing::Message() << "window " << round << ", open for " << openMs << " ms");

        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            HostWindow window;
            window.setUsingNativeTitleBar (true);
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);

            EXPECT_EQ (editor->getWidth(), 1180);
            EXPECT_EQ (editor->getHeight(), 1000);

            ASSERT_TRUE (pumpUntil ([&] { return ! liveDescendants().empty(); }, 30000)) << "no browser process started";

            pumpUntil ([] { return false; }, openMs);

            if (round == 5)
                std::cout << liveDescendants().size() << " browser processes run for one loaded window" << std::endl;

            window.clearContentComponent();
        }

        // Whatever the browser engine started, even after the window closed, must end.
        std::set<pid_t> left;
        EXPECT_TRUE (pumpUntil (
            [&]
            {
                left = liveDescendants();
                return left.empty();
            },
            15000))
            << left.size() << " browser processes still running after the window closed";

        if (round == 1)
            residentAfterFirstClose = residentKilobytes();
    }

    const auto residentAfterTenthClose = residentKilobytes();
    std::cout << "resident memory after the first close " << residentAfterFirstClose / 1024 << " MiB, after the tenth "
              << residentAfterTenthClose / 1024 << " MiB" << std::endl;
    EXPECT_LE (residentAfterTenthClose - residentAfterFirstClose, residentGrowthLimitKilobytes);
}
