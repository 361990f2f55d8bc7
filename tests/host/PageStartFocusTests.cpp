#include "BusyCore.h"
#include "EditorHosting.h"
#include "FocusRequests.h"
#include "HostedBundle.h"
#include "XWindows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <optional>
#include <thread>

// The user opens the editor and clicks another application while its page starts: that
// application keeps the keys. The host is JUCE's, which answers the window manager's focus offer
// whenever its message thread runs, and focuses its window when it shows it. The editor is built
// before the host's window shows (as JUCE's host does, in createView), or just after, while that
// offer may still wait behind the editor's start, or while a window that JUCE put on screen as it
// made it (without a native title bar) waits to be shown: the host focuses that window only once
// the editor has been built.

using namespace EditorHosting;

namespace
{
// When the host builds the editor: before it shows its window, after, or while a window already
// on screen waits to be shown.
enum class BuildOrder
{
    editorFirst,
    editorAfterWindow,
    editorWhileWindowOnScreen
};

// When the click comes: a set time after the host's window has become viewable, or at the first
// moment after that when the host's message thread has been held for a while (as it is while an
// editor starts a browser), which a fixed time finds only by luck.
struct ClickMoment
{
    BuildOrder order;
    int delayMs;
    bool whileHostIsHeld;
};

// A host's window as JUCE makes it without a native title bar: on screen (mapped) as soon as it is
// made, shown and focused later.
struct WindowOnScreenFirst final : juce::DocumentWindow
{
    WindowOnScreenFirst() : DocumentWindow ("Mossglen", juce::Colours::black, 0)
    {
        setUsingNativeTitleBar (false);
        setTitleBarHeight (0);
    }

    void closeButtonPressed() override {}
};

// Clicks into the other application at its moment. On a thread of its own, with an X connection
// of its own, since the host's message thread may be held then; the host's loop beats as it runs.
class ClickInOtherApplication
{
public:
    ClickInOtherApplication (XWindows::Window hostWindowIn, ClickMoment momentIn, const FocusRequests& focusIn)
        : hostWindow (hostWindowIn), moment (momentIn), focus (focusIn), thread ([this] { run(); })
    {
    }

    ~ClickInOtherApplication() { thread.join(); }

    void beat() { lastBeatMs = juce::Time::getMillisecondCounterHiRes(); }
    bool finished() const { return done; }
    bool clicked() const { return succeeded; }

    // How many focus requests the X server had taken in just before the click.
    size_t focusRequestsBefore() const { return requestsBefore; }

    static constexpr double heldMs = 150.0;

private:
    void run()
    {
        if (auto* display = XOpenDisplay (nullptr))
        {
            const auto viewable = [&]
            {
                XWindowAttributes attributes{};
                return XGetWindowAttributes (display, hostWindow, &attributes) != 0 && attributes.map_state == IsViewable;
            };

            for (int waited = 0; waited < 30000 && ! viewable(); waited += 2)
                juce::Thread::sleep (2);

            XCloseDisplay (display);
        }

        juce::Thread::sleep (moment.delayMs);

        if (moment.whileHostIsHeld)
            for (int waited = 0; waited < 10000 && juce::Time::getMillisecondCounterHiRes() - lastBeatMs < heldMs; waited += 5)
                juce::Thread::sleep (5);

        requestsBefore = focus.taken().size();
        juce::ChildProcess click;
        succeeded = click.start (juce::StringArray{ "xdotool", "mousemove", juce::String (OtherApplication::clickX),
                                                    juce::String (OtherApplication::clickY), "click", "1" })
                    && click.waitForProcessToFinish (patienceMs) && click.getExitCode() == 0;
        done = true;
    }

