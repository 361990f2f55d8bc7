// Cost of the real plug-in window, and how promptly the computer keys play through it.
//
// Loads the built bundle through JUCE's VST3 hosting as a host does, opens its editor in a host
// window and renders audio on a thread of its own, paced in real time (512-sample blocks at
// 44.1 kHz, one every 11.6 ms). Needs an X display with a window manager: scripts/bench.sh runs it
// through tests/editor/run-with-display.sh (Xvfb and openbox, so WebKit draws in software).
//
// Prints, with the goals beside them:
// - each process's share of one core over a fixed wall time, from /proc/PID/stat: WebKit's web
//   process, the browser's helper, WebKit's network process and the host, with no note, with a
//   three-note chord held on the page's computer keys, and with the host's window minimised and
//   hidden while the host's own MIDI holds a chord (so that every display would move);
// - over click-then-key pairs, the delay from each key-down to the first sounding block and from
//   each key-up to the first silent block. Both sides read the same steady clock: the key times are
//   taken when xdotool has sent the key and ended, the note times when the audio thread rendered
//   the block.
//
// Figures, not a test: it fails only when the window does not open or a key plays nothing.

#include "EditorHosting.h"
#include "HostedBundle.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
using EditorHosting::pumpUntil;

constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// A block is silent below this peak; the note's end is its first silent block.
constexpr float silenceThreshold = 1.0e-4f;

constexpr auto openBeforeMeasuring = std::chrono::seconds (12);
constexpr auto settleBeforeMeasuring = std::chrono::seconds (2);
constexpr auto measuredTime = std::chrono::seconds (10);
constexpr int keyPairs = 12;
constexpr auto keyHold = std::chrono::milliseconds (1500);

// How long a key's note may take to start or end before it counts as lost or stuck. While the
// web process cannot keep up, the display events queue before it and key events wait behind
// them, so late notes are figures, not failures.
constexpr int noteTimeoutMs = 60000;

// The page's computer keys for C4, E4 and G4, and the key each pair plays.
const char* const chordKeys[]{ "a", "d", "g" };
constexpr int chordNotes[]{ 60, 64, 67 };
constexpr auto pairKey = "a";

// Where the page's header lies, as a fraction of the editor's height: text, no control.
constexpr float headerY = 0.03f;

double millisecondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli> (to - from).count();
}

void pumpFor (Clock::duration duration)
{
    const auto end = Clock::now() + duration;
    pumpUntil ([end] { return Clock::now() >= end; }, (int) std::chrono::ceil<std::chrono::milliseconds> (duration).count() + 1000);
}

[[noreturn]] void fail (const juce::String& reason)
{
    std::fprintf (stderr, "window benchmark FAILED: %s\n", reason.toRawUTF8());
    std::fflush (stdout);
    std::_Exit (1);
}

// Runs xdotool while the message loop runs, so that the page's answer to the input is handled as
// it comes; returns the time at which xdotool had sent its input and ended.
Clock::time_point xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    auto command = arguments;
    command.insert (0, "xdotool");

    if (! process.start (command, 0) || ! pumpUntil ([&] { return ! process.isRunning(); }, 5000) || process.getExitCode() != 0)
        fail ("xdotool " + arguments.joinIntoString (" ") + " did not run");

    return Clock::now();
}

// The host's audio: blocks rendered on their own thread at the pace of a sound card. A chord from
// the host's MIDI can be switched on and off, the times at which the output began and stopped
// sounding are kept, and a stretch of output can be captured for a look at its pitches.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : instance (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    std::atomic<bool> hostChord{ false };

    bool isSounding() const { return sounding.load(); }
    float lastPeak() const { return peakOfLastBlock.load(); }
    Clock::time_point soundStartedAt() const { return Clock::time_point (Clock::duration (soundStart.load())); }
    Clock::time_point silenceStartedAt() const { return Clock::time_point (Clock::duration (silenceStart.load())); }

    // Captures the next `samples` samples of the first output channel.
    std::vector<float> capture (int samples)
    {
        captured.assign ((size_t) samples, 0.0f);
        capturedSoFar = 0;
        captureRequested = true;

        if (! pumpUntil ([this] { return ! captureRequested.load(); }, 10000))
            fail ("the audio thread stopped rendering");

        return captured;
    }

