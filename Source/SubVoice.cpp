#include "SubVoice.h"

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
    return ! (a.attack == b.attack && a.decay == b.decay && a.sustain == b.sustain && a.release == b.release);
}

// The same result as stepping by whole cycles, but in one step: at an absurd frequency
// (an infinite or huge ratio) stepping would never end, as x - 1 == x for large floats.
void wrapPhase (float& phase) noexcept
{
    phase -= std::floor (phase);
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
    cachedCutoffHz = -1.0;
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

    const auto envelopeDepth = (double) filterEnvAmount * ((1.0 - velToFilter) + (double) velocity * velToFilter);
    const auto keyOctaves = (noteNumber - 60) * (double) keyTrack / 12.0;

    // Resonance is fixed for the call, so the damping and its side effects are too.
    const auto r = (double) resonance;
    const auto k = 2.0 * std::pow (1.0 - r, 0.6) - 0.18 * std::pow (r, 8.0);
    const auto excitation = juce::jlimit (0.0, 1.0, (excitationDamping - k) / excitationDamping) * excitationLevel;
    const auto outputScale = 1.0 / (0.5 * r + 1.0);
    const auto lfoUsed = lfoToCutoff > 0.0f || lfoToPitch > 0.0f || lfoToPw > 0.0f;

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto numChannels = buffer.getNumChannels();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto fEnv = filterEnvelope.getNextSample();
        const auto aEnv = ampEnvelope.getNextSample();
        const auto lfo = lfoUsed ? lfoState.valueAt (startSample + i) : 0.0f;
        const auto sample = computeSample (fEnv, aEnv, lfo, envelopeDepth, keyOctaves, k, outputScale, excitation);

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][startSample + i] += sample;

        lastFilterEnvLevel = fEnv;
        lastAmpEnvLevel = aEnv;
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

float SubVoice::computeSample (float fEnv, float aEnv, float lfo, double envelopeDepth, double keyOctaves,
                               double k, double outputScale, double excitation) noexcept
{
    auto freq = pitchHz.getNextValue() * bendRatio;

    if (lfoToPitch > 0.0f)
        freq = exp2f (lfoToPitch * lfo * 0.083333336f) * freq;

    auto pw = pulseWidth;

    if (lfoToPw > 0.0f)
        pw = juce::jlimit (0.05f, 0.95f, lfoToPw * lfo * lfoPulseWidthDepth + pulseWidth);

    const auto dt1 = (float) (freq / oscSampleRate);
    const auto s1 = oscillatorSample (oscWave, osc1Phase, dt1, pw);
    osc1Phase += dt1;
    wrapPhase (osc1Phase);

    const auto dt2 = (float) ((osc2Ratio * freq) / oscSampleRate);
    const auto s2 = oscillatorSample (osc2Wave, osc2Phase, dt2, pw);
    osc2Phase += dt2;
    wrapPhase (osc2Phase);

    const auto dt3 = (float) ((freq * 0.5f) / oscSampleRate);
    const auto s3 = pulseSample (subPhase, dt3, 0.5f);
    subPhase += dt3;
    wrapPhase (subPhase);

    const auto n = nextNoise (noiseState);
    const auto mix = ((s2 * osc2Level + s1) + s3 * subLevel) + n * noiseLevel;

    auto fc = cutoff * std::exp2 ((double) lfoToCutoff * lfo * lfoCutoffOctaves + (fEnv * envelopeDepth * filterEnvelopeOctaves + keyOctaves));

    if (fc < minimumCutoffHz)
        fc = minimumCutoffHz;
    else
        fc = std::min (fc, std::min (maximumCutoffFraction * sampleRate, maximumCutoffHz));

    if (fc != cachedCutoffHz)
    {
        cachedCutoffHz = fc;
        cachedG = std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
    }

    const auto g = cachedG;
    const auto saturate = k < saturationDamping;
    const auto x = (double) nextNoise (excitationNoiseState) * excitation + mix;

    double y = 0.0;

    if (filterSlope == 0 && (filterType == 0 || filterType == 1))
    {
        const auto v = (g / (g + 1.0)) * (x - onePoleState);
        const auto lp = onePoleState + v;
        onePoleState = lp + v;
        y = filterType == 0 ? lp : x - lp;
    }
    else
    {
        if (filterSlope == 0)
        {
            // The one-pole runs on every sample of the 6 dB slope, whatever the type.
            const auto v = (g / (g + 1.0)) * (x - onePoleState);
            onePoleState = onePoleState + v + v;
        }

        const auto stage1 = processSvf (svf1State, x, g, k, saturate);
        const auto select = [] (const SvfOutputs& o, int type, double input, double damping)
        {
            switch (type)
            {
                case 1:  return o.high;
                case 2:  return o.band;
                case 3:  return input - damping * o.band;
                default: return o.low;
            }
        };

        y = select (stage1, filterType, x, k);

        if (filterSlope != 0 && filterSlope != 1)
        {
            const auto stage2 = processSvf (svf2State, y, g, secondStageDamping, false);
            y = select (stage2, filterType, y, secondStageDamping);
        }
    }

    auto out = y * outputScale;

    if (! std::isfinite (out))
        out = 0.0;

    lastCutoffHz = fc;
    return (float) out * aEnv * velocity;
}
