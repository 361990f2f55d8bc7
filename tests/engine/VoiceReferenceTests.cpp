// SubVoice against a plain per-sample model of the voice, written here from the formulas
// alone: no caching, no hoisting, every coefficient recomputed on every sample. Whatever
// SubVoice does to render faster must leave its output within 1e-6 of this model.

#include "SubVoice.h"
#include "VoiceGroup.h"
#include "VoiceMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
namespace model
{
// Correction added around a jump at phase 0 to round it off. It reaches from one increment before
// the wrap to one after: with dt = 0.01, t = 0.995 gives 0.25, t = 0 gives -1 and t = 0.005 gives
// -0.25. Elsewhere it is zero.
float polyBlep (float t, float dt)
{
    // A zero increment would divide by zero below, and a phase that stands still has no edge to
    // smooth.
    if (dt <= 0.0f)
        return 0.0f;

    if (t < dt)
    {
        const float x = t / dt;
        return (x + x) - x * x - 1.0f;
    }

    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt;
        return x * x + x + x + 1.0f;
    }

    return 0.0f;
}

// Counterpart of polyBlep for a corner, where the slope jumps instead of the value. The cubic
// peaks at one third at the corner itself and falls to zero one increment away on either side.
float polyBlamp (float t, float dt)
{
    if (dt <= 0.0f)
        return 0.0f;

    if (t < dt)
    {
        const float x = t / dt - 1.0f;
        return x * -0.33333334f * x * x;
    }

    if (t > 1.0f - dt)
    {
        const float x = (t - 1.0f) / dt + 1.0f;
        return x * 0.33333334f * x * x;
    }

    return 0.0f;
}

// Pulse that is high for phases below w. Its rising edge at phase 0 and falling edge at w each get
// a polyBlep with the matching sign. Subtracting 2w - 1 removes the mean: at w = 0.3 the levels
// become 1.4 and -0.6, which average to zero over a cycle.
float pulse (float t, float dt, float w)
{
    const float naive = t < w ? 1.0f : -1.0f;
    // Phase measured from the falling edge and brought back into 0 to 1, so t = 0.1 with w = 0.3
    // becomes 0.8.
    float t2 = t - w;

    if (t2 < 0.0f)
        t2 += 1.0f;

    return polyBlep (t, dt) + naive - polyBlep (t2, dt) - (2.0f * w - 1.0f);
}

// Reads a 1024-point table instead of calling std::sin per sample. Interpolating between points
// that far apart errs by up to about 5e-6, more than the 1e-6 the tests allow, so the table is
// part of the expected sound. It is built once, on the first call.
float sine (float t)
{
    static const juce::dsp::LookupTableTransform<float> table ([] (float x) { return std::sin (x); }, 0.0f, 6.2831855f, 1024);
    return table.processSample (juce::jlimit (0.0f, 6.2831855f, t * 6.2831855f));
}

// Picks the waveform by number: 1 pulse, 2 triangle, 3 sine, and any other value, negative ones
// included, falls through to the saw. The pulse width matters to wave 1 alone.
float oscillator (int wave, float t, float dt, float pw)
{
    if (wave == 1)
        return pulse (t, dt, pw);

    if (wave == 2)
    {
        // Runs from -1 at phase 0 up to 1 at phase 0.5 and back. The slope flips between -4 and 4
        // per cycle, a change of 8, hence the 8 * dt scale on the corner corrections: added at the
        // bottom corner, subtracted at the top one, which t2 brings to phase 0.
        const float tri = t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
        float t2 = t + 0.5f;

        if (t2 >= 1.0f)
            t2 -= 1.0f;

        const float s = 8.0f * dt;
        return (polyBlamp (t, dt) * s + tri) - polyBlamp (t2, dt) * s;
    }

    if (wave == 3)
        return sine (t);

    return (2.0f * t - 1.0f) - polyBlep (t, dt);
}

// Memory of one filter stage, carried from sample to sample. Two stages in series need one each.
struct Stage
{
    double ic1eq = 0.0, ic2eq = 0.0;
};

struct StageOut
{
    double low, band, high;
};

// One sample of a state-variable filter with trapezoidal integration, where g sets the cutoff and
// k the damping. Solving for bp and lp together avoids a delay in the feedback path. The states in
// s are updated after the outputs are computed, so saturation shapes the following samples, not
// this one.
StageOut svf (Stage& s, double x, double g, double k, bool saturate)
{
    // The divisor stays positive even at the lowest damping used here, -0.18, because g * g - 0.18
    // * g + 1 has no real root.
    const double a1 = 1.0 / ((g + k) * g + 1.0);
    const double a2 = a1 * g;
    const double a3 = a2 * g;
    const double d = x - s.ic2eq;
    const double bp = a1 * s.ic1eq + a2 * d;
    const double lp = a3 * d + (a2 * s.ic1eq + s.ic2eq);
    s.ic1eq = 2.0 * bp - s.ic1eq;
    s.ic2eq = 2.0 * lp - s.ic2eq;

    if (saturate)
    {
        // Above 0.7 the band state is bent by tanh towards a limit of 1, keeping its sign: 1.0
        // becomes about 0.93. Negative damping adds energy on every sample, and this bounds it.
        if (std::abs (s.ic1eq) > 0.7)
        {
            const double c = 1.0 - 0.7;
            const double sign = s.ic1eq < 0.0 ? -1.0 : 1.0;
            s.ic1eq = sign * (std::tanh ((std::abs (s.ic1eq) - 0.7) / c) * c + 0.7);
        }

        // A NaN fails the comparison above and passes through unchanged; left in the state it
        // would come back on every later sample. Starting again from zero lets the filter recover.
        if (! std::isfinite (s.ic1eq))
            s.ic1eq = 0.0;

        if (! std::isfinite (s.ic2eq))
            s.ic2eq = 0.0;
    }

    return { lp, bp, x - bp * k - lp };
}

