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
    if (! beginRender())
        return;

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int done = 0; done < numSamples; done += renderChunkSize)
    {
        const auto count = std::min (renderChunkSize, numSamples - done);
        Modulation modulation;
        modulate (startSample + done, count, modulation);
        renderSources (count, modulation);
        filterRun (count);
        addRun (channels, buffer.getNumChannels(), startSample + done, count);
    }

    endRender (numSamples);
}

bool SubVoice::beginRender() noexcept
{
    if (! ampEnvelope.isActive())
    {
        clearCurrentNote();
        active = false;
        released = false;
        return false;
    }

    // Resonance, velocity and the note are fixed for the call, so everything that
    // depends only on them is worked out once here.
    const auto r = (double) resonance;
    damping = dampingForResonance (resonance);
    envelopeDepth = (double) filterEnvAmount * ((1.0 - velToFilter) + (double) velocity * velToFilter);
    keyOctaves = (noteNumber - 60) * (double) keyTrack / 12.0;
    excitation = juce::jlimit (0.0, 1.0, (excitationDamping - damping) / excitationDamping) * excitationLevel;
    outputScale = 1.0 / (0.5 * r + 1.0);
    maximumCutoff = std::min (maximumCutoffFraction * sampleRate, maximumCutoffHz);
    return true;
}

void SubVoice::endRender (int numSamples) noexcept
{
    if (numSamples > 0)
        lastDamping = damping;

    if (! ampEnvelope.isActive())
    {
        clearCurrentNote();
        active = false;
        released = false;
    }
}

// The voice's work for a run of samples up to the filter, taken one stage at a time:
// each loop carries little state from sample to sample, so the costly library calls
// (exp2, tan) of neighbouring samples overlap instead of queueing behind one another,
// and the states that do carry over live in locals, in registers, rather than going
// through memory on every sample. Every sample still goes through exactly the
// arithmetic, in the same order, of a single per-sample pass.
// The global LFO and what it makes of the pitch and the pulse width depend only on the
// block's snapshot, so voices that share the snapshot can share them too.
void SubVoice::modulate (int firstIndex, int count, Modulation& m) const noexcept
{
    if (lfoToCutoff > 0.0f || lfoToPitch > 0.0f || lfoToPw > 0.0f)
        for (int i = 0; i < count; ++i)
            m.lfo[(size_t) i] = lfoState.valueAt (firstIndex + i);
    else
        std::fill_n (m.lfo.begin(), count, 0.0f);

    if (lfoToPitch > 0.0f)
        for (int i = 0; i < count; ++i)
            m.pitchFactor[(size_t) i] = exp2f (lfoToPitch * m.lfo[(size_t) i] * 0.083333336f);

    if (lfoToPw > 0.0f)
        for (int i = 0; i < count; ++i)
            m.pulseWidth[(size_t) i] = juce::jlimit (0.05f, 0.95f, lfoToPw * m.lfo[(size_t) i] * lfoPulseWidthDepth + pulseWidth);
    else
        std::fill_n (m.pulseWidth.begin(), count, pulseWidth);
}

bool SubVoice::sharesModulationWith (const SubVoice& other) const noexcept
{
    const auto& a = lfoState;
    const auto& b = other.lfoState;
    return a.shape == b.shape && juce::exactlyEqual (a.phase, b.phase) && juce::exactlyEqual (a.increment, b.increment)
        && a.seed == b.seed && juce::exactlyEqual (lfoToCutoff, other.lfoToCutoff)
        && juce::exactlyEqual (lfoToPitch, other.lfoToPitch) && juce::exactlyEqual (lfoToPw, other.lfoToPw)
        && juce::exactlyEqual (pulseWidth, other.pulseWidth);
}

