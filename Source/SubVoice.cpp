#include "SubVoice.h"
#include "VoiceMaths.h"

namespace
{
constexpr double minimumGlideSeconds = 0.0001;
constexpr double minimumCutoffHz = 20.0;
constexpr double maximumCutoffHz = 20000.0;
constexpr double maximumCutoffFraction = 0.45;
constexpr double filterEnvelopeOctaves = 7.0;
constexpr double lfoCutoffOctaves = 3.0;
constexpr float lfoPulseWidthDepth = 0.44999999f;
constexpr double saturationDamping = 0.6;
constexpr double excitationDamping = 0.12;
constexpr double excitationLevel = 0.001;
constexpr double secondStageDamping = 1.4142135623730951;

float noteFrequency (int note) noexcept
{
    return (float) (440.0 * std::pow (2.0, (note - 69) / 12.0));
}

// The wheel bends two semitones either way.
float bendRatioFor (int wheel) noexcept
{
    return (float) std::pow (2.0, ((wheel - 8192) / 8192.0 * 2.0) / 12.0);
}

bool differs (const juce::ADSR::Parameters& a, const juce::ADSR::Parameters& b) noexcept
{
    // Written as a negated equality so that a NaN anywhere counts as a change.
    return ! (juce::exactlyEqual (a.attack, b.attack) && juce::exactlyEqual (a.decay, b.decay)
              && juce::exactlyEqual (a.sustain, b.sustain) && juce::exactlyEqual (a.release, b.release));
}

// The same result as stepping by whole cycles, but in one step: at an absurd frequency
// (an infinite or huge ratio) stepping would never end, as x - 1 == x for large floats.
// A phase already in range is left alone, which is nearly every sample.
void wrapPhase (float& phase) noexcept
{
    if (phase >= 1.0f || phase < 0.0f)
        phase -= std::floor (phase);
}

// One oscillator over a run. The wave is fixed for the run, so the wave's branch is
// taken once here and each loop below holds one waveform's arithmetic only.
void renderOscillator (int wave, float& phase, const float* dt, const float* pw, float* out, int count) noexcept
{
    const auto run = [&] (auto waveform)
    {
        auto t = phase;

        for (int i = 0; i < count; ++i)
        {
            out[i] = waveform (t, dt[i], pw[i]);
            t += dt[i];
            wrapPhase (t);
        }

        phase = t;
    };

    switch (wave)
    {
        case squareWave:   run ([] (float t, float d, float w) { return oscillatorSample (squareWave, t, d, w); }); break;
        case triangleWave: run ([] (float t, float d, float w) { return oscillatorSample (triangleWave, t, d, w); }); break;
        case sineWave:     run ([] (float t, float d, float w) { return oscillatorSample (sineWave, t, d, w); }); break;
        default:           run ([] (float t, float d, float w) { return oscillatorSample (sawWave, t, d, w); }); break;
    }
}

} // namespace

SubVoice::SubVoice()
{
    sineTable();
}

bool SubVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SubSound*> (sound) != nullptr;
}

void SubVoice::setParameters (const VoiceParams& p)
{
    oscWave = p.oscWave;
    osc2Wave = p.osc2Wave;
    filterType = p.filterType;
    filterSlope = p.filterSlope;
    cutoff = p.cutoff;
    lfoState = p.lfoState;
    pulseWidth = juce::jlimit (0.05f, 0.95f, p.pulseWidth);
    osc2Ratio = std::max (p.osc2Ratio, 0.001f);
    osc2Level = juce::jlimit (0.0f, 1.0f, p.osc2Level);
    subLevel = juce::jlimit (0.0f, 1.0f, p.subLevel);
    noiseLevel = juce::jlimit (0.0f, 1.0f, p.noiseLevel);
    resonance = juce::jlimit (0.0f, 1.0f, p.resonance);
    keyTrack = juce::jlimit (0.0f, 1.0f, p.keyTrack);
    velToFilter = juce::jlimit (0.0f, 1.0f, p.velToFilter);
    lfoToCutoff = juce::jlimit (0.0f, 1.0f, p.lfoToCutoff);
    lfoToPw = juce::jlimit (0.0f, 1.0f, p.lfoToPw);
    filterEnvAmount = juce::jlimit (-1.0f, 1.0f, p.filterEnvAmount);
    lfoToPitch = std::max (p.lfoToPitch, 0.0f);

    filterEnvParams = p.filterEnvParams;
    ampEnvParams = p.ampEnvParams;

    // A release tail keeps the rates it started with; new settings wait for the next note.
    if (! released)
        updateEnvelopeParameters();

    const auto g = std::max ((double) p.glide, 0.0);

    if (std::abs (g - glideSeconds) > 1e-9)
    {
        glideSeconds = g;
        setGlideRampLength();
        pitchHz.setCurrentAndTargetValue (std::max (pitchHz.getTargetValue(), 1.0f));
    }
}

