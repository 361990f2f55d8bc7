/*
 * Declares the processor that the host drives and the editor looks into. The audio callback works
 * on private, unlocked state: the synthesiser, the LFO phase, the held notes and the gain
 * smoother. What crosses to the interface is public: the parameter tree, and a set of atomics that
 * carry the scope signal and the latest filter, envelope and LFO readings. Each of those atomics
 * is stored on its own, so a reader may catch values from two neighbouring blocks.
 */
#pragma once

#include "HeldNoteStack.h"
#include "KeyboardNoteCollector.h"
#include "ParamIDs.h"
#include "SubSynthesiser.h"
#include "SubVoice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class MossglenAudioProcessor final : public juce::AudioProcessor
{
public:
    MossglenAudioProcessor();
    ~MossglenAudioProcessor() override = default;

    const juce::String getName() const override { return "Mossglen"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // Tells the host to keep processing for five seconds after the last input, so that releases
    // can ring out.
    double getTailLengthSeconds() const override { return 5.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    // One program is reported rather than none, since some hosts cope badly with zero.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout&) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static int languageIndexFromCode (const juce::String& code);
    static juce::String languageCodeFromIndex (int index);

    void applyFactoryPreset (const juce::String& name);

    // Message thread: queues a note from the on-screen keyboard for the next block.
    void addKeyboardNote (int note, bool isOn, float velocity0to1);

    juce::Synthesiser& getSynth() noexcept { return synth; }

    static constexpr int numVoices = 16;
    // Must stay a power of two, because the write index wraps with a mask of scopeSize - 1.
    static constexpr int scopeSize = 8192;

    // Interface language index (0 en, 1 fr, 2 zh-Hans); message thread only.
    int uiLanguage = 0;
    juce::AudioProcessorValueTreeState apvts;

private:
    // Must run before rendering and before advanceLfoPhase, which uses the increment set here.
    VoiceParams updateVoiceParameters (int numSamples);
    void advanceLfoPhase (int numSamples);
    void updateDisplayFromLoudestVoice (const VoiceParams& block);
    void appendToScope (const juce::AudioBuffer<float>& buffer, int numSamples);
    void renderMonoBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages, int numSamples, int voiceMode);
    float getRawParameter (const char* id) const;
    static float gainForLevel (float decibels);

    SubSynthesiser synth;
    // Position within the current LFO cycle, from 0 up to but not including 1, at the start of the
    // next block to be rendered.
    double lfoPhaseAccumulator = 0.0;
    // Whole cycles completed since prepareToPlay; the count wraps at 2^32.
    uint32_t lfoCycles = 0;
    double lfoPhaseIncrement = 0.0;
    HeldNoteStack heldNotes;
    // The mode used by the previous block; a difference from the parameter cuts the sounding
    // notes.
    int lastVoiceMode = 0;
    KeyboardNoteCollector keyboardCollector;
    // The initial 1 is replaced by the stored output level in prepareToPlay.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 1.0f };

public:
    // Written by the audio thread, read by the editor's timer without a lock.
    std::atomic<double> currentSampleRate { 44100.0 };
    // A ring of the latest output mixed to mono, about 0.17 seconds at 48 kHz; new samples
    // overwrite the oldest.
    std::array<std::atomic<float>, scopeSize> scopeBuffer {};
    // The slot to be written next, so once the ring has filled, the oldest sample sits here.
    std::atomic<int> scopeWriteIndex { 0 };
    // This and the values below hold their starting figures until the first block is processed.
    std::atomic<double> displayCutoffHz { 2000.0 };
    std::atomic<double> displayDamping { 1.4 };
    std::atomic<int> displayFilterType { 0 };
    std::atomic<int> displayFilterSlope { 2 };
    std::atomic<float> displayFilterEnv { 0.0f };
    std::atomic<float> displayAmpEnv { 0.0f };
    std::atomic<float> displayLfoValue { 0.0f };
    std::atomic<float> displayLfoPhase { 0.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MossglenAudioProcessor)
};