// LFO output n samples after the block's snapshot. The position is multiplied out from the
// snapshot rather than accumulated, so the result does not depend on how the block is split.
float lfoValue (const SubLfo& lfo, int n)
{
    const double p = (double) n * lfo.increment + lfo.phase;
    const float f = (float) (p - std::floor (p));

    switch (lfo.shape)
    {
        // Triangle that starts at 0, reaches 1 at a quarter cycle and -1 at three quarters.
        case 0: return f < 0.25f ? 4.0f * f : (f < 0.75f ? 2.0f - 4.0f * f : 4.0f * f - 4.0f);
        case 1: return f < 0.5f ? 1.0f : -1.0f;
        case 2: return 1.0f - 2.0f * f;
        case 3:
        {
            // Sample and hold: the whole-cycle number plus the seed is hashed, so the value holds
            // for one cycle and can be recomputed at any n. The unsigned sum may wrap. The last
            // step maps the 32-bit range onto -1 to 1.
            uint32_t h = lfo.seed + (uint32_t) (int64_t) std::floor (p);
            h ^= h >> 16;
            h *= 0x7FEB352Du;
            h ^= h >> 15;
            h *= 0x846CA68Bu;
            h ^= h >> 16;
            return (float) h * 4.656612873077393e-10f - 1.0f;
        }
        default: return 0.0f;
    }
}

// Xorshift generator returning values from -1 to 1. It advances the caller's state, which must not
// be zero, since shifts and xors would keep it at zero.
float noise (uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return (float) (int32_t) s * 4.656613e-10f;
}

// Loops rather than subtracting once, so an increment larger than a whole cycle still ends inside
// 0 to 1.
void wrap (float& phase)
{
    while (phase >= 1.0f)
        phase -= 1.0f;

    while (phase < 0.0f)
        phase += 1.0f;
}

bool sameEnvelope (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b)
{
    return juce::exactlyEqual (a.attack, b.attack) && juce::exactlyEqual (a.decay, b.decay)
        && juce::exactlyEqual (a.sustain, b.sustain) && juce::exactlyEqual (a.release, b.release);
}

// Equal temperament with note 69 at 440 Hz, so note 57 gives 220 Hz.
float noteFrequency (int n)
{
    return (float) (440.0 * std::pow (2.0, (n - 69) / 12.0));
}

// Frequency factor for a wheel position, two semitones either way with 8192 as the centre.
// Position 12000 is 3808 / 8192 * 2, about 0.93 semitones up, a factor of about 1.055.
float bendRatio (int wheel)
{
    return (float) std::pow (2.0, ((wheel - 8192) / 8192.0 * 2.0) / 12.0);
}

// The voice, one sample at a time, straight from its formulas.
struct Voice
{
    double sampleRate = 44100.0;
    float osc1Phase = 0.0f, osc2Phase = 0.0f, subPhase = 0.0f;
    // Two separate noise streams. Each new sound restarts noiseState, whereas excitationState runs
    // on from note to note and goes back to its seed in prepare.
    uint32_t noiseState = 0x9E3779B9u, excitationState = 0x2545F491u;
    double onePoleState = 0.0;
    Stage svf1, svf2;
    juce::ADSR filterEnv, ampEnv;
    // The pending settings are the latest ones asked for, the applied ones are those the envelopes
    // run on. They differ while a released note holds changes back.
    juce::ADSR::Parameters filterPending { 0.005f, 0.3f, 0.4f, 0.2f }, ampPending { 0.005f, 0.3f, 0.8f, 0.1f };
    juce::ADSR::Parameters filterApplied = filterPending, ampApplied = ampPending;
    bool released = false, active = false;
    // Multiplicative smoothing moves by ratios and cannot pass through zero, so it begins at a
    // real frequency.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> pitch { 440.0f };
    double glideSeconds = 0.0;
    VoiceParams p;
    int note = 69, wheel = 8192;
    float velocity = 1.0f, bend = 1.0f;
    // Values from the last rendered sample, which the tests compare with the voice's getters.
    double lastCutoff = 2000.0, lastK = 1.4;
    float lastFilterEnv = 0.0f, lastAmpEnv = 0.0f;

    // Hands settings to the envelopes when they differ from those in use, since juce::ADSR
    // recomputes its rates on each setParameters call.
    void applyEnvelopes()
    {
        if (! sameEnvelope (filterPending, filterApplied))
        {
            filterEnv.setParameters (filterPending);
            filterApplied = filterPending;
        }

        if (! sameEnvelope (ampPending, ampApplied))
        {
            ampEnv.setParameters (ampPending);
            ampApplied = ampPending;
        }
    }

    // The sample rate goes in before the envelope settings because their per-sample rates are
    // derived from it. The glide length is in whole samples with a floor of 0.1 ms: no glide at 48
    // kHz gives floor(4.8) = 4 steps. Phases and filter states are left for the next note start to
    // clear.
    void prepare (double sr)
    {
        filterEnv.setSampleRate (sr);
        ampEnv.setSampleRate (sr);
        sampleRate = sr;
        filterEnv.setParameters (filterPending);
        ampEnv.setParameters (ampPending);
        released = false;
        filterApplied = filterPending;
        ampApplied = ampPending;
        pitch.reset ((int) std::floor (std::max (glideSeconds, 0.0001) * sr));
        excitationState = 0x2545F491u;
    }

