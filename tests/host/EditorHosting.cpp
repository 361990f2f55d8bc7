/*
 * Supports tests that show a plug-in editor in a real X window of this process. pumpUntil is the
 * base: the waits here poll a condition between steps of the message loop, so the window keeps
 * answering while a test waits. Process queries read /proc afresh on each call, input goes through
 * the external xdotool program, and audio is rendered only inside waitUntilSounding. An OpenEditor
 * needs a successful open() before clicks or keys, since those methods use the instance and editor
 * unchecked.
 */
#include "EditorHosting.h"

#include "HostedBundle.h"

#include <iostream>
#include <limits>
#include <map>
#include <optional>

#include <unistd.h>

// One step of JUCE's own Linux message loop (what MessageManager::runDispatchLoopUntil
// runs, which this build of JUCE leaves out). Safe here because tests never run from
// inside a message callback.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace EditorHosting
{
namespace
{
struct ProcessInfo
{
    pid_t parent = 0;
    char state = '?';
    unsigned long long startTime = 0;
    juce::String name;
};

// Empty when the process has gone: an unreadable stat file loads as an empty string, which yields
// too few fields.
std::optional<ProcessInfo> processInfo (pid_t pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();

    // The command name may hold blanks and brackets; the fields after its last ')' do not.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

    // Field 22 of the whole line, the start time, is the 20th after the name.
    if (fields.size() < 20)
        return std::nullopt;

    // Counting starts after the name, at field 3 of the line: "7 (a b) S 1 ..." gives state S from
    // fields[0], parent 1 from fields[1] and the name "a b".
    return ProcessInfo{ (pid_t) fields[1].getIntValue(), fields[0][0] == 0 ? '?' : (char) fields[0][0],
                        (unsigned long long) fields[19].getLargeIntValue(),
                        stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false) };
}
} // namespace

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    // The condition is tested before the clock, so even a zero timeout tests it once, and a slow
    // condition can overrun the limit.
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

std::vector<Process> liveDescendants (pid_t root)
{
    std::map<pid_t, ProcessInfo> living;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        const auto pid = (pid_t) entry.getFile().getFileName().getIntValue();

        // A zombie has ended but stays in /proc until its parent reaps it, so it doesn't count as
        // living.
        if (pid > 0)
            if (auto info = processInfo (pid); info && info->state != 'Z')
                living[pid] = std::move (*info);
    }

    std::set<pid_t> found{ root };

    // Repeats until a pass adds nothing, because a child can have a lower pid than its parent.
    // With root 100, 300 below 100 and 200 below 300, the first pass meets 200 too early and adds
    // only 300; the second adds 200.
    for (bool grew = true; grew;)
    {
        grew = false;

        for (const auto& [pid, info] : living)
            if (found.count (info.parent) != 0 && found.insert (pid).second)
                grew = true;
    }

    std::vector<Process> descendants;

    for (const auto pid : found)
        if (pid != root)
            descendants.push_back ({ pid, living[pid].startTime, living[pid].name });

    return descendants;
}

std::vector<Process> stillRunning (const std::vector<Process>& processes)
{
    std::vector<Process> running;

    for (const auto& process : processes)
        if (const auto info = processInfo (process.pid); info && info->state != 'Z' && info->startTime == process.startTime)
            running.push_back (process);

    return running;
}

std::vector<Process> pumpUntilAllEnd (const std::function<std::vector<Process>()>& running, int timeoutMs)
{
    std::vector<Process> left;

    pumpUntil (
        [&]
        {
            left = running();
            return left.empty();
        },
        timeoutMs);

    return left;
}

juce::String describe (const std::vector<Process>& processes)
{
    juce::StringArray names;

    for (const auto& process : processes)
        names.add (process.name + " (" + juce::String (process.pid) + ")");

    return names.joinIntoString (", ");
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    auto command = arguments;
    command.insert (0, "xdotool");
    // The exit code is read only once the process has ended; a failed start or a timeout gives
    // false.
    return process.start (command) && pumpUntil ([&] { return ! process.isRunning(); }, patienceMs) && process.getExitCode() == 0;
}

OpenEditor::OpenEditor() : instance (HostedBundle::createInstance())
{
    if (instance == nullptr)
        return;

    HostedBundle::prepare (*instance, 44100.0, blockSize);
    open();
}

