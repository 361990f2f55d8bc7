/*
 * Turns the host's MIDI and the on-screen keyboard's notes into audio one block at a time. Each
 * block gathers the voice settings into one VoiceParams, hands it to the voices, renders them by
 * the polyphonic or the mono path, and then applies the output level. The LFO runs on one phase
 * shared by the voices: they are given its value at the block's start, and it moves on only after
 * rendering. What the window draws, including the finished signal, leaves through atomics, so the
 * audio thread never waits for a reader.
 */
#include "PluginProcessor.h"

#if JUCE_WEB_BROWSER
    #include "PluginEditor.h"
#endif

namespace
{
constexpr float silenceBelowDecibels = -60.0f;
// At 48 kHz the ramp takes 960 samples, long enough to keep a level change from clicking.
constexpr double outputRampSeconds = 0.02;
// Size of the stack buffer for the mono mixdown; a longer block goes through it in several passes.
constexpr int scopeChunk = 4096;
} // namespace

MossglenAudioProcessor::MossglenAudioProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // The synthesiser owns the voices it is given and deletes them itself.
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new SubVoice());

    synth.addSound (new SubSound());
    // With all sixteen voices sounding, a further note takes one over instead of being dropped.
    synth.setNoteStealingEnabled (true);
}

const juce::String MossglenAudioProcessor::getProgramName (int index)
{
    // Hosts list the single program by this name; VST3 validators reject an empty one.
    return index == 0 ? "Default" : juce::String();
}

juce::AudioProcessorEditor* MossglenAudioProcessor::createEditor()
{
    // Builds without the browser (the state fuzzer) have no window of their own.
#if JUCE_WEB_BROWSER
    return new MossglenAudioProcessorEditor (*this);
#else
    return new juce::GenericAudioProcessorEditor (*this);
#endif
}

bool MossglenAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    // Only layouts without an input are accepted; a missing or disabled main input counts as zero
    // channels.
    return layouts.getMainInputChannelSet().size() == 0;
}

// The id must be one from the parameter layout, because an unknown one yields a null pointer here.
// The value is in the parameter's own units, not normalised to 0 to 1.
float MossglenAudioProcessor::getRawParameter (const char* id) const
{
    return apvts.getRawParameterValue (id)->load (std::memory_order_relaxed);
}

// Converts decibels to a linear factor: 0 dB gives 1, -20 dB gives 0.1, and -60 dB or below gives
// exactly 0.
float MossglenAudioProcessor::gainForLevel (float decibels)
{
    // The bottom of the range means silence, not -60 dB.
    return decibels > silenceBelowDecibels ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

void MossglenAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate.store (sampleRate, std::memory_order_relaxed);
    keyboardCollector.reset (sampleRate);
    setLatencySamples (0);
    synth.setCurrentPlaybackSampleRate (sampleRate);

    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<SubVoice*> (synth.getVoice (i)))
            voice->prepare (sampleRate);

    outputGain.reset (sampleRate, outputRampSeconds);
    // Sets the gain straight to the stored level, so playback does not open with a ramp from an
    // earlier value.
    outputGain.setCurrentAndTargetValue (gainForLevel (getRawParameter (Mossglen::ParamIDs::outputLevel)));

    heldNotes.clear();
    lfoPhaseAccumulator = 0.0;
    lfoCycles = 0;
    // Recorded here so that the first block does not take the current mode for a change and cut
    // its notes.
    lastVoiceMode = (int) getRawParameter (Mossglen::ParamIDs::voiceMode);
}

void MossglenAudioProcessor::releaseResources()
{
    // Channel 0 stands for all channels, and false stops the voices at once without a release
    // tail.
    synth.allNotesOff (0, false);
    heldNotes.clear();
}

void MossglenAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Decaying filters and envelopes can reach denormal numbers, which are very slow to compute on
    // some processors.
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();
    // The synthesiser adds its voices to what the buffer already holds, so it must start from
    // silence.
    buffer.clear();

    // The collector spreads queued notes over the block, which needs at least one
    // sample; an empty block leaves them queued for the next one.
    if (numSamples > 0)
        keyboardCollector.removeNextBlockOfMessages (midiMessages, numSamples);

    const auto block = updateVoiceParameters (numSamples);

    const auto voiceMode = (int) getRawParameter (Mossglen::ParamIDs::voiceMode);

    if (voiceMode != lastVoiceMode)
    {
        // A note started in one mode would have its note-off handled by the other mode's path, so
        // the switch cuts the voices and forgets the held keys.
        synth.allNotesOff (0, false);
        heldNotes.clear();
        lastVoiceMode = voiceMode;
    }

    if (voiceMode == 0)
        synth.renderNextBlock (buffer, midiMessages, 0, numSamples);
    else
        renderMonoBlock (buffer, midiMessages, numSamples, voiceMode);

    // Must follow rendering: the voices were given the phase at the block's start, and the same
    // increment carries it to the next block.
    advanceLfoPhase (numSamples);

    outputGain.setTargetValue (gainForLevel (getRawParameter (Mossglen::ParamIDs::outputLevel)));
    const auto startGain = outputGain.getCurrentValue();
    // Moves the smoother a whole block ahead and returns the gain reached there; the buffer then
    // gets a straight ramp between the two values. At 48 kHz a block of 480 samples covers half of
    // a new 960-sample ramp.
    const auto endGain = outputGain.skip (numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        buffer.applyGainRamp (ch, 0, numSamples, startGain, endGain);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        // Replaces NaN and infinities with silence after the gain, so that neither the host nor
        // the scope receives them.
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    updateDisplayFromLoudestVoice (block);
    appendToScope (buffer, numSamples);
}

