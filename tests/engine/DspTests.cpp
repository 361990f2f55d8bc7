/*
 * Checks the per-sample building blocks of a synth voice: oscillator shapes with their edge
 * corrections, a state variable filter, an LFO and a noise generator. Three helpers first reduce a
 * run of samples to one number, namely the share of aliased power, the mean over a cycle or the
 * gain of a filter output. The tests then compare such numbers, or single samples, with values
 * known from the maths. State is passed in explicitly and built locally, so no test depends on
 * another. Neutral arguments isolate one behaviour at a time: a zero phase increment gives the
 * naive waveform, and a zero g freezes the filter states.
 */
#include "SubLfo.h"
#include "VoiceDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Share of the spectrum's power that lies away from the harmonics of the
// fundamental, i.e. what aliasing folded back below Nyquist.
double aliasedPowerShare (int wave, float frequency, double sampleRate, bool bandLimited)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    // JUCE's frequency-only transform works in place and needs room for twice the transform size;
    // the input fills just the first half.
    std::vector<float> data (2 * size, 0.0f);

    const auto dt = (float) (frequency / sampleRate);
    auto phase = 0.0f;

    for (int i = 0; i < size; ++i)
    {
        // The Hann window keeps each partial's leakage within a few bins. Without it, strong
        // harmonics would smear into the bins counted as aliasing.
        const auto window = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size);
        // The phase advances by dt in both modes. Only the increment handed to the oscillator
        // changes, and zero there switches the corrections off.
        data[(size_t) i] = window * oscillatorSample (wave, phase, bandLimited ? dt : 0.0f, 0.5f);
        phase += dt;

        if (phase >= 1.0f)
            phase -= 1.0f;
    }

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());

    const auto binHz = sampleRate / size;
    double harmonic = 0.0, other = 0.0;

    // Bin 0 holds DC and is skipped. Leakage from DC into bins 1 to 4 rounds to harmonic number 0
    // and so counts as harmonic, not as aliasing.
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const auto hz = bin * binHz;
        // At 4567 Hz and 44.1 kHz a bin is about 2.69 Hz wide, so the tolerance is about 10.8 Hz.
        // Bin 1700 lies at 4575.8 Hz, 8.8 Hz from the fundamental, and counts as harmonic. The
        // fifth harmonic, 22835 Hz, folds to 21265 Hz, which is 1570 Hz from the nearest multiple
        // and counts as aliased.
        const auto nearest = std::round (hz / frequency) * frequency;
        const auto power = (double) data[(size_t) bin] * data[(size_t) bin];
        (std::abs (hz - nearest) <= 4.0 * binHz ? harmonic : other) += power;
    }

    return other / (harmonic + other);
}

// Averages exactly one cycle with the edge corrections active, so the result is the pulse's DC
// offset.
double meanOverOneCycle (float width, int samplesPerCycle)
{
    const auto dt = 1.0f / (float) samplesPerCycle;
    double sum = 0.0;

    for (int i = 0; i < samplesPerCycle; ++i)
        sum += pulseSample ((float) i * dt, dt, width);

    return sum / samplesPerCycle;
}

// Steady-state gain of one filter output for a sine at `frequency`, the cutoff
// at 1 kHz and 48 kHz sampling.
double svfGain (double frequency, double k, int output)
{
    constexpr double sampleRate = 48000.0;
    const auto g = std::tan (juce::MathConstants<double>::pi * 1000.0 / sampleRate);
    SvfState state;
    double sumSquares = 0.0;

    for (int i = 0; i < 96000; ++i)
    {
        const auto x = std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        const auto o = processSvf (state, x, g, k, false);
        const auto y = output == 0 ? o.low : output == 1 ? o.band : o.high;

        // The first second is dropped to let the start-up transient die away. The second that is
        // measured holds a whole number of cycles for any integer frequency, so the mean square
        // has no partial-cycle error.
        if (i >= 48000)
            sumSquares += y * y;
    }

    // A sine of amplitude A has a mean square of A * A / 2, so doubling before the root gives the
    // amplitude, which is the gain for a unit input.
    return std::sqrt (2.0 * sumSquares / 48000.0);
}
} // namespace