    // Takes the parameters for the coming block and clamps most of the continuous ones. The cutoff
    // is limited later, per sample, once its modulation is known, and unknown wave, type and slope
    // numbers pass through to the fallback branches.
    void setParameters (const VoiceParams& in)
    {
        p = in;
        p.pulseWidth = juce::jlimit (0.05f, 0.95f, in.pulseWidth);
        p.osc2Ratio = std::max (in.osc2Ratio, 0.001f);
        for (auto* v : { &p.osc2Level, &p.subLevel, &p.noiseLevel, &p.resonance, &p.keyTrack, &p.velToFilter, &p.lfoToCutoff, &p.lfoToPw })
            *v = juce::jlimit (0.0f, 1.0f, *v);
        p.filterEnvAmount = juce::jlimit (-1.0f, 1.0f, in.filterEnvAmount);
        p.lfoToPitch = std::max (in.lfoToPitch, 0.0f);

        filterPending = in.filterEnvParams;
        ampPending = in.ampEnvParams;

        // juce::ADSR sets its release rate from the level at note-off, and new settings would
        // replace that rate mid-release. Changes therefore wait as pending until the next note
        // that restarts the envelopes.
        if (! released)
            applyEnvelopes();

        const double g = std::max ((double) in.glide, 0.0);

        // Resetting the smoother ends a glide by jumping to its target, so it must happen on a
        // real change and not on each block. The pitch is kept at 1 Hz or above because the
        // multiplicative smoother cannot hold zero.
        if (std::abs (g - glideSeconds) > 1e-9)
        {
            glideSeconds = g;
            pitch.reset ((int) std::floor (std::max (g, 0.0001) * sampleRate));
            pitch.setCurrentAndTargetValue (std::max (pitch.getTargetValue(), 1.0f));
        }
    }

    void resetSound()
    {
        noiseState = 0x9E3779B9u;
        osc1Phase = osc2Phase = subPhase = 0.0f;
        onePoleState = 0.0;
        svf1 = {};
        svf2 = {};
    }

    // Begins a note from zeroed phases and filter states with the pitch set at once. Pending
    // envelope settings go in before noteOn, which acts on the current rates. The envelopes are
    // not reset, so a voice that still sounds attacks from the level it has reached.
    void startNote (int n, float vel, int w)
    {
        note = n;
        wheel = w;
        velocity = juce::jlimit (0.0f, 1.0f, vel);
        bend = bendRatio (w);
        resetSound();
        pitch.setCurrentAndTargetValue (noteFrequency (n));
        released = false;
        applyEnvelopes();
        filterEnv.noteOn();
        ampEnv.noteOn();
        active = true;
    }

    // Note start for one voice shared by successive notes. If it already sounds, the pitch glides
    // and the oscillators and filter run on; if not, everything starts afresh. Without a retrigger
    // a sounding voice also keeps its old velocity and envelope position.
    void startMonoNote (int n, float vel, bool retrigger)
    {
        const bool wasActive = active;
        note = n;
        bend = bendRatio (wheel);

        if (retrigger || ! wasActive)
            velocity = juce::jlimit (0.0f, 1.0f, vel);

        if (wasActive)
        {
            pitch.setTargetValue (noteFrequency (n));
        }
        else
        {
            resetSound();
            pitch.setCurrentAndTargetValue (noteFrequency (n));
        }

        if (retrigger || ! wasActive)
        {
            released = false;
            applyEnvelopes();
            // Unlike startNote, this drops both levels to zero first, so a retriggered attack
            // climbs from silence.
            filterEnv.reset();
            ampEnv.reset();
            filterEnv.noteOn();
            ampEnv.noteOn();
        }

        active = true;
    }

    // Moves the pitch target alone; velocity, envelopes and filter states carry on as they were.
    void glideToNote (int n)
    {
        note = n;
        bend = bendRatio (wheel);
        pitch.setTargetValue (noteFrequency (n));
    }

    // The voice stays active while it fades. Render clears the flags once the amplitude envelope
    // has run out.
    void releaseNote()
    {
        released = true;
        filterEnv.noteOff();
        ampEnv.noteOff();
    }

    // Silences the voice without a fade, the match for stopNote with tail-off set to false.
    void stopAtOnce()
    {
        released = active = false;
        filterEnv.reset();
        ampEnv.reset();
    }

    void moveWheel (int w)
    {
        wheel = w;
        bend = bendRatio (w);
    }

    // Routes one sample through the chosen slope and type. Slope 0 uses a one-pole filter, slope 1
    // one state-variable stage, and any other number two in series.
    double filter (double x, double g, double k, bool saturate)
    {
        // Selects the response from a stage's outputs. The notch subtracts the damped band signal
        // from the input, so it must be given the same input and damping the stage ran with.
        // Unlisted types give the low-pass.
        const auto pick = [] (const StageOut& o, int type, double in, double damping)
        {
            switch (type)
            {
                case 1: return o.high;
                case 2: return o.band;
                case 3: return in - damping * o.band;
                default: return o.low;
            }
        };

        if (p.filterSlope == 0)
        {
            // The one-pole covers low-pass and high-pass and ignores k, so resonance does not
            // shape those two. The remaining types have no one-pole form here and take the first
            // state-variable stage instead.
            const double v = (g / (g + 1.0)) * (x - onePoleState);
            const double lp = onePoleState + v;
            onePoleState = lp + v;

            if (p.filterType == 0)
                return lp;

            if (p.filterType == 1)
                return x - lp;

            return pick (svf (svf1, x, g, k, saturate), p.filterType, x, k);
        }

        const double x2 = pick (svf (svf1, x, g, k, saturate), p.filterType, x, k);

        if (p.filterSlope == 1)
            return x2;

        // The second stage has a fixed damping of the square root of 2 and no saturation, which
        // leaves the resonance to the first stage.
        return pick (svf (svf2, x2, g, 1.4142135623730951, false), p.filterType, x2, 1.4142135623730951);
    }

