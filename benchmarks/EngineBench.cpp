// Rendering speed of the engine: 16 held Poly voices at 48 kHz in 512-sample blocks.
// Prints the real-time factor (audio seconds per wall second) and the wall time per
// voice-sample, best and median over several repetitions, for a heavy and a light patch,
// and the same per voice-sample in CPU time of the rendering thread, which a busy
// machine disturbs less than wall time (time spent waiting for a core is not counted).
// Also the cost of one display-analyser tick (scope, spectrum and filter curve) on the
// message thread, in microseconds.

#include "PluginProcessor.h"
#include "SubVizAnalyzer.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace
{
namespace ids = Mossglen::ParamIDs;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numNotes = 16;
constexpr double secondsPerRepetition = 4.0;
constexpr int repetitions = 7;

using Setting = std::pair<const char*, float>;

struct Patch
{
    const char* name;
    std::vector<Setting> settings;
};

// Everything that costs time per sample is on: both oscillators, sub, noise, the
// saturating 24 dB filter, all three LFO routes, and envelopes slow enough that both
// are still moving when a repetition ends, so the cutoff changes on every sample.
std::vector<Setting> heavySettings (float lfoShape)
{
    return {
        { ids::oscWave, 1.0f },         // Square
        { ids::pulseWidth, 0.3f },
        { ids::osc2Wave, 0.0f },        // Saw
        { ids::osc2Coarse, 7.0f },
        { ids::osc2Fine, 5.0f },
        { ids::osc2Level, 1.0f },
        { ids::subLevel, 1.0f },
        { ids::noiseLevel, 1.0f },
        { ids::filterType, 0.0f },      // Low-pass
        { ids::filterSlope, 2.0f },     // 24 dB/oct
        { ids::cutoff, 800.0f },
        { ids::resonance, 0.9f },
        { ids::filterEnvAmount, 0.6f },
        { ids::keyTrack, 0.5f },
        { ids::velToFilter, 0.5f },
        { ids::lfoShape, lfoShape },
        { ids::lfoRate, 5.0f },
        { ids::lfoToCutoff, 0.5f },
        { ids::lfoToPitch, 0.5f },
        { ids::lfoToPw, 0.5f },
        { ids::filterAttack, 1.5f },
        { ids::filterDecay, 4.0f },
        { ids::filterSustain, 0.2f },
        { ids::ampAttack, 2.0f },
        { ids::ampDecay, 3.0f },
        { ids::ampSustain, 0.5f },
    };
}

const std::vector<Patch>& patches()
{
    static const std::vector<Patch> list {
        { "heavy (LFO Triangle)", heavySettings (0.0f) },
        { "heavy (LFO S&H)", heavySettings (3.0f) },
        { "light (one saw, 12 dB, no LFO)", { { ids::filterSlope, 1.0f } } },
    };
    return list;
}

void applyPatch (MossglenAudioProcessor& processor, const Patch& patch)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    for (const auto& [id, value] : patch.settings)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

int countSoundingVoices (MossglenAudioProcessor& processor)
{
    int sounding = 0;

    for (int i = 0; i < processor.getSynth().getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<SubVoice*> (processor.getSynth().getVoice (i)))
            sounding += voice->isAmpEnvelopeActive() ? 1 : 0;

    return sounding;
}

// CPU time of the calling thread, where the platform offers it; otherwise 0.
double threadCpuSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1e-9 * (double) now.tv_nsec;
#else
    return 0.0;
#endif
}

struct Run
{
    double wallSeconds;
    double cpuSeconds;
    int samples;
    int soundingAtEnd;
};

// Restarts the processor so that every repetition plays the same notes from the same
// envelope and LFO positions, then times the rendering alone.
Run renderOnce (MossglenAudioProcessor& processor, double seconds)
{
    processor.releaseResources();
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer noteOns, empty;

    for (int i = 0; i < numNotes; ++i)
        noteOns.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * i, (juce::uint8) (70 + 3 * i)), 0);

    const auto numBlocks = (int) (seconds * sampleRate / blockSize);
    const auto start = std::chrono::steady_clock::now();
    const auto cpuStart = threadCpuSeconds();

    for (int b = 0; b < numBlocks; ++b)
    {
        auto& midi = b == 0 ? noteOns : empty;
        processor.processBlock (buffer, midi);
    }

    const auto cpuEnd = threadCpuSeconds();
    const auto end = std::chrono::steady_clock::now();
    return { std::chrono::duration<double> (end - start).count(), cpuEnd - cpuStart, numBlocks * blockSize,
             countSoundingVoices (processor) };
}