    const XWindows::Window hostWindow;
    const ClickMoment moment;
    const FocusRequests& focus;
    std::atomic<size_t> requestsBefore{ 0 };
    std::atomic<double> lastBeatMs{ juce::Time::getMillisecondCounterHiRes() };
    std::atomic<bool> done{ false }, succeeded{ false };
    std::thread thread;
};

// The processes that the browser view started; the other application is this one's child too.
std::vector<Process> browserProcesses()
{
    auto processes = liveDescendants (getpid());
    processes.erase (std::remove_if (processes.begin(), processes.end(), [] (const auto& p) { return p.name == "xev"; }), processes.end());
    return processes;
}

bool pageProcessRuns()
{
    for (const auto& process : browserProcesses())
        if (process.name.startsWith ("WebKitWebProces"))
            return true;

    return false;
}

// From the moment the host's window can be seen: before the page starts, while it starts, and
// after, on an idle machine (the page comes about half a second after the window) and on a busy one.
constexpr ClickMoment clickMoments[]{ { BuildOrder::editorAfterWindow, 0, true },
                                      { BuildOrder::editorAfterWindow, 0, false },
                                      { BuildOrder::editorAfterWindow, 300, false },
                                      { BuildOrder::editorAfterWindow, 600, false },
                                      { BuildOrder::editorAfterWindow, 1000, false },
                                      { BuildOrder::editorFirst, 0, false },
                                      { BuildOrder::editorFirst, 300, false },
                                      { BuildOrder::editorFirst, 1000, false },
                                      { BuildOrder::editorWhileWindowOnScreen, 0, true },
                                      { BuildOrder::editorWhileWindowOnScreen, 100, false },
                                      { BuildOrder::editorWhileWindowOnScreen, 300, false } };

// The first request after the click that moved the keys away from the application clicked, past the
// window manager's move to it for the click; none if nothing did. The server ignores a request stamped
// earlier than that move (a late answer to an earlier offer of the keys), so it moves nothing.
std::optional<FocusRequests::Request> firstMoveAwayAfter (size_t before, const FocusRequests& focus, XWindows::Window otherTopLevel)
{
    const auto requests = focus.taken();
    const auto start = requests.begin() + (std::ptrdiff_t) std::min (before, requests.size());
    const auto toOther = [&] (const FocusRequests::Request& r) { return XWindows::topLevelOf (r.window) == otherTopLevel; };
    const auto click = std::find_if (start, requests.end(), toOther);
    const auto clickTime = click != requests.end() ? click->time : 0;
    const auto away = std::find_if (click != requests.end() ? std::next (click) : start, requests.end(),
                                    [&] (const FocusRequests::Request& r) { return ! toOther (r) && (r.time == 0 || r.time >= clickTime); });
    return away == requests.end() ? std::nullopt : std::optional (*away);
}

const char* describe (BuildOrder order)
{
    switch (order)
    {
        case BuildOrder::editorFirst: return "editor built first, ";
        case BuildOrder::editorAfterWindow: return "editor built as the window shows, ";
        case BuildOrder::editorWhileWindowOnScreen: return "editor built while the window is on screen, ";
    }

    return "";
}

constexpr int attemptsWhileTheHostRaces = 3;

class PageStartInHost : public testing::TestWithParam<bool>
{
};
} // namespace

