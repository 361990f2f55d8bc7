// Built with ThreadSanitizer: the audio thread renders blocks while the message thread runs the
// display analyser from a timer and, from another timer, plays keyboard notes, applies presets,
// moves parameters and saves and loads the state, as a host and the page do. Any data race
// makes ThreadSanitizer fail the run; the counts printed at the end show that every kind of
// traffic really overlapped with the rendering.
#include "SubVizAnalyzer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace
{
namespace ids = Mossglen::ParamIDs;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int runMilliseconds = 3000;
constexpr int analyserIntervalMs = 10;
constexpr int trafficIntervalMs = 7;

const char* const presetNames[] = { "Saw Sweep", "Acid Bass", "Sweep Pad", "Wobble Bass", "Self-Oscillation", "Detuned Saws" };

// Renders as the VST3 layer does: under the processor's callback lock, one block after another,
// at about real-time pace.
class AudioThread
{
public:
    explicit AudioThread (MossglenAudioProcessor& p) : processor (p) {}

    ~AudioThread() { stop(); }

    void start()
    {
        thread = std::thread ([this] { run(); });
    }

    void stop()
    {
        shouldStop = true;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        while (! shouldStop)
        {
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                processor.processBlock (buffer, midi);
            }

            midi.clear();
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    MossglenAudioProcessor& processor;
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};

// The editor's tick without the browser view: the three analysis steps and the reads of the
// envelope and LFO values that go into the last event.
class AnalyserTimer : public juce::Timer
{
public:
    explicit AnalyserTimer (const MossglenAudioProcessor& p) : processor (p) {}

    void timerCallback() override
    {
        analyzer.updateScope (processor);
        analyzer.updateSpectrum (processor);
        analyzer.updateFilterCurve (processor);

        envelopeSum +=
            processor.displayFilterEnv.load (std::memory_order_relaxed) + processor.displayAmpEnv.load (std::memory_order_relaxed) +
            processor.displayLfoValue.load (std::memory_order_relaxed) + processor.displayLfoPhase.load (std::memory_order_relaxed);

        for (auto point : analyzer.scopePoints)
            loudestScopePoint = std::max (loudestScopePoint, std::abs (point));

        ++ticks;
    }

    int ticks = 0;
    float loudestScopePoint = 0.0f;
    double envelopeSum = 0.0;

private:
    const MossglenAudioProcessor& processor;
    SubVizAnalyzer analyzer;
};

// What arrives on the message thread from the page and the host.
class TrafficTimer : public juce::Timer
{
public:
    TrafficTimer (MossglenAudioProcessor& p, juce::MemoryBlock saved) : processor (p), savedState (std::move (saved)) {}

    void timerCallback() override
    {
        ++ticks;
        const auto note = 48 + (ticks / 2) % 24;
        processor.addKeyboardNote (note, ticks % 2 == 0, 0.8f);
        ++keyboardNotes;

        if (ticks % 5 == 0)
        {
            processor.applyFactoryPreset (presetNames[(ticks / 5) % std::size (presetNames)]);
            ++presets;
        }

        if (ticks % 9 == 0)
        {
            processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
            ++stateLoads;
        }

        if (ticks % 11 == 0)
        {
            juce::MemoryBlock state;
            processor.getStateInformation (state);
            ++stateSaves;
        }

        if (ticks % 3 == 0)
        {
            setNormalised (ids::cutoff, (float) ((ticks * 37) % 100) / 100.0f);
            setNormalised (ids::voiceMode, (float) ((ticks / 3) % 3) / 2.0f);
            setNormalised (ids::filterType, (float) ((ticks / 4) % 4) / 3.0f);
        }
    }

    int ticks = 0, keyboardNotes = 0, presets = 0, stateLoads = 0, stateSaves = 0;

private:
    void setNormalised (const char* id, float value)
    {
        if (auto* parameter = processor.apvts.getParameter (id))
            parameter->setValueNotifyingHost (value);
    }

    MossglenAudioProcessor& processor;
    juce::MemoryBlock savedState;
};

class StopTimer : public juce::Timer
{
public:
    void timerCallback() override
    {
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }
};
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    MossglenAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // A state to load again and again: a different preset in Legato, in French.
    juce::MemoryBlock saved;
    processor.applyFactoryPreset ("PWM Pad");
    processor.apvts.getParameter (ids::voiceMode)->setValueNotifyingHost (1.0f);
    processor.uiLanguage = 1;
    processor.getStateInformation (saved);

    AudioThread audio (processor);
    AnalyserTimer analyser (processor);
    TrafficTimer traffic (processor, saved);
    StopTimer stop;

    audio.start();
    analyser.startTimer (analyserIntervalMs);
    traffic.startTimer (trafficIntervalMs);
    stop.startTimer (runMilliseconds);

    juce::MessageManager::getInstance()->runDispatchLoop();

    analyser.stopTimer();
    traffic.stopTimer();
    audio.stop();

    std::printf ("blocks %d, analyser ticks %d, keyboard notes %d, presets %d, state loads %d, state saves %d, loudest scope point %.3f\n",
                 audio.blocks.load(), analyser.ticks, traffic.keyboardNotes, traffic.presets, traffic.stateLoads, traffic.stateSaves,
                 (double) analyser.loudestScopePoint);

    // The run proves something only if the traffic overlapped with audible rendering.
    const auto overlapped = audio.blocks.load() >= 100 && analyser.ticks >= 50 && traffic.presets >= 10 && traffic.stateLoads >= 5 &&
                            traffic.keyboardNotes >= 50 && analyser.loudestScopePoint > 0.01f && std::isfinite (analyser.envelopeSum);

    if (! overlapped)
        std::printf ("too little overlapping traffic to judge\n");

    return overlapped ? 0 : 1;
}