    // Adds num samples to out from start onwards, so several voices can be summed into one buffer.
    // Each sample goes through envelopes, LFO, pitch, oscillators, mix, filter and level in turn.
    void render (std::vector<float>& out, int start, int num)
    {
        // A finished or unstarted envelope leaves the output, the phases and the last values
        // untouched and just clears the flags.
        if (! ampEnv.isActive())
        {
            active = released = false;
            return;
        }

        // Envelope depth, blended between full and velocity-scaled. With an amount of 0.6,
        // velToFilter 0.5 and velocity 0.7 it is 0.6 * (0.5 + 0.35) = 0.51.
        const double depth = (double) p.filterEnvAmount * ((1.0 - (double) p.velToFilter) + (double) velocity * (double) p.velToFilter);
        // Key tracking in octaves around note 60: note 72 at full tracking raises the cutoff by
        // one octave.
        const double keyOffset = (note - 60) * (double) p.keyTrack / 12.0;

        for (int i = 0; i < num; ++i)
        {
            const float fEnv = filterEnv.getNextSample();
            const float aEnv = ampEnv.getNextSample();
            const bool lfoOn = p.lfoToCutoff > 0.0f || p.lfoToPitch > 0.0f || p.lfoToPw > 0.0f;
            // The LFO snapshot belongs to the start of the block, so the offset must include
            // start; otherwise each later piece of a split block would repeat the beginning.
            const float lfo = lfoOn ? lfoValue (p.lfoState, start + i) : 0.0f;

            // The bend multiplies the smoothed pitch from outside, so a wheel move acts at once
            // even during a glide.
            float freq = pitch.getNextValue() * bend;

            if (p.lfoToPitch > 0.0f)
                freq = exp2f (p.lfoToPitch * lfo * 0.083333336f) * freq;

            float pw = p.pulseWidth;

            if (p.lfoToPw > 0.0f)
                pw = juce::jlimit (0.05f, 0.95f, p.lfoToPw * lfo * 0.44999999f + p.pulseWidth);

            const float dt1 = (float) (freq / sampleRate);
            // The oscillator is read before its phase advances, so the first sample of a note
            // plays at phase 0.
            const float s1 = oscillator (p.oscWave, osc1Phase, dt1, pw);
            osc1Phase += dt1;
            wrap (osc1Phase);

            const float dt2 = (float) ((p.osc2Ratio * freq) / sampleRate);
            const float s2 = oscillator (p.osc2Wave, osc2Phase, dt2, pw);
            osc2Phase += dt2;
            wrap (osc2Phase);

            const float dt3 = (float) ((freq * 0.5f) / sampleRate);
            const float s3 = pulse (subPhase, dt3, 0.5f);
            subPhase += dt3;
            wrap (subPhase);

            // Drawn even when the noise level is zero, so the sequence does not depend on the mix
            // settings.
            const float n = noise (noiseState);
            const float mix = ((s2 * p.osc2Level + s1) + s3 * p.subLevel) + n * p.noiseLevel;

            // All modulation adds up in octaves before one exponential: up to 3 from the LFO and 7
            // from the envelope. A cutoff of 800 Hz with LFO depth 0.5 at its peak and nothing
            // else rises 1.5 octaves to about 2263 Hz.
            double fc = (double) p.cutoff * std::exp2 ((double) p.lfoToCutoff * lfo * 3.0 + ((double) fEnv * depth * 7.0 + keyOffset));
            // Limits the cutoff to 20 Hz at the bottom and 20 kHz or 0.45 of the sample rate at
            // the top, which is 19845 Hz at 44.1 kHz. Staying under half the rate keeps the
            // tangent below its pole.
            fc = fc < 20.0 ? 20.0 : std::min (fc, std::min (0.45 * sampleRate, 20000.0));
            const double g = std::tan (juce::MathConstants<double>::pi * fc / sampleRate);

            const double r = juce::jlimit (0.0, 1.0, (double) p.resonance);
            // Damping falls as resonance rises: 2 at r = 0, about 0.42 at 0.9 and -0.18 at 1,
            // where the filter rings by itself. Saturation is switched on for k below 0.6.
            const double k = 2.0 * std::pow (1.0 - r, 0.6) - 0.18 * std::pow (r, 8.0);
            // Excitation fades in as damping drops from 0.12 to 0 and then stays at 0.001. A
            // filter with all-zero states and no input could not begin to oscillate without it.
            const double e = juce::jlimit (0.0, 1.0, (0.12 - k) / 0.12) * 0.001;
            const double x = (double) noise (excitationState) * e + mix;

            // Lowers the level as resonance rises, to two thirds at full resonance.
            double y = filter (x, g, k, k < 0.6) * (1.0 / (0.5 * p.resonance + 1.0));

            if (! std::isfinite (y))
                y = 0.0;

            out[(size_t) (start + i)] += (float) y * aEnv * velocity;
            lastCutoff = fc;
            lastK = k;
            lastFilterEnv = fEnv;
            lastAmpEnv = aEnv;
        }

        // The envelope may run out within this piece, so the flag drops now rather than on the
        // next call.
        if (! ampEnv.isActive())
            active = released = false;
    }
};
} // namespace model

using VoiceMaths::Path;

const Path allPaths[] { Path::avx2, Path::sse2, Path::scalar };

// The result is appended to test names, where GoogleTest accepts letters, digits and underscores.
std::string nameOf (Path path)
{
    switch (path)
    {
        case Path::avx2: return "Avx2";
        case Path::sse2: return "Sse2";
        case Path::scalar: return "Scalar";
    }

    return {};
}

// Selects a maths path for the voices while it lives, then restores the one before.
class MathsPathScope
{
public:
    explicit MathsPathScope (Path path) : available (VoiceMaths::selectPath (path)) {}
    // Runs on every way out of the test, a skip or a failed assertion included, so the choice does
    // not leak into the next test.
    ~MathsPathScope() { VoiceMaths::selectPath (previous); }

private:
    // Must stay declared ahead of available: members are initialised in declaration order, and the
    // current path has to be read before selectPath changes it.
    const Path previous = VoiceMaths::selectedPath();

public:
    // Result of selectPath. Tests check it before rendering, so that a refused path is not counted
    // as covered.
    const bool available;
};

