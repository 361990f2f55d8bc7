/*
 * Drives a whole processor with timed MIDI in mono and legato mode and reads back voice 0: its
 * note, pitch, velocity, envelope level and whether it is active. Each processor case calls
 * prepare() first, which builds a new processor, then renders blocks through play(), whose events
 * are placed relative to that block's start. Voice state is read after a block, so a one-sample
 * block shows the first sample after an event. The last two tests leave the processor out and work
 * on HeldNoteStack directly.
 */
#include "HeldNoteStack.h"
#include "ProcessorTestUtils.h"

#include <memory>

using namespace ProcessorTestUtils;

namespace
{
// Expects one of the two modes under test: a value other than mono is labelled "Legato".
const char* modeName (int mode)
{
    return mode == mono ? "Mono" : "Legato";
}

// A fresh processor per case, whose voice 0 has a slow linear attack (so that a
// restarted envelope is easy to tell from a running one), full sustain, a short
// release and a glide.
class MonoLegato : public testing::Test
{
protected:
    void prepare (int mode, double sampleRate = 44100.0)
    {
        // Replacing the processor drops held keys, tails and pitch left by the previous pass of a
        // test's loop, so the cases stay independent.
        owned = std::make_unique<MossglenAudioProcessor>();
        setParameter (processor(), ids::voiceMode, (float) mode);
        setParameter (processor(), ids::ampAttack, 0.1f);
        setParameter (processor(), ids::ampSustain, 1.0f);
        setParameter (processor(), ids::ampRelease, 0.05f);
        setParameter (processor(), ids::glide, 0.05f);
        processor().prepareToPlay (sampleRate, 512);
        rate = sampleRate;
    }

    // Dereferences owned, which is null until prepare() has run, so prepare() must come first in
    // each test.
    MossglenAudioProcessor& processor() { return *owned; }
    SubVoice& voice() { return voiceAt (processor(), 0); }

    juce::AudioBuffer<float> play (int numSamples, const std::vector<TimedMessage>& events = {})
    {
        return renderBlock (processor(), numSamples, events);
    }

    // Long enough for any release tail to end.
    void letTailsEnd() { renderSamples (processor(), (int) (rate * 0.2)); }

    // Samples of attack that the amp envelope has run through since it last started.
    double attackSamplesElapsed() { return voice().getLastAmpEnvLevel() * rawParameter (processor(), ids::ampAttack) * rate; }