void benchmark (MossglenAudioProcessor& processor, const Patch& patch)
{
    applyPatch (processor, patch);
    renderOnce (processor, 1.0);

    std::vector<double> rtf, nsPerVoiceSample, cpuNsPerVoiceSample;
    auto soundingAtEnd = numNotes;

    for (int r = 0; r < repetitions; ++r)
    {
        const auto run = renderOnce (processor, secondsPerRepetition);
        rtf.push_back (run.samples / sampleRate / run.wallSeconds);
        nsPerVoiceSample.push_back (run.wallSeconds * 1e9 / ((double) numNotes * run.samples));
        cpuNsPerVoiceSample.push_back (run.cpuSeconds * 1e9 / ((double) numNotes * run.samples));
        soundingAtEnd = std::min (soundingAtEnd, run.soundingAtEnd);
    }

    std::sort (rtf.begin(), rtf.end());
    std::sort (nsPerVoiceSample.begin(), nsPerVoiceSample.end());
    std::sort (cpuNsPerVoiceSample.begin(), cpuNsPerVoiceSample.end());
    const auto middle = rtf.size() / 2;

    std::printf ("%-32s  RTF best %7.1fx  median %7.1fx   ns/voice-sample best %6.1f  median %6.1f   CPU ns/voice-sample median %6.1f   (%d voices sounding at end)\n",
                 patch.name, rtf.back(), rtf[middle], nsPerVoiceSample.front(), nsPerVoiceSample[middle],
                 cpuNsPerVoiceSample[middle], soundingAtEnd);
}

// One analyser tick over a ring full of the heavy patch, timed in batches of ticks.
void benchmarkAnalyserTick (MossglenAudioProcessor& processor)
{
    constexpr int ticksPerBatch = 200;
    constexpr int batches = 15;

    applyPatch (processor, patches().front());
    renderOnce (processor, 1.0);

    SubVizAnalyzer analyzer;
    std::vector<double> microsecondsPerTick;

    for (int b = 0; b < batches; ++b)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int t = 0; t < ticksPerBatch; ++t)
        {
            analyzer.updateScope (processor);
            analyzer.updateSpectrum (processor);
            analyzer.updateFilterCurve (processor);
        }

        const auto end = std::chrono::steady_clock::now();
        microsecondsPerTick.push_back (std::chrono::duration<double, std::micro> (end - start).count() / ticksPerBatch);
    }

    std::sort (microsecondsPerTick.begin(), microsecondsPerTick.end());
    std::printf ("%-32s  us/tick best %7.1f  median %7.1f   (%.3f %% of the 33 ms tick period; loudest scope point %.2f)\n",
                 "display analyser tick", microsecondsPerTick.front(), microsecondsPerTick[microsecondsPerTick.size() / 2],
                 microsecondsPerTick[microsecondsPerTick.size() / 2] / 330.0, (double) *std::max_element (analyzer.scopePoints.begin(), analyzer.scopePoints.end()));
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    std::printf ("Mossglen engine benchmark: %d held notes, Poly, %.0f Hz, %d-sample blocks, %.0f s x %d repetitions after a warm-up\n",
                 numNotes, sampleRate, blockSize, secondsPerRepetition, repetitions);
    std::printf ("Hardware threads: %u (the benchmark renders on one)\n", std::thread::hardware_concurrency());

    MossglenAudioProcessor processor;

    for (const auto& patch : patches())
        benchmark (processor, patch);

    benchmarkAnalyserTick (processor);

    std::printf ("Target: heavy patches at least 50x real time (26 ns per voice-sample or less, median).\n");
    return 0;
}
