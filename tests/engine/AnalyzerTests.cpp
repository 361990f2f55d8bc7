#include "SubVizAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The analyser reads only the processor's ring and display values, so these tests set
// those directly and run the analyser's own steps on them.
namespace
{
constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
constexpr auto ringSize = MossglenAudioProcessor::scopeSize;

// Writes samples so that the last one is the newest in the ring, ending just before writeIndex.
void loadNewest (MossglenAudioProcessor& processor, const std::vector<float>& samples, int writeIndex)
{
    const auto count = (int) samples.size();

    for (int i = 0; i < count; ++i)
        processor.scopeBuffer[(size_t) ((writeIndex - count + i) & (ringSize - 1))].store (samples[(size_t) i]);

    processor.scopeWriteIndex.store (writeIndex);
}

// A whole ring of a sine that completes transformBin cycles in every 4096 samples. A whole
// number sits exactly on one transform bin whatever the write index.
void loadSine (MossglenAudioProcessor& processor, float amplitude, double transformBin, int writeIndex)
{
    std::vector<float> samples ((size_t) ringSize);

    for (int n = 0; n < ringSize; ++n)
        samples[(size_t) n] =
            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * transformBin * n / SubVizAnalyzer::fftSize + 0.3);

    loadNewest (processor, samples, writeIndex);
}

void loadSilence (MossglenAudioProcessor& processor)
{
    loadNewest (processor, std::vector<float> ((size_t) ringSize, 0.0f), 0);
}

double axisFrequency (int point, double sampleRate)
{
    return std::pow (sampleRate * 0.5 / 20.0, point / 255.0) * 20.0;
}

void setFilter (MossglenAudioProcessor& processor, double sampleRate, double cutoff, double damping, int type, int slope)
{
    processor.currentSampleRate.store (sampleRate);
    processor.displayCutoffHz.store (cutoff);
    processor.displayDamping.store (damping);
    processor.displayFilterType.store (type);
    processor.displayFilterSlope.store (slope);
}

std::vector<float> curveFor (MossglenAudioProcessor& processor, double sampleRate, double cutoff, double damping, int type, int slope)
{
    setFilter (processor, sampleRate, cutoff, damping, type, slope);
    SubVizAnalyzer analyzer;
    analyzer.updateFilterCurve (processor);
    return analyzer.filterCurveDb;
}

class AnalyzerTest : public testing::Test
{
protected:
    MossglenAudioProcessor processor;
    SubVizAnalyzer analyzer;
};

//==============================================================================
struct ScopeRunCase
{
    const char* name;
    size_t point;
    std::vector<float> run;
    float expected;
};

// Each point is the largest-magnitude sample of its run of eight with its sign kept,
// limited to [-1, 1]; the runs are read oldest first from a ring that wraps.
TEST_F (AnalyzerTest, ScopePointsPickTheSignedPeakOfEachRunOfEight)
{
    const std::vector<ScopeRunCase> cases {
        { "equal magnitudes keep the earlier sample", 0, { 0.2f, -0.5f, 0.5f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f }, -0.5f },
        { "positive overshoot is limited", 31, { 0.1f, 0.4f, 1.3f, -0.9f, 0.0f, 0.0f, 0.0f, 0.0f }, 1.0f },
        { "negative overshoot is limited", 64, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.7f }, -1.0f },
        { "not-a-number never wins", 90, { 0.0f, nan, nan, nan, nan, nan, nan, nan }, 0.0f },
        { "not-a-number cannot start a run", 110, { nan, 0.0f, 0.0f, -0.25f, nan, 0.0f, 0.0f, 0.0f }, -0.25f },
        { "silence", 127, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, 0.0f },
    };

    // The newest 1024 samples straddle the end of the ring; one sample older than them is loud.
    const int writeIndex = 300;
    std::vector<float> newest (1025, 0.0f);
    newest[0] = 0.9f;

    for (const auto& c : cases)
        std::copy (c.run.begin(), c.run.end(), newest.begin() + 1 + (long) (c.point * 8));

    loadNewest (processor, newest, writeIndex);
    analyzer.updateScope (processor);

    ASSERT_EQ (analyzer.scopePoints.size(), 128u);
    EXPECT_FLOAT_EQ (analyzer.scopeSamples[0], cases[0].run[0]) << "oldest sample first";
    EXPECT_FLOAT_EQ (analyzer.scopeSamples[1023], newest.back()) << "newest sample last";

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (analyzer.scopePoints[c.point], c.expected) << c.name;

    for (auto p : analyzer.scopePoints)
        EXPECT_TRUE (p >= -1.0f && p <= 1.0f);
}