void SubVoice::updateEnvelopeParameters()
{
    if (differs (filterEnvParams, appliedFilterEnvParams))
    {
        filterEnvelope.setParameters (filterEnvParams);
        appliedFilterEnvParams = filterEnvParams;
    }

    if (differs (ampEnvParams, appliedAmpEnvParams))
    {
        ampEnvelope.setParameters (ampEnvParams);
        appliedAmpEnvParams = ampEnvParams;
    }
}

void SubVoice::prepare (double newSampleRate)
{
    setCurrentPlaybackSampleRate (newSampleRate);
    filterEnvelope.setSampleRate (newSampleRate);
    ampEnvelope.setSampleRate (newSampleRate);
    sampleRate = newSampleRate;

    filterEnvelope.setParameters (filterEnvParams);
    ampEnvelope.setParameters (ampEnvParams);
    released = false;
    appliedFilterEnvParams = filterEnvParams;
    appliedAmpEnvParams = ampEnvParams;

    oscSampleRate = newSampleRate;
    setGlideRampLength();
    excitationNoiseState = excitationNoiseSeed;
}

void SubVoice::setGlideRampLength() noexcept
{
    // SmoothedValue::reset also snaps the current value to the target.
    pitchHz.reset ((int) std::floor (std::max (glideSeconds, minimumGlideSeconds) * sampleRate));
}

void SubVoice::resetOscillatorsAndFilters() noexcept
{
    noiseState = audibleNoiseSeed;
    osc1Phase = osc2Phase = subPhase = 0.0f;
    onePoleState = 0.0;
    svf1State = {};
    svf2State = {};
}

void SubVoice::startNote (int midiNoteNumber, float newVelocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    noteNumber = midiNoteNumber;
    pitchWheel = currentPitchWheelPosition;
    velocity = juce::jlimit (0.0f, 1.0f, newVelocity);
    bendRatio = bendRatioFor (pitchWheel);

    resetOscillatorsAndFilters();
    pitchHz.setCurrentAndTargetValue (noteFrequency (midiNoteNumber));

    released = false;
    updateEnvelopeParameters();
    filterEnvelope.noteOn();
    ampEnvelope.noteOn();
    active = true;
}

void SubVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
    {
        released = true;
        filterEnvelope.noteOff();
        ampEnvelope.noteOff();
        return;
    }

    clearCurrentNote();
    released = false;
    filterEnvelope.reset();
    ampEnvelope.reset();
    active = false;
}

void SubVoice::pitchWheelMoved (int newPitchWheelValue)
{
    pitchWheel = newPitchWheelValue;
    bendRatio = bendRatioFor (pitchWheel);
}

void SubVoice::startMonoNote (int midiNote, float newVelocity, bool retrigger)
{
    const auto wasActive = active;
    const auto restartEnvelopes = retrigger || ! wasActive;

    noteNumber = midiNote;
    bendRatio = bendRatioFor (pitchWheel);

    if (restartEnvelopes)
        velocity = juce::jlimit (0.0f, 1.0f, newVelocity);

    if (wasActive)
    {
        pitchHz.setTargetValue (noteFrequency (midiNote));
    }
    else
    {
        resetOscillatorsAndFilters();
        pitchHz.setCurrentAndTargetValue (noteFrequency (midiNote));
    }

    if (restartEnvelopes)
    {
        released = false;
        updateEnvelopeParameters();
        filterEnvelope.reset();
        ampEnvelope.reset();
        filterEnvelope.noteOn();
        ampEnvelope.noteOn();
    }

    active = true;
}