// Drives a SubVoice and the model through the same calls and compares every sample.
class VoiceAgainstModel : public ::testing::Test
{
protected:
    static constexpr int blockSize = 512;

    void prepare (double sr)
    {
        sampleRate = sr;
        voice.prepare (sr);
        reference.prepare (sr);
    }

    void both (const std::function<void (SubVoice&)>& onVoice, const std::function<void (model::Voice&)>& onModel)
    {
        onVoice (voice);
        onModel (reference);
    }

    void startNote (int note, float velocity, int wheel = 8192)
    {
        voice.startNote (note, velocity, nullptr, wheel);
        reference.startNote (note, velocity, wheel);
    }

    // One processor block: the LFO snapshot for the block, the parameters, then the block
    // rendered in the given pieces (as the synthesiser does around MIDI events).
    void renderBlock (VoiceParams params, std::vector<int> splits = { blockSize })
    {
        // The patch supplies the shape alone; phase, increment in cycles per sample and cycle
        // count come from the fixture, which carries them from block to block.
        params.lfoState = { params.lfoState.shape, lfoPhase, lfoRate / sampleRate, lfoCycles };
        voice.setParameters (params);
        reference.setParameters (params);

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        std::vector<float> expected ((size_t) blockSize, 0.0f);

        int start = 0;

        // The splits are end positions, not lengths: 37, 300 and 512 give pieces of 37, 263 and
        // 212 samples.
        for (const auto end : splits)
        {
            voice.renderNextBlock (buffer, start, end - start);
            reference.render (expected, start, end - start);
            start = end;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto want = expected[(size_t) i];
                const auto got = buffer.getSample (ch, i);
                // The bound is absolute for samples up to 1 in size and relative above that, where
                // float spacing grows.
                const auto scale = std::max (1.0f, std::abs (want));
                ASSERT_NEAR (got, want, 1e-6 * scale)
                    << "block " << blockIndex << ", channel " << ch << ", sample " << i;
                maxRelativeDifference = std::max (maxRelativeDifference, (double) std::abs (got - want) / scale);
            }

        EXPECT_EQ (voice.isActive(), reference.active) << "block " << blockIndex;
        EXPECT_NEAR (voice.getLastCutoffHz(), reference.lastCutoff, 1e-6 * reference.lastCutoff) << "block " << blockIndex;
        EXPECT_NEAR (voice.getLastDamping(), reference.lastK, 1e-6) << "block " << blockIndex;
        EXPECT_FLOAT_EQ (voice.getLastFilterEnvLevel(), reference.lastFilterEnv) << "block " << blockIndex;
        EXPECT_FLOAT_EQ (voice.getLastAmpEnvLevel(), reference.lastAmpEnv) << "block " << blockIndex;

        for (const auto s : expected)
            peak = std::max (peak, std::abs (s));

        // Advances the LFO by a block, 0.032 cycles at 3 Hz and 48 kHz. Whole cycles move into the
        // counter, so the phase stays in 0 to 1 while the sum hashed by sample and hold runs on
        // unbroken.
        const auto p = lfoPhase + blockSize * (lfoRate / sampleRate);
        const auto w = std::floor (p);
        lfoCycles += (uint32_t) (int64_t) w;
        lfoPhase = p - w;
        ++blockIndex;
    }

    double sampleRate = 48000.0;
    double lfoRate = 3.0, lfoPhase = 0.3;
    uint32_t lfoCycles = 0xFFFFFFF0u; // wraps during the test
    int blockIndex = 0;
    float peak = 0.0f;
    double maxRelativeDifference = 0.0;
    SubVoice voice;
    model::Voice reference;
};

// Base patch with every source and modulation in use. Two filter stages run, and resonance 0.9 is
// high enough to switch saturation on, so one render passes through most of the voice.
VoiceParams heavyPatch()
{
    VoiceParams p;
    p.oscWave = 1;
    p.pulseWidth = 0.3f;
    p.osc2Wave = 0;
    p.osc2Ratio = 1.4998f;
    p.osc2Level = 1.0f;
    p.subLevel = 1.0f;
    p.noiseLevel = 1.0f;
    p.filterType = 0;
    p.filterSlope = 2;
    p.cutoff = 800.0f;
    p.resonance = 0.9f;
    p.filterEnvAmount = 0.6f;
    p.keyTrack = 0.5f;
    p.velToFilter = 0.5f;
    p.filterEnvParams = { 0.08f, 0.2f, 0.3f, 0.15f };
    p.ampEnvParams = { 0.05f, 0.3f, 0.6f, 0.1f };
    p.lfoState.shape = 0;
    p.lfoToCutoff = 0.5f;
    p.lfoToPitch = 0.5f;
    p.lfoToPw = 0.5f;
    return p;
}

struct PatchCase
{
    std::string name;
    VoiceParams params;
    double lfoRate = 3.0;
    double sampleRate = 48000.0;
};

