#include "EditorHosting.h"
#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

// The built bundle's editor in a host's window, used as a person uses it: real X clicks and
// key presses (xdotool), the host's audio rendered while the keys play.

namespace
{
using EditorHosting::headerY;
using EditorHosting::OpenEditor;
using EditorHosting::patienceMs;
using EditorHosting::pumpUntil;
using EditorHosting::xdotool;
} // namespace

// The keys belong to the page from the moment its window opens, and every click on the page
// leaves them there: before, every other click took them away.
TEST (EditorInHost, ComputerKeysPlayAfterEveryClickOnThePage)
{
    OpenEditor host;
    ASSERT_TRUE (host.isOpen());

    ASSERT_TRUE (host.playWhenLoaded ("j")) << "the keys did not reach the page when its window opened";
    ASSERT_TRUE (host.waitUntilSounding (false));

    for (int click = 1; click <= 6; ++click)
    {
        SCOPED_TRACE (testing::Message() << "click " << click);
        ASSERT_TRUE (host.clickAt (0.3f + 0.05f * (float) click, headerY));

        ASSERT_TRUE (xdotool ({ "keydown", "j" }));
        EXPECT_TRUE (host.waitUntilSounding (true)) << "the key played nothing after the click";
        ASSERT_TRUE (xdotool ({ "keyup", "j" }));
        EXPECT_TRUE (host.waitUntilSounding (false)) << "the key's release did not end its note";
    }
}

// A host may hold its audio back for a while (a busy machine, a stalled audio device): a key let
// go of meanwhile still ends its note once the audio goes on.
TEST (EditorInHost, AKeyLetGoOfWhileTheAudioWaitsEndsItsNote)
{
    OpenEditor host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.playWhenLoaded ("j", true)) << "the page did not load";
    ASSERT_TRUE (host.waitUntilSounding (false));

    ASSERT_TRUE (xdotool ({ "keydown", "j" }));
    ASSERT_TRUE (host.waitUntilSounding (true)) << "the held key played nothing";
    ASSERT_TRUE (xdotool ({ "keyup", "j" }));
    pumpUntil ([] { return false; }, 2000);
    EXPECT_TRUE (host.waitUntilSounding (false)) << "the key's note went on after its release";
}

// What the page stores lives in one folder per user, whatever the name of the browser's
// helper program, which is new for every window. A home made for the test keeps the
// user's own folders out of it.
TEST (EditorInHost, EveryWindowUsesTheSameStorageFolders)
{
    const juce::TemporaryFile homeFolder;
    const auto home = homeFolder.getFile();
    ASSERT_TRUE (home.createDirectory());
    const auto data = home.getChildFile ("data"), cache = home.getChildFile ("cache");

    const std::pair<const char*, juce::String> environment[]{ { "HOME", home.getFullPathName() },
                                                              { "XDG_DATA_HOME", data.getFullPathName() },
                                                              { "XDG_CACHE_HOME", cache.getFullPathName() },
                                                              { "XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName() } };
    std::vector<std::pair<const char*, std::string>> saved;

    for (const auto& [name, value] : environment)
    {
        saved.emplace_back (name, std::getenv (name) != nullptr ? std::getenv (name) : "");
        setenv (name, value.toRawUTF8(), 1);
    }

    // The browser keeps a folder of this name in each folder it stores in; other libraries
    // keep caches of their own beside it.
    const auto browserFolders = [] (const juce::File& root, const juce::String& marker)
    {
        juce::StringArray found;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, marker, juce::File::findDirectories))
            found.addIfNotAlreadyThere (entry.getFile().getParentDirectory().getRelativePathFrom (root));

        found.sort (false);
        return found.joinIntoString (", ");
    };

    for (int window = 1; window <= 3; ++window)
    {
        SCOPED_TRACE (testing::Message() << "window " << window);
        OpenEditor host;
        ASSERT_TRUE (host.isOpen());

        // A note from a key shows that the page has loaded, and so that its storage exists.
        EXPECT_TRUE (host.playWhenLoaded ("a", true));
        EXPECT_TRUE (host.waitUntilSounding (false));
    }

    for (const auto& [name, value] : saved)
        value.empty() ? unsetenv (name) : setenv (name, value.c_str(), 1);

    EXPECT_EQ (browserFolders (data, "storage"), juce::String ("Brenwick/Mossglen"));
    EXPECT_EQ (browserFolders (cache, "WebKitCache"), juce::String ("Brenwick/Mossglen"));
}

