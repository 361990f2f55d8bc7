#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdint>

// Per-sample building blocks of the voice: band-limited oscillators, the
// state-variable filter tick and the noise step. All allocation-free.

// Residual of a unit step at phase 0, spread over the sample on either side.
inline float polyBlep (float t, float dt) noexcept
{
    if (dt <= 0.0f)
        return 0.0f;

    if (t < dt)
    {
        const auto x = t / dt;
        return (x + x) - x * x - 1.0f;
    }

    if (t > 1.0f - dt)
    {
        const auto x = (t - 1.0f) / dt;
        return x * x + x + x + 1.0f;
    }

    return 0.0f;
}

// Integrated step residual, for the slope corners of the triangle.
inline float polyBlamp (float t, float dt) noexcept
{
    if (dt <= 0.0f)
        return 0.0f;

    if (t < dt)
    {
        const auto x = t / dt - 1.0f;
        return x * -0.33333334f * x * x;
    }

    if (t > 1.0f - dt)
    {
        const auto x = (t - 1.0f) / dt + 1.0f;
        return x * 0.33333334f * x * x;
    }

    return 0.0f;
}

// Rising edge at t = 0, falling edge at t = width; the naive pulse's mean is
// subtracted so that every width sits centred on zero.
inline float pulseSample (float t, float dt, float width) noexcept
{
    const auto naive = t < width ? 1.0f : -1.0f;
    auto t2 = t - width;

    if (t2 < 0.0f)
        t2 += 1.0f;

    return polyBlep (t, dt) + naive - polyBlep (t2, dt) - (2.0f * width - 1.0f);
}

inline constexpr float sineTableRange = 6.2831855f;

// Shared by every voice. Built on first use; SubVoice's constructor asks for it
// so that the build happens on the thread that creates the voices, never in a block.
inline const juce::dsp::LookupTableTransform<float>& sineTable()
{
    static const juce::dsp::LookupTableTransform<float> table ([] (float x) { return std::sin (x); },
                                                               0.0f, sineTableRange, 1024);
    return table;
}

enum OscillatorWave
{
    sawWave = 0,
    squareWave = 1,
    triangleWave = 2,
    sineWave = 3
};

inline float oscillatorSample (int wave, float t, float dt, float pulseWidth) noexcept
{
    switch (wave)
    {
        case squareWave:
            return pulseSample (t, dt, pulseWidth);

        case triangleWave:
        {
            const auto tri = t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
            auto t2 = t + 0.5f;

            if (t2 >= 1.0f)
                t2 -= 1.0f;

            const auto s = 8.0f * dt;
            return (polyBlamp (t, dt) * s + tri) - polyBlamp (t2, dt) * s;
        }

        case sineWave:
            return sineTable().processSample (juce::jlimit (0.0f, sineTableRange, t * sineTableRange));

        default:
            return (2.0f * t - 1.0f) - polyBlep (t, dt);
    }
}

struct SvfState
{
    double ic1eq = 0.0; // band-pass integrator
    double ic2eq = 0.0; // low-pass integrator
};

struct SvfOutputs
{
    double low, band, high;
};

inline constexpr double svfSaturationKnee = 0.7;

// The 24 dB slope's second stage: damping sqrt 2 whatever the resonance.
inline constexpr double secondStageDamping = 1.4142135623730951;

// The first stage's damping k (1/Q) for a resonance of 0..1: 2 without resonance, 0 near
// 0.985 and -0.18 at full resonance, where the stage oscillates by itself. The voice filters
// with it and the processor reports it for the page's filter curve.
inline double dampingForResonance (float resonance) noexcept
{
    const auto r = juce::jlimit (0.0, 1.0, (double) resonance);
    return 2.0 * std::pow (1.0 - r, 0.6) - 0.18 * std::pow (r, 8.0);
}

// One tick of a trapezoidal state-variable filter (g = tan(pi fc / fs), k = 1/Q).
// With saturate set, the band-pass state is bent smoothly towards 1.0 above the
// knee, and a state that has blown up is cleared, so self-oscillation stays bounded.
inline SvfOutputs processSvf (SvfState& state, double x, double g, double k, bool saturate) noexcept
{
    const auto a1 = 1.0 / ((g + k) * g + 1.0);
    const auto a2 = a1 * g;
    const auto a3 = a2 * g;

    const auto d = x - state.ic2eq;
    const auto bp = a1 * state.ic1eq + a2 * d;
    const auto lp = a3 * d + (a2 * state.ic1eq + state.ic2eq);

    state.ic1eq = 2.0 * bp - state.ic1eq;
    state.ic2eq = 2.0 * lp - state.ic2eq;

    if (saturate)
    {
        const auto magnitude = std::abs (state.ic1eq);

        if (magnitude > svfSaturationKnee)
        {
            constexpr auto c = 1.0 - svfSaturationKnee;
            const auto sign = state.ic1eq < 0.0 ? -1.0 : 1.0;
            // tanh (y) written as 1 - 2 / (e^2y + 1): the same values to within about
            // 1e-16, and one exp() costs far less than tanh() in this per-sample loop.
            const auto y = (magnitude - svfSaturationKnee) / c;
            const auto bent = 1.0 - 2.0 / (std::exp (2.0 * y) + 1.0);
            state.ic1eq = sign * (bent * c + svfSaturationKnee);
        }

        if (! std::isfinite (state.ic1eq))
            state.ic1eq = 0.0;

        if (! std::isfinite (state.ic2eq))
            state.ic2eq = 0.0;
    }

    return { lp, bp, x - bp * k - lp };
}

// Marsaglia's xorshift32 (13, 17, 5), scaled to [-1, 1). A state of 0 stays 0.
inline float nextNoise (uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (int32_t) state * 4.656613e-10f;
}