std::vector<PatchCase> patchCases()
{
    std::vector<PatchCase> cases;
    cases.push_back ({ "Heavy", heavyPatch() });

    auto atRate = PatchCase { "HeavyAt44k", heavyPatch() };
    atRate.sampleRate = 44100.0;
    cases.push_back (atRate);

    // Every filter type at every slope, plus a type and a slope outside their lists; the
    // resonance alternates between the saturating range and full self-oscillation with
    // the excitation noise.
    for (const auto type : { 0, 1, 2, 3, 6 })
        for (const auto slope : { 0, 1, 2, 9 })
        {
            auto p = heavyPatch();
            p.filterType = type;
            p.filterSlope = slope;
            // An even sum gives damping -0.18, an odd one about 0.30; both saturate, but only the
            // first oscillates by itself.
            p.resonance = (type + slope) % 2 == 0 ? 1.0f : 0.93f;
            p.lfoToCutoff = 0.3f;
            cases.push_back ({ "Type" + std::to_string (type) + "Slope" + std::to_string (slope), p });
        }

    // Heavy patch with its LFO shape and three depths replaced, so each destination can be tested
    // alone.
    const auto lfoOnly = [] (int shape, float toCutoff, float toPitch, float toPw)
    {
        auto p = heavyPatch();
        p.lfoState.shape = shape;
        p.lfoToCutoff = toCutoff;
        p.lfoToPitch = toPitch;
        p.lfoToPw = toPw;
        return p;
    };

    cases.push_back ({ "TriangleToCutoff", lfoOnly (0, 1.0f, 0.0f, 0.0f) });
    cases.push_back ({ "SquareToPulseWidth", lfoOnly (1, 0.0f, 0.0f, 1.0f) });
    cases.push_back ({ "SawToPitch", lfoOnly (2, 0.0f, 12.0f, 0.0f) });
    // At 20 Hz a cycle lasts 2400 samples, so new held values also arrive in the middle of blocks.
    cases.push_back ({ "SampleAndHoldEverywhere", lfoOnly (3, 1.0f, 3.0f, 1.0f), 20.0 });
    // The shape has no branch in lfoValue and yields 0, yet the depths are on, so the modulated
    // code still runs.
    cases.push_back ({ "UnknownShapeEverywhere", lfoOnly (4, 1.0f, 3.0f, 1.0f) });
    cases.push_back ({ "NoLfo", lfoOnly (0, 0.0f, 0.0f, 0.0f) });

    auto waves = heavyPatch();
    waves.oscWave = 2;
    waves.osc2Wave = 3;
    waves.osc2Ratio = 0.5f;
    cases.push_back ({ "TriangleAndSine", waves });

    waves.oscWave = 7;
    waves.osc2Wave = -1;
    cases.push_back ({ "UnknownWavesPlaySaw", waves });

    // Out-of-range values that the voice must clamp before use.
    auto wild = heavyPatch();
    // These settle at width 0.95, ratio 0.001, resonance 1, envelope amount -1, pulse-width depth
    // 1 and pitch depth 0.
    wild.pulseWidth = 2.0f;
    wild.osc2Ratio = 0.0f;
    wild.resonance = 1.5f;
    wild.filterEnvAmount = -3.0f;
    wild.lfoToPw = 4.0f;
    wild.lfoToPitch = -2.0f;
    wild.cutoff = 20000.0f;
    cases.push_back ({ "ClampedValues", wild });

    // Cutoffs pinned at either limit for long stretches, where the coefficient holds still.
    auto floor = heavyPatch();
    // The LFO alone can pull 60 Hz down three octaves to 7.5 Hz, and the inverted envelope lowers
    // it further, well under the 20 Hz limit.
    floor.cutoff = 60.0f;
    floor.filterEnvAmount = -1.0f;
    floor.lfoToCutoff = 1.0f;
    cases.push_back ({ "CutoffAtFloor", floor });

    auto ceiling = heavyPatch();
    ceiling.cutoff = 18000.0f;
    ceiling.filterEnvAmount = 1.0f;
    ceiling.lfoState.shape = 3;
    auto ceilingCase = PatchCase { "CutoffAtCeiling", ceiling };
    ceilingCase.sampleRate = 44100.0;
    cases.push_back (ceilingCase);

    auto light = VoiceParams {};
    light.filterSlope = 1;
    cases.push_back ({ "LightDefaults", light });
    return cases;
}

class VoicePatchParity : public VoiceAgainstModel, public ::testing::WithParamInterface<std::tuple<PatchCase, Path>>
{
};

// A held note through attack, decay and sustain, a pitch-wheel move, then its release
// to silence, with blocks split at odd places as around MIDI events.
TEST_P (VoicePatchParity, HeldNoteMatchesModelToTheEnd)
{
    const auto& c = std::get<0> (GetParam());
    const MathsPathScope path (std::get<1> (GetParam()));

    if (! path.available)
        GTEST_SKIP() << "this build or processor lacks the path";

    lfoRate = c.lfoRate;
    prepare (c.sampleRate);
    startNote (57, 0.7f);

    // The release at block 20 leaves 28 blocks, about 0.3 s at 48 kHz, for the heavy patch's 0.1 s
    // release. The blocks after it check that both sides stay silent and inactive.
    for (int b = 0; b < 48; ++b)
    {
        if (b == 10)
            both ([] (SubVoice& v) { v.pitchWheelMoved (12000); }, [] (model::Voice& m) { m.moveWheel (12000); });

        if (b == 20)
            both ([] (SubVoice& v) { v.stopNote (0.0f, true); }, [] (model::Voice& m) { m.releaseNote(); });

        renderBlock (c.params, b % 3 == 0 ? std::vector<int> { 37, 300, blockSize } : std::vector<int> { blockSize });
    }

    EXPECT_FALSE (voice.isActive());
    EXPECT_GT (peak, 0.01f) << "the patch made no sound, so the comparison proved nothing";
}

// Every patch on each of the voice's three maths paths.
INSTANTIATE_TEST_SUITE_P (Patches, VoicePatchParity, ::testing::Combine (::testing::ValuesIn (patchCases()), ::testing::ValuesIn (allPaths)),
                          [] (const auto& patch) { return std::get<0> (patch.param).name + nameOf (std::get<1> (patch.param)); });