namespace
{
// The browser's helper processes of this host, the program JUCE writes out for them.
std::vector<EditorHosting::Process> browserHelpers()
{
    std::vector<EditorHosting::Process> helpers;

    for (const auto& process : EditorHosting::liveDescendants (getpid()))
        if (juce::File ("/proc/" + juce::String (process.pid) + "/exe").getLinkedTarget().getFileName().endsWith ("_juce_linux_subprocess"))
            helpers.push_back (process);

    return helpers;
}

std::optional<EditorHosting::Process> browserHelper()
{
    const auto helpers = browserHelpers();
    return helpers.empty() ? std::nullopt : std::optional (helpers.front());
}

// Where the keys and the page were when the page played nothing, for a failure's message.
juce::String whereThingsStand (OpenEditor& host)
{
    const auto hostsWindow = (XWindows::Window) (juce::pointer_sized_uint) host.window.getPeer()->getNativeHandle();
    const auto focus = XWindows::inputFocus();
    const auto helpers = browserHelpers();
    const auto embedded = std::any_of (helpers.begin(), helpers.end(), [&] (const auto& helper)
                                       { return XWindows::windowOfProcessBelow (hostsWindow, helper.pid) != 0; });

    return "; the X focus was in window 0x" + juce::String::toHexString ((juce::int64) focus) + " (the host's window is 0x"
           + juce::String::toHexString ((juce::int64) hostsWindow) + ")"
           + (XWindows::topLevelOf (focus) == XWindows::topLevelOf (hostsWindow) ? ", within" : ", outside") + " the host's window; "
           + (embedded ? "a" : "no") + " helper's window was in the host's window; running: "
           + EditorHosting::describe (EditorHosting::liveDescendants (getpid()));
}

struct HelperDeath
{
    const char* name;
    int signal;
};

class EditorWhoseHelperDies : public testing::TestWithParam<HelperDeath>
{
};
} // namespace

// However the browser's helper dies, the host lives on: a key the page held is let go, the window
// takes clicks and a resize, audio goes on, the window closes, and the next window shows the page
// again. (The test's host installs no X error handler, so an X error would end it too.)
TEST_P (EditorWhoseHelperDies, LeavesTheHostRunningAndTheNextWindowShowsThePage)
{
    OpenEditor host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.playWhenLoaded ("j", true)) << "the page did not load";
    ASSERT_TRUE (host.waitUntilSounding (false));

    ASSERT_TRUE (xdotool ({ "keydown", "j" }));
    ASSERT_TRUE (host.waitUntilSounding (true)) << "the held key played nothing";

    const auto helper = browserHelper();
    ASSERT_TRUE (helper.has_value()) << "no browser helper runs";
    ASSERT_EQ (kill (helper->pid, GetParam().signal), 0);

    // The audio goes on as in a host, so that the note's end is not left behind in the queue.
    EXPECT_TRUE (host.waitUntilSounding (false)) << "the note of the key held when the helper died never ended";
    ASSERT_TRUE (xdotool ({ "keyup", "j" }));

    // The window with the page gone: focus changes, a resize and a second of display ticks.
    ASSERT_TRUE (host.clickAt (0.5f, headerY));
    host.window.setSize (host.window.getWidth() - 40, host.window.getHeight() - 40);
    pumpUntil ([] { return false; }, 1000);

    juce::MidiBuffer noteOn;
    noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    EXPECT_TRUE (host.waitUntilSounding (true, 2000, noteOn)) << "the host's own notes stopped playing";
    juce::MidiBuffer noteOff;
    noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    EXPECT_TRUE (host.waitUntilSounding (false, 5000, noteOff));

    host.close();
    const auto left = EditorHosting::pumpUntilAllEnd ([] { return EditorHosting::liveDescendants (getpid()); }, 30000);
    EXPECT_TRUE (left.empty()) << "still running after the window closed: " << EditorHosting::describe (left);

    host.open();
    ASSERT_TRUE (host.isOpen());
    EXPECT_TRUE (host.playWhenLoaded ("j", true)) << "the next window did not show a working page";
    EXPECT_TRUE (host.waitUntilSounding (false));
}

