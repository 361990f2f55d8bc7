/*
 * Renders blocks through a whole MossglenAudioProcessor and checks what comes out: the samples,
 * the scope ring, the display values and the MIDI left in the block's buffer. Most tests set
 * parameters, call prepareToPlay, then play timed notes through renderBlock and compare the result
 * with a formula worked out here or with a second processor. State carries over from block to
 * block in a processor, so the order and the lengths of the rendered blocks are part of each
 * scenario.
 */
#include "ProcessorTestUtils.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace ProcessorTestUtils;

namespace
{
// Levels of -60 dB and below count as silence, not as a gain of 0.001; above that, -6 dB gives
// about 0.501.
double gainForLevel (float decibels)
{
    return decibels <= -60.0f ? 0.0 : std::pow (10.0, decibels / 20.0);
}

// The first filter stage's damping k for a resonance r.
double dampingFor (double r)
{
    return 2.0 * std::pow (1.0 - r, 0.6) - 0.18 * std::pow (r, 8.0);
}

// The display values are the filter that the knobs set: the Cutoff parameter's value and the
// damping of the Resonance parameter's value, here near the given knob positions.
void expectKnobFilter (MossglenAudioProcessor& processor, double cutoff, double resonance)
{
    EXPECT_EQ (processor.displayCutoffHz.load(), (double) rawParameter (processor, ids::cutoff));
    EXPECT_NEAR (processor.displayCutoffHz.load(), cutoff, 0.05);
    EXPECT_NEAR (processor.displayDamping.load(), dampingFor ((double) rawParameter (processor, ids::resonance)), 1.0e-12);
    EXPECT_NEAR (processor.displayDamping.load(), dampingFor (resonance), 1.0e-6);
}

struct LevelChangeCase
{
    double sampleRate;
    int blockSize;
    float fromDb, toDb;
    // Twenty milliseconds at the case's rate: 48000 * 0.02 = 960 and 44100 * 0.02 = 882.
    int rampSamples;
};

// The output stage moves to a new level in one straight segment per block, from
// the gain at the block's start to the gain at its end, and arrives after the
// ramp length (20 ms of samples).
TEST (BlockRenderingOutputLevel, RampsToANewLevelInStraightSegmentsPerBlock)
{
    const LevelChangeCase cases[] = {
        { 48000.0, 256, -6.0f, 0.0f, 960 },
        { 44100.0, 300, 0.0f, -60.0f, 882 },
        { 48000.0, 1024, -60.0f, -6.0f, 960 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.fromDb << " -> " << c.toDb << " dB");
        // Both processors play the same note and differ in output level alone. The reference stays
        // at 0 dB, a gain of 1, so dividing the subject's samples by its samples leaves the gain
        // under test.
        MossglenAudioProcessor reference, subject;

        for (auto* p : { &reference, &subject })
        {
            setSteadyTone (*p);
            setParameter (*p, ids::outputLevel, p == &reference ? 0.0f : c.fromDb);
            p->prepareToPlay (c.sampleRate, c.blockSize);
        }

        // Set after prepareToPlay, so that the subject starts from fromDb and has to ramp.
        setParameter (subject, ids::outputLevel, c.toDb);
        const auto from = gainForLevel (c.fromDb);
        const auto to = gainForLevel (c.toDb);
        // Gain on the ideal ramp after n samples, held at the target once the ramp is over. In the
        // first case a block starting at 768 is 0.8 of the way; its end at 1024 is limited to 960
        // and gives the full target.
        const auto gainAt = [&] (int n) { return from + (to - from) * std::min (n, c.rampSamples) / c.rampSamples; };

        int checked = 0;

        // Two blocks beyond the ramp are rendered as well, to show that the new level holds.
        for (int start = 0; start < c.rampSamples + 2 * c.blockSize; start += c.blockSize)
        {
            const std::vector<TimedMessage> events = start == 0 ? std::vector { noteOn (0, 60) } : std::vector<TimedMessage> {};
            const auto ref = renderBlock (reference, c.blockSize, events);
            const auto out = renderBlock (subject, c.blockSize, events);
            const auto blockStart = gainAt (start);
            const auto blockEnd = gainAt (start + c.blockSize);

            for (int i = 0; i < c.blockSize; ++i)
            {
                // Near a zero crossing the quotient is mostly rounding error, so such samples are
                // left out.
                if (std::abs (ref.getSample (0, i)) < 1.0e-3f)
                    continue;

                // The line runs between the gains at the block's two ends. When the ramp ends
                // inside a block, the segment is stretched over the whole block instead of bending
                // at the ramp's last sample; with blocks of 1024 and a ramp of 960 the change is
                // one segment of 1024 samples.
                const auto expected = blockStart + (blockEnd - blockStart) * i / c.blockSize;
                ASSERT_NEAR (out.getSample (0, i) / ref.getSample (0, i), expected, 2.0e-5) << "sample " << start + i;
                ++checked;
            }
        }

        // Guards against a pass in which nearly all samples were skipped as too quiet.
        EXPECT_GT (checked, c.rampSamples);
    }
}

TEST (BlockRenderingOutputLevel, ReplacesNonFiniteSamplesInOutputAndScope)
{
    MossglenAudioProcessor processor;
    setSteadyTone (processor);

    // No parameter value can overflow the output gain, so the raw level is forced
    // far past its range: every sounding sample becomes infinite or NaN before
    // the guard.
    processor.apvts.getRawParameterValue (ids::outputLevel)->store (1000.0f);
    processor.prepareToPlay (44100.0, 512);

    const auto out = renderBlock (processor, 512, { noteOn (0, 60) });

    // An active voice shows that the silence comes from replaced samples and not from a note that
    // failed to start.
    ASSERT_TRUE (voiceAt (processor, 0).isActive());
    EXPECT_TRUE (isSilent (out));

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (processor.scopeBuffer[(size_t) i].load(), 0.0f) << i;
}

TEST (BlockRenderingVoiceMode, AChangeStopsEveryVoiceBeforeTheBlocksNotesPlay)
{
    MossglenAudioProcessor processor;
    // With a release of two seconds, an ordinary note-off would still be audible over the next 100
    // samples. Silence there shows that the mode change cut the voices off.
    setParameter (processor, ids::ampRelease, 2.0f);
    processor.prepareToPlay (44100.0, 512);
    renderBlock (processor, 512, { noteOn (0, 60), noteOn (0, 64), noteOn (0, 67) });
    ASSERT_EQ (countSoundingVoices (processor), 3);

    setParameter (processor, ids::voiceMode, mono);
    // The note starts at sample 100 to leave a gap in which leftovers of the old chord would be
    // heard.
    auto out = renderBlock (processor, 512, { noteOn (100, 72) });

    EXPECT_TRUE (isSilent (out, 0, 100));
    EXPECT_FALSE (isSilent (out, 100, 512));
    EXPECT_EQ (countSoundingVoices (processor), 1);
    EXPECT_TRUE (voiceAt (processor, 0).isActive());
    EXPECT_EQ (voiceAt (processor, 0).getNoteNumber(), 72);

    // Back to Poly: the mono note stops at once, and the new note is the
    // synthesiser's.
    setParameter (processor, ids::voiceMode, poly);
    out = renderBlock (processor, 512, { noteOn (50, 48) });

    EXPECT_TRUE (isSilent (out, 0, 50));
    EXPECT_FALSE (isSilent (out, 50, 512));
    EXPECT_EQ (countSoundingVoices (processor), 1);

    // Voices are searched by note because the test does not depend on which of them the
    // synthesiser picks.
    int playingNote48 = 0;

    for (int i = 0; i < 16; ++i)
        playingNote48 += processor.getSynth().getVoice (i)->getCurrentlyPlayingNote() == 48 ? 1 : 0;

    EXPECT_EQ (playingNote48, 1);
}

TEST (BlockRenderingDisplay, FollowsTheLoudestVoiceAndShowsTheKnobsWhenSilent)
{
    MossglenAudioProcessor processor;
    setSteadyTone (processor);
    // Full key tracking moves the cutoff by an octave for an octave on the keyboard, with note 60
    // as the reference. From the 2000 Hz knob, note 72 gets 4000 Hz and note 48 gets 1000 Hz.
    setParameter (processor, ids::keyTrack, 1.0f);
    setParameter (processor, ids::ampRelease, 0.05f);
    setParameter (processor, ids::filterType, 3.0f);
    setParameter (processor, ids::filterSlope, 1.0f);
    processor.prepareToPlay (44100.0, 512);

    // The knobs stand at their defaults.
    renderBlock (processor, 512);
    expectKnobFilter (processor, 2000.0, 0.1);
    EXPECT_EQ (processor.displayFilterEnv.load(), 0.0f);
    EXPECT_EQ (processor.displayAmpEnv.load(), 0.0f);
    EXPECT_EQ (processor.displayFilterType.load(), 3);
    EXPECT_EQ (processor.displayFilterSlope.load(), 1);

    // Key tracking gives the two voices different cutoffs at the same level.
    renderBlock (processor, 512, { noteOn (0, 72), noteOn (0, 48) });
    auto& first = voiceAt (processor, 0);
    auto& second = voiceAt (processor, 1);
    ASSERT_EQ (processor.getSynth().getVoice (0)->getCurrentlyPlayingNote(), 72);
    ASSERT_EQ (processor.getSynth().getVoice (1)->getCurrentlyPlayingNote(), 48);
    // Equal levels make this a tie, which the lower-numbered voice wins in the checks below. The
    // cutoffs have to differ, or the display could not tell which voice it follows.
    ASSERT_EQ (first.getLastAmpEnvLevel(), second.getLastAmpEnvLevel());
    ASSERT_NE (first.getLastCutoffHz(), second.getLastCutoffHz());

    EXPECT_EQ (processor.displayCutoffHz.load(), first.getLastCutoffHz());
    EXPECT_NEAR (processor.displayCutoffHz.load(), 4000.0, 0.01);
    EXPECT_EQ (processor.displayDamping.load(), first.getLastDamping());
    EXPECT_EQ (processor.displayFilterEnv.load(), first.getLastFilterEnvLevel());
    EXPECT_EQ (processor.displayAmpEnv.load(), 1.0f);

    // Releasing the lower-numbered voice makes the other one the loudest.
    renderBlock (processor, 256, { noteOff (0, 72) });
    ASSERT_LT (first.getLastAmpEnvLevel(), 1.0f);
    EXPECT_EQ (processor.displayCutoffHz.load(), second.getLastCutoffHz());
    EXPECT_NEAR (processor.displayCutoffHz.load(), 1000.0, 0.01);

    renderBlock (processor, 512, { noteOff (0, 48) });
    // Together with the block before, this gives the second note 4608 samples, about 104 ms, to
    // finish its 50 ms release.
    renderBlock (processor, 4096);
    ASSERT_EQ (countSoundingVoices (processor), 0);
    EXPECT_EQ (processor.displayFilterEnv.load(), 0.0f);
    EXPECT_EQ (processor.displayAmpEnv.load(), 0.0f);
    expectKnobFilter (processor, 2000.0, 0.1);
}

// With no voice sounding, the display values are the filter that the Cutoff and Resonance
// knobs set, from the next block on: before the first note, and again once the last one has
// ended. A sounding voice still supplies its own values.
TEST (BlockRenderingDisplay, WithoutASoundingVoiceFollowsCutoffAndResonanceInTheNextBlock)
{
    MossglenAudioProcessor processor;
    setSteadyTone (processor);
    setParameter (processor, ids::keyTrack, 1.0f);
    setParameter (processor, ids::ampRelease, 0.01f);
    setParameter (processor, ids::cutoff, 750.0f);
    setParameter (processor, ids::resonance, 0.3f);
    processor.prepareToPlay (44100.0, 512);

    renderBlock (processor, 512);
    {
        SCOPED_TRACE ("first block after prepare");
        expectKnobFilter (processor, 750.0, 0.3);
    }

    // The positions include both ends of the resonance range, so the display also has to carry the
    // negative damping of -0.18 at full resonance. One short block after the change has to be
    // enough, with no smoothing left over.
    for (const auto& [cutoff, resonance] : { std::pair{ 3200.0f, 0.9f }, { 20.0f, 1.0f }, { 20000.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "knobs turned to " << cutoff << " Hz, resonance " << resonance);
        setParameter (processor, ids::cutoff, cutoff);
        setParameter (processor, ids::resonance, resonance);
        renderBlock (processor, 64);
        expectKnobFilter (processor, cutoff, resonance);
    }

    // Key tracking puts the voice an octave above the knob, so the display shows the voice.
    setParameter (processor, ids::cutoff, 1500.0f);
    setParameter (processor, ids::resonance, 0.5f);
    renderBlock (processor, 512, { noteOn (0, 72) });
    auto& voice = voiceAt (processor, 0);
    ASSERT_TRUE (voice.isActive());
    EXPECT_EQ (processor.displayCutoffHz.load(), voice.getLastCutoffHz());
    EXPECT_NEAR (processor.displayCutoffHz.load(), 3000.0, 0.05);
    EXPECT_EQ (processor.displayDamping.load(), voice.getLastDamping());
    EXPECT_NEAR (voice.getLastDamping(), dampingFor (0.5), 1.0e-6) << "the voice and the knob-only display share one damping";

    renderBlock (processor, 512, { noteOff (0, 72) });
    // The two blocks since the note-off last about 35 ms, well past the 10 ms release.
    renderBlock (processor, 1024);
    ASSERT_EQ (countSoundingVoices (processor), 0);
    {
        SCOPED_TRACE ("after the note ended");
        expectKnobFilter (processor, 1500.0, 0.5);
    }

    setParameter (processor, ids::cutoff, 440.0f);
    setParameter (processor, ids::resonance, 0.75f);
    renderBlock (processor, 64);
    {
        SCOPED_TRACE ("knobs turned after the note ended");
        expectKnobFilter (processor, 440.0, 0.75);
    }
}

// The voices use the LFO only through their cutoff here, so a one-sample block
// reveals the LFO value at that block's first sample.
TEST (BlockRenderingDisplay, LfoValuesDescribeTheNextBlocksFirstSample)
{
    for (const int shape : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (testing::Message() << "LFO shape " << shape);
        MossglenAudioProcessor processor;
        setSteadyTone (processor);
        setParameter (processor, ids::cutoff, 1000.0f);
        setParameter (processor, ids::lfoToCutoff, 1.0f);
        setParameter (processor, ids::lfoRate, 7.3f);
        setParameter (processor, ids::lfoShape, (float) shape);
        processor.prepareToPlay (44100.0, 512);

        // Read back from the parameter, because the stored rate may differ slightly from 7.3 and
        // the phase error would grow with the sample count.
        const auto cyclesPerSample = (double) rawParameter (processor, ids::lfoRate) / 44100.0;
        auto& voice = voiceAt (processor, 0);
        long total = 0;
        renderBlock (processor, 1, { noteOn (0, 60) });
        ++total;

        // Uneven lengths, from 5 samples to 4096, expose a phase that is advanced by anything
        // other than the number of samples in the block.
        for (const int length : { 317, 1000, 64, 4096, 5, 2203 })
        {
            renderBlock (processor, length);
            total += length;
            const auto predicted = processor.displayLfoValue.load();
            const auto cycles = total * cyclesPerSample;
            // The phase is the fractional part of the cycles played so far, in the range from 0 up
            // to 1.
            EXPECT_NEAR (processor.displayLfoPhase.load(), cycles - std::floor (cycles), 1.0e-5) << total;

            renderBlock (processor, 1);
            ++total;
            // Full depth moves the cutoff by three octaves per unit of LFO value, so the value is
            // worked back from the voice's cutoff: 8000 Hz would be log2 (8) / 3 = 1, and 125 Hz
            // would be -1.
            const auto used = std::log2 (voice.getLastCutoffHz() / 1000.0) / 3.0;
            EXPECT_NEAR (used, predicted, 1.0e-5) << total;
        }
    }
}

// preRoll samples are rendered first to move the write position away from the start of the ring
// before the block under test is written.
struct ScopeCase
{
    int numChannels;
    int preRoll;
    int blockSize;
};

TEST (BlockRenderingScope, AppendsTheChannelMeanAndWraps)
{
    constexpr int ringSize = MossglenAudioProcessor::scopeSize;
    const ScopeCase cases[] = {
        { 1, 1, 1000 },
        { 2, 1, 1000 },
        { 2, 7000, 5000 },
        { 2, 3, 10000 },
        { 1, 3, 10000 },
        { 2, 100, 8192 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numChannels << " channels, block " << c.blockSize << " after " << c.preRoll);
        MossglenAudioProcessor processor;
        processor.prepareToPlay (44100.0, 512);
        renderBlock (processor, c.preRoll, { noteOn (0, 60) }, c.numChannels);

        const auto start = processor.scopeWriteIndex.load();
        ASSERT_EQ (start, c.preRoll % ringSize);
        // A snapshot of the ring, so that slots beyond the block can be shown to keep their old
        // contents.
        std::vector<float> before;

        for (const auto& s : processor.scopeBuffer)
            before.push_back (s.load());

        const auto out = renderBlock (processor, c.blockSize, {}, c.numChannels);
        ASSERT_FALSE (isSilent (out));
        EXPECT_EQ (processor.scopeWriteIndex.load(), (start + c.blockSize) % ringSize);

        const auto written = std::min (c.blockSize, ringSize);

        // A block longer than the ring overwrites its own beginning, so the comparison covers just
        // the last ringSize samples. Each sample k belongs in slot (start + k) % ringSize.
        for (int k = c.blockSize - written; k < c.blockSize; ++k)
        {
            auto sum = 0.0f;

            for (int ch = 0; ch < c.numChannels; ++ch)
                sum += out.getSample (ch, k);

            // Exact equality is possible because dividing a sum by one or two channels adds no
            // rounding of its own.
            ASSERT_EQ (processor.scopeBuffer[(size_t) ((start + k) % ringSize)].load(), sum / (float) c.numChannels) << k;
        }

        // Does nothing when the block fills the ring, as no old slot is left then.
        for (int k = c.blockSize; k < ringSize; ++k)
        {
            const auto index = (size_t) ((start + k) % ringSize);
            ASSERT_EQ (processor.scopeBuffer[index].load(), before[index]) << "untouched slot " << index;
        }
    }
}

struct KeyboardCase
{
    int note;
    bool isOn;
    float velocity;
    juce::uint8 status, noteByte, velocityByte;
};

TEST (BlockRenderingKeyboard, QueuedNotesArriveInTheNextBlocksMidi)
{
    // Velocity is limited to 0..1, scaled by 127 and rounded: 0.8 gives 101.6 and so 102, and 0.5
    // gives 63.5 and so 64. Note numbers keep their low seven bits: 200 becomes 200 - 128 = 72,
    // and -1 becomes 127. A note-off carries velocity 0 whatever was passed in.
    const KeyboardCase cases[] = {
        { 60, true, 0.8f, 0x90, 60, 102 },
        { 60, true, 1.5f, 0x90, 60, 127 },
        { 60, true, 0.5f, 0x90, 60, 64 },
        { 60, true, 0.0f, 0x90, 60, 0 },
        { 60, true, -0.4f, 0x90, 60, 0 },
        { 200, true, 0.8f, 0x90, 72, 102 },
        { -1, true, 0.8f, 0x90, 127, 102 },
        { 60, false, 0.3f, 0x80, 60, 0 },
    };

    MossglenAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "note " << c.note << (c.isOn ? " on " : " off ") << c.velocity);
        processor.addKeyboardNote (c.note, c.isOn, c.velocity);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        // One processor serves all cases, so exactly one event also shows that nothing was left in
        // the queue from the case before.
        ASSERT_EQ (midi.getNumEvents(), 1);
        const auto event = *midi.begin();
        ASSERT_EQ (event.numBytes, 3);
        EXPECT_GE (event.samplePosition, 0);
        EXPECT_LT (event.samplePosition, 256);
        // The raw bytes are compared because JUCE reports a note-on with velocity 0 as a note-off,
        // which would hide the status byte.
        EXPECT_EQ (event.data[0], c.status);
        EXPECT_EQ (event.data[1], c.noteByte);
        EXPECT_EQ (event.data[2], c.velocityByte);
    }
}