// Seconds of one held note, so that a difference of a few units in the last place in
// the filter coefficient, fed back through the filter on every sample, has time to grow
// into something audible if it is going to. The self-oscillating cases ring on their own,
// with the excitation noise, whatever reaches the filter. Each of the maths paths is held
// to the same bound.
TEST_F (VoiceAgainstModel, LongHeldNotesStayWithModel)
{
    struct LongCase
    {
        const char* name;
        int slope, type;
        float resonance;
    };

    const LongCase cases[] = {
        { "24 dB low-pass, as the benchmark's heavy patch", 2, 0, 0.9f },
        { "24 dB low-pass, full self-oscillation", 2, 0, 1.0f },
        { "12 dB band-pass, at the edge of self-oscillation", 1, 2, 0.985f },
        { "6 dB notch, full self-oscillation", 0, 3, 1.0f },
    };

    constexpr int heldBlocks = 600; // 6.4 s at 48 kHz

    for (const auto mathsPath : allPaths)
    {
        for (const auto& c : cases)
        {
            const MathsPathScope path (mathsPath);

            // Moves on instead of skipping the test, so the other paths still run.
            if (! path.available)
                continue;

            SCOPED_TRACE (nameOf (mathsPath));
            SCOPED_TRACE (c.name);
            auto p = heavyPatch();
            p.filterSlope = c.slope;
            p.filterType = c.type;
            p.resonance = c.resonance;
            p.filterEnvParams = { 0.5f, 2.0f, 0.3f, 0.5f };
            p.ampEnvParams = { 0.1f, 1.0f, 0.6f, 0.3f };

            // The same voice and model serve every case, so each one starts from a fresh prepare
            // and note. The LFO position and the largest difference carry over.
            prepare (48000.0);
            startNote (50, 0.8f);
            peak = 0.0f;

            for (int b = 0; b < heldBlocks; ++b)
            {
                renderBlock (p);

                if (b == heldBlocks - 50)
                    peak = 0.0f; // from here on: the last half second of the held note
            }

            EXPECT_GT (peak, 0.05f) << "the note must still ring at the end of the comparison";

            both ([] (SubVoice& v) { v.stopNote (0.0f, true); }, [] (model::Voice& m) { m.releaseNote(); });

            // Sixty blocks are 0.64 s, ample for the 0.3 s release; the loop stops early once the
            // voice is idle.
            for (int b = 0; b < 60 && voice.isActive(); ++b)
                renderBlock (p);

            EXPECT_FALSE (voice.isActive());
        }
    }

    std::ostringstream largest;
    largest << maxRelativeDifference;
    RecordProperty ("maxRelativeDifference", largest.str());
    EXPECT_LE (maxRelativeDifference, 1e-6);
}

// Glides in Mono and Legato, a glide time changed mid-glide (which snaps the pitch), and
// a retrigger; the cutoff and the resonance move from block to block so that anything
// kept from an earlier block must be thrown away when they change.
TEST_F (VoiceAgainstModel, GlidesAndMovingParametersMatchModel)
{
    prepare (48000.0);
    auto p = heavyPatch();
    p.glide = 0.05f;
    // Rendered before any note, this delivers the glide time to both sides and checks that an idle
    // voice agrees with an idle model.
    renderBlock (p);

    both ([] (SubVoice& v) { v.startMonoNote (48, 0.9f, false); }, [] (model::Voice& m) { m.startMonoNote (48, 0.9f, false); });

    for (int b = 0; b < 40; ++b)
    {
        if (b == 3)
            both ([] (SubVoice& v) { v.glideToNote (60); }, [] (model::Voice& m) { m.glideToNote (60); });

        // The glide begun at block 3 takes 2400 samples and has had 1024, so the new time arrives
        // while the pitch is still moving.
        if (b == 5)
            p.glide = 0.1f;

        // A legato note on a sounding voice: the pitch glides, while the velocity stays at 0.9
        // rather than 0.2.
        if (b == 6)
            both ([] (SubVoice& v) { v.startMonoNote (43, 0.2f, false); }, [] (model::Voice& m) { m.startMonoNote (43, 0.2f, false); });

        // The 0.1 s glide from block 6 needs 4800 samples and has had 4608, so this retrigger also
        // lands in mid-glide.
        if (b == 15)
            both ([] (SubVoice& v) { v.startMonoNote (67, 0.5f, true); }, [] (model::Voice& m) { m.startMonoNote (67, 0.5f, true); });

        p.cutoff = b % 4 == 0 ? 3000.0f : 400.0f + 50.0f * (float) b;
        p.resonance = b < 20 ? 0.5f + 0.025f * (float) b : 1.0f;
        // The type changes every five blocks while the filter states carry on, so both sides must
        // enter the new response from the same memory.
        p.filterType = (b / 5) % 4;
        p.filterEnvAmount = b % 2 == 0 ? 0.0f : -0.4f;
        p.lfoToCutoff = b % 3 == 0 ? 0.0f : 0.7f;
        renderBlock (p, b % 2 == 0 ? std::vector<int> { 100, blockSize } : std::vector<int> { blockSize });
    }

    EXPECT_GT (peak, 0.01f);
}

// A new sample rate with the cutoff held still: nothing derived from the old rate may
// survive into the next note.
TEST_F (VoiceAgainstModel, NewSampleRateMatchesModel)
{
    // With all three modulations off, the cutoff is 800 Hz at either rate, but g halves from about
    // 0.052 to 0.026. A coefficient remembered by cutoff alone would be wrong after the change.
    auto p = heavyPatch();
    p.lfoToCutoff = 0.0f;
    p.filterEnvAmount = 0.0f;
    p.keyTrack = 0.0f;
    prepare (48000.0);
    startNote (60, 1.0f);

    for (int b = 0; b < 4; ++b)
        renderBlock (p);

    both ([] (SubVoice& v) { v.stopNote (0.0f, false); }, [] (model::Voice& m) { m.stopAtOnce(); });
    prepare (96000.0);
    startNote (60, 1.0f);

    for (int b = 0; b < 4; ++b)
        renderBlock (p);

    EXPECT_GT (peak, 0.01f);
}