private:
    void run()
    {
        const auto numChannels = instance.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        auto next = Clock::now();
        bool chordOn = false;

        while (! stopping)
        {
            next += period;

            // A thread that fell behind starts afresh rather than rendering a burst of blocks.
            if (Clock::now() > next + period)
                next = Clock::now();

            std::this_thread::sleep_until (next);

            midi.clear();

            if (hostChord.load() != chordOn)
            {
                chordOn = ! chordOn;

                for (const auto note : chordNotes)
                    midi.addEvent (chordOn ? juce::MidiMessage::noteOn (1, note, 0.8f) : juce::MidiMessage::noteOff (1, note), 0);
            }

            buffer.clear();
            instance.processBlock (buffer, midi);
            const auto rendered = Clock::now();

            float peak = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
                peak = std::max (peak, buffer.getMagnitude (ch, 0, blockSize));

            peakOfLastBlock = peak;

            if (const auto nowSounding = peak >= silenceThreshold; nowSounding != sounding.load())
            {
                (nowSounding ? soundStart : silenceStart).store (rendered.time_since_epoch().count());
                sounding = nowSounding;
            }

            if (captureRequested.load())
            {
                const auto count = std::min (blockSize, (int) captured.size() - capturedSoFar);
                std::copy_n (buffer.getReadPointer (0), count, captured.begin() + capturedSoFar);
                capturedSoFar += count;

                if (capturedSoFar == (int) captured.size())
                    captureRequested = false;
            }
        }
    }

    juce::AudioPluginInstance& instance;
    std::atomic<bool> stopping{ false }, sounding{ false }, captureRequested{ false };
    std::atomic<float> peakOfLastBlock{ 0.0f };
    std::atomic<Clock::rep> soundStart{ 0 }, silenceStart{ 0 };
    std::vector<float> captured;
    int capturedSoFar = 0;
    std::thread thread;
};

// The processes whose CPU time is counted, by what they are to the window.
enum class Role
{
    web,
    helper,
    network,
    host,
    other
};

Role roleOf (const juce::String& name)
{
    // /proc shows the first 15 characters of a program's name.
    if (name.startsWith ("WebKitWebProces"))
        return Role::web;

    if (name.startsWith ("WebKitNetworkPr"))
        return Role::network;

    if (name.startsWith ("temp_") || name.contains ("juce_linux_sub"))
        return Role::helper;

    return Role::other;
}

// utime + stime of a process, in clock ticks, or nothing once it has gone (or its pid is reused).
std::optional<unsigned long long> cpuTicks (const EditorHosting::Process& process)
{
    const auto stat = juce::File ("/proc/" + juce::String (process.pid) + "/stat").loadFileAsString();
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");

    // After the name: the state is field 3 of the line, utime 14, stime 15, the start time 22.
    if (fields.size() < 20 || (unsigned long long) fields[19].getLargeIntValue() != process.startTime)
        return std::nullopt;

    return (unsigned long long) (fields[11].getLargeIntValue() + fields[12].getLargeIntValue());
}

struct CpuShares
{
    std::map<Role, double> percent;
    juce::StringArray webProcesses;
};