TEST (BlockRenderingKeyboard, AnEmptyBlockLeavesQueuedNotesForTheNextOne)
{
    MossglenAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    processor.addKeyboardNote (64, true, 0.8f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    // The same buffer goes into the next block, so it has to be empty here for the single event
    // found there to be the queued note.
    EXPECT_TRUE (midi.isEmpty());

    juce::AudioBuffer<float> buffer (2, 256);
    processor.processBlock (buffer, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());

    ASSERT_EQ (countSoundingVoices (processor), 1);
    EXPECT_EQ (processor.getSynth().getVoice (0)->getCurrentlyPlayingNote(), 64);
    EXPECT_FALSE (isSilent (renderBlock (processor, 256)));
}

// The note events of a block's MIDI, as "+60 -60", checking that each lies within the block.
juce::String keyboardNotesIn (const juce::MidiBuffer& midi, int numSamples)
{
    juce::StringArray notes;

    for (const auto event : midi)
    {
        EXPECT_GE (event.samplePosition, 0);
        EXPECT_LT (event.samplePosition, numSamples);
        const auto message = event.getMessage();
        // Whatever isNoteOn() rejects is written with a minus, which includes a note-on of
        // velocity 0.
        notes.add ((message.isNoteOn() ? "+" : "-") + juce::String (message.getNoteNumber()));
    }

    return notes.joinIntoString (" ");
}

// Every note the keyboard queued reaches the next block, in the order it was queued, however
// long that block is in coming (a busy machine, a host that held its audio back): a note-off
// lost there would leave its note sounding.
TEST (BlockRenderingKeyboard, EveryQueuedNoteReachesTheNextBlockHoweverLateItComes)
{
    struct Queued
    {
        int note;
        bool isOn;
        int thenWaitMs;
    };

    const struct
    {
        const char* name;
        std::vector<Queued> queued;
        const char* taken;
    } cases[] = {
        { "a note-off, then forty blocks' time", { { 60, false, 400 } }, "-60" },
        { "a note-off, then another note more than a second later", { { 60, false, 1100 }, { 64, true, 0 } }, "-60 +64" },
        { "a press and its release at once", { { 67, true, 0 }, { 67, false, 0 } }, "+67 -67" },
    };

    constexpr int blockSize = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MossglenAudioProcessor processor;
        processor.prepareToPlay (44100.0, blockSize);
        // Note 60 is played first, so that the note-offs queued below belong to a note that is
        // sounding.
        processor.addKeyboardNote (60, true, 0.8f);
        renderBlock (processor, blockSize);

        for (const auto& note : c.queued)
        {
            processor.addKeyboardNote (note.note, note.isOn, 0.8f);
            // Real time passes here while no block is rendered, so events that were dropped or
            // reordered because of their age would show up. The queued press and release must keep
            // their order too: reversed, the release would come too early and the note would hang.
            std::this_thread::sleep_for (std::chrono::milliseconds (note.thenWaitMs));
        }

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (keyboardNotesIn (midi, blockSize), juce::String (c.taken));
    }
}