INSTANTIATE_TEST_SUITE_P (EditorInHost, EditorWhoseHelperDies,
                          testing::Values (HelperDeath{ "Killed", SIGKILL }, HelperDeath{ "Aborted", SIGABRT }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

namespace
{
// The window that has the X input focus, as xdotool reports it (0 when it cannot tell).
juce::String focusedWindow()
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray{ "xdotool", "getwindowfocus", "-f" }))
        return {};

    pumpUntil ([&] { return ! process.isRunning(); }, patienceMs);
    return process.readAllProcessOutput().trim();
}

juce::String windowIdOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? juce::String ((juce::pointer_sized_uint) peer->getNativeHandle()) : juce::String();
}

// The host's window takes the keys, as the window manager gives them to it on a click.
bool focusHostWindow (OpenEditor& host)
{
    return xdotool ({ "windowfocus", windowIdOf (host.window) });
}

// Whether the host's window still has the keys a second after it took them.
bool hostWindowKeepsTheKeys (OpenEditor& host)
{
    if (! focusHostWindow (host))
        return false;

    pumpUntil ([] { return false; }, 1000);
    return focusedWindow() == windowIdOf (host.window);
}

// Whether the page takes the keys back from the host's window within a moment.
bool pageTakesTheKeysBack (OpenEditor& host)
{
    return focusHostWindow (host) && pumpUntil ([&] { const auto focused = focusedWindow(); return focused.isNotEmpty() && focused != windowIdOf (host.window); }, 1000);
}

// A point of the screen (1920 x 1400, tests/editor/run-with-display.sh) off the host's window.
const juce::StringArray offTheWindow{ "mousemove", "1900", "1380" };

// The editor's own grab of the keys, after its window is shown, is over by then.
constexpr juce::uint32 afterOpeningMs = 4000;

void waitUntil (juce::uint32 since, juce::uint32 ms)
{
    pumpUntil ([&] { return juce::Time::getMillisecondCounter() - since >= ms; }, (int) ms + 1000);
}
} // namespace

// After a press on the page, the page takes the keys back whenever they move elsewhere in the
// host's window, as the window manager moves them on every click; for ten seconds, and then no more.
TEST (EditorInHost, APressKeepsTheKeysWithThePageForTenSeconds)
{
    const auto opened = juce::Time::getMillisecondCounter();
    OpenEditor host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.playWhenLoaded ("j", true)) << "the page did not load";
    waitUntil (opened, afterOpeningMs);

    ASSERT_TRUE (host.clickAt (0.5f, headerY));
    const auto pressed = juce::Time::getMillisecondCounter();

    for (const juce::uint32 atMs : { 1000u, 4000u, 8000u })
    {
        SCOPED_TRACE (testing::Message() << atMs << " ms after the press");
        waitUntil (pressed, atMs);
        EXPECT_TRUE (pageTakesTheKeysBack (host)) << "the page left the keys with the host's window";
    }

    ASSERT_TRUE (xdotool ({ "keydown", "j" }));
    EXPECT_TRUE (host.waitUntilSounding (true)) << "the key played nothing";
    ASSERT_TRUE (xdotool ({ "keyup", "j" }));

    waitUntil (pressed, 11000);
    EXPECT_TRUE (hostWindowKeepsTheKeys (host)) << "the page still took the keys eleven seconds after the press";
}