void SubVoice::glideToNote (int midiNote)
{
    noteNumber = midiNote;
    bendRatio = bendRatioFor (pitchWheel);
    pitchHz.setTargetValue (noteFrequency (midiNote));
}

void SubVoice::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! ampEnvelope.isActive())
    {
        clearCurrentNote();
        active = false;
        released = false;
        return;
    }

    // Resonance, velocity and the note are fixed for the call, so everything that
    // depends only on them is worked out once here.
    const auto r = (double) resonance;
    const auto k = 2.0 * std::pow (1.0 - r, 0.6) - 0.18 * std::pow (r, 8.0);

    BlockConstants constants;
    constants.envelopeDepth = (double) filterEnvAmount * ((1.0 - velToFilter) + (double) velocity * velToFilter);
    constants.keyOctaves = (noteNumber - 60) * (double) keyTrack / 12.0;
    constants.damping = k;
    constants.excitation = juce::jlimit (0.0, 1.0, (excitationDamping - k) / excitationDamping) * excitationLevel;
    constants.outputScale = 1.0 / (0.5 * r + 1.0);
    constants.maximumCutoff = std::min (maximumCutoffFraction * sampleRate, maximumCutoffHz);

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto numChannels = buffer.getNumChannels();
    std::array<float, renderChunkSize> samples;

    for (int done = 0; done < numSamples; done += renderChunkSize)
    {
        const auto count = std::min (renderChunkSize, numSamples - done);
        renderChunk (samples.data(), startSample + done, count, constants);

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::add (channels[ch] + startSample + done, samples.data(), count);
    }

    if (numSamples > 0)
        lastDamping = k;

    if (! ampEnvelope.isActive())
    {
        clearCurrentNote();
        active = false;
        released = false;
    }
}

