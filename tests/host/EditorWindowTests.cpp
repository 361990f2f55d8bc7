#include "EditorHosting.h"
#include "HostedBundle.h"
#include "XWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace EditorHosting;

// Opens the bundle's editor as a host does, in a window of its own.

namespace
{
juce::int64 residentKilobytes()
{
    const auto status = juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString());

    for (const auto& line : status)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}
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
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);

            EXPECT_EQ (editor->getWidth(), 1180);
            EXPECT_EQ (editor->getHeight(), 1000);

            ASSERT_TRUE (pumpUntil ([&] { return ! liveDescendants (getpid()).empty(); }, 30000)) << "no browser process started";

            pumpUntil ([] { return false; }, openMs);

            if (round == 5)
                std::cout << liveDescendants (getpid()).size() << " browser processes run for one loaded window" << std::endl;

            window.clearContentComponent();
        }

        // Whatever the browser engine started, even after the window closed, must end.
        const auto left = pumpUntilAllEnd ([] { return liveDescendants (getpid()); }, patienceMs);
        EXPECT_TRUE (left.empty()) << "still running after the window closed: " << describe (left);

        if (round == 1)
            residentAfterFirstClose = residentKilobytes();
    }

    const auto residentAfterTenthClose = residentKilobytes();
    std::cout << "resident memory after the first close " << residentAfterFirstClose / 1024 << " MiB, after the tenth "
              << residentAfterTenthClose / 1024 << " MiB" << std::endl;
    EXPECT_LE (residentAfterTenthClose - residentAfterFirstClose, residentGrowthLimitKilobytes);
}

namespace
{
int openDescriptors()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

// Opens the editor in a window, leaves it open for a while and closes it.
void showWindow (juce::AudioPluginInstance& instance, int openMs)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    HostWindow window;
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    pumpUntil ([] { return false; }, openMs);
    window.clearContentComponent();
}

// Once every browser process has ended, every closed window's view has been deleted.
std::vector<Process> browserLeftAfterAMinute()
{
    return pumpUntilAllEnd ([] { return liveDescendants (getpid()); }, 60000);
}
} // namespace

// Hosts open and close the window many times in one session, closing it at once or after a
// moment. The host, whose X errors end it, lives through sixty windows, and every window gives
// back the descriptors it took: JUCE's view leaves four pipes open in the host when it goes.
TEST (EditorInHost, SixtyWindowsLeaveTheHostRunningAndItsDescriptorsWhereTheyWere)
{
    auto instance = HostedBundle::createInstance();
    ASSERT_NE (instance, nullptr);

    // The first window leaves what any editor keeps for good, such as its X connection.
    showWindow (*instance, 1000);
    ASSERT_TRUE (browserLeftAfterAMinute().empty());
    const auto descriptorsBefore = openDescriptors();

    for (const auto openMs : { 0, 1000 })
    {
        for (int window = 1; window <= 30; ++window)
        {
            SCOPED_TRACE (testing::Message() << "window " << window << ", open for " << openMs << " ms");
            showWindow (*instance, openMs);
            pumpUntil ([] { return false; }, 50);
        }
    }

    const auto left = browserLeftAfterAMinute();
    EXPECT_TRUE (left.empty()) << "still running after the last window closed: " << describe (left);
    EXPECT_LE (openDescriptors() - descriptorsBefore, 3) << "descriptors before: " << descriptorsBefore;
}

namespace
{
// A thread of the host that opens a pipe every 20 ms and keeps it, as a host's threads may at any
// time (event loops, workers, scanners), and tells which of its pipe ends someone closed meanwhile.
class PipeOpeningThread
{
public:
    PipeOpeningThread() : thread ([this] { run(); }) {}

    ~PipeOpeningThread()
    {
        stop();

        for (const auto& end : ends)
            close (end.fd);
    }

    // Stops opening; then gives the ends that no longer refer to their pipe.
    juce::StringArray stopAndFindLostEnds()
    {
        stop();
        juce::StringArray lost;

        for (const auto& end : ends)
            if (! end.isStillOpen())
                lost.add (juce::String (end.fd));

        return lost;
    }

    int numEndsOpened() const { return (int) ends.size(); }

private:
    struct End
    {
        int fd;
        dev_t device;
        ino_t inode;
        int accessMode;

        static End of (int fd)
        {
            struct stat status{};
            fstat (fd, &status);
            return { fd, status.st_dev, status.st_ino, fcntl (fd, F_GETFL) & O_ACCMODE };
        }

        bool isStillOpen() const
        {
            struct stat status{};
            const auto flags = fcntl (fd, F_GETFL);
            return flags != -1 && fstat (fd, &status) == 0 && status.st_dev == device && status.st_ino == inode
                   && (flags & O_ACCMODE) == accessMode;
        }
    };