TEST (BlockRenderingPoly, PlaysANoteAtItsPitch)
{
    const struct
    {
        int note;
        double sampleRate;
    } cases[] = { { 69, 44100.0 }, { 45, 96000.0 }, { 93, 48000.0 } };

    for (const auto& c : cases)
    {
        MossglenAudioProcessor processor;
        setSteadyTone (processor);
        setParameter (processor, ids::oscWave, 3.0f);
        setParameter (processor, ids::cutoff, 20000.0f);
        processor.prepareToPlay (c.sampleRate, 512);
        // A block of one sample starts the note, so that the samples measured below hold nothing
        // but the sounding tone.
        renderBlock (processor, 1, { noteOn (0, c.note) });

        const auto samples = renderSamples (processor, (int) c.sampleRate / 2);
        const auto expected = noteFrequency (c.note);
        // The tolerance of 0.02 percent is about a third of a cent, or 0.088 Hz for the 440 Hz of
        // note 69. It is tight enough to catch a pitch worked out for the wrong sample rate.
        EXPECT_NEAR (measureFrequency (samples, c.sampleRate), expected, expected * 2.0e-4) << "note " << c.note;
    }
}

TEST (BlockRenderingPoly, PlaysSixteenNotesAndStealsForTheSeventeenth)
{
    MossglenAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    std::vector<TimedMessage> chord;

    for (int i = 0; i < 16; ++i)
        chord.push_back (noteOn (i * 8, 40 + i));

    renderBlock (processor, 512, chord);
    ASSERT_EQ (countSoundingVoices (processor), 16);

    renderBlock (processor, 512, { noteOn (0, 90) });
    EXPECT_EQ (countSoundingVoices (processor), 16);

    std::set<int> playing;

    for (int i = 0; i < 16; ++i)
        playing.insert (processor.getSynth().getVoice (i)->getCurrentlyPlayingNote());

    // Sixteen different notes with 90 among them mean that one note of the chord gave way and no
    // voice was left idle or doubled.
    EXPECT_EQ (playing.size(), 16u);
    EXPECT_EQ (playing.count (90), 1u);
}
} // namespace

