#pragma once

#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

// Turns the processor's scope ring and display values into the page's display arrays.
// Runs on the message thread; the processor's values are read as relaxed atomics while the
// audio thread may be writing them, which can disturb at most one frame of the displays.
// Every buffer is sized at construction, so the three steps allocate nothing.
class SubVizAnalyzer
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numScopeSamples = 1024;
    static constexpr int numScopePoints = 128;
    static constexpr int samplesPerScopePoint = numScopeSamples / numScopePoints;
    static constexpr int numDisplayBins = 256;
    static constexpr int highestTransformBin = fftSize / 2 - 1;
    static constexpr float spectrumFloorDb = -100.0f;
    static constexpr double curveFloorDb = -120.0;
    static constexpr float initialCurveDb = -60.0f;
    static constexpr double lowestAxisHz = 20.0;

    static_assert (numScopeSamples % numScopePoints == 0);
    static_assert (fftSize <= MossglenAudioProcessor::scopeSize);
    static_assert ((MossglenAudioProcessor::scopeSize & (MossglenAudioProcessor::scopeSize - 1)) == 0);

    SubVizAnalyzer() = default;

    // The newest 1024 ring samples, reduced to 128 points: each the largest-magnitude
    // sample of its run of eight, sign kept, limited to [-1, 1].
    void updateScope (const MossglenAudioProcessor& processor) noexcept
    {
        const auto w = processor.scopeWriteIndex.load (std::memory_order_relaxed);

        for (int i = 0; i < numScopeSamples; ++i)
            scopeSamples[(size_t) i] = ringSample (processor, w - numScopeSamples + i);

        for (int j = 0; j < numScopePoints; ++j)
        {
            const auto* run = scopeSamples.data() + j * samplesPerScopePoint;
            auto peak = run[0];

            // A NaN fails every comparison, so it can neither start nor win a run.
            if (! (std::abs (peak) > 0.0f))
                peak = 0.0f;

            for (int n = 1; n < samplesPerScopePoint; ++n)
                if (std::abs (run[n]) > std::abs (peak))
                    peak = run[n];

            scopePoints[(size_t) j] = peak < -1.0f ? -1.0f : (peak > 1.0f ? 1.0f : peak);
        }
    }

    // The newest 4096 ring samples, windowed and transformed; each display bin reads one
    // transform bin on the shared log axis and moves toward it, quickly up and slowly down.
    void updateSpectrum (const MossglenAudioProcessor& processor) noexcept
    {
        const auto w = processor.scopeWriteIndex.load (std::memory_order_relaxed);
        const auto sampleRate = processor.currentSampleRate.load (std::memory_order_relaxed);

        for (int i = 0; i < fftSize; ++i)
            fftData[(size_t) i] = ringSample (processor, w - fftSize + i);

        spectrumWindow.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
        spectrumFft.performFrequencyOnlyForwardTransform (fftData.data(), false);

        for (int i = 0; i < numDisplayBins; ++i)
        {
            // Limit to the finite range: an infinite reading would leave the smoothing at NaN for good.
            auto magnitude = fftData[(size_t) spectrumBinFor (i, sampleRate)] * (1.0f / (float) fftSize) + 1.0e-9f;
            if (magnitude > std::numeric_limits<float>::max())
                magnitude = std::numeric_limits<float>::max();

            auto db = magnitude > 0.0f ? 20.0f * std::log10 (magnitude) : spectrumFloorDb;
            if (! (db >= spectrumFloorDb))
                db = spectrumFloorDb;

            const auto previous = spectrumDb[(size_t) i];
            const auto coefficient = db > previous ? riseCoefficient : fallCoefficient;
            spectrumDb[(size_t) i] = (db - previous) * coefficient + previous;
        }
    }

    // The analytic response of the filter the processor reports, on the same log axis.
    void updateFilterCurve (const MossglenAudioProcessor& processor) noexcept
    {
        const auto sampleRate = processor.currentSampleRate.load (std::memory_order_relaxed);
        const auto cutoff = processor.displayCutoffHz.load (std::memory_order_relaxed);
        const auto k = processor.displayDamping.load (std::memory_order_relaxed);
        const auto type = processor.displayFilterType.load (std::memory_order_relaxed);
        const auto slope = processor.displayFilterSlope.load (std::memory_order_relaxed);

        const auto nyquist = sampleRate * 0.5;
        const auto fc = cutoff < lowestAxisHz ? lowestAxisHz : std::min (cutoff, maxCutoffRatio * sampleRate);
        const auto tc = std::tan (pi * fc / sampleRate);

        for (int i = 0; i < numDisplayBins; ++i)
        {
            auto f = std::pow (nyquist / lowestAxisHz, i / (double) (numDisplayBins - 1)) * lowestAxisHz;
            f = f < 1.0 ? 1.0 : std::min (f, nyquist - 1.0);

            const auto g = std::tan (pi * f / sampleRate) / tc;
            const auto h = g * g;
            const auto d = std::sqrt ((1.0 - h) * (1.0 - h) + (g * k) * (g * k));

            const auto sum = filterMagnitude (type, slope, g, h, k, d) + 1.0e-9;
            auto db = sum > 0.0 ? 20.0 * std::log10 (sum) : curveFloorDb;
            if (! (db >= curveFloorDb))
                db = curveFloorDb;

            // A pole exactly on a point (k = 0 at the cutoff) would otherwise reach the page as null.
            filterCurveDb[(size_t) i] = (float) std::min (db, (double) std::numeric_limits<float>::max());
        }
    }

    // The transform bin that display bin i reads at this sample rate, in single precision.
    static int spectrumBinFor (int displayBin, double sampleRate) noexcept
    {
        const auto srF = (float) sampleRate;
        const auto base = (float) (sampleRate * 0.5) / (float) lowestAxisHz;
        const auto x = std::pow (base, (float) displayBin / (float) (numDisplayBins - 1)) * (float) lowestAxisHz * (float) fftSize / srF;
        const auto rounded = std::round (x);

        // Limited while still a float, so that a NaN or an infinity never reaches the conversion.
        if (! (rounded >= 0.0f))
            return 0;

        return rounded > (float) highestTransformBin ? highestTransformBin : (int) rounded;
    }

    juce::dsp::FFT spectrumFft { fftOrder };
    juce::dsp::WindowingFunction<float> spectrumWindow { (size_t) fftSize, juce::dsp::WindowingFunction<float>::blackmanHarris, true };
    std::array<float, 2 * fftSize> fftData {};
    std::array<float, numScopeSamples> scopeSamples {};
    std::vector<float> spectrumDb = std::vector<float> ((size_t) numDisplayBins, spectrumFloorDb);
    std::vector<float> scopePoints = std::vector<float> ((size_t) numScopePoints, 0.0f);
    std::vector<float> filterCurveDb = std::vector<float> ((size_t) numDisplayBins, initialCurveDb);