VoiceParams MossglenAudioProcessor::updateVoiceParameters (int numSamples)
{
    using namespace Mossglen;

    const auto lfoRate = (double) getRawParameter (ParamIDs::lfoRate);
    // The increment is in cycles per sample: 2.4 Hz at 48 kHz gives 0.00005. The lower bound of 1
    // keeps a zero sample rate from dividing by zero.
    lfoPhaseIncrement = lfoRate / std::max (currentSampleRate.load (std::memory_order_relaxed), 1.0);

    VoiceParams p;
    p.oscWave = (int) getRawParameter (ParamIDs::oscWave);
    p.pulseWidth = getRawParameter (ParamIDs::pulseWidth);
    p.osc2Wave = (int) getRawParameter (ParamIDs::osc2Wave);
    // Fine is in cents and coarse in semitones: coarse 12 with fine 0 gives a ratio of 2, coarse 0
    // with fine 50 about 1.029.
    p.osc2Ratio = (float) std::pow (2.0, ((double) getRawParameter (ParamIDs::osc2Fine) / 100.0
                                          + (double) getRawParameter (ParamIDs::osc2Coarse)) / 12.0);
    p.osc2Level = getRawParameter (ParamIDs::osc2Level);
    p.subLevel = getRawParameter (ParamIDs::subLevel);
    p.noiseLevel = getRawParameter (ParamIDs::noiseLevel);
    p.filterType = (int) getRawParameter (ParamIDs::filterType);
    p.filterSlope = (int) getRawParameter (ParamIDs::filterSlope);
    p.cutoff = getRawParameter (ParamIDs::cutoff);
    p.resonance = getRawParameter (ParamIDs::resonance);
    p.filterEnvAmount = getRawParameter (ParamIDs::filterEnvAmount);
    p.keyTrack = getRawParameter (ParamIDs::keyTrack);
    p.velToFilter = getRawParameter (ParamIDs::velToFilter);
    p.filterEnvParams = { getRawParameter (ParamIDs::filterAttack), getRawParameter (ParamIDs::filterDecay),
                          getRawParameter (ParamIDs::filterSustain), getRawParameter (ParamIDs::filterRelease) };
    p.ampEnvParams = { getRawParameter (ParamIDs::ampAttack), getRawParameter (ParamIDs::ampDecay),
                       getRawParameter (ParamIDs::ampSustain), getRawParameter (ParamIDs::ampRelease) };
    p.glide = getRawParameter (ParamIDs::glide);
    p.lfoState = { (int) getRawParameter (ParamIDs::lfoShape), lfoPhaseAccumulator, lfoPhaseIncrement, lfoCycles };
    p.lfoToCutoff = getRawParameter (ParamIDs::lfoToCutoff);
    p.lfoToPitch = getRawParameter (ParamIDs::lfoToPitch);
    p.lfoToPw = getRawParameter (ParamIDs::lfoToPw);

    // Idle voices get the settings too, so a note that starts within this block already has them.
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (auto* voice = dynamic_cast<SubVoice*> (synth.getVoice (i)))
            voice->setParameters (p);

    displayFilterType.store (p.filterType, std::memory_order_relaxed);
    displayFilterSlope.store (p.filterSlope, std::memory_order_relaxed);

    // Both describe the first sample of the next block.
    displayLfoValue.store (p.lfoState.valueAt (numSamples), std::memory_order_relaxed);
    const auto nextPhase = lfoPhaseAccumulator + numSamples * lfoPhaseIncrement;
    // Keeps only the fraction of a cycle: a phase of 1.4 is shown as 0.4.
    displayLfoPhase.store ((float) (nextPhase - std::floor (nextPhase)), std::memory_order_relaxed);

    return p;
}

void MossglenAudioProcessor::advanceLfoPhase (int numSamples)
{
    const auto p = lfoPhaseAccumulator + numSamples * lfoPhaseIncrement;

    // A rate that is not a number would leave the phase NaN for good, and every voice
    // silent after the rate is sound again; the LFO restarts from zero instead.
    if (! std::isfinite (p))
    {
        lfoPhaseAccumulator = 0.0;
        return;
    }

    // Whole cycles go to the counter and the fraction stays as the phase: 0.75 plus 500 samples at
    // 0.001 makes 1.25, so one cycle is counted and 0.25 remains.
    const auto wholeCycles = std::floor (p);
    // Converting through 64 bits lets a large count wrap modulo 2^32; a direct conversion of an
    // oversized double to 32 bits is undefined.
    lfoCycles += (uint32_t) (uint64_t) wholeCycles;
    lfoPhaseAccumulator = p - wholeCycles;
}

void MossglenAudioProcessor::updateDisplayFromLoudestVoice (const VoiceParams& block)
{
    const SubVoice* chosen = nullptr;
    // Starts below zero so that an active voice whose envelope is still at 0 can be chosen; on a
    // tie the earlier voice stays.
    auto best = -1.0f;

    for (int i = 0; i < synth.getNumVoices(); ++i)
    {
        if (auto* voice = dynamic_cast<SubVoice*> (synth.getVoice (i));
            voice != nullptr && voice->isAmpEnvelopeActive() && voice->getLastAmpEnvLevel() > best)
        {
            chosen = voice;
            best = voice->getLastAmpEnvLevel();
        }
    }

    // Without a sounding voice the curve shows the filter that the Cutoff and Resonance
    // knobs set, so that turning them is seen before a note plays.
    if (chosen == nullptr)
    {
        displayCutoffHz.store ((double) block.cutoff, std::memory_order_relaxed);
        displayDamping.store (dampingForResonance (block.resonance), std::memory_order_relaxed);
        displayFilterEnv.store (0.0f, std::memory_order_relaxed);
        displayAmpEnv.store (0.0f, std::memory_order_relaxed);
        return;
    }

    displayCutoffHz.store (chosen->getLastCutoffHz(), std::memory_order_relaxed);
    displayDamping.store (chosen->getLastDamping(), std::memory_order_relaxed);
    displayFilterEnv.store (chosen->getLastFilterEnvLevel(), std::memory_order_relaxed);
    displayAmpEnv.store (chosen->getLastAmpEnvLevel(), std::memory_order_relaxed);
}

void MossglenAudioProcessor::appendToScope (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto numChannels = buffer.getNumChannels();

    if (numChannels == 0)
        return;

    // A relaxed load is enough, since the audio thread is the one that moves this index.
    auto w = scopeWriteIndex.load (std::memory_order_relaxed);
    const auto append = [&] (const float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            scopeBuffer[(size_t) w].store (samples[i], std::memory_order_relaxed);
            // The mask wraps the index because scopeSize is a power of two: after 8191 comes 0.
            w = (w + 1) & (scopeSize - 1);
        }

        // Release order publishes the samples before the index, so a reader that loads the index
        // with acquire sees the samples written up to it.
        scopeWriteIndex.store (w, std::memory_order_release);
    };

    if (numChannels == 1)
    {
        append (buffer.getReadPointer (0), numSamples);
        return;
    }

    std::array<float, scopeChunk> mono;

    // A block of 10000 samples is taken as 4096, 4096 and 1808, without allocating on the audio
    // thread.
    for (int start = 0; start < numSamples; start += scopeChunk)
    {
        const auto count = std::min (scopeChunk, numSamples - start);

        for (int i = 0; i < count; ++i)
        {
            auto sum = 0.0f;

            for (int ch = 0; ch < numChannels; ++ch)
                sum += buffer.getSample (ch, start + i);

            // Averaging keeps the level of a signal that is equal in both channels, where a plain
            // sum would double it.
            mono[(size_t) i] = sum / (float) numChannels;
        }

        append (mono.data(), count);
    }
}

void MossglenAudioProcessor::addKeyboardNote (int note, bool isOn, float velocity0to1)
{
    // The mask keeps the note within 0 to 127, so 128 would wrap to 0. A note-on whose velocity is
    // 0 counts as a note-off in MIDI.
    auto message = isOn ? juce::MidiMessage::noteOn (1, note & 0x7F, juce::jlimit (0.0f, 1.0f, velocity0to1))
                        : juce::MidiMessage::noteOff (1, note & 0x7F);
    // The counter is in milliseconds and the stamp in seconds: 2500 ms becomes 2.5.
    message.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    keyboardCollector.addMessageToQueue (message);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The plug-in wrapper that calls this takes ownership of the new processor.
    return new MossglenAudioProcessor();
}