// A pointer that leaves the page is on its way to another control of the host, which may take
// the keys; and without a press, the page takes nothing once its window has opened.
TEST (EditorInHost, TheHostsWindowKeepsTheKeysWithoutAPressOrOnceThePointerLeft)
{
    const auto opened = juce::Time::getMillisecondCounter();
    OpenEditor host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.playWhenLoaded ("j")) << "the page did not load";
    waitUntil (opened, afterOpeningMs);

    {
        SCOPED_TRACE ("no press");
        ASSERT_TRUE (xdotool (offTheWindow));
        EXPECT_TRUE (hostWindowKeepsTheKeys (host));
    }

    {
        SCOPED_TRACE ("a press, then the pointer left the page");
        ASSERT_TRUE (host.clickAt (0.5f, headerY));
        EXPECT_TRUE (pageTakesTheKeysBack (host)) << "the press started no hold";
        ASSERT_TRUE (xdotool (offTheWindow));
        pumpUntil ([] { return false; }, 300);
        EXPECT_TRUE (hostWindowKeepsTheKeys (host));
    }
}

namespace
{
// JUCE's message loop, this host's, writes its X requests out only when it next talks to the X
// server: a window hidden or shown would otherwise change on screen only at the next X event.
void sendHostRequests()
{
    juce::Desktop::getInstance().getMousePosition();
}

// As a host that keeps the editor hides it when its window is closed and shows it on reopening.
void hideAndShowAgain (OpenEditor& host, int hiddenMs = 500)
{
    host.window.setVisible (false);
    sendHostRequests();
    pumpUntil ([] { return false; }, hiddenMs);
    host.window.setVisible (true);
    sendHostRequests();
}
} // namespace

// A host that keeps the editor when its window closes (Ardour does) hides it and shows it again.
// Round after round the helper dies with the window open, the keys move about, the window closes
// and is shown again, and then closes for good: the host, whose X errors end it, lives through
// all of it, and the window shown again shows a page that plays.
TEST (EditorInHost, AWindowShownAgainAfterItsHelperDiedShowsThePageAgain)
{
    constexpr int rounds = 10;

    for (int round = 1; round <= rounds; ++round)
    {
        const auto signal = round % 2 == 0 ? SIGABRT : SIGKILL;
        SCOPED_TRACE (testing::Message() << "round " << round << ", helper ended by signal " << signal);

        OpenEditor host;
        ASSERT_TRUE (host.isOpen());
        ASSERT_TRUE (host.playWhenLoaded ("j")) << "the page did not load" << whereThingsStand (host);
        ASSERT_TRUE (host.waitUntilSounding (false));

        const auto helper = browserHelper();
        ASSERT_TRUE (helper.has_value()) << "no browser helper runs";
        ASSERT_EQ (kill (helper->pid, signal), 0);
        ASSERT_TRUE (EditorHosting::pumpUntilAllEnd ([&] { return EditorHosting::stillRunning ({ *helper }); }, patienceMs).empty());

        // Focus changes while the page is gone, then the window closes with the keys on it, once
        // the dead page's view has been deleted: JUCE reaps the helper as it deletes the view, and
        // then holds up the message thread for a moment more (it waits for a helper that a signal
        // ended as for one that is still quitting), longer than a person takes to close a window.
        ASSERT_TRUE (host.clickAt (0.5f, headerY));
        ASSERT_TRUE (xdotool (offTheWindow));
        ASSERT_TRUE (focusHostWindow (host));
        ASSERT_TRUE (pumpUntil ([&] { return ! juce::File ("/proc/" + juce::String (helper->pid)).exists(); }, patienceMs));
        pumpUntil ([] { return false; }, 100);
        hideAndShowAgain (host);
        EXPECT_TRUE (host.playWhenLoaded ("j", true)) << "the window shown again showed no working page" << whereThingsStand (host);
        EXPECT_TRUE (host.waitUntilSounding (false));

        host.close();
        const auto left = EditorHosting::pumpUntilAllEnd ([] { return EditorHosting::liveDescendants (getpid()); }, 30000);
        ASSERT_TRUE (left.empty()) << "still running after the window closed: " << EditorHosting::describe (left);
    }
}