// The voice's work for a run of samples, taken one stage at a time: each loop carries
// little state from sample to sample, so the costly library calls (exp2, tan) of
// neighbouring samples overlap instead of queueing behind one another, and the states
// that do carry over live in locals, in registers, rather than going through memory on
// every sample. Every sample still goes through exactly the arithmetic, in the same
// order, of a single per-sample pass.
void SubVoice::renderChunk (float* output, int firstIndex, int count, const BlockConstants& c) noexcept
{
    std::array<float, renderChunkSize> fEnv, aEnv, lfo, freq, pw;
    std::array<double, renderChunkSize> signal;

    for (int i = 0; i < count; ++i)
    {
        fEnv[(size_t) i] = filterEnvelope.getNextSample();
        aEnv[(size_t) i] = ampEnvelope.getNextSample();
    }

    if (lfoToCutoff > 0.0f || lfoToPitch > 0.0f || lfoToPw > 0.0f)
        for (int i = 0; i < count; ++i)
            lfo[(size_t) i] = lfoState.valueAt (firstIndex + i);
    else
        std::fill_n (lfo.begin(), count, 0.0f);

    for (int i = 0; i < count; ++i)
        freq[(size_t) i] = pitchHz.getNextValue() * bendRatio;

    if (lfoToPitch > 0.0f)
        for (int i = 0; i < count; ++i)
            freq[(size_t) i] = exp2f (lfoToPitch * lfo[(size_t) i] * 0.083333336f) * freq[(size_t) i];

    if (lfoToPw > 0.0f)
        for (int i = 0; i < count; ++i)
            pw[(size_t) i] = juce::jlimit (0.05f, 0.95f, lfoToPw * lfo[(size_t) i] * lfoPulseWidthDepth + pulseWidth);
    else
        std::fill_n (pw.begin(), count, pulseWidth);

    // The phase increments carry no state, so they are worked out for the whole run at once.
    std::array<float, renderChunkSize> dt1, dt2, dt3;

    for (int i = 0; i < count; ++i)
    {
        const auto f = freq[(size_t) i];
        const auto cycles = f / oscSampleRate;
        dt1[(size_t) i] = (float) cycles;
        dt2[(size_t) i] = (float) ((osc2Ratio * f) / oscSampleRate);

        // Halving a normal number is exact, before the division as after it: the same
        // value as (f * 0.5f) / oscSampleRate, for one division fewer.
        dt3[(size_t) i] = (float) (cycles * 0.5);
    }

    // The sub is a square at half width, whatever the pulse width.
    std::array<float, renderChunkSize> s1, s2, s3, halfWidth;
    std::fill_n (halfWidth.begin(), count, 0.5f);

    renderOscillator (oscWave, osc1Phase, dt1.data(), pw.data(), s1.data(), count);
    renderOscillator (osc2Wave, osc2Phase, dt2.data(), pw.data(), s2.data(), count);
    renderOscillator (squareWave, subPhase, dt3.data(), halfWidth.data(), s3.data(), count);

    auto noise = noiseState, excitationNoise = excitationNoiseState;

    for (int i = 0; i < count; ++i)
    {
        const auto n = nextNoise (noise);
        const auto mix = ((s2[(size_t) i] * osc2Level + s1[(size_t) i]) + s3[(size_t) i] * subLevel) + n * noiseLevel;
        signal[(size_t) i] = (double) nextNoise (excitationNoise) * c.excitation + mix;
    }

    noiseState = noise;
    excitationNoiseState = excitationNoise;

    // g goes from the cutoff's exponent through the cutoff and tan's argument to the
    // coefficient itself, one whole-run step at a time.
    static_assert (renderChunkSize % 4 == 0, "a run's arrays also hold its padding to whole vectors");
    std::array<double, renderChunkSize> g;

    for (int i = 0; i < count; ++i)
        g[(size_t) i] = (double) lfoToCutoff * lfo[(size_t) i] * lfoCutoffOctaves
                      + (fEnv[(size_t) i] * c.envelopeDepth * filterEnvelopeOctaves + c.keyOctaves);

    VoiceMaths::exp2OfRun (g.data(), count);

    auto fc = lastCutoffHz;

    for (int i = 0; i < count; ++i)
    {
        fc = cutoff * g[(size_t) i];
        fc = fc < minimumCutoffHz ? minimumCutoffHz : std::min (fc, c.maximumCutoff);
        g[(size_t) i] = juce::MathConstants<double>::pi * fc / sampleRate;
    }

    lastCutoffHz = fc;
    VoiceMaths::tanOfRun (g.data(), count);

    filterChunk (signal.data(), g.data(), count, c.damping);

    for (int i = 0; i < count; ++i)
    {
        auto out = signal[(size_t) i] * c.outputScale;

        if (! std::isfinite (out))
            out = 0.0;

        output[i] = (float) out * aEnv[(size_t) i] * velocity;
    }

    if (count > 0)
    {
        lastFilterEnvLevel = fEnv[(size_t) count - 1];
        lastAmpEnvLevel = aEnv[(size_t) count - 1];
    }
}

// Filters the run in place. The slope is fixed for the call, so its branch is taken
// once, outside the sample loop.
void SubVoice::filterChunk (double* signal, const double* g, int count, double k) noexcept
{
    auto onePole = onePoleState;
    auto stage1 = svf1State, stage2 = svf2State;

    const auto saturate = k < saturationDamping;
    const auto type = filterType;

    const auto select = [type] (const SvfOutputs& o, double input, double damping)
    {
        switch (type)
        {
            case 1:  return o.high;
            case 2:  return o.band;
            case 3:  return input - damping * o.band;
            default: return o.low;
        }
    };

    if (filterSlope == 0)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto x = signal[i];
            const auto v = (g[i] / (g[i] + 1.0)) * (x - onePole);
            const auto lp = onePole + v;
            onePole = lp + v;

            // Band-pass and notch have no one-pole form: the 12 dB stage makes them.
            if (type == 0)
                signal[i] = lp;
            else if (type == 1)
                signal[i] = x - lp;
            else
                signal[i] = select (processSvf (stage1, x, g[i], k, saturate), x, k);
        }
    }
    else if (filterSlope == 1)
    {
        for (int i = 0; i < count; ++i)
            signal[i] = select (processSvf (stage1, signal[i], g[i], k, saturate), signal[i], k);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const auto x2 = select (processSvf (stage1, signal[i], g[i], k, saturate), signal[i], k);
            signal[i] = select (processSvf (stage2, x2, g[i], secondStageDamping, false), x2, secondStageDamping);
        }
    }

    onePoleState = onePole;
    svf1State = stage1;
    svf2State = stage2;
}