private:
    static constexpr double pi = 3.141592653589793;
    static constexpr double maxCutoffRatio = 0.45;
    static constexpr float riseCoefficient = 0.5f;
    static constexpr float fallCoefficient = 0.1f;

    static float ringSample (const MossglenAudioProcessor& processor, int index) noexcept
    {
        return processor.scopeBuffer[(size_t) (index & (MossglenAudioProcessor::scopeSize - 1))].load (std::memory_order_relaxed);
    }

    // The 24 dB/oct response is the 12 dB/oct one squared; the 6 dB/oct band-pass and notch
    // share the two-pole formulas. Only k squared and |g k| enter, so a negative damping near
    // full resonance keeps its peak. Types and slopes outside the lists fall back as the voice
    // does: the two-pole low-pass, and 24 dB/oct.
    static double filterMagnitude (int type, int slope, double g, double h, double k, double d) noexcept
    {
        if (slope == 0 && (type == 0 || type == 1))
            return (type == 1 ? g : 1.0) / std::sqrt (1.0 + h);

        double twoPole;
        switch (type)
        {
            case 1:
                twoPole = h / d;
                break;
            case 2:
                twoPole = std::abs (g * k) / d;
                break;
            case 3:
                twoPole = std::abs (1.0 - h) / d;
                break;
            default:
                twoPole = 1.0 / d;
                break;
        }

        return slope == 0 || slope == 1 ? twoPole : twoPole * twoPole;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubVizAnalyzer)
};