// The user leaves the plug-in's window for another application, or minimises it, with a letter
// held, lets go of it there, and comes back to the window without a click on the page: the letter
// pressed again at once plays, as when the window first opened. While the other application has
// the keys, it keeps them and gets the typing.
TEST (EditorInHost, ALetterPlaysOnceTheWindowIsActivatedAgainWithoutAClick)
{
    // The other application first: a window that appears takes the keys.
    EditorHosting::OtherApplication other;
    const auto otherWindow = other.window();
    ASSERT_NE (otherWindow, 0u) << "the other application's window never appeared";

    OpenEditor host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.playWhenLoaded ("j")) << "the page did not load";
    ASSERT_TRUE (host.waitUntilSounding (false));

    const auto otherTopLevel = XWindows::topLevelOf (otherWindow);
    const auto hostWindow = (XWindows::Window) windowIdOf (host.window).getLargeIntValue();
    const auto keysAreIn = [] (XWindows::Window topLevel) { return XWindows::topLevelOf (XWindows::inputFocus()) == topLevel; };

    struct Away
    {
        const char* name;
        bool toOtherApplication;
    };

    for (const auto& away : { Away{ "another application activated", true }, Away{ "the window minimised", false } })
    {
        for (int round = 1; round <= 2; ++round)
        {
            SCOPED_TRACE (testing::Message() << away.name << ", round " << round);

            // The letter's release goes to wherever the keys are then, never to the page.
            ASSERT_TRUE (xdotool ({ "keydown", "j" }));
            ASSERT_TRUE (host.waitUntilSounding (true)) << "the held letter played nothing before the window was left";

            if (away.toOtherApplication)
            {
                ASSERT_TRUE (xdotool ({ "windowactivate", juce::String (otherWindow) }));
                ASSERT_TRUE (pumpUntil ([&] { return keysAreIn (otherTopLevel); }, patienceMs))
                    << "the other application never had the keys";
                ASSERT_TRUE (xdotool ({ "keyup", "j" }));
                EXPECT_TRUE (host.waitUntilSounding (false)) << "the note went on once the window was left";

                int outside = 0;

                for (int sample = 0; sample < 10; ++sample)
                {
                    pumpUntil ([] { return false; }, 100);
                    outside += keysAreIn (otherTopLevel) ? 0 : 1;
                }

                EXPECT_EQ (outside, 0) << "the plug-in took the keys from the other application";
                ASSERT_TRUE (xdotool ({ "type", "q" }));
                EXPECT_TRUE (pumpUntil ([&] { return other.receivedKey ("q"); }, patienceMs))
                    << "the typing did not reach the other application";
            }
            else
            {
                ASSERT_TRUE (xdotool ({ "windowminimize", juce::String (hostWindow) }));
                ASSERT_TRUE (pumpUntil ([&] { return host.window.isMinimised(); }, patienceMs)) << "the window was never minimised";
                ASSERT_TRUE (xdotool ({ "keyup", "j" }));
                EXPECT_TRUE (host.waitUntilSounding (false)) << "the note went on once the window was minimised";
            }

            // Back within a few seconds of the letter's last press: a press then is a press of its
            // own, not a repeat of the one whose release went elsewhere.
            ASSERT_TRUE (xdotool ({ "windowactivate", juce::String (hostWindow) }));
            const auto hostTopLevel = XWindows::topLevelOf (hostWindow);
            ASSERT_TRUE (pumpUntil ([&] { return keysAreIn (hostTopLevel); }, patienceMs)) << "the host's window never had the keys back";

            // A person presses the key a moment after the window has come back, not at once.
            pumpUntil ([] { return false; }, 200);

            ASSERT_TRUE (xdotool ({ "keydown", "j" }));
            EXPECT_TRUE (host.waitUntilSounding (true, 2000)) << "the held letter played nothing";
            ASSERT_TRUE (xdotool ({ "keyup", "j" }));
            ASSERT_TRUE (host.waitUntilSounding (false));
        }
    }
}