// Poly voices rendered together, their filters side by side in vector lanes: the mix must
// stay the models' sum, sample for sample, on every maths path. Ten voices share one
// filter layout (eight lanes and two voices alone with AVX2, four and four lanes and two
// alone with SSE2), so each lane
// carries a different note, velocity and resonance; one voice on the 6 dB slope and one
// band-pass voice keep layouts of their own, and the band-pass voice its own modulation. Notes start, end and are stolen at different
// blocks, and blocks are split as around MIDI events.
class GroupAgainstModels : public ::testing::TestWithParam<Path>
{
protected:
    static constexpr int numVoices = 12;
    static constexpr int blockSize = 512;

    VoiceParams paramsFor (int v) const
    {
        auto p = heavyPatch();
        // Even voices oscillate by themselves; odd ones step down from 0.8 to 0 at voice 9, and
        // voice 11 asks for -0.2, which is clamped to 0.
        p.resonance = v % 2 == 0 ? 1.0f : 0.9f - 0.1f * (float) v;
        p.keyTrack = 1.0f;

        if (v == 10)
            p.filterSlope = 0;

        // A pulse width of its own keeps this voice from sharing the others' modulation.
        if (v == 11)
        {
            p.filterType = 2;
            p.pulseWidth = 0.6f;
        }

        return p;
    }

    void start (int v, int note, float velocity)
    {
        voices[(size_t) v]->startNote (note, velocity, nullptr, 8192);
        models[(size_t) v].startNote (note, velocity, 8192);
    }

    void renderBlock (const std::vector<int>& splits = { blockSize })
    {
        std::vector<SubVoice*> group;

        for (int v = 0; v < numVoices; ++v)
        {
            auto p = paramsFor (v);
            // All voices share one LFO snapshot. The seed can stay 0 because the triangle shape
            // does not read it.
            p.lfoState = { p.lfoState.shape, lfoPhase, lfoRate / sampleRate, 0 };
            voices[(size_t) v]->setParameters (p);
            models[(size_t) v].setParameters (p);
            group.push_back (voices[(size_t) v].get());
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        std::vector<float> expected ((size_t) blockSize, 0.0f);
        int begin = 0;

        for (const auto end : splits)
        {
            // The group gets idle voices too, which must add nothing. Each model adds into the
            // same expected buffer, making it the sum to match.
            VoiceGroup::render (group.data(), numVoices, buffer, begin, end - begin);

            for (auto& m : models)
                m.render (expected, begin, end - begin);

            begin = end;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto want = expected[(size_t) i];
                ASSERT_NEAR (buffer.getSample (ch, i), want, 1e-6 * std::max (1.0f, std::abs (want)))
                    << "block " << blockIndex << ", channel " << ch << ", sample " << i;
                peak = std::max (peak, std::abs (want));
            }

        for (int v = 0; v < numVoices; ++v)
        {
            EXPECT_EQ (voices[(size_t) v]->isActive(), models[(size_t) v].active) << "voice " << v << ", block " << blockIndex;
            EXPECT_NEAR (voices[(size_t) v]->getLastCutoffHz(), models[(size_t) v].lastCutoff, 1e-6 * models[(size_t) v].lastCutoff);
            EXPECT_FLOAT_EQ (voices[(size_t) v]->getLastAmpEnvLevel(), models[(size_t) v].lastAmpEnv);
        }

        const auto p = lfoPhase + blockSize * (lfoRate / sampleRate);
        lfoPhase = p - std::floor (p);
        ++blockIndex;
    }

    double sampleRate = 48000.0, lfoRate = 4.0, lfoPhase = 0.0;
    int blockIndex = 0;
    float peak = 0.0f;
    std::vector<std::unique_ptr<SubVoice>> voices;
    // The parentheses-like braces pick the vector's count constructor, since a number cannot
    // become a model::Voice, giving one model per voice.
    std::vector<model::Voice> models { (size_t) numVoices };
};

TEST_P (GroupAgainstModels, MixMatchesSumOfModels)
{
    const MathsPathScope path (GetParam());

    if (! path.available)
        GTEST_SKIP() << "this build or processor lacks the path";

    for (int v = 0; v < numVoices; ++v)
    {
        voices.push_back (std::make_unique<SubVoice>());
        voices.back()->prepare (sampleRate);
        models[(size_t) v].prepare (sampleRate);
    }

    // Voice 11 is held back until block 10. Velocities climb from 0.4 and pass 1 from voice 8
    // onwards, where both sides clamp them.
    for (int v = 0; v < numVoices - 1; ++v)
        start (v, 40 + 5 * v, 0.4f + 0.08f * (float) v);

    for (int b = 0; b < 200; ++b)
    {
        if (b == 10)
            start (numVoices - 1, 70, 0.9f);

        if (b == 40)
            for (int v : { 1, 4 })
            {
                voices[(size_t) v]->stopNote (0.0f, true);
                models[(size_t) v].releaseNote();
            }

        // Stealing: the voice is cut and restarted between two blocks, so its lane must take up
        // the new note with cleared states.
        if (b == 60)
        {
            voices[2]->stopNote (0.0f, false);
            models[2].stopAtOnce();
            start (2, 83, 1.0f);
        }

        // Voice 4 has finished its release by now and is reused, while voice 1 stays idle for the
        // check at the end.
        if (b == 80)
            start (4, 36, 0.6f);

        renderBlock (b % 3 == 0 ? std::vector<int> { 37, 300, blockSize } : std::vector<int> { blockSize });
    }

    EXPECT_GT (peak, 0.05f) << "the voices made no sound, so the comparison proved nothing";
    EXPECT_FALSE (voices[1]->isActive()) << "a released voice must leave the group";
}

INSTANTIATE_TEST_SUITE_P (MathsPaths, GroupAgainstModels, ::testing::ValuesIn (allPaths),
                          [] (const auto& testInfo) { return nameOf (testInfo.param); });
} // namespace