OpenEditor::~OpenEditor()
{
    close();
}

void OpenEditor::open()
{
    editor.reset (instance->createEditorIfNeeded());

    if (editor == nullptr)
        return;

    // The window only shows the editor; the unique_ptr keeps ownership, so close() detaches it
    // before deleting it.
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
}

void OpenEditor::close()
{
    window.clearContentComponent();
    editor.reset();
}

bool OpenEditor::waitUntilSounding (bool sounding, int timeoutMs, juce::MidiBuffer hostMidi)
{
    return pumpUntil (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // The swap hands the host's events to the first block only; later blocks get an empty
            // buffer.
            midi.swapWith (hostMidi);
            instance->processBlock (buffer, midi);
            const auto peak = buffer.getMagnitude (0, blockSize);
            // The two thresholds leave a gap: a peak of 0.005 counts as neither sounding nor
            // silent, so either wait goes on.
            return sounding ? peak > 0.01f : peak < 1.0e-4f;
        },
        timeoutMs);
}

bool OpenEditor::playWhenLoaded (const char* key, bool clickFirst)
{
    return pumpUntil (
        [&]
        {
            const auto played = (! clickFirst || clickAt (0.5f, headerY)) && xdotool ({ "keydown", key }) && waitUntilSounding (true, 5000);
            // The key is released before the result is looked at, so a failed try never leaves it
            // held down for the next.
            return xdotool ({ "keyup", key }) && played;
        },
        60000);
}

bool OpenEditor::clickAt (float fx, float fy)
{
    // With the editor at (100, 50) and 800 x 600 in size, fractions 0.5 and 0.25 give the screen
    // point (500, 200).
    const auto point = editor->getScreenBounds().getRelativePoint (fx, fy);
    return xdotool ({ "mousemove", juce::String (point.x), juce::String (point.y), "click", "1" });
}

OtherApplication::OtherApplication()
{
    // With exec, xev takes the shell's place, so kill() in the destructor ends xev itself.
    process.start (juce::StringArray{ "sh", "-c", "exec xev -geometry 320x240+20+20 -name 'another application' > '"
                                                      + output.getFile().getFullPathName() + "'" });
}

OtherApplication::~OtherApplication()
{
    process.kill();
}

XWindows::Window OtherApplication::window()
{
    pumpUntil (
        [this]
        {
            juce::ChildProcess search;

            // No match gives empty output, which parses as 0 and keeps the search going.
            if (search.start (juce::StringArray{ "xdotool", "search", "--onlyvisible", "--name", "^another application$" }))
                client = (XWindows::Window) search.readAllProcessOutput().trim().upToFirstOccurrenceOf ("\n", false, false).getLargeIntValue();

            return client != 0;
        },
        patienceMs);

    return client;
}

XWindows::Window OtherApplication::topLevel()
{
    const auto found = window();
    return found != 0 ? XWindows::topLevelOf (found) : 0;
}

bool OtherApplication::receivedKey (const char* keysym) const
{
    // The text around the keysym makes the match exact: "q" matches ", q), same_screen" but not a
    // longer name that contains it.
    return output.getFile().loadFileAsString().contains (juce::String (", ") + keysym + "), same_screen");
}

int holdEditorOpen()
{
    auto instance = HostedBundle::createInstance();

    if (instance == nullptr)
        return 1;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

    if (editor == nullptr)
        return 1;

    // Declared last, so an early return destroys the window before the editor it shows.
    HostWindow window;
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);

    // The helper starts WebKit's page process once the page begins to load.
    const auto pageProcessRuns = []
    {
        // Linux cuts process names to 15 characters, hence the missing last "s".
        for (const auto& process : liveDescendants (getpid()))
            if (process.name.startsWith ("WebKitWebProces"))
                return true;

        return false;
    };

    if (! pumpUntil (pageProcessRuns, 60000))
        return 1;

    // std::endl flushes, so a reader on a pipe gets the line while this process runs on.
    std::cout << "open" << std::endl;

    // Until the test kills this process.
    pumpUntil ([] { return false; }, std::numeric_limits<int>::max());
    return 1;
}
} // namespace EditorHosting