    std::unique_ptr<MossglenAudioProcessor> owned;
    // Must equal the rate given to prepareToPlay, since letTailsEnd() and attackSamplesElapsed()
    // turn seconds into samples with it.
    double rate = 44100.0;
};

// Tests compare this with the voice's pitch using exact equality, so the narrowing to float
// matters: an unrounded double could differ in its last digits.
float pitchOf (int note)
{
    return (float) noteFrequency (note);
}

TEST_F (MonoLegato, OverlappingKeysGlideAndRetriggerOnlyInMono)
{
    for (const int mode : { mono, legato })
    {
        SCOPED_TRACE (modeName (mode));
        prepare (mode);

        // The 0.1 s attack is 4410 samples at 44100 Hz, so 2205 samples bring the linear ramp to
        // 0.5.
        play (2205, { noteOn (0, 60, 100) });
        ASSERT_NEAR (voice().getLastAmpEnvLevel(), 0.5f, 0.01f);

        play (1, { noteOn (0, 64, 40) });
        EXPECT_EQ (voice().getNoteNumber(), 64);

        if (mode == mono)
        {
            // One sample into a restarted attack the level is 1/4410; multiplied by 0.1 s and
            // 44100 Hz that gives 1. The conversion from level to samples holds only while the
            // attack is still rising.
            EXPECT_NEAR (attackSamplesElapsed(), 1.0, 0.01) << "the envelope restarts from 0";
            EXPECT_FLOAT_EQ (voice().getVelocity(), 40.0f / 127.0f);
        }
        else
        {
            EXPECT_GT (voice().getLastAmpEnvLevel(), 0.5f) << "the envelope runs on";
            // Legato keeps the velocity of the key that started the note, so the softer second key
            // (40) must not show.
            EXPECT_FLOAT_EQ (voice().getVelocity(), 100.0f / 127.0f);
        }

        // A 0.05 s glide is 2205 samples, so the first step covers 4/2205 of a semitone: above 60,
        // but far below 61. A jump straight to 64 would fail the upper bound.
        EXPECT_GT (voice().getCurrentPitchHz(), pitchOf (60));
        EXPECT_LT (voice().getCurrentPitchHz(), pitchOf (61));

        play (3000);
        // 3000 samples outlast the 2205 of the glide. Equality is exact because the glide has to
        // land on its target, not merely approach it.
        EXPECT_EQ (voice().getCurrentPitchHz(), pitchOf (64));
        const auto velocity = voice().getVelocity();
        const auto level = voice().getLastAmpEnvLevel();

        // Releasing the newest key glides back to the one still held, without a
        // retrigger in either mode.
        play (1, { noteOff (0, 64) });
        EXPECT_EQ (voice().getNoteNumber(), 60);
        // In mono the restarted attack is about 3000 of 4410 samples along and still rising, while
        // in legato it has reached full sustain. "Not lower" fits both, and a retrigger would fall
        // to nearly 0.
        EXPECT_GE (voice().getLastAmpEnvLevel(), level);
        EXPECT_EQ (voice().getVelocity(), velocity);
        EXPECT_LT (voice().getCurrentPitchHz(), pitchOf (64));
        EXPECT_GT (voice().getCurrentPitchHz(), pitchOf (63));

        play (3000);
        EXPECT_EQ (voice().getCurrentPitchHz(), pitchOf (60));
        EXPECT_TRUE (voice().isActive());

        play (1, { noteOff (0, 60) });
        // Waits 0.2 s, or 8820 samples, against a release of 0.05 s, or 2205 samples.
        letTailsEnd();
        EXPECT_FALSE (voice().isActive());
    }
}

struct StartCase
{
    const char* name;
    int mode;
    // Serves as input and expectation: it decides whether the tail is left to end, and it is also
    // what isActive() must give before the second key.
    bool fromReleaseTail;
};

// From silence a key starts at its pitch; from a release tail (no key held) it
// restarts the envelopes but still glides from the last pitch.
TEST_F (MonoLegato, AKeyWithNoneHeldRestartsAndGlidesOnlyFromATail)
{
    const StartCase cases[] = {
        { "Mono, silent", mono, false },
        { "Legato, silent", legato, false },
        { "Mono, release tail", mono, true },
        { "Legato, release tail", legato, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prepare (c.mode);
        // The key is released at sample 2000 and the block ends at 3000, so the voice is 1000
        // samples into a 2205-sample release and still sounding.
        play (3000, { noteOn (0, 60), noteOff (2000, 60) });

        if (! c.fromReleaseTail)
            letTailsEnd();

        ASSERT_EQ (voice().isActive(), c.fromReleaseTail);

        play (1, { noteOn (0, 67, 20) });
        // Both modes expect a restart here, legato included: with no key held there is no phrase
        // to continue, even while the tail still sounds.
        EXPECT_NEAR (attackSamplesElapsed(), 1.0, 0.01);
        EXPECT_FLOAT_EQ (voice().getVelocity(), 20.0f / 127.0f);

        // From a tail the first glide step is 7/2205 of a semitone above 60, hence below 61. From
        // silence the pitch is exactly that of 67 on the first sample.
        if (c.fromReleaseTail)
            EXPECT_LT (voice().getCurrentPitchHz(), pitchOf (61));
        else
            EXPECT_EQ (voice().getCurrentPitchHz(), pitchOf (67));
    }
}

TEST_F (MonoLegato, ARepeatedKeyIsHeldOnceAndRetriggersOnlyInMono)
{
    for (const int mode : { mono, legato })
    {
        SCOPED_TRACE (modeName (mode));
        prepare (mode);
        play (2205, { noteOn (0, 60, 100) });
        // A second note-on for 60 with no note-off between. Mono treats it as a new stroke; legato
        // leaves the envelope and velocity as they were.
        play (1, { noteOn (0, 60, 30) });

        if (mode == mono)
        {
            EXPECT_NEAR (attackSamplesElapsed(), 1.0, 0.01);
            EXPECT_FLOAT_EQ (voice().getVelocity(), 30.0f / 127.0f);
        }
        else
        {
            EXPECT_GT (voice().getLastAmpEnvLevel(), 0.5f);
            EXPECT_FLOAT_EQ (voice().getVelocity(), 100.0f / 127.0f);
        }

        // One note-off is enough: the key was held only once.
        play (1, { noteOff (0, 60) });
        letTailsEnd();
        EXPECT_FALSE (voice().isActive());
    }
}

// The note is checked even when nothing sounds, because the voice keeps its last note number. In
// "all released", letting go of 64 first returns to 60, so 60 is what remains after the end.
struct SequenceCase
{
    const char* name;
    std::vector<TimedMessage> events;
    bool sounding;
    int note;
};

TEST_F (MonoLegato, KeySequencesFollowTheNewestHeldKey)
{
    // Two cases traced: in "middle released" the held keys go 60 64 67, then 60 67, then 60. In
    // "repressed key becomes newest", pressing 60 again turns 60 64 into 64 60, so releasing 60
    // leaves 64 sounding.
    const SequenceCase cases[] = {
        { "newest released", { noteOn (0, 60), noteOn (10, 64), noteOff (20, 64) }, true, 60 },
        { "older released", { noteOn (0, 60), noteOn (10, 64), noteOff (20, 60) }, true, 64 },
        { "middle released", { noteOn (0, 60), noteOn (10, 64), noteOn (20, 67), noteOff (30, 64), noteOff (40, 67) }, true, 60 },
        { "all released", { noteOn (0, 60), noteOn (10, 64), noteOff (20, 64), noteOff (30, 60) }, false, 60 },
        { "velocity 0 is a note-off", { noteOn (0, 60), noteOn (10, 64), noteOn (20, 64, 0) }, true, 60 },
        { "velocity 0 on the last key", { noteOn (0, 60), noteOn (20, 60, 0) }, false, 60 },
        { "release of a key never pressed", { noteOn (0, 60), noteOff (10, 61) }, true, 60 },
        { "repressed key becomes newest", { noteOn (0, 60), noteOn (10, 64), noteOn (20, 60), noteOff (30, 60) }, true, 64 },
        { "sustain pedal ignored", { controller (0, 64, 127), noteOn (10, 60), noteOff (20, 60) }, false, 60 },
        { "other messages ignored",
          { noteOn (0, 60),
            controller (10, 1, 90),
            controller (10, 64, 127),
            { 10, juce::MidiMessage::aftertouchChange (1, 60, 100) },
            { 10, juce::MidiMessage::channelPressureChange (1, 100) },
            { 10, juce::MidiMessage::programChange (1, 5) },
            controller (10, 121, 0) },
          true,
          60 },
        { "events on other channels", { { 0, juce::MidiMessage::noteOn (5, 60, (juce::uint8) 100) },
                                        { 10, juce::MidiMessage::noteOn (16, 64, (juce::uint8) 100) },
                                        { 20, juce::MidiMessage::noteOff (3, 64) } },
          true, 60 },
    };

    for (const int mode : { mono, legato })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ": " << c.name);
            prepare (mode);
            play (512, c.events);
            letTailsEnd();

            EXPECT_EQ (voice().isActive(), c.sounding);
            EXPECT_EQ (voice().getNoteNumber(), c.note);

            if (c.sounding)
            {
                // Only a sounding voice has a settled pitch to check. The wait of 8820 samples has
                // outlasted the 2205-sample glide, so equality can be exact.
                EXPECT_EQ (voice().getCurrentPitchHz(), pitchOf (c.note));
            }

        }
    }
}

// With 33 keys, 40 to 72, pressing 72 pushes 40 out of memory. Once 41, the last remembered key,
// is released nothing is left to return to, and the voice stops although 40 never got a note-off.
// With 32 keys 40 is still remembered and sounds again.
TEST_F (MonoLegato, RemembersOnlyTheThirtyTwoNewestKeys)
{
    const struct
    {
        int keysPressed;
        bool firstKeyStillSounds;
    } cases[] = { { 32, true }, { 33, false } };

    for (const int mode : { mono, legato })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ", " << c.keysPressed << " keys");
            prepare (mode);
            std::vector<TimedMessage> events;

            for (int i = 0; i < c.keysPressed; ++i)
                events.push_back (noteOn (i, 40 + i));

            // Every key but the first is released, newest first.
            for (int i = c.keysPressed - 1; i > 0; --i)
                events.push_back (noteOff (100 + i, 40 + i));

            play (512, events);
            letTailsEnd();

            EXPECT_EQ (voice().isActive(), c.firstKeyStillSounds);

            if (c.firstKeyStillSounds)
            {
                EXPECT_EQ (voice().getNoteNumber(), 40);
            }

        }
    }
}

struct GlideCase
{
    int mode;
    double sampleRate;
    float glide;
    int rampSamples;
};

TEST_F (MonoLegato, GlideTakesItsTimeInSamplesAtAnyRate)
{
    // Seconds become whole samples by dropping the fraction: 0.0503 s at 96000 Hz is 4828.8,
    // giving 4828. A glide of 0 still takes a very short ramp; the counts fit 0.0001 s, as 4.41
    // gives 4 and 9.6 gives 9.
    const GlideCase cases[] = {
        { legato, 44100.0, 0.0f, 4 },
        { mono, 96000.0, 0.0f, 9 },
        { legato, 44100.0, 0.0503f, 2218 },
        { mono, 96000.0, 0.0503f, 4828 },
        { legato, 48000.0, 0.0503f, 2414 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << modeName (c.mode) << " " << c.sampleRate << " Hz, glide " << c.glide);
        prepare (c.mode, c.sampleRate);
        // Replaces the 0.05 s from prepare() after prepareToPlay has run, so the new time has to
        // be picked up while playing.
        setParameter (processor(), ids::glide, c.glide);
        play (64, { noteOn (0, 60) });
        ASSERT_EQ (voice().getCurrentPitchHz(), pitchOf (60));

        // The glide moves evenly in semitones: one sample short of its end it is
        // one step short of the octave.
        play (c.rampSamples - 1, { noteOn (0, 72) });
        // Equal steps in semitones are equal ratios in Hz. With a ramp of 4, three steps cover
        // 2^(3/4) of the octave, which is nine semitones above 60.
        const auto oneStepShort = pitchOf (60) * std::pow (2.0, (c.rampSamples - 1.0) / c.rampSamples);
        // Needed beside the tolerance below: with 2218 steps the last one changes the pitch by
        // only about 0.03 %, so a glide that arrived one sample early would still pass the 0.1 %
        // check.
        EXPECT_LT (voice().getCurrentPitchHz(), pitchOf (72));
        EXPECT_NEAR (voice().getCurrentPitchHz(), oneStepShort, oneStepShort * 1.0e-3);

        play (1);
        EXPECT_EQ (voice().getCurrentPitchHz(), pitchOf (72));

        // Pressing 60 again makes it the newest key, and half a ramp back from 72 lies at 66. The
        // shortest ramps are left out, since 9 / 2 is 4 samples and not half way.
        if (c.rampSamples > 100)
        {
            play (c.rampSamples / 2, { noteOn (0, 60) });
            EXPECT_NEAR (voice().getCurrentPitchHz(), pitchOf (66), pitchOf (66) * 0.001);
        }

    }
}

struct PositionCase
{
    int position;
    // The block size less the clamped position: 100 leaves 156, 1000 is clamped to 256 and leaves
    // 0, and -5 is clamped to 0 and leaves 256.
    int samplesRenderedInBlock;
};

// An event takes effect at its own sample; positions outside the block are
// clamped to its edges.
TEST_F (MonoLegato, EventsTakeEffectAtTheirSamplePosition)
{
    constexpr int blockSize = 256;
    const PositionCase cases[] = {
        { 0, 256 }, { 1, 255 }, { 100, 156 }, { 255, 1 }, { 256, 0 }, { 1000, 0 }, { -5, 256 },
    };

    for (const int mode : { mono, legato })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ", note-on at " << c.position);
            prepare (mode);
            const auto out = play (blockSize, { noteOn (c.position, 60) });

            // Holds for positions 256 and 1000 too: the note has started by the end of the block
            // although none of its samples were rendered.
            EXPECT_TRUE (voice().isActive());
            EXPECT_NEAR (attackSamplesElapsed(), c.samplesRenderedInBlock, 0.05);
            EXPECT_TRUE (isSilent (out, 0, std::clamp (c.position, 0, blockSize)));

            play (1);
            // The envelope carries on across the block boundary. A note clamped to the end of the
            // first block has its first sample here.
            EXPECT_NEAR (attackSamplesElapsed(), c.samplesRenderedInBlock + 1, 0.05);

        }
    }
}