TEST_P (PageStartInHost, AnotherApplicationClickedAsTheWindowOpensKeepsTheKeys)
{
    std::optional<BusyCore> busy;

    if (GetParam())
        busy.emplace();

    auto instance = HostedBundle::createInstance();
    ASSERT_NE (instance, nullptr);

    OtherApplication other;
    const auto otherTopLevel = other.topLevel();
    ASSERT_NE (otherTopLevel, 0u) << "the other application's window never appeared";

    const FocusRequests focus;
    ASSERT_TRUE (focus.isRecording()) << "the X server does not record requests (its RECORD extension)";

    for (const auto moment : clickMoments)
    {
        SCOPED_TRACE (testing::Message() << describe (moment.order) << "clicked " << moment.delayMs << " ms after the host's window became viewable"
                                         << (moment.whileHostIsHeld ? ", once the host's loop was held" : ""));

        // JUCE's host, as it handles the window manager's focus or embeds the editor, asks whether its
        // window has the keys and then moves them to a window of its own: a click in between loses them
        // to the host, with any plug-in. Where the keys were first taken by a request of neither the
        // plug-in nor its browser, the case runs again.
        for (int attempt = 1;; ++attempt)
        {
            std::optional<FocusRequests::Request> raceOfTheHost;

            {
                // JUCE's host builds the editor before it shows its window; Ardour shows its window
                // first and builds the editor while the window manager is still giving it the keys.
                std::unique_ptr<juce::AudioProcessorEditor> editor;
                std::unique_ptr<juce::DocumentWindow> window;
                XWindows::Window hostWindow = 0;
                size_t requestsBefore = 0;

                const auto buildEditor = [&]
                {
                    editor.reset (instance->createEditorIfNeeded());
                    ASSERT_NE (editor, nullptr);
                    window->setContentNonOwned (editor.get(), true);
                    window->setTopLeftPosition (400, 100);
                };

                if (moment.order == BuildOrder::editorWhileWindowOnScreen)
                {
                    window = std::make_unique<WindowOnScreenFirst>();
                    window->setTopLeftPosition (400, 100);
                }
                else
                {
                    window = std::make_unique<HostWindow>();
                    window->setTopLeftPosition (400, 100);

                    if (moment.order == BuildOrder::editorFirst)
                        buildEditor();
                    else
                        window->setSize (1180, 1000);

                    window->addToDesktop();
                }

                hostWindow = (XWindows::Window) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();

                {
                    ClickInOtherApplication click (hostWindow, moment, focus);
                    click.beat();

                    if (moment.order == BuildOrder::editorWhileWindowOnScreen)
                        buildEditor();

                    window->setVisible (true);

                    if (moment.order == BuildOrder::editorAfterWindow)
                        buildEditor();

                    ASSERT_TRUE (pumpUntil (
                        [&]
                        {
                            click.beat();
                            return click.finished();
                        },
                        60000));
                    ASSERT_TRUE (click.clicked()) << "xdotool could not click";
                    requestsBefore = click.focusRequestsBefore();
                }

                ASSERT_TRUE (pumpUntil (pageProcessRuns, 60000)) << "the page never started; running: " << describe (browserProcesses());

                int outside = 0;

                for (int sample = 0; sample < 40; ++sample)
                {
                    pumpUntil ([] { return false; }, 100);

                    if (XWindows::topLevelOf (XWindows::inputFocus()) != otherTopLevel)
                        ++outside;
                }

                const auto mover = outside > 0 ? firstMoveAwayAfter (requestsBefore, focus, otherTopLevel) : std::nullopt;
                const auto pluginWindow = XWindows::embeddedClientBelow (hostWindow);
                const auto byPlugIn = [&] (unsigned long client)
                { return client == focus.clientOf (pluginWindow) || client == focus.clientOf (XWindows::embeddedClientBelow (pluginWindow)); };

                if (mover.has_value() && ! byPlugIn (mover->client) && attempt < attemptsWhileTheHostRaces)
                    raceOfTheHost = mover;
                else
                    EXPECT_EQ (outside, 0) << "of 40 samples over the 4 s after the page started, " << outside
                                           << " found the keys away from the application clicked"
                                           << (mover.has_value() ? " (first taken by a request of client 0x" + juce::String::toHexString ((juce::int64) mover->client)
                                                                       + (byPlugIn (mover->client) ? ", the plug-in's or its browser's)" : ", not the plug-in's, in every attempt)")
                                                                 : juce::String());

                window->clearContentComponent();
            }

            const auto left = pumpUntilAllEnd (browserProcesses, 60000);
            ASSERT_TRUE (left.empty()) << "still running after the window closed: " << describe (left);

            if (! raceOfTheHost.has_value())
                break;

            std::cout << "[ the keys were first taken by a request of client 0x" << std::hex << raceOfTheHost->client << std::dec
                      << ", not the plug-in's: the case runs again ]" << std::endl;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EditorInHost, PageStartInHost, testing::Values (false, true),
                          [] (const auto& testCase) { return std::string (testCase.param ? "BusyCore" : "IdleCore"); });