// The held value is a function of the absolute cycle number, so the cycle count has to
// add up over every block, whatever their sizes, and agree with the LFO worked out from
// the total number of samples played.
TEST (BlockRenderingLfo, SampleAndHoldAfterManyBlocksFollowsTheTotalSampleCount)
{
    MossglenAudioProcessor processor;
    setParameter (processor, ids::lfoShape, 3.0f);
    setParameter (processor, ids::lfoRate, 17.3f);
    processor.prepareToPlay (44100.0, 512);

    const auto increment = (double) rawParameter (processor, ids::lfoRate) / 44100.0;
    // Starts from phase zero and cycle zero and is asked for the value at an absolute sample,
    // independently of how the processor's blocks were cut.
    const SubLfo fromStart { 3, 0.0, increment, 0 };
    // The fixed seed gives the same block lengths in each run, from 1 to 900 samples.
    juce::Random random (11);
    int total = 0, compared = 0;

    for (int block = 0; block < 600; ++block)
    {
        const auto numSamples = 1 + random.nextInt (900);
        renderBlock (processor, numSamples);
        total += numSamples;

        // Summed block by block, the phase may land a rounding error away from the
        // product; right at a cycle boundary that could flip the held value.
        const auto cycles = total * increment;
        // Skipped blocks are not counted, and the check on compared below makes sure that few are
        // lost this way.
        if (std::abs (cycles - std::round (cycles)) < 1.0e-6)
            continue;

        ASSERT_EQ (processor.displayLfoValue.load(), fromStart.valueAt (total)) << "after " << total << " samples";
        ++compared;
    }

    EXPECT_GT (compared, 500);
    EXPECT_GT (total * increment, 50.0) << "enough cycles for a short count to show";
}

// A rate that is not a number silences the LFO's block; once the rate is sound again,
// the next note plays.
TEST (BlockRenderingLfo, ANotANumberRateLeavesNoLastingSilence)
{
    MossglenAudioProcessor processor;
    setSteadyTone (processor);
    setParameter (processor, ids::lfoToPitch, 1.0f);
    processor.prepareToPlay (44100.0, 256);

    processor.apvts.getParameter (ids::lfoRate)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // Confirms that the parameter passed the value on unchanged; a range that replaced it would
    // leave nothing to test.
    ASSERT_TRUE (std::isnan (rawParameter (processor, ids::lfoRate)));
    renderBlock (processor, 256, { noteOn (0, 60) });
    renderBlock (processor, 256, { noteOff (0, 60) });
    // Controller 120 is MIDI's All Sound Off, which ends what is left of the first note before the
    // rate is repaired.
    renderBlock (processor, 256, { controller (0, 120, 0) });

    setParameter (processor, ids::lfoRate, 2.0f);
    renderBlock (processor, 256);
    const auto output = renderBlock (processor, 2048, { noteOn (0, 69) });

    EXPECT_GT (output.getMagnitude (0, 0, 2048), 0.05f);
    // The first 512 samples are left out as the note's start, and the remaining 1536 hold about 15
    // cycles of 440 Hz. The wide tolerance of 30 Hz, a little over a semitone, leaves room for the
    // LFO, which still modulates the pitch.
    EXPECT_NEAR (measureFrequency ({ output.getReadPointer (0) + 512, output.getReadPointer (0) + 2048 }, 44100.0), 440.0, 30.0);
}
