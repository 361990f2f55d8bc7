#pragma once

#include "SubLfo.h"
#include "VoiceDsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// The one sound: every voice plays every note on every channel.
struct SubSound final : public juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

// The synth parameters for one block, handed to every voice before rendering.
struct VoiceParams
{
    int32_t oscWave = 0;
    float pulseWidth = 0.5f;
    int32_t osc2Wave = 0;
    float osc2Ratio = 1.0f;
    float osc2Level = 0.0f;
    float subLevel = 0.0f;
    float noiseLevel = 0.0f;
    int32_t filterType = 0;
    int32_t filterSlope = 2;
    float cutoff = 2000.0f;
    float resonance = 0.1f;
    float filterEnvAmount = 0.5f;
    float keyTrack = 0.0f;
    float velToFilter = 0.0f;
    juce::ADSR::Parameters filterEnvParams { 0.005f, 0.3f, 0.4f, 0.2f };
    juce::ADSR::Parameters ampEnvParams { 0.005f, 0.3f, 0.8f, 0.1f };
    float glide = 0.0f;
    SubLfo lfoState;
    float lfoToCutoff = 0.0f;
    float lfoToPitch = 0.0f;
    float lfoToPw = 0.0f;
};

class SubVoice final : public juce::SynthesiserVoice
{
public:
    SubVoice();

    bool canPlaySound (juce::SynthesiserSound*) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    void setParameters (const VoiceParams&);
    void prepare (double newSampleRate);
    void updateEnvelopeParameters();

    // Mono and Legato: voice 0 is driven directly, without the synthesiser's note bookkeeping.
    void startMonoNote (int midiNote, float velocity, bool retrigger);
    void glideToNote (int midiNote);

    bool isActive() const noexcept { return active; }
    bool isAmpEnvelopeActive() const noexcept { return ampEnvelope.isActive(); }
    int getNoteNumber() const noexcept { return noteNumber; }
    float getVelocity() const noexcept { return velocity; }
    float getCurrentPitchHz() const noexcept { return pitchHz.getCurrentValue(); }

    // Values of the last rendered sample, for the page's displays.
    double getLastCutoffHz() const noexcept { return lastCutoffHz; }
    double getLastDamping() const noexcept { return lastDamping; }
    float getLastFilterEnvLevel() const noexcept { return lastFilterEnvLevel; }
    float getLastAmpEnvLevel() const noexcept { return lastAmpEnvLevel; }

private:
    friend class VoiceGroup;

    void resetOscillatorsAndFilters() noexcept;
    void setGlideRampLength() noexcept;

    static constexpr int renderChunkSize = 64;

    // A render call in steps, so that VoiceGroup can run the filters of several voices
    // side by side between the sources and the output of each run.
    bool beginRender() noexcept;
    struct Modulation
    {
        std::array<float, renderChunkSize> lfo, pitchFactor, pulseWidth;
    };

    void modulate (int firstIndex, int count, Modulation&) const noexcept;
    bool sharesModulationWith (const SubVoice&) const noexcept;
    void renderSources (int count, const Modulation&) noexcept;
    void filterRun (int count) noexcept;
    void addRun (float* const* channels, int numChannels, int position, int count) noexcept;
    void endRender (int numSamples) noexcept;

    bool filterSaturates() const noexcept;

    // What a render call fixes for all of its samples.
    double envelopeDepth = 0.0, keyOctaves = 0.0, damping = 0.0, excitation = 0.0, outputScale = 1.0, maximumCutoff = 0.0;

    // The run in flight: the filter's input, then its output, in place; the filter
    // coefficient g; the amp envelope.
    std::array<double, renderChunkSize> runSignal {}, runCoefficient {};
    std::array<float, renderChunkSize> runAmpEnvelope {};

    double sampleRate = 44100.0;
    double oscSampleRate = 44100.0;

    float osc1Phase = 0.0f, osc2Phase = 0.0f, subPhase = 0.0f;
    uint32_t noiseState = audibleNoiseSeed;
    double onePoleState = 0.0;
    SvfState svf1State, svf2State;

    juce::ADSR filterEnvelope, ampEnvelope;
    juce::ADSR::Parameters filterEnvParams { 0.005f, 0.3f, 0.4f, 0.2f };
    juce::ADSR::Parameters ampEnvParams { 0.005f, 0.3f, 0.8f, 0.1f };
    juce::ADSR::Parameters appliedFilterEnvParams { 0.005f, 0.3f, 0.4f, 0.2f };
    juce::ADSR::Parameters appliedAmpEnvParams { 0.005f, 0.3f, 0.8f, 0.1f };
    bool released = false;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> pitchHz { 440.0f };
    double glideSeconds = 0.0;

    int32_t oscWave = 0, osc2Wave = 0, filterType = 0, filterSlope = 2;
    float pulseWidth = 0.5f, osc2Ratio = 1.0f, osc2Level = 0.0f, subLevel = 0.0f, noiseLevel = 0.0f;
    float cutoff = 2000.0f, resonance = 0.1f, filterEnvAmount = 0.5f, keyTrack = 0.0f, velToFilter = 0.0f;
    SubLfo lfoState;
    float lfoToCutoff = 0.0f, lfoToPitch = 0.0f, lfoToPw = 0.0f;

    int32_t noteNumber = 69;
    int32_t pitchWheel = 8192;
    float velocity = 1.0f;
    float bendRatio = 1.0f;
    bool active = false;

    double lastCutoffHz = 2000.0;
    double lastDamping = 1.4;
    float lastFilterEnvLevel = 0.0f;
    float lastAmpEnvLevel = 0.0f;

    uint32_t excitationNoiseState = excitationNoiseSeed;

    static constexpr uint32_t audibleNoiseSeed = 0x9E3779B9u;
    static constexpr uint32_t excitationNoiseSeed = 0x2545F491u;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SubVoice)
};