// Each role's share of one core over the measured time, with the message loop running throughout.
CpuShares measureCpu()
{
    const auto self = getpid();
    auto processes = EditorHosting::liveDescendants (self);
    const auto selfStart = juce::StringArray::fromTokens (
        juce::File ("/proc/self/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false).trim(), " ", "")[19];
    processes.push_back ({ self, (unsigned long long) selfStart.getLargeIntValue(), "host" });

    std::vector<std::optional<unsigned long long>> before;

    for (const auto& process : processes)
        before.push_back (cpuTicks (process));

    const auto start = Clock::now();
    pumpFor (measuredTime);
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

    CpuShares shares;

    for (const auto role : { Role::web, Role::helper, Role::network, Role::host })
        shares.percent[role] = 0.0;

    for (size_t i = 0; i < processes.size(); ++i)
    {
        const auto after = cpuTicks (processes[i]);

        if (! before[i] || ! after)
            continue;

        const auto role = processes[i].pid == self ? Role::host : roleOf (processes[i].name);
        const auto percent = 100.0 * (double) (*after - *before[i]) / (double) sysconf (_SC_CLK_TCK) / seconds;
        shares.percent[role] += percent;

        if (role == Role::web)
            shares.webProcesses.add (juce::String (processes[i].pid));
    }

    if (shares.webProcesses.isEmpty())
        fail ("WebKit's web process is not running");

    return shares;
}

const char* verdict (bool met)
{
    return met ? "met" : "MISSED";
}

void printCpu (const char* what, const CpuShares& shares, double goalPercent)
{
    const auto web = shares.percent.at (Role::web);
    std::printf ("  %-38s web process %5.1f%%  (goal <= %2.0f%%: %-6s)   helper %5.1f%%   network %4.1f%%   host %5.1f%%\n", what, web,
                 goalPercent, verdict (web <= goalPercent), shares.percent.at (Role::helper), shares.percent.at (Role::network),
                 shares.percent.at (Role::host));
    std::fflush (stdout);
}

void printDelays (const char* what, std::vector<double> delays, double goalMs)
{
    std::sort (delays.begin(), delays.end());
    const auto median =
        delays.size() % 2 == 1 ? delays[delays.size() / 2] : 0.5 * (delays[delays.size() / 2 - 1] + delays[delays.size() / 2]);
    std::printf ("  %-22s min %6.1f ms   median %6.1f ms   max %6.1f ms   (goal <= %3.0f ms every pair: %s)\n", what, delays.front(),
                 median, delays.back(), goalMs, verdict (delays.back() <= goalMs));
    std::fflush (stdout);
}

class WindowBench
{
public:
    WindowBench()
    {
        instance = HostedBundle::createInstance (sampleRate, blockSize);

        if (instance == nullptr)
            fail ("the host could not load " + HostedBundle::bundle().getFullPathName() + " (build Mossglen_VST3 first)");

        HostedBundle::prepare (*instance, sampleRate, blockSize);
        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
            fail ("the plug-in gave the host no editor");

        window.setContentNonOwned (editor.get(), true);
        window.centreWithSize (window.getWidth(), window.getHeight());
        window.setVisible (true);
        opened = Clock::now();
        audio = std::make_unique<AudioThread> (*instance);
    }

    ~WindowBench()
    {
        audio.reset();
        window.clearContentComponent();
        editor.reset();
    }

    void run()
    {
        std::printf ("Window benchmark: the built bundle's editor in a host window (Xvfb and openbox, drawing in software),\n"
                     "audio rendered in %d-sample blocks at %.1f kHz, paced in real time.\n",
                     blockSize, sampleRate / 1000.0);
        waitForPage();

        std::printf ("Share of one core over %d s, from /proc/PID/stat:\n", (int) measuredTime.count());
        pumpUntil ([this] { return Clock::now() >= opened + openBeforeMeasuring; }, 60000);
        printCpu ("no note, window open 12 s", measureCpu(), 5.0);

        playChord();
        measureKeyDelays();
        measureHiddenWindow();
    }

private:
    void clickHeader (float fx = 0.5f)
    {
        const auto point = editor->getScreenBounds().getRelativePoint (fx, headerY);
        xdotool ({ "mousemove", juce::String (point.x), juce::String (point.y), "click", "1" });
    }

    bool waitForSound (bool shouldSound, int timeoutMs)
    {
        return pumpUntil ([&] { return audio->isSounding() == shouldSound; }, timeoutMs);
    }

    // A key pressed before the page has loaded is lost, so the key is played until it sounds.
    void waitForPage()
    {
        const auto played = pumpUntil (
            [&]
            {
                clickHeader();
                xdotool ({ "keydown", pairKey });
                const auto sounded = waitForSound (true, 5000);
                xdotool ({ "keyup", pairKey });
                return sounded;
            },
            90000);

        if (! played)
            fail ("no key played a note: the window did not open, or its page never loaded");

        if (! waitForSound (false, noteTimeoutMs))
            fail ("the first note did not end (the last block's peak is " + juce::String (audio->lastPeak()) + ")");

        std::printf ("The page played its first note %.1f s after the window opened.\n",
                     millisecondsBetween (opened, Clock::now()) / 1000.0);
    }

    // The chord's three pitches have to be in the output: the figures are those of a page that played it.
    void checkChordSounds()
    {
        auto samples = audio->capture ((int) sampleRate / 2);
        float* channels[]{ samples.data() };
        const juce::AudioBuffer<float> output (channels, 1, (int) samples.size());
        juce::StringArray amplitudes;

        for (const auto note : chordNotes)
        {
            const auto amplitude = HostedBundle::toneAmplitude (output, sampleRate, 0.0, 0.5, HostedBundle::noteHz (note));
            amplitudes.add (juce::String (amplitude, 4));

            if (amplitude < 1.0e-3)
                fail ("the chord's note " + juce::String (note) + " is missing from the output (amplitude " + juce::String (amplitude) +
                      ")");
        }

        std::printf ("  (the chord's fundamentals C4, E4, G4 at amplitudes %s)\n", amplitudes.joinIntoString (", ").toRawUTF8());
    }

    static juce::StringArray chordCommand (const char* action)
    {
        juce::StringArray command (action);
        command.addArray (juce::StringArray (chordKeys, (int) std::size (chordKeys)));
        return command;
    }

    void playChord()
    {
        clickHeader();
        xdotool (chordCommand ("keydown"));

        if (! waitForSound (true, noteTimeoutMs))
            fail ("the chord held on the computer keys played nothing");

        pumpFor (settleBeforeMeasuring);
        printCpu ("chord held on the computer keys", measureCpu(), 40.0);
        checkChordSounds();

        xdotool (chordCommand ("keyup"));

        if (! waitForSound (false, noteTimeoutMs))
            fail ("the chord did not end when its keys were let go (the last block's peak is " + juce::String (audio->lastPeak()) + ")");
    }

    void measureKeyDelays()
    {
        std::printf ("Click-then-key pairs on '%s', each held %.1f s; the note sounds from its first block at or above a peak of %g:\n",
                     pairKey, std::chrono::duration<double> (keyHold).count(), (double) silenceThreshold);
        std::vector<double> toStart, toEnd;
        juce::StringArray faults;

        for (int pair = 1; pair <= keyPairs; ++pair)
        {
            clickHeader (0.3f + 0.03f * (float) pair);

            const auto beforeDown = Clock::now();
            const auto down = xdotool ({ "keydown", pairKey });
            pumpUntil ([&] { return Clock::now() >= down + keyHold; }, 10000);
            const auto up = xdotool ({ "keyup", pairKey });

            // The note may start late, even after its key-up was sent; it ends at the first silent
            // block after its start.
            const auto started = pumpUntil ([&] { return audio->soundStartedAt() > beforeDown; }, noteTimeoutMs);
            const auto ended = started && pumpUntil ([&] { return audio->silenceStartedAt() > audio->soundStartedAt(); }, noteTimeoutMs);

            if (! ended)
            {
                faults.add ("pair " + juce::String (pair) + (started ? ": the note did not end" : ": the key played nothing"));
                std::printf ("  pair %2d: %s\n", pair, faults[faults.size() - 1].fromFirstOccurrenceOf (": ", false, false).toRawUTF8());

                if (! waitForSound (false, noteTimeoutMs))
                    fail (faults.joinIntoString ("; "));

                continue;
            }

            toStart.push_back (millisecondsBetween (down, audio->soundStartedAt()));
            toEnd.push_back (millisecondsBetween (up, audio->silenceStartedAt()));
            std::printf ("  pair %2d: key-down to note start %7.1f ms   key-up to note end %7.1f ms\n", pair, toStart.back(), toEnd.back());
            std::fflush (stdout);
            pumpFor (std::chrono::milliseconds (300));
        }

        if (! toStart.empty())
        {
            printDelays ("key-down to note start", toStart, 60.0);
            printDelays ("key-up to note end", toEnd, 200.0);
        }

        if (! faults.isEmpty())
            fail (faults.joinIntoString ("; "));
    }

    void measureHiddenWindow()
    {
        std::printf ("With the host's window out of sight, a chord from the host's MIDI sounding:\n");
        audio->hostChord = true;

        if (! waitForSound (true, 5000))
            fail ("the host's MIDI chord played nothing");

        window.setMinimised (true);

        if (! pumpUntil ([this] { return window.isMinimised(); }, 10000))
            fail ("the window manager did not minimise the host's window");

        pumpFor (settleBeforeMeasuring);
        printCpu ("minimised (iconified)", measureCpu(), 2.0);

        // As a task bar does: the window manager maps the window again.
        xdotool ({ "windowactivate", juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle()) });

        if (! pumpUntil ([this] { return ! window.isMinimised(); }, 10000))
            fail ("the window manager did not restore the host's window");

        // As Ardour does when its plug-in window is closed: the window is unmapped, the editor kept.
        window.setVisible (false);
        pumpFor (settleBeforeMeasuring);
        printCpu ("hidden (unmapped), editor kept", measureCpu(), 2.0);
        window.setVisible (true);

        audio->hostChord = false;

        if (! waitForSound (false, noteTimeoutMs))
            fail ("the host's MIDI chord did not end");
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    EditorHosting::HostWindow window;
    std::unique_ptr<AudioThread> audio;
    Clock::time_point opened;
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    WindowBench().run();
    return 0;
}