void SubVoice::renderSources (int count, const Modulation& m) noexcept
{
    // Locals, not members, so that no store into them can touch the envelopes' state,
    // which then stays in registers from sample to sample.
    std::array<float, renderChunkSize> fEnv, aEnv, freq;
    const auto& lfo = m.lfo;
    const auto& pw = m.pulseWidth;

    for (int i = 0; i < count; ++i)
    {
        fEnv[(size_t) i] = filterEnvelope.getNextSample();
        aEnv[(size_t) i] = ampEnvelope.getNextSample();
    }

    for (int i = 0; i < count; ++i)
        freq[(size_t) i] = pitchHz.getNextValue() * bendRatio;

    if (lfoToPitch > 0.0f)
        for (int i = 0; i < count; ++i)
            freq[(size_t) i] = m.pitchFactor[(size_t) i] * freq[(size_t) i];

    // The phase increments carry no state, so they are worked out for the whole run at
    // once, their divisions several at a time.
    std::array<double, renderChunkSize> cycles1, cycles2;

    for (int i = 0; i < count; ++i)
    {
        cycles1[(size_t) i] = freq[(size_t) i];
        cycles2[(size_t) i] = osc2Ratio * freq[(size_t) i];
    }

    VoiceMaths::divideRun (cycles1.data(), count, oscSampleRate);
    VoiceMaths::divideRun (cycles2.data(), count, oscSampleRate);

    std::array<float, renderChunkSize> dt1, dt2, dt3;

    for (int i = 0; i < count; ++i)
    {
        dt1[(size_t) i] = (float) cycles1[(size_t) i];
        dt2[(size_t) i] = (float) cycles2[(size_t) i];

        // Halving a normal number is exact, before the division as after it: the same
        // value as (f * 0.5f) / oscSampleRate, for one division fewer.
        dt3[(size_t) i] = (float) (cycles1[(size_t) i] * 0.5);
    }

    // The sub is a square at half width, whatever the pulse width.
    std::array<float, renderChunkSize> s1, s2, s3, halfWidth;
    std::fill_n (halfWidth.begin(), count, 0.5f);

    renderOscillator (oscWave, osc1Phase, dt1.data(), pw.data(), s1.data(), count);
    renderOscillator (osc2Wave, osc2Phase, dt2.data(), pw.data(), s2.data(), count);
    renderOscillator (squareWave, subPhase, dt3.data(), halfWidth.data(), s3.data(), count);

    std::copy_n (aEnv.begin(), count, runAmpEnvelope.begin());

    auto noise = noiseState, excitationNoise = excitationNoiseState;
    const auto excitationScale = excitation;
    auto& signal = runSignal;

    for (int i = 0; i < count; ++i)
    {
        const auto n = nextNoise (noise);
        const auto mix = ((s2[(size_t) i] * osc2Level + s1[(size_t) i]) + s3[(size_t) i] * subLevel) + n * noiseLevel;
        signal[(size_t) i] = (double) nextNoise (excitationNoise) * excitationScale + mix;
    }

    noiseState = noise;
    excitationNoiseState = excitationNoise;

    // g goes from the cutoff's exponent through the cutoff and tan's argument to the
    // coefficient itself, one whole-run step at a time.
    static_assert (renderChunkSize % 4 == 0, "a run's arrays also hold its padding to whole vectors");
    auto& g = runCoefficient;
    const auto lfoOctaves = (double) lfoToCutoff, depth = envelopeDepth, key = keyOctaves;

    for (int i = 0; i < count; ++i)
        g[(size_t) i] = lfoOctaves * lfo[(size_t) i] * lfoCutoffOctaves + (fEnv[(size_t) i] * depth * filterEnvelopeOctaves + key);

    VoiceMaths::exp2OfRun (g.data(), count);

    auto fc = lastCutoffHz;
    const auto base = (double) cutoff, ceiling = maximumCutoff;

    for (int i = 0; i < count; ++i)
    {
        fc = base * g[(size_t) i];
        fc = fc < minimumCutoffHz ? minimumCutoffHz : std::min (fc, ceiling);
        g[(size_t) i] = juce::MathConstants<double>::pi * fc;
    }

    lastCutoffHz = fc;
    VoiceMaths::divideRun (g.data(), count, sampleRate);
    VoiceMaths::tanOfRun (g.data(), count);

    if (count > 0)
        lastFilterEnvLevel = fEnv[(size_t) count - 1];
}

void SubVoice::addRun (float* const* channels, int numChannels, int position, int count) noexcept
{
    std::array<float, renderChunkSize> samples;

    for (int i = 0; i < count; ++i)
    {
        auto out = runSignal[(size_t) i] * outputScale;

        if (! std::isfinite (out))
            out = 0.0;

        samples[(size_t) i] = (float) out * runAmpEnvelope[(size_t) i] * velocity;
    }

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::add (channels[ch] + position, samples.data(), count);

    if (count > 0)
        lastAmpEnvLevel = runAmpEnvelope[(size_t) count - 1];
}

bool SubVoice::filterSaturates() const noexcept
{
    return damping < saturationDamping;
}

// Filters the run in place. The slope is fixed for the call, so its branch is taken
// once, outside the sample loop.
void SubVoice::filterRun (int count) noexcept
{
    auto* const signal = runSignal.data();
    const auto* const g = runCoefficient.data();
    const auto k = damping;
    auto onePole = onePoleState;
    auto stage1 = svf1State, stage2 = svf2State;

    const auto saturate = filterSaturates();
    const auto type = filterType;

    const auto select = [type] (const SvfOutputs& o, double input, double d)
    {
        switch (type)
        {
            case 1:  return o.high;
            case 2:  return o.band;
            case 3:  return input - d * o.band;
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