    void stop()
    {
        stopRequested = true;

        if (thread.joinable())
            thread.join();
    }

    void run()
    {
        while (! stopRequested)
        {
            if (int pipeEnds[2]; pipe (pipeEnds) == 0)
                for (const auto fd : pipeEnds)
                    ends.push_back (End::of (fd));

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    std::vector<End> ends; // the thread's alone until it has stopped
    std::atomic<bool> stopRequested{ false };
    std::thread thread;
};
} // namespace

// The plug-in closes only descriptors that its own view opened: a host thread's pipes, opened
// while the window is made, while it is open and while it goes, all stay open, window after window.
TEST (EditorInHost, TwentyWindowsLeaveThePipesOfTheHostsThreadsOpen)
{
    auto instance = HostedBundle::createInstance();
    ASSERT_NE (instance, nullptr);

    for (int window = 1; window <= 20; ++window)
    {
        const auto openMs = window % 2 == 0 ? 1000 : 0;
        SCOPED_TRACE (testing::Message() << "window " << window << ", open for " << openMs << " ms");

        PipeOpeningThread hostThread;
        showWindow (*instance, openMs);
        const auto left = browserLeftAfterAMinute();
        ASSERT_TRUE (left.empty()) << "still running after the window closed: " << describe (left);

        const auto lost = hostThread.stopAndFindLostEnds();
        EXPECT_TRUE (lost.isEmpty()) << lost.size() << " of the " << hostThread.numEndsOpened()
                                     << " pipe ends the host's thread opened were closed: " << lost.joinIntoString (" ");
    }
}

namespace
{
// Plays a held chord on a thread of its own, block after block without pause, as a
// validator does while it opens and closes the editor.
class HeldChordPlayer
{
public:
    explicit HeldChordPlayer (juce::AudioPluginInstance& instanceIn) : instance (instanceIn)
    {
        HostedBundle::prepare (instance, sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~HeldChordPlayer()
    {
        stopRequested = true;
        thread.join();
    }

    int blocksPlayed() const { return blocks; }
    float lastPeak() const { return peak; }

private:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 256;

    void run()
    {
        juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;

        for (const auto note : { 48, 55, 60, 64 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        while (! stopRequested)
        {
            buffer.clear();
            instance.processBlock (buffer, midi);
            midi.clear();
            peak = buffer.getMagnitude (0, blockSize);
            ++blocks;
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stopRequested{ false };
    std::atomic<int> blocks{ 0 };
    std::atomic<float> peak{ 0.0f };
    std::thread thread;
};

struct QuickReopening
{
    const char* name;
    bool whileProcessing;
};

class EditorReopenedQuickly : public testing::TestWithParam<QuickReopening>
{
};

// Each closed window's browser view waits a moment before it is deleted, so windows closed in
// quick succession leave several views waiting at once. Round by round the windows close at once
// (the host's message loop does not even run between them), then with the loop running a short
// pause between them; each round waits until the last view has been deleted and its helper is gone.
constexpr int pausesBetweenWindowsMs[]{ 0, 100 };
constexpr int windowsPerRound = 4;

TEST_P (EditorReopenedQuickly, DeletesEveryWaitingViewAndKeepsTheHostRunning)
{
    auto instance = HostedBundle::createInstance();
    ASSERT_NE (instance, nullptr);

    std::optional<HeldChordPlayer> player;

    if (GetParam().whileProcessing)
        player.emplace (*instance);

    for (const auto pauseMs : pausesBetweenWindowsMs)
    {
        SCOPED_TRACE (testing::Message() << pauseMs << " ms between windows");
        const auto blocksBefore = player ? player->blocksPlayed() : 0;
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int window = 1; window <= windowsPerRound; ++window)
        {
            {
                const auto runningBefore = liveDescendants (getpid());
                std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);

                HostWindow hostWindow;
                hostWindow.setContentNonOwned (editor.get(), true);
                hostWindow.setVisible (true);

                // The editor starts its browser view from the message loop, once the host has made
                // it; the window closes as soon as the view has started its helper.
                const auto startedABrowser = [&]
                {
                    const auto running = liveDescendants (getpid());
                    return std::any_of (running.begin(), running.end(), [&] (const auto& process)
                                        { return std::none_of (runningBefore.begin(), runningBefore.end(), [&] (const auto& p) { return p.pid == process.pid; }); });
                };

                ASSERT_TRUE (pumpUntil (startedABrowser, 30000)) << "window " << window << " started no browser";

                hostWindow.clearContentComponent();
            }

            if (pauseMs > 0)
                pumpUntil ([] { return false; }, pauseMs);
        }

        const auto closed = juce::Time::getMillisecondCounterHiRes();
        const auto left = pumpUntilAllEnd ([] { return liveDescendants (getpid()); }, 60000);
        EXPECT_TRUE (left.empty()) << "still running after every window closed: " << describe (left);

        const auto now = juce::Time::getMillisecondCounterHiRes();
        std::cout << windowsPerRound << " windows " << pauseMs << " ms apart: opened and closed in "
                  << juce::roundToInt (closed - started) << " ms, every view and helper gone "
                  << juce::roundToInt (now - closed) << " ms later" << std::endl;

        if (player)
        {
            EXPECT_GT (player->blocksPlayed(), blocksBefore) << "the audio thread stalled";
            EXPECT_GT (player->lastPeak(), 0.01f) << "the held chord fell silent";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EditorInHost, EditorReopenedQuickly,
                          testing::Values (QuickReopening{ "Idle", false }, QuickReopening{ "WhileProcessing", true }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace

// A closed window's page may go on configuring its window until its view is deleted, as one that
// still loads does, and JUCE's embedding answers each time with a callback of its own queued on the
// message loop, which must have run before the view goes. Here another client resizes the page's
// window without pause from the moment its window closes until its view has gone, window after
// window, and the host lives through it. (The test's environment has MALLOC_PERTURB_ set, so that a
// callback that runs on a deleted view fails at once.)
TEST (EditorInHost, AClosedWindowsPageResizedUntilItsViewGoesLeavesTheHostRunning)
{
    auto instance = HostedBundle::createInstance();
    ASSERT_NE (instance, nullptr);

    for (int round = 1; round <= 10; ++round)
    {
        SCOPED_TRACE (testing::Message() << "window " << round);
        XWindows::Window page = 0;

        {
            std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
            ASSERT_NE (editor, nullptr);

            HostWindow window;
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);

            const auto hostsWindow = (XWindows::Window) window.getPeer()->getNativeHandle();
            const auto findPage = [&]
            {
                for (const auto& process : liveDescendants (getpid()))
                    if (page = XWindows::windowOfProcessBelow (hostsWindow, process.pid); page != 0)
                        return true;

                return false;
            };

            ASSERT_TRUE (pumpUntil (findPage, 30000)) << "the page's window never appeared in the host's";
            window.clearContentComponent();
        }

        std::atomic<bool> viewGone{ false };
        std::thread resizing (
            [&]
            {
                for (auto width = 600; ! viewGone; width ^= 1)
                    XWindows::resize (page, width, 400);
            });

        const auto left = pumpUntilAllEnd ([] { return liveDescendants (getpid()); }, 60000);
        viewGone = true;
        resizing.join();
        EXPECT_TRUE (left.empty()) << "still running after the window closed: " << describe (left);
    }
}

// A host that dies, however it dies, takes its browser with it.
TEST (EditorInHost, KilledHostLeavesNoBrowserRunning)
{
    // Another run of this program hosts the editor (EditorHosting::holdEditorOpen) and says
    // "open" once its page process runs.
    int output[2];
    ASSERT_EQ (pipe (output), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, output[0]);
    posix_spawn_file_actions_addclose (&actions, output[1]);

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::string executable (self.toRawUTF8()), argument (holdEditorOpenArgument);
    char* const arguments[]{ executable.data(), argument.data(), nullptr };

    pid_t host = 0;
    const auto spawned = posix_spawn (&host, executable.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy (&actions);
    close (output[1]);
    ASSERT_EQ (spawned, 0);

    std::string said;
    pollfd readable{ output[0], POLLIN, 0 };
    char c = 0;

    while (said.find ('\n') == std::string::npos && poll (&readable, 1, 90000) == 1 && read (output[0], &c, 1) == 1)
        said += c;

    close (output[0]);
    const auto browser = liveDescendants (host);

    // The helper runs a copy of JUCE's that the killed host can no longer delete.
    juce::Array<juce::File> helperPrograms;

    for (const auto& process : browser)
        if (const auto program = juce::File ("/proc/" + juce::String (process.pid) + "/exe").getLinkedTarget();
            program.getFileName().endsWith ("_juce_linux_subprocess"))
            helperPrograms.addIfNotAlreadyThere (program);

    kill (host, SIGKILL);
    waitpid (host, nullptr, 0);
    const auto killed = juce::Time::getMillisecondCounterHiRes();

    ASSERT_EQ (said, "open\n") << "the host did not open its editor";
    ASSERT_FALSE (browser.empty());

    const auto left = pumpUntilAllEnd ([&] { return stillRunning (browser); }, patienceMs);
    EXPECT_TRUE (left.empty()) << "still running long after their host was killed: " << describe (left);

    if (left.empty())
        std::cout << describe (browser) << " gone " << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - killed)
                  << " ms after their host was killed" << std::endl;

    for (const auto& process : left)
        kill (process.pid, SIGKILL);

    for (const auto& program : helperPrograms)
        program.deleteFile();
}