TEST_F (MonoLegato, AModeChangeStopsTheNoteAndForgetsHeldKeys)
{
    prepare (mono);
    play (512, { noteOn (0, 60), noteOn (10, 64) });
    ASSERT_TRUE (voice().isActive());

    // Changed between blocks while 60 and 64 are held. The next block must stop the note before
    // its first sample, which is why samples 0 to 99 are expected silent.
    setParameter (processor(), ids::voiceMode, legato);
    const auto out = play (512, { noteOn (100, 67), noteOff (200, 67) });

    EXPECT_TRUE (isSilent (out, 0, 100));
    EXPECT_FALSE (isSilent (out, 100, 200));

    // 67 started fresh, and with 60 and 64 forgotten its release ends the note.
    letTailsEnd();
    EXPECT_FALSE (voice().isActive());
    EXPECT_EQ (voice().getNoteNumber(), 67);
}

TEST_F (MonoLegato, AllNotesOffAndAllSoundOffSilenceAtOnce)
{
    for (const int mode : { mono, legato })
    {
        // 123 is MIDI's All Notes Off and 120 its All Sound Off. Both are expected to cut at the
        // event's sample, with no release even for 123.
        for (const int number : { 123, 120 })
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ", controller " << number);
            prepare (mode);
            play (3000, { noteOn (0, 60), noteOn (10, 64) });

            const auto out = play (512, { controller (100, number, 0) });
            EXPECT_FALSE (isSilent (out, 0, 100));
            EXPECT_TRUE (isSilent (out, 100, 512));
            EXPECT_FALSE (voice().isActive());

            // The next key starts fresh, and alone: its release ends the note.
            play (1, { noteOn (0, 67, 50) });
            // Sounding at 67 at once, with no glide from 64, shows that the cut left no tail
            // behind.
            EXPECT_EQ (voice().getCurrentPitchHz(), pitchOf (67));
            EXPECT_NEAR (attackSamplesElapsed(), 1.0, 0.01);
            EXPECT_FLOAT_EQ (voice().getVelocity(), 50.0f / 127.0f);

            play (1, { noteOff (0, 67) });
            letTailsEnd();
            EXPECT_FALSE (voice().isActive());
        }
    }
}