//==============================================================================
struct BinMappingCase
{
    double sampleRate;
    int firstDisplayBin, lastDisplayBin, transformBin;
};

// One transform bin per display bin on the log axis; the neighbours just outside each
// range read another bin.
TEST (AnalyzerSpectrumAxis, DisplayBinsReadTheTransformBinOfTheirAxisFrequency)
{
    const BinMappingCase cases[] = {
        { 44100.0, 0, 10, 2 },
        { 44100.0, 11, 23, 3 },
        { 44100.0, 128, 128, 63 },
        { 44100.0, 255, 255, 2047 },
        { 48000.0, 0, 13, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, transform bin " << c.transformBin);

        for (int i = c.firstDisplayBin; i <= c.lastDisplayBin; ++i)
            EXPECT_EQ (SubVizAnalyzer::spectrumBinFor (i, c.sampleRate), c.transformBin) << "display bin " << i;

        if (c.firstDisplayBin > 0)
        {
            EXPECT_NE (SubVizAnalyzer::spectrumBinFor (c.firstDisplayBin - 1, c.sampleRate), c.transformBin);
        }
        if (c.lastDisplayBin < 255)
        {
            EXPECT_NE (SubVizAnalyzer::spectrumBinFor (c.lastDisplayBin + 1, c.sampleRate), c.transformBin);
        }
    }
}

TEST (AnalyzerSpectrumAxis, AbsurdSampleRatesStillReadABinInsideTheTransform)
{
    for (const auto rate :
         { 0.0, -44100.0, 1.0, 1.0e12, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        for (const auto i : { 0, 128, 255 })
        {
            const auto bin = SubVizAnalyzer::spectrumBinFor (i, rate);
            EXPECT_TRUE (bin >= 0 && bin <= 2047) << rate << " Hz, display bin " << i;
        }
}

struct SteadySineCase
{
    double sampleRate;
    int transformBin, firstDisplayBin, lastDisplayBin;
};

// A full-scale sine exactly on a transform bin settles at -6.02 dB in the display bins that
// read that bin (the normalised window keeps the amplitude), and only there.
TEST_F (AnalyzerTest, SteadySineSettlesAtMinusSixDecibelsInItsDisplayBins)
{
    const SteadySineCase cases[] = {
        { 44100.0, 3, 11, 23 },
        { 44100.0, 63, 128, 128 },
        { 48000.0, 2, 0, 13 },
    };

    const auto expected = 20.0f * std::log10 (0.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, transform bin " << c.transformBin);
        SubVizAnalyzer fresh;
        processor.currentSampleRate.store (c.sampleRate);
        loadSine (processor, 1.0f, c.transformBin, 5000);

        for (int tick = 0; tick < 40; ++tick)
            fresh.updateSpectrum (processor);

        for (int i = c.firstDisplayBin; i <= c.lastDisplayBin; ++i)
            EXPECT_NEAR (fresh.spectrumDb[(size_t) i], expected, 0.01f) << "display bin " << i;

        for (const auto outside : { c.firstDisplayBin - 1, c.lastDisplayBin + 1 })
        {
            if (outside >= 0 && outside < 256)
            {
                EXPECT_LT (fresh.spectrumDb[(size_t) outside], expected - 2.0f) << "display bin " << outside;
            }
        }
    }
}

// A tone halfway between two transform bins leaks into the window's sidelobes. The
// Blackman-Harris window keeps them about 92 dB below the tone, so display bins five or
// more transform bins away stay near the floor; a Hann window's sidelobes (-31 dB at
// first, falling slowly) would raise bars there.
TEST_F (AnalyzerTest, ToneBetweenTwoBinsLeavesDistantDisplayBinsNearTheFloor)
{
    constexpr double toneBin = 63.5;
    processor.currentSampleRate.store (44100.0);
    loadSine (processor, 1.0f, toneBin, 777);

    for (int tick = 0; tick < 40; ++tick)
        analyzer.updateSpectrum (processor);

    int tone = 0, distant = 0;

    for (int i = 0; i < 256; ++i)
    {
        const auto distance = std::abs (SubVizAnalyzer::spectrumBinFor (i, 44100.0) - toneBin);

        if (distance < 1.0)
        {
            EXPECT_GT (analyzer.spectrumDb[(size_t) i], -10.0f) << "display bin " << i << " reads the tone";
            ++tone;
        }
        else if (distance >= 5.0)
        {
            EXPECT_LT (analyzer.spectrumDb[(size_t) i], -90.0f) << "display bin " << i << ", " << distance << " bins from the tone";
            ++distant;
        }
    }

    EXPECT_GT (tone, 0);
    EXPECT_GT (distant, 200);
}

// A rise closes half of the gap per tick, a fall a tenth; silence reads as the -100 dB floor.
TEST_F (AnalyzerTest, SpectrumRisesByHalfAndFallsByATenthOfTheGapPerTick)
{
    constexpr int displayBin = 15; // reads transform bin 3 at 44.1 kHz
    processor.currentSampleRate.store (44100.0);

    analyzer.updateSpectrum (processor);
    EXPECT_FLOAT_EQ (analyzer.spectrumDb[displayBin], -100.0f) << "a silent ring stays on the floor";

    // Amplitude 0.2 on one bin reads 20 log10 (0.1) = -20 dB.
    loadSine (processor, 0.2f, 3, 1234);
    const std::pair<int, float> rise[] = { { 1, -60.0f }, { 2, -40.0f }, { 40, -20.0f } };
    int ticks = 0;

    for (const auto& [after, expected] : rise)
    {
        for (; ticks < after; ++ticks)
            analyzer.updateSpectrum (processor);
        EXPECT_NEAR (analyzer.spectrumDb[displayBin], expected, 0.01f) << "after " << after << " ticks of the tone";
    }

    loadSilence (processor);
    const std::pair<int, float> fall[] = { { 1, -28.0f }, { 30, -96.61f } };
    ticks = 0;

    for (const auto& [after, expected] : fall)
    {
        for (; ticks < after; ++ticks)
            analyzer.updateSpectrum (processor);
        EXPECT_NEAR (analyzer.spectrumDb[displayBin], expected, 0.01f) << "after " << after << " ticks of silence";
    }

    for (auto db : analyzer.spectrumDb)
        EXPECT_GE (db, -100.0f);
}

// A ring that no real output produces must not leave the smoothing stuck at a non-finite value.
TEST_F (AnalyzerTest, SpectrumRecoversFromNonFiniteAndHugeRingSamples)
{
    processor.currentSampleRate.store (44100.0);

    for (const auto bad : { nan, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity() })
    {
        loadNewest (processor, std::vector<float> ((size_t) ringSize, bad), 0);
        analyzer.updateSpectrum (processor);

        for (auto db : analyzer.spectrumDb)
            ASSERT_TRUE (std::isfinite (db)) << bad;
    }

    loadSilence (processor);

    for (int tick = 0; tick < 400; ++tick)
        analyzer.updateSpectrum (processor);

    for (auto db : analyzer.spectrumDb)
        EXPECT_NEAR (db, -100.0f, 0.01f);
}

//==============================================================================
struct CurveAtCutoffCase
{
    int type, slope;
    double damping;
    double expectedDb;
};

// At a point exactly on the cutoff g = 1, so each type and slope reads its textbook value.
TEST_F (AnalyzerTest, FilterCurveAtTheCutoffForEveryTypeAndSlope)
{
    const auto minus3 = 20.0 * std::log10 (std::sqrt (0.5) + 1e-9);
    const CurveAtCutoffCase cases[] = {
        { 0, 2, 1.4, 20.0 * std::log10 (1.0 / (1.4 * 1.4) + 1e-9) }, // the construction defaults: -5.85 dB
        { 0, 1, 1.4, 20.0 * std::log10 (1.0 / 1.4 + 1e-9) },
        { 0, 0, 1.4, minus3 },
        { 1, 0, 1.4, minus3 },
        { 1, 1, 0.5, 20.0 * std::log10 (2.0 + 1e-9) },
        { 1, 2, 0.5, 20.0 * std::log10 (4.0 + 1e-9) },
        { 2, 0, 1.4, 0.0 },
        { 2, 1, 0.3, 0.0 },
        { 2, 2, 1.4, 0.0 },
        { 3, 0, 1.4, -120.0 },
        { 3, 1, 1.4, -120.0 },
        { 3, 2, 0.7, -120.0 },
    };

    for (const auto sampleRate : { 44100.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, type " << c.type << ", slope " << c.slope);
            const auto curve = curveFor (processor, sampleRate, axisFrequency (128, sampleRate), c.damping, c.type, c.slope);
            EXPECT_NEAR (curve[128], c.expectedDb, 1e-3);

            for (auto db : curve)
                EXPECT_TRUE (db >= -120.0f && std::isfinite (db));
        }
    }

    EXPECT_NEAR (curveFor (processor, 44100.0, axisFrequency (128, 44100.0), 1.4, 0, 2)[128], -5.85, 0.005);
}

struct CurveSlopeCase
{
    int type, slope;
    double cutoff, fromHz, toHz, dbPerOctave;
};

// Far from the cutoff each slope falls at its own rate: the columns are not interchangeable.
TEST_F (AnalyzerTest, FilterCurveFallsAtTheSlopeRateAwayFromTheCutoff)
{
    const CurveSlopeCase cases[] = {
        { 0, 0, 200.0, 1600.0, 3200.0, -6.0 }, { 0, 1, 200.0, 1600.0, 3200.0, -12.0 }, { 0, 2, 200.0, 1600.0, 3200.0, -24.0 },
        { 1, 0, 2000.0, 125.0, 250.0, 6.0 },   { 1, 1, 2000.0, 125.0, 250.0, 12.0 },   { 1, 2, 2000.0, 125.0, 250.0, 24.0 },
        { 2, 1, 200.0, 1600.0, 3200.0, -6.0 }, { 2, 2, 200.0, 1600.0, 3200.0, -12.0 },
    };
    constexpr double sampleRate = 96000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", slope " << c.slope);
        const auto curve = curveFor (processor, sampleRate, c.cutoff, 1.0, c.type, c.slope);

        // The axis points nearest to the two frequencies, and the octaves between them.
        const auto nearest = [&] (double hz)
        {
            int best = 0;
            for (int i = 1; i < 256; ++i)
                if (std::abs (std::log (axisFrequency (i, sampleRate) / hz)) < std::abs (std::log (axisFrequency (best, sampleRate) / hz)))
                    best = i;
            return best;
        };

        const auto a = nearest (c.fromHz), b = nearest (c.toHz);
        const auto octaves = std::log2 (axisFrequency (b, sampleRate) / axisFrequency (a, sampleRate));
        EXPECT_NEAR ((curve[(size_t) b] - curve[(size_t) a]) / octaves, c.dbPerOctave, 0.6);
    }
}

// The construction defaults: flat well below the 2 kHz cutoff, on the floor far above it.
TEST_F (AnalyzerTest, DefaultCurveIsFlatBelowTheCutoffAndReachesTheFloorAboveIt)
{
    analyzer.updateFilterCurve (processor);

    EXPECT_NEAR (analyzer.filterCurveDb[0], 0.0f, 0.01f);
    EXPECT_FLOAT_EQ (analyzer.filterCurveDb[255], -120.0f);
}

// Only k squared and |g k| enter the magnitudes, so the negative damping reported near
// full resonance draws the same peak as its positive twin.
TEST_F (AnalyzerTest, BandPassWithNegativeDampingPeaksNearZeroDecibels)
{
    const auto negative = curveFor (processor, 44100.0, 1000.0, -0.1, 2, 1);
    const auto positive = curveFor (processor, 44100.0, 1000.0, 0.1, 2, 1);

    EXPECT_NEAR (*std::max_element (negative.begin(), negative.end()), -0.21f, 0.01f);
    EXPECT_EQ (negative, positive);
}

// A pole exactly on an axis point (no damping at the cutoff) stays a finite number.
TEST_F (AnalyzerTest, UndampedPoleOnAnAxisPointStaysFinite)
{
    for (const auto type : { 0, 1 })
        for (const auto slope : { 1, 2 })
        {
            const auto curve = curveFor (processor, 44100.0, axisFrequency (100, 44100.0), 0.0, type, slope);
            EXPECT_TRUE (std::isfinite (curve[100])) << "type " << type << ", slope " << slope;
            EXPECT_GT (curve[100], 100.0f);
        }
}

struct CutoffClampCase
{
    double sampleRate, cutoff, drawnAs;
};

TEST_F (AnalyzerTest, CutoffIsDrawnWithinTwentyHertzAndFortyFivePercentOfTheRate)
{
    const CutoffClampCase cases[] = {
        { 44100.0, 10.0, 20.0 },
        { 44100.0, -500.0, 20.0 },
        { 44100.0, 30000.0, 19845.0 },
        { 48000.0, 30000.0, 21600.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz at " << c.sampleRate << " Hz");
        const auto clamped = curveFor (processor, c.sampleRate, c.cutoff, 1.4, 0, 2);
        const auto reference = curveFor (processor, c.sampleRate, c.drawnAs, 1.4, 0, 2);
        EXPECT_EQ (clamped, reference);
    }
}
} // namespace