TEST (VoiceDsp, ResidualsAtAndAroundTheDiscontinuity)
{
    // With d the distance from the step in samples, the step residual is -(1 - d)^2 after it and
    // +(1 - d)^2 before it, while the slope residual is (1 - d)^3 / 3 on both sides. For t 0.999
    // and dt 0.1, d is 0.01, giving 0.9801 and 0.970299 / 3. Phase 0 itself counts as after the
    // step.
    const struct
    {
        float t, dt, blep, blamp;
    } cases[] = {
        { 0.0f, 0.1f, -1.0f, 1.0f / 3.0f },     // on the step
        { 0.05f, 0.1f, -0.25f, 0.125f / 3.0f }, // half a sample after
        { 0.95f, 0.1f, 0.25f, 0.125f / 3.0f },  // half a sample before
        { 0.999f, 0.1f, 0.9801f, 0.970299f / 3.0f },
        { 0.1f, 0.1f, 0.0f, 0.0f }, // one whole sample away: untouched
        { 0.5f, 0.1f, 0.0f, 0.0f },
        { 0.0f, 0.0f, 0.0f, 0.0f }, // no increment: naive waveform
        { 0.99f, -0.1f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        EXPECT_NEAR (polyBlep (c.t, c.dt), c.blep, 1.0e-5f) << "t " << c.t << " dt " << c.dt;
        EXPECT_NEAR (polyBlamp (c.t, c.dt), c.blamp, 1.0e-5f) << "t " << c.t << " dt " << c.dt;
    }
}

TEST (VoiceDsp, NaiveWaveShapesWithoutIncrement)
{
    // The pulse is shifted by 1 - 2 * width to remove its DC: at width 0.05 it swings between 1.9
    // and -0.1. A phase equal to the width is already on the low side.
    const struct
    {
        int wave;
        float t, pulseWidth, expected;
    } cases[] = {
        { 0, 0.0f, 0.5f, -1.0f },   { 0, 0.25f, 0.5f, -0.5f },  { 0, 0.75f, 0.5f, 0.5f },   { 0, 0.999f, 0.5f, 0.998f },
        { 1, 0.25f, 0.5f, 1.0f },   { 1, 0.75f, 0.5f, -1.0f },  { 1, 0.0f, 0.05f, 1.9f },   { 1, 0.05f, 0.05f, -0.1f },
        { 1, 0.5f, 0.95f, 0.1f },   { 1, 0.96f, 0.95f, -1.9f }, { 2, 0.0f, 0.5f, -1.0f },   { 2, 0.25f, 0.5f, 0.0f },
        { 2, 0.5f, 0.5f, 1.0f },    { 2, 0.75f, 0.5f, 0.0f },   { 3, 0.0f, 0.5f, 0.0f },    { 3, 0.25f, 0.5f, 1.0f },
        { 3, 0.5f, 0.5f, 0.0f },    { 3, 0.75f, 0.5f, -1.0f },  { 3, 1.0f, 0.5f, 0.0f },    { 3, 1.5f, 0.5f, 0.0f },
        { 7, 0.25f, 0.5f, -0.5f },  { -1, 0.75f, 0.5f, 0.5f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (oscillatorSample (c.wave, c.t, 0.0f, c.pulseWidth), c.expected, 1.0e-4f)
            << "wave " << c.wave << " t " << c.t << " width " << c.pulseWidth;
}

TEST (VoiceDsp, OutOfRangeWaveIndexPlaysTheBandLimitedSaw)
{
    // Phases 0.003 and 0.998 lie within one increment of the wrap, so the fallback is compared
    // where the correction acts as well as on the plain ramp.
    for (auto t : { 0.0f, 0.003f, 0.4f, 0.998f })
    {
        const auto saw = oscillatorSample (0, t, 0.01f, 0.5f);
        EXPECT_EQ (oscillatorSample (7, t, 0.01f, 0.5f), saw);
        EXPECT_EQ (oscillatorSample (-1, t, 0.01f, 0.5f), saw);
        EXPECT_EQ (oscillatorSample (4, t, 0.01f, 0.5f), saw);
    }
}

TEST (VoiceDsp, SineTableFollowsSinAcrossTheCycle)
{
    float worst = 0.0f;

    // The upper limit is inclusive so that phase 1.0, the very end of the table's range, is read
    // too.
    for (int i = 0; i <= 10000; ++i)
    {
        const auto t = (float) i / 10000.0f;
        worst = std::max (worst, std::abs (oscillatorSample (3, t, 0.001f, 0.5f) - std::sin (6.2831855f * t)));
    }

    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_GT (oscillatorSample (3, 0.001f, 0.001f, 0.5f), 0.0f) << "the sine must rise from phase 0";
    EXPECT_NEAR (oscillatorSample (3, 1.0f, 0.001f, 0.5f), std::sin (6.2831855f), 1.0e-6f);
}

TEST (VoiceDsp, CorrectionsSuppressAliasing)
{
    // 4567 Hz at 44.1 kHz: harmonics fold back between the harmonics, where they can be measured.
    // The triangle's harmonics fall faster, so it has less to gain.
    const struct
    {
        int wave;
        // Largest allowed ratio of corrected to naive share: 0.1 demands at least a tenfold
        // reduction, 0.5 a halving.
        double maxShareOfNaive;
    } cases[] = { { 0, 0.1 }, { 1, 0.1 }, { 2, 0.5 } };

    for (const auto& c : cases)
    {
        const auto naive = aliasedPowerShare (c.wave, 4567.0f, 44100.0, false);
        const auto limited = aliasedPowerShare (c.wave, 4567.0f, 44100.0, true);
        EXPECT_LT (limited, naive * c.maxShareOfNaive) << "wave " << c.wave << ": naive " << naive << ", corrected " << limited;
    }
}

TEST (VoiceDsp, PulseIsCentredOnZeroAtEveryWidth)
{
    // The tightest cases are widths 0.05 and 0.95 at 40 samples per cycle, where the two edges are
    // just two samples apart.
    for (auto width : { 0.05f, 0.25f, 0.5f, 0.95f })
        for (int samplesPerCycle : { 40, 1000 })
            EXPECT_NEAR (meanOverOneCycle (width, samplesPerCycle), 0.0, 2.0e-3) << "width " << width << ", " << samplesPerCycle;
}

TEST (VoiceDsp, PulseEdgesSitAtZeroAndAtTheWidth)
{
    // The edge phases below sit half a sample either side of each step, inside the corrected
    // region, so the order must survive the smoothing.
    const auto dt = 0.01f;
    EXPECT_LT (pulseSample (0.995f, dt, 0.3f), pulseSample (0.005f, dt, 0.3f)) << "rising edge at phase 0";
    EXPECT_GT (pulseSample (0.295f, dt, 0.3f), pulseSample (0.305f, dt, 0.3f)) << "falling edge at the width";
    // Away from the edges the levels are 2 * (1 - 0.3) = 1.4 and -2 * 0.3 = -0.6. Weighted by
    // their durations they cancel: 0.3 * 1.4 - 0.7 * 0.6 = 0.
    EXPECT_NEAR (pulseSample (0.15f, dt, 0.3f), 1.4f, 1.0e-6f);
    EXPECT_NEAR (pulseSample (0.65f, dt, 0.3f), -0.6f, 1.0e-6f);
}

TEST (VoiceDsp, FilterResponseAtDcAndAtTheCutoff)
{
    // The standard second-order responses: at the cutoff each output has gain 1/k.
    const struct
    {
        int output; // 0 low, 1 band, 2 high
        // k is the damping, so a smaller k means more resonance: 0.2 gives a gain of 5 at the
        // cutoff. The 10 kHz figures include the frequency warping of the tan mapping; an analogue
        // low-pass would give about 0.0099 instead of 0.0073 and miss the tolerance.
        double frequency, k, gain, tolerance;
    } cases[] = {
        { 0, 1000.0, 2.0, 0.5, 0.01 },     { 1, 1000.0, 2.0, 0.5, 0.01 },    { 2, 1000.0, 2.0, 0.5, 0.01 },
        { 1, 1000.0, 0.2, 5.0, 0.1 },      { 0, 20.0, 1.414, 1.0, 0.01 },    { 2, 20.0, 1.414, 0.0004, 0.0003 },
        { 0, 10000.0, 2.0, 0.0073, 0.001 }, { 2, 10000.0, 2.0, 0.993, 0.01 }, { 1, 20.0, 2.0, 0.02, 0.001 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (svfGain (c.frequency, c.k, c.output), c.gain, c.tolerance)
            << "output " << c.output << " at " << c.frequency << " Hz, k " << c.k;
}

// The identity low + k * band + high = x must hold on every tick, not just in steady state, so the
// input mixes a sine with a jump every seventh sample.
TEST (VoiceDsp, FilterOutputsSumToTheInput)
{
    SvfState state;
    const auto g = 0.3, k = 0.7;

    for (int i = 0; i < 200; ++i)
    {
        const auto x = std::sin (0.37 * i) + (i % 7 == 0 ? 0.5 : 0.0);
        const auto o = processSvf (state, x, g, k, false);
        EXPECT_NEAR (o.low + k * o.band + o.high, x, 1.0e-12);
    }
}

TEST (VoiceDsp, SaturationBendsOnlyTheBandStateAboveTheKnee)
{
    // With g = 0 the tick leaves both states as they are, so only the limit acts.
    const auto ceiling = [] (double v) { return std::copysign (0.7 + 0.30000000000000004 * std::tanh ((std::abs (v) - 0.7) / 0.30000000000000004), v); };

    const struct
    {
        double ic1, expectedSaturated;
    } cases[] = { { 0.7, 0.7 }, { -0.7, -0.7 }, { 0.5, 0.5 }, { 5.0, ceiling (5.0) }, { -5.0, ceiling (-5.0) }, { 0.8, ceiling (0.8) } };

    for (const auto& c : cases)
    {
        // The second state starts at 3.0, far above the knee, so any limiting applied to it would
        // show.
        SvfState saturated { c.ic1, 3.0 };
        const auto out = processSvf (saturated, 0.0, 0.0, 0.5, true);
        EXPECT_NEAR (saturated.ic1eq, c.expectedSaturated, 1.0e-15) << c.ic1;
        EXPECT_EQ (saturated.ic2eq, 3.0) << "the low-pass state is never limited";
        EXPECT_EQ (out.band, c.ic1) << "outputs are taken before the limit";
        EXPECT_LT (std::abs (saturated.ic1eq), 1.0);

        SvfState free { c.ic1, 3.0 };
        processSvf (free, 0.0, 0.0, 0.5, false);
        EXPECT_EQ (free.ic1eq, c.ic1) << "no limit without saturate";
    }

    EXPECT_GT (ceiling (5.0), 0.99999);
    EXPECT_LT (ceiling (5.0), 1.0);
}

TEST (VoiceDsp, NonFiniteStateIsClearedOnlyWhenSaturating)
{
    const struct
    {
        // Expected first state after one saturating tick. NaN passes through tanh unchanged and is
        // then reset to 0, whereas infinity bends to 0.7 + 0.3 = 1 and stays. The second state is
        // not bent, so it is reset in both cases.
        double input, band;
    } cases[] = {
        { notANumber, 0.0 },
        { std::numeric_limits<double>::infinity(), 1.0 }, // bent to the ceiling before the finiteness check
    };

    for (const auto& [input, band] : cases)
    {
        SvfState saturated;
        processSvf (saturated, input, 0.2, 0.1, true);
        EXPECT_EQ (saturated.ic1eq, band);
        EXPECT_EQ (saturated.ic2eq, 0.0);

        SvfState free;
        processSvf (free, input, 0.2, 0.1, false);
        EXPECT_FALSE (std::isfinite (free.ic1eq));
        EXPECT_FALSE (std::isfinite (free.ic2eq));
    }
}

TEST (SubLfoShape, WaveformsAtKnownPhases)
{
    const struct
    {
        int shape;
        double phase;
        float expected;
    } cases[] = {
        { 0, 0.0, 0.0f },  { 0, 0.125, 0.5f }, { 0, 0.25, 1.0f },  { 0, 0.5, 0.0f },   { 0, 0.75, -1.0f }, { 0, 0.875, -0.5f },
        { 1, 0.0, 1.0f },  { 1, 0.49, 1.0f },  { 1, 0.5, -1.0f },  { 1, 0.99, -1.0f },
        { 2, 0.0, 1.0f },  { 2, 0.25, 0.5f },  { 2, 0.5, 0.0f },   { 2, 0.75, -0.5f },
        { 4, 0.3, 0.0f },  { -1, 0.3, 0.0f },  { 99, 0.8, 0.0f },
    };

    for (const auto& c : cases)
    {
        // With no increment the sample index must have no effect; the other LFO starts at phase 0
        // and reaches the same phase by index, for example 0.125 at index 125.
        SubLfo steady { c.shape, c.phase, 0.0, 0 };
        SubLfo moving { c.shape, 0.0, 0.001, 0 };

        for (int n : { 0, 1, 511 })
            EXPECT_NEAR (steady.valueAt (n), c.expected, 1.0e-6f) << "shape " << c.shape << " phase " << c.phase << " index " << n;

        EXPECT_NEAR (moving.valueAt ((int) std::lround (c.phase * 1000.0)), c.expected, 1.0e-5f)
            << "shape " << c.shape << " reached at phase " << c.phase;
    }
}

TEST (SubLfoShape, PhaseWrapsIntoTheNextCycle)
{
    SubLfo saw { 2, 0.9, 0.01, 0 };
    // 0.9 + 35 * 0.01 = 1.25, which wraps to phase 0.25 of the falling saw.
    EXPECT_NEAR (saw.valueAt (35), 1.0f - 2.0f * 0.25f, 1.0e-5f);
}

TEST (SubLfoShape, SampleAndHoldDependsOnlyOnTheAbsoluteCycle)
{
    SubLfo lfo { 3, 0.0, 0.01, 41 };
    const auto held = lfo.valueAt (0);

    for (int n = 1; n < 100; ++n)
        ASSERT_EQ (lfo.valueAt (n), held) << n;

    EXPECT_NE (lfo.valueAt (100), held) << "a new cycle takes a new value";

    // Copied after several reads: equal results show that reading leaves no trace in the LFO and
    // that indices can be read in any order.
    const auto copy = lfo;
    for (int n : { 0, 150, 777 })
        EXPECT_EQ (copy.valueAt (n), lfo.valueAt (n));

    // A later block starts with the cycle count advanced; the same absolute cycle holds the same value.
    SubLfo earlier { 3, 0.9, 0.01, 7 };
    // The earlier block reaches 0.9 + 20 * 0.01 = 1.1, one wrap past cycle 7, and so lands in
    // cycle 8 as well.
    SubLfo later { 3, 0.1, 0.01, 8 };
    EXPECT_EQ (earlier.valueAt (20), later.valueAt (0));

    // The hash of absolute cycle 0 is 0, the bottom of the range, and the count wraps at 2^32.
    EXPECT_EQ ((SubLfo { 3, 0.5, 0.0, 0 }.valueAt (0)), -1.0f);
    // Phase 0.5 + 0.6 = 1.1 adds one cycle to the largest 32-bit count, which wraps to 0.
    EXPECT_EQ ((SubLfo { 3, 0.5, 0.01, 0xFFFFFFFFu }.valueAt (60)), -1.0f);
}

TEST (SubLfoShape, SampleAndHoldSpreadsOverTheRange)
{
    double sum = 0.0;
    float lowest = 1.0f, highest = -1.0f;

    // Starts at 1 because cycle 0 is pinned to -1 and would meet the lower limit by itself.
    for (uint32_t cycle = 1; cycle <= 10000; ++cycle)
    {
        const auto v = SubLfo { 3, 0.0, 0.0, cycle }.valueAt (0);
        sum += v;
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }

    EXPECT_GE (lowest, -1.0f);
    EXPECT_LE (highest, 1.0f);
    EXPECT_LT (lowest, -0.99f);
    EXPECT_GT (highest, 0.99f);
    // The mean of 10000 uniform values has a standard error near 0.006, so the tolerance is about
    // five of them.
    EXPECT_NEAR (sum / 10000.0, 0.0, 0.03);
}

TEST (Noise, Xorshift32Sequence)
{
    // Marsaglia's published first output for this seed.
    uint32_t state = 2463534242u;
    const auto first = nextNoise (state);
    EXPECT_EQ (state, 723471715u);
    EXPECT_EQ (first, 723471715.0f / 2147483648.0f);

    // Shifts and XORs of zero give zero, so a zero state never leaves zero and the output is
    // silence. A seed must be nonzero to produce noise.
    uint32_t zero = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (nextNoise (zero), 0.0f);
    EXPECT_EQ (zero, 0u);
}

TEST (Noise, WhiteAndWithinRange)
{
    uint32_t state = 0x9E3779B9u;
    double sum = 0.0, sumSquares = 0.0, lagProduct = 0.0;
    float previous = 0.0f, lowest = 1.0f, highest = -1.0f;
    constexpr int count = 200000;

    for (int i = 0; i < count; ++i)
    {
        const auto v = nextNoise (state);
        sum += v;
        sumSquares += (double) v * v;
        lagProduct += (double) v * previous;
        previous = v;
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }

    EXPECT_GE (lowest, -1.0f);
    EXPECT_LT (highest, 1.0f);
    EXPECT_NEAR (sum / count, 0.0, 0.01);
    EXPECT_NEAR (sumSquares / count, 1.0 / 3.0, 0.01) << "uniform over [-1, 1)";
    // The product with the preceding value averages to zero for white noise; a smoothed or
    // alternating sequence would push it away from zero even with a correct mean and variance.
    EXPECT_NEAR (lagProduct / count, 0.0, 0.01) << "successive values uncorrelated";
}