namespace
{
// Kills the next browser helper that the host starts, a while after it has started, from a thread
// of its own: the host's message thread waits while a view starts its helper.
class NextHelperKiller
{
public:
    NextHelperKiller (int signal, int afterMs) : thread ([this, signal, afterMs, before = browserHelpers()] { run (signal, afterMs, before); }) {}

    ~NextHelperKiller() { thread.join(); }

    // The helper once it has been killed, or nothing if none started within the time.
    std::optional<EditorHosting::Process> waitUntilKilled (int timeoutMs)
    {
        pumpUntil ([this] { return done.load(); }, timeoutMs);
        return done ? killed : std::nullopt;
    }

private:
    void run (int signal, int afterMs, const std::vector<EditorHosting::Process>& before)
    {
        const auto isNew = [&] (const EditorHosting::Process& helper)
        { return std::none_of (before.begin(), before.end(), [&] (const auto& old) { return old.pid == helper.pid; }); };

        for (const auto giveUp = juce::Time::getMillisecondCounter() + 60000; juce::Time::getMillisecondCounter() < giveUp && ! killed;)
        {
            for (const auto& helper : browserHelpers())
            {
                if (isNew (helper))
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (afterMs));
                    kill (helper.pid, signal);
                    killed = helper;
                    break;
                }
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        done = true;
    }

    std::optional<EditorHosting::Process> killed; // read once done
    std::atomic<bool> done{ false };
    std::thread thread;
};

class HelperDeathsInARow : public testing::TestWithParam<HelperDeath>
{
};
} // namespace

// The helper dies again and again, each time soon after its page started (before the helper has
// answered the view, while the page loads, or once it runs), and each time the window is hidden and
// shown again: every showing starts a new page, and at the end the page works. The host, whose X
// errors end it, lives through all of it. The last helper dies while the host is held up by the
// view closed before it, and the window is then shown again at once, before that helper's view has
// gone; the page of the last showing must be left alone by the views of the pages before it.
TEST_P (HelperDeathsInARow, EveryWindowShownAgainStartsANewPage)
{
    const auto signal = GetParam().signal;
    OpenEditor host;
    ASSERT_TRUE (host.isOpen());
    ASSERT_TRUE (host.playWhenLoaded ("j", true)) << "the page did not load";
    ASSERT_TRUE (host.waitUntilSounding (false));

    auto helper = browserHelper();
    ASSERT_TRUE (helper.has_value()) << "no browser helper runs";
    ASSERT_EQ (kill (helper->pid, signal), 0);

    for (const auto afterMs : { 50, 300, 2000, 1000 })
    {
        SCOPED_TRACE (testing::Message() << "the next helper killed " << afterMs << " ms after it started");
        ASSERT_TRUE (EditorHosting::pumpUntilAllEnd ([&] { return EditorHosting::stillRunning ({ *helper }); }, patienceMs).empty());

        NextHelperKiller killer (signal, afterMs);
        hideAndShowAgain (host);
        helper = killer.waitUntilKilled (60000);
        ASSERT_TRUE (helper.has_value()) << "no new page started when the window was shown again";
    }

    ASSERT_TRUE (EditorHosting::pumpUntilAllEnd ([&] { return EditorHosting::stillRunning ({ *helper }); }, patienceMs).empty());
    hideAndShowAgain (host, 150);
    EXPECT_TRUE (host.playWhenLoaded ("j", true)) << "the window shown again showed no working page";
    EXPECT_TRUE (host.waitUntilSounding (false));

    host.close();
    const auto left = EditorHosting::pumpUntilAllEnd ([] { return EditorHosting::liveDescendants (getpid()); }, 30000);
    EXPECT_TRUE (left.empty()) << "still running after the window closed: " << EditorHosting::describe (left);
}

INSTANTIATE_TEST_SUITE_P (EditorInHost, HelperDeathsInARow,
                          testing::Values (HelperDeath{ "Killed", SIGKILL }, HelperDeath{ "Aborted", SIGABRT }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });
