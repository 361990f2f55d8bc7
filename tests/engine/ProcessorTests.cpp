/*
 * Checks a whole processor from construction through activation and deactivation. The first tests
 * pin the initial state and the accepted bus layouts; the later ones call prepareToPlay and
 * releaseResources around rendered blocks and look at the output gain, the LFO phase, the sounding
 * voices and the remembered keys. Parameters are mostly set before prepareToPlay, because several
 * tests depend on what activation takes over from them. Each test builds its own processors, so no
 * state passes from one test to another.
 */
#include "ProcessorTestUtils.h"

#include <set>

using namespace ProcessorTestUtils;

namespace
{
using Set = juce::AudioChannelSet;

TEST (ProcessorConstruction, StartsInItsDocumentedState)
{
    MossglenAudioProcessor processor;

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 31);
    // A set drops duplicates, so its size equals the parameter count only if no two parameters
    // share an ID.
    std::set<juce::String> seenIds;

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
        seenIds.insert (ranged->getParameterID());
    }

    EXPECT_EQ (seenIds.size(), 31u);
    EXPECT_EQ (processor.apvts.state.getType().toString(), "PARAMETERS");

    EXPECT_EQ (processor.getName(), "Mossglen");
    EXPECT_EQ (processor.getTailLengthSeconds(), 5.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.uiLanguage, 0);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (5), "");

    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    auto* output = processor.getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_TRUE (output->isEnabled());
    EXPECT_EQ (output->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);

    auto& synth = processor.getSynth();
    EXPECT_EQ (synth.getNumVoices(), 16);
    EXPECT_EQ (synth.getNumSounds(), 1);
    EXPECT_TRUE (synth.isNoteStealingEnabled());

    for (int i = 0; i < synth.getNumVoices(); ++i)
        EXPECT_NE (dynamic_cast<SubVoice*> (synth.getVoice (i)), nullptr) << "voice " << i;

    EXPECT_NE (dynamic_cast<SubSound*> (synth.getSound (0).get()), nullptr);

    EXPECT_EQ (processor.currentSampleRate.load(), 44100.0);
    EXPECT_EQ (processor.scopeWriteIndex.load(), 0);

    for (const auto& sample : processor.scopeBuffer)
        ASSERT_EQ (sample.load(), 0.0f);

    EXPECT_EQ (processor.displayCutoffHz.load(), 2000.0);
    EXPECT_EQ (processor.displayDamping.load(), 1.4);
    EXPECT_EQ (processor.displayFilterType.load(), 0);
    EXPECT_EQ (processor.displayFilterSlope.load(), 2);
    EXPECT_EQ (processor.displayFilterEnv.load(), 0.0f);
    EXPECT_EQ (processor.displayAmpEnv.load(), 0.0f);
    EXPECT_EQ (processor.displayLfoValue.load(), 0.0f);
    EXPECT_EQ (processor.displayLfoPhase.load(), 0.0f);
}

struct BusCase
{
    const char* name;
    juce::Array<Set> inputs;
    juce::Array<Set> outputs;
    bool supported;
};

TEST (ProcessorBusRule, AcceptsOnlyMonoOrStereoOutputWithoutInputChannels)
{
    // The discrete layouts have the same channel counts as stereo and mono but are refused, so the
    // rule compares channel sets and not counts. An input bus is accepted only while it has no
    // channels.
    const BusCase cases[] = {
        { "stereo out, no input bus", {}, { Set::stereo() }, true },
        { "mono out, no input bus", {}, { Set::mono() }, true },
        { "input bus without channels", { Set::disabled() }, { Set::stereo() }, true },
        { "stereo input", { Set::stereo() }, { Set::stereo() }, false },
        { "mono input", { Set::mono() }, { Set::mono() }, false },
        { "5.1 output", {}, { Set::create5point1() }, false },
        { "output without channels", {}, { Set::disabled() }, false },
        { "no output bus", {}, {}, false },
        { "two discrete channels", {}, { Set::discreteChannels (2) }, false },
        { "one discrete channel", {}, { Set::discreteChannels (1) }, false },
    };

    MossglenAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

// Renders one processor at 0 dB and one at the level under test, from the same
// notes; the ratio of their samples is the gain of the output stage.
std::vector<double> outputGainsAfterActivation (float levelDb, double sampleRate, int numSamples)
{
    MossglenAudioProcessor reference, subject;

    // The level is set before prepareToPlay, so the output stage can start at it. Setting it
    // afterwards would let a ramp into the measured gains.
    for (auto* p : { &reference, &subject })
    {
        setSteadyTone (*p);
        setParameter (*p, ids::outputLevel, p == &reference ? 0.0f : levelDb);
        p->prepareToPlay (sampleRate, 512);
    }

    // Both renders use the same note, velocity and start position, so the samples differ only by
    // the output level.
    const auto ref = renderBlock (reference, numSamples, { noteOn (0, 60) });
    const auto out = renderBlock (subject, numSamples, { noteOn (0, 60) });
    std::vector<double> gains;

    // Samples near zero are left out, since rounding would dominate their ratio.
    for (int i = 0; i < numSamples; ++i)
        if (std::abs (ref.getSample (0, i)) > 1.0e-3f)
            gains.push_back ((double) out.getSample (0, i) / ref.getSample (0, i));

    return gains;
}

TEST (ProcessorActivation, OutputGainStartsAtTheLevelWithoutARamp)
{
    // Gains follow 10^(dB / 20), so -6 dB gives 0.5011872. The bottom of the range is the
    // exception: -59.9 dB still gives 0.00101158, while -60 dB gives exactly 0 and not 0.001.
    const struct
    {
        float levelDb;
        double gain;
    } cases[] = {
        { -6.0f, 0.5011872 },
        { 0.0f, 1.0 },
        { -30.0f, 0.0316228 },
        { -59.9f, 0.00101158 },
        { -60.0f, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto gains = outputGainsAfterActivation (c.levelDb, 48000.0, 512);
        // Without this check a silent reference would yield no gains and the loop below would pass
        // without comparing anything.
        ASSERT_GT (gains.size(), 400u);

        // The tolerance is relative to the gain; the small constant keeps it above zero for the
        // case whose gain is 0.
        for (auto g : gains)
            ASSERT_NEAR (g, c.gain, c.gain * 1.0e-5 + 1.0e-12) << c.levelDb << " dB";
    }
}

TEST (ProcessorActivation, StoresTheRateAndRestartsTheLfo)
{
    MossglenAudioProcessor processor;
    setParameter (processor, ids::lfoRate, 3.0f);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.currentSampleRate.load(), 48000.0);

    renderBlock (processor, 1000);
    // At 3 Hz and 48000 Hz, 1000 samples advance the phase by 0.0625 of a cycle, which is far from
    // a wrap.
    ASSERT_NEAR (processor.displayLfoPhase.load(), 1000.0 * 3.0 / 48000.0, 1.0e-6);

    processor.prepareToPlay (48000.0, 512);
    // A restarted LFO reaches 0.00625 after 100 samples; one that carried on would stand at
    // 0.06875.
    renderBlock (processor, 100);
    EXPECT_NEAR (processor.displayLfoPhase.load(), 100.0 * 3.0 / 48000.0, 1.0e-6);
}

TEST (ProcessorActivation, OnlyARateChangeStopsSoundingVoices)
{
    const struct
    {
        double secondRate;
        bool voicesSurvive;
    } cases[] = { { 44100.0, true }, { 48000.0, false } };

    for (const auto& c : cases)
    {
        MossglenAudioProcessor processor;
        // With a release of one second, voices that were merely released would still sound after
        // the second prepareToPlay. A count of 0 therefore means that they were cut off.
        setParameter (processor, ids::ampRelease, 1.0f);
        processor.prepareToPlay (44100.0, 512);
        renderBlock (processor, 512, { noteOn (0, 60), noteOn (0, 64), noteOn (0, 67) });
        ASSERT_EQ (countSoundingVoices (processor), 3);

        processor.prepareToPlay (c.secondRate, 512);

        EXPECT_EQ (countSoundingVoices (processor), c.voicesSurvive ? 3 : 0) << c.secondRate;
        EXPECT_EQ (isSilent (renderBlock (processor, 512)), ! c.voicesSurvive) << c.secondRate;
    }
}

TEST (ProcessorActivation, ForgetsHeldMonoKeysEvenAtTheSameRate)
{
    MossglenAudioProcessor processor;
    setParameter (processor, ids::voiceMode, mono);
    // With no release time, a note that ends is inactive by the end of its block, so isActive
    // tells an ended note from one that went back to another key.
    setParameter (processor, ids::ampRelease, 0.0f);
    processor.prepareToPlay (44100.0, 512);
    renderBlock (processor, 512, { noteOn (0, 60), noteOn (10, 64) });

    processor.prepareToPlay (44100.0, 512);
    // The same rate keeps the voice sounding, so the release below acts on a live note and the
    // test isolates the key memory.
    ASSERT_TRUE (voiceAt (processor, 0).isActive());

    // With 60 still remembered, releasing 64 would glide back to it.
    renderBlock (processor, 512, { noteOff (0, 64) });
    EXPECT_FALSE (voiceAt (processor, 0).isActive());
}

TEST (ProcessorDeactivation, SilencesEveryModeAtOnceAndForgetsHeldKeys)
{
    for (const int mode : { poly, mono, legato })
    {
        MossglenAudioProcessor processor;
        setParameter (processor, ids::voiceMode, (float) mode);
        // A block of 512 samples lasts about 12 ms, so a normal two-second release could not have
        // become silent by the next block.
        setParameter (processor, ids::ampRelease, 2.0f);
        processor.prepareToPlay (44100.0, 512);
        renderBlock (processor, 512, { noteOn (0, 60), noteOn (10, 64) });

        processor.releaseResources();

        EXPECT_EQ (countSoundingVoices (processor), 0) << "mode " << mode;
        EXPECT_TRUE (isSilent (renderBlock (processor, 512))) << "mode " << mode;

        // The rest concerns returning to a held key on voice 0, which is how the mono and legato
        // modes play.
        if (mode == poly)
            continue;

        // An empty key memory makes this release end the note instead of
        // gliding back to a key that was held before the deactivation.
        setParameter (processor, ids::ampRelease, 0.0f);
        // The key goes up at sample 100, which leaves 412 samples of the block for the voice to
        // end.
        renderBlock (processor, 512, { noteOn (0, 67), noteOff (100, 67) });
        EXPECT_FALSE (voiceAt (processor, 0).isActive()) << "mode " << mode;
    }
}

TEST (ProcessorActivation, DropsKeyboardNotesQueuedWhileInactive)
{
    MossglenAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.releaseResources();

    // The note is queued between releaseResources and prepareToPlay, and it is this second
    // activation that must discard it.
    processor.addKeyboardNote (60, true, 0.8f);
    processor.prepareToPlay (44100.0, 512);

    // The block is rendered by hand because the MIDI buffer is inspected afterwards: a queued
    // keyboard note would have been merged into it.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (countSoundingVoices (processor), 0);
    EXPECT_TRUE (isSilent (buffer));
}
} // namespace