TEST_F (MonoLegato, PitchWheelBendsTwoSemitonesEitherWay)
{
    const struct
    {
        int wheel;
        // Offset from the centre 8192, scaled to two semitones: wheel 16383 gives 8191 / 8192 * 2
        // = 1.99976, so the top of the range falls just short of 2.
        double semitones;
    } cases[] = { { 0, -2.0 }, { 4096, -1.0 }, { 8192, 0.0 }, { 16383, 1.99976 } };

    for (const int mode : { mono, legato })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << modeName (mode) << ", wheel " << c.wheel);
            prepare (mode);
            setSteadyTone (processor());
            setParameter (processor(), ids::oscWave, 3.0f);
            setParameter (processor(), ids::cutoff, 20000.0f);

            // The wheel message is put before the note-on at the same sample, so the note is bent
            // from its start. Note 69 is 440 Hz; wheel 4096 should give about 415.3 Hz.
            play (256, { pitchWheel (0, c.wheel), noteOn (0, 69) });
            const auto expected = 440.0 * std::pow (2.0, c.semitones / 12.0);
            EXPECT_NEAR (measureFrequency (renderSamples (processor(), 22050), rate), expected, expected * 2.0e-4);

        }
    }
}

struct StackCase
{
    const char* name;
    std::vector<int> operations; // a key number pushes it, its negation minus one removes it
    std::vector<int> expected;
};

TEST (HeldNoteStackOperations, KeepsTheNewestKeysInOrderWithoutDuplicates)
{
    // Subtracting one keeps key 0 removable: it becomes -1, where plain negation would leave 0 and
    // read as a push. 64 becomes -65, and the loop below decodes it as 65 - 1.
    const auto removeKey = [] (int note) { return -note - 1; };
    std::vector<int> thirtyThree, thirtyTwoThenOldest, oneToThirtyTwo, oneToThirtyOneThenZero;

    for (int i = 0; i < 33; ++i)
        thirtyThree.push_back (i);

    for (int i = 0; i < 32; ++i)
        thirtyTwoThenOldest.push_back (i);

    thirtyTwoThenOldest.push_back (0);

    for (int i = 1; i < 33; ++i)
        oneToThirtyTwo.push_back (i);

    for (int i = 1; i < 32; ++i)
        oneToThirtyOneThenZero.push_back (i);

    oneToThirtyOneThenZero.push_back (0);

    const StackCase cases[] = {
        { "pushes in order", { 60, 64, 67 }, { 60, 64, 67 } },
        { "repeated key moves to newest", { 60, 64, 67, 60 }, { 64, 67, 60 } },
        { "remove keeps the order", { 60, 64, 67, removeKey (64) }, { 60, 67 } },
        { "remove of an absent key", { 60, 64, removeKey (61) }, { 60, 64 } },
        { "remove from empty", { removeKey (60) }, {} },
        { "remove everything", { 60, 64, removeKey (60), removeKey (64) }, {} },
        { "a 33rd key drops the oldest", thirtyThree, oneToThirtyTwo },
        { "re-pushing a held key when full drops nothing", thirtyTwoThenOldest, oneToThirtyOneThenZero },
    };

    for (const auto& c : cases)
    {
        HeldNoteStack stack;

        for (const auto op : c.operations)
        {
            if (op >= 0)
                stack.push (op);
            else
                stack.remove (-op - 1);
        }

        // Asserted first, because the next line uses count to bound the range it copies.
        ASSERT_EQ (stack.count, (int) c.expected.size()) << c.name;
        EXPECT_EQ (std::vector<int> (stack.notes.begin(), stack.notes.begin() + stack.count), c.expected) << c.name;

        // newest() is asked only of a stack that holds something.
        if (! c.expected.empty())
        {
            EXPECT_EQ (stack.newest(), c.expected.back()) << c.name;
        }
    }
}

// Fills the array by hand, since push() moves a repeated key and so could not produce these
// duplicates. The survivors 7 and 9 must close up to the front in their old order.
TEST (HeldNoteStackOperations, RemoveDropsEveryCopy)
{
    HeldNoteStack stack;
    stack.notes = { 5, 7, 5, 9, 5 };
    stack.count = 5;

    stack.remove (5);

    ASSERT_EQ (stack.count, 2);
    EXPECT_EQ (stack.notes[0], 7);
    EXPECT_EQ (stack.notes[1], 9);
}
} // namespace
