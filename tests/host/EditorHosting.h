#pragma once

#include "HostWindow.h"
#include "XWindows.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <set>

#include <sys/types.h>

// What the editor-in-host tests share: a host's window, the message loop, and the
// processes that the plug-in's browser view starts. Needs an X display with a window
// manager: CTest runs these through tests/editor/run-with-display.sh.
namespace EditorHosting
{
// The limit of a wait for something that will come: a note the page plays or ends, a process's
// start or end, the window manager's move of the keys. Each wait returns as soon as the thing has
// come, so only a real failure reaches it, never a machine kept busy by other work.
constexpr int patienceMs = 30000;

// Runs the message loop until the condition holds or the time is up; says which.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

struct Process
{
    pid_t pid = 0;
    unsigned long long startTime = 0; // in clock ticks since boot: tells a reused pid apart
    juce::String name;
};

// Every living process below root: the browser's helper and the engine processes it starts.
std::vector<Process> liveDescendants (pid_t root);

// Those of the processes that still run (not later ones that reuse their pids).
std::vector<Process> stillRunning (const std::vector<Process>&);

// Runs the message loop until the processes that running() reports have all ended or the time
// is up; returns those still running then.
std::vector<Process> pumpUntilAllEnd (const std::function<std::vector<Process>()>& running, int timeoutMs);

juce::String describe (const std::vector<Process>&);

using ::HostWindow;

// Runs xdotool with these arguments while the message loop runs; says whether it succeeded.
bool xdotool (const juce::StringArray& arguments);

// Where the header of the page lies, as a fraction of the editor's height: text, no control.
constexpr float headerY = 0.03f;

// The plug-in's editor, shown in a host window with the host's audio running on demand.
class OpenEditor
{
public:
    OpenEditor();
    ~OpenEditor();

    void open();
    void close();
    bool isOpen() const { return editor != nullptr; }

    // Renders blocks while the message loop runs until the output sounds (or is silent again).
    bool waitUntilSounding (bool sounding, int timeoutMs = patienceMs, juce::MidiBuffer hostMidi = {});

    // Plays a key until the page sounds it: a key pressed before the page has loaded is lost.
    // With clickFirst, each try clicks on the page first, as a user would.
    bool playWhenLoaded (const char* key, bool clickFirst = false);

    // Clicks at a point of the page given as fractions of the editor's size.
    bool clickAt (float fx, float fy);

    static constexpr int blockSize = 512;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    HostWindow window;
};

// xev, as another application: a window of its own, away from where the host's window opens,
// which records every key it receives.
class OtherApplication
{
public:
    OtherApplication();
    ~OtherApplication();

    // Its client window and its top-level window once they are on screen (0 if they never came).
    XWindows::Window window();
    XWindows::Window topLevel();

    bool receivedKey (const char* keysym) const;

    static constexpr int clickX = 180, clickY = 140;

private:
    juce::TemporaryFile output{ ".txt" };
    juce::ChildProcess process;
    XWindows::Window client = 0;
};

// Run as a program of its own: hosts the bundle's editor, writes "open" on a line of its own
// to standard output once the browser view's page process runs, and then keeps the window
// open until the process is killed.
constexpr auto holdEditorOpenArgument = "--hold-editor-open";
int holdEditorOpen();
} // namespace EditorHosting
