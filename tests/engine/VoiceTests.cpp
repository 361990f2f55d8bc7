/*
 * Drives a single SubVoice directly, without a synthesiser around it, and checks the audio it
 * renders and the state it reports. The tests build a VoiceParams snapshot, hand it to a rig,
 * start a note, render some blocks, then measure the buffer or query the voice. The voice carries
 * its state from one render to the next, so the order of set, start, render and stop is part of
 * what is tested. Several tests need bit-exact results and compare two rigs fed the same calls.
 * The first test covers the allocation counter that the last one relies on.
 */
#include "AllocationCounter.h"
#include "SubVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace voicetest
{
namespace
{
// Infinity and NaN feed the table of extreme settings near the end.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Equal temperament around note 69 at 440 Hz: note 60 gives about 261.63 Hz and note 81 gives 880
// Hz. The glide tests compare this with the voice's pitch using exact equality, so the result must
// round to the same float as the voice's own calculation.
float noteHz (int note)
{
    return (float) (440.0 * std::pow (2.0, (note - 69) / 12.0));
}

// A plain sine through a wide-open filter, both envelopes held at full level from
// the first sample: what comes out is the oscillator at the note's pitch.
VoiceParams plainSine()
{
    VoiceParams p;
    p.oscWave = 3;
    p.cutoff = 20000.0f;
    p.resonance = 0.0f;
    p.filterEnvAmount = 0.0f;
    // The order is attack, decay, sustain, release. With no attack and full sustain the level is 1
    // from the first sample, so envelope amounts act at their full depth in the cutoff tests.
    p.filterEnvParams = { 0.0f, 0.0f, 1.0f, 0.2f };
    // The 0.1 s release matters to the lifecycle tests: at 44.1 kHz it lasts 4410 samples.
    p.ampEnvParams = { 0.0f, 0.0f, 1.0f, 0.1f };
    return p;
}

// A bright, busy patch that exercises every stage of the signal path.
VoiceParams richPatch()
{
    // Fields not set here, such as the envelopes, glide and velocity share, keep the defaults of
    // VoiceParams. The resonance of 0.9 stays below the 0.97 at which excitation noise joins in,
    // which lets the noise tests compare whole notes bit for bit.
    VoiceParams p;
    p.oscWave = 0;
    p.osc2Wave = 1;
    p.osc2Ratio = 1.5f;
    p.osc2Level = 0.7f;
    p.subLevel = 0.5f;
    p.noiseLevel = 0.3f;
    p.cutoff = 800.0f;
    p.resonance = 0.9f;
    p.filterEnvAmount = 0.5f;
    return p;
}

// Holds a voice together with the sound it is started with, and calls the voice's methods the way
// a synthesiser would, but with full control over their order.
class VoiceRig
{
public:
    explicit VoiceRig (double rate = 44100.0) { prepare (rate); }

    // May be called again while a note sounds; the tests do this to change the sample rate under a
    // running voice.
    void prepare (double rate)
    {
        sampleRate = rate;
        voice.prepare (rate);
    }

    void set (const VoiceParams& p) { voice.setParameters (p); }
    // The wheel defaults to 8192, the centre of its 14-bit range, so the note plays at its plain
    // pitch.
    void start (int note, float velocity = 1.0f, int wheel = 8192) { voice.startNote (note, velocity, sound.get(), wheel); }

    // Renders into a fresh buffer in blocks, as the synthesiser would.
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 512, int numChannels = 1, float fill = 0.0f)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        // A new AudioBuffer has undefined contents and the voice adds to what it finds, so the
        // channels must be filled first. A non-zero fill shows whether the voice touched the
        // buffer at all.
        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), fill, numSamples);

        // The last block is shortened to fit: 2000 samples in blocks of 300 give six full blocks
        // and one of 200. This also covers renders whose length is no multiple of the block size.
        for (int start = 0; start < numSamples; start += blockSize)
            voice.renderNextBlock (buffer, start, std::min (blockSize, numSamples - start));

        return buffer;
    }

    SubVoice voice;
    juce::SynthesiserSound::Ptr sound { new SubSound() };
    double sampleRate = 44100.0;
};

// Frequency from the rising zero crossings, interpolated between samples.
double zeroCrossingFrequency (const juce::AudioBuffer<float>& buffer, int skip, double sampleRate)
{
    const auto* x = buffer.getReadPointer (0);
    // A negative position means that no crossing has been found yet.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    // Starting at skip + 1 keeps x[i - 1] inside the measured part, so the samples before skip,
    // where the sound settles, have no influence.
    for (int i = skip + 1; i < buffer.getNumSamples(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation between the two samples: -0.25 followed by 0.75 puts the
            // crossing a quarter of the way along, since -0.25 / (-0.25 - 0.75) is 0.25. The
            // condition above makes the divisor strictly negative, so it cannot be zero.
            const auto position = (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - x[i]);
            if (first < 0.0)
                first = position;
            last = position;
            ++crossings;
        }
    }

    // N crossings enclose N - 1 whole periods. Measuring from the first to the last spreads the
    // interpolation error over the whole render, which makes tolerances of 0.002 Hz possible. With
    // fewer than two crossings there is no period, and the result is 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

// Reads channel 0 from start to the end; start must lie below the buffer length or the mean
// divides by zero. A sine of amplitude 1 gives 1 / sqrt (2), about 0.707.
double rms (const juce::AudioBuffer<float>& buffer, int start)
{
    double sum = 0.0;
    const auto* x = buffer.getReadPointer (0);

    for (int i = start; i < buffer.getNumSamples(); ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (buffer.getNumSamples() - start));
}

// Compares channel 0 sample by sample with no tolerance. The length is checked first, so
// std::equal cannot read past the end of b.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    return a.getNumSamples() == b.getNumSamples()
        && std::equal (a.getReadPointer (0), a.getReadPointer (0) + a.getNumSamples(), b.getReadPointer (0));
}

// The share of samples strictly above zero, which measures the duty cycle of a pulse centred on
// zero. A symmetric wave gives about 0.5.
double positiveShare (const juce::AudioBuffer<float>& buffer, int start)
{
    int positive = 0;
    for (int i = start; i < buffer.getNumSamples(); ++i)
        positive += buffer.getSample (0, i) > 0.0f ? 1 : 0;

    return (double) positive / (buffer.getNumSamples() - start);
}

// The largest absolute value in the buffer, used to make sure that a comparison did not pass on
// silence.
float peak (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples());
}
} // namespace
} // namespace voicetest

using namespace voicetest;

TEST (AllocationCounter, CountsOnlyWhileAliveAndOnlyThisThread)
{
    // The volatile sink keeps the optimiser from removing allocations whose results go unused.
    static void* volatile sink = nullptr;

    int counted = 0;
    {
        ScopedAllocationCounter counter;
        auto a = std::make_unique<int> (1);
        sink = a.get();
        auto b = std::make_unique<double[]> (16);
        sink = b.get();
        juce::HeapBlock<float> c (64); // JUCE's containers allocate with malloc, not operator new
        sink = c.get();
        // Must be read while the counter is alive. The three allocations above are one each from
        // the two make_unique calls and the HeapBlock.
        counted = counter.allocations();
    }
    EXPECT_EQ (counted, 3);

    // The counter lives on the calling thread while the new thread allocates. The join comes
    // before the reading, so the other thread's allocations have all happened by then.
    const auto countForThread = [] (int allocationsInThread)
    {
        ScopedAllocationCounter counter;
        std::thread ([allocationsInThread]
                     {
                         for (int i = 0; i < allocationsInThread; ++i)
                         {
                             auto elsewhere = std::make_unique<int> (i);
                             sink = elsewhere.get();
                         }
                     }).join();
        return counter.allocations();
    };

    // Starting a thread allocates here, more the first time, before the C library
    // caches a stack; what the other thread allocates is not counted.
    countForThread (0);
    // The baseline is measured instead of assumed to be zero, because launching the thread has its
    // own cost here. If the ten allocations of the next call were counted too, the two numbers
    // would differ.
    const auto withoutAllocations = countForThread (0);
    EXPECT_EQ (countForThread (10), withoutAllocations);
    EXPECT_NE (sink, nullptr);
}

TEST (SubVoiceSound, PlaysOnlyItsOwnSoundOnEveryNoteAndChannel)
{
    // Accepts all notes and channels, just as the voice's own sound does, so nothing but its type
    // can make the voice refuse it.
    struct OtherSound : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    SubVoice voice;
    juce::SynthesiserSound::Ptr ours { new SubSound() }, other { new OtherSound() };
    EXPECT_TRUE (voice.canPlaySound (ours.get()));
    EXPECT_FALSE (voice.canPlaySound (other.get()));
    EXPECT_FALSE (voice.canPlaySound (nullptr));

    for (int n : { 0, 64, 127 })
        EXPECT_TRUE (ours->appliesToNote (n));
    for (int ch : { 1, 10, 16 })
        EXPECT_TRUE (ours->appliesToChannel (ch));
}

TEST (SubVoiceRender, IdleVoiceLeavesTheBufferAlone)
{
    VoiceRig rig;
    EXPECT_FALSE (rig.voice.isActive());
    EXPECT_FALSE (rig.voice.isAmpEnvelopeActive());
    // Until a first block is rendered the getters return these fixed starting values; they do not
    // depend on a snapshot or a note.
    EXPECT_EQ (rig.voice.getLastCutoffHz(), 2000.0);
    EXPECT_EQ (rig.voice.getLastDamping(), 1.4);
    EXPECT_EQ (rig.voice.getLastAmpEnvLevel(), 0.0f);

    const auto buffer = rig.render (256, 256, 2, 0.25f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.25f);

    EXPECT_FALSE (rig.voice.isActive());
}

TEST (SubVoiceRender, AddsTheSameSampleToEveryChannel)
{
    VoiceRig alone, mixed;
    for (auto* rig : { &alone, &mixed })
    {
        rig->set (richPatch());
        rig->start (57, 0.8f);
    }

    // One rig renders mono into silence, the other renders three channels on top of 0.25. Equal
    // samples show both that the voice adds instead of overwriting and that the channel count does
    // not make it advance faster.
    const auto dry = alone.render (2000, 300, 1);
    const auto added = mixed.render (2000, 300, 3, 0.25f);
    EXPECT_GT (peak (dry), 0.05f);

    // Exact equality holds because adding to zero leaves a sample unchanged, so both sides perform
    // the same single float addition.
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (added.getSample (ch, i), dry.getSample (0, i) + 0.25f) << "channel " << ch << " sample " << i;
}

TEST (SubVoicePitch, FollowsNoteWheelAndLfo)
{
    const struct
    {
        double sampleRate;
        // The wheel reaches two semitones either way. At 0 it gives 440 * 2^(-2/12), or 391.995
        // Hz. The top value 16383 is one step short of a full +2, at 2 * 8191 / 8192 semitones,
        // which gives 493.876 Hz instead of 493.883.
        int note, wheel;
        bool wheelMovedAfterStart;
        // The depth is in semitones and adds to the wheel: in the last row nearly +2 from the
        // wheel and -12 from the LFO give 493.876 / 2, or 246.938 Hz.
        float lfoToPitch;
        double lfoPhase; // square LFO: +1 before half a cycle, -1 after
        double expectedHz;
    } cases[] = {
        { 44100.0, 69, 8192, false, 0.0f, 0.0, 440.0 },
        { 48000.0, 60, 8192, false, 0.0f, 0.0, 261.6255653 },
        { 96000.0, 81, 8192, false, 0.0f, 0.0, 880.0 },
        { 44100.0, 69, 0, false, 0.0f, 0.0, 391.9954360 },
        { 44100.0, 69, 16383, false, 0.0f, 0.0, 493.8763365 },
        { 48000.0, 69, 0, true, 0.0f, 0.0, 391.9954360 },
        { 44100.0, 69, 8192, false, 12.0f, 0.0, 880.0 },
        { 44100.0, 69, 8192, false, 12.0f, 0.5, 220.0 },
        { 44100.0, 69, 8192, false, 7.0f, 0.0, 659.2551138 },
        { 44100.0, 69, 16383, false, 12.0f, 0.5, 246.9381683 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig (c.sampleRate);
        auto p = plainSine();
        // Shape 1 is the square. The LFO must stand still for the whole render, because a change
        // of phase would move the pitch away from one constant frequency.
        p.lfoState = { 1, c.lfoPhase, 0.0, 0 };
        p.lfoToPitch = c.lfoToPitch;
        rig.set (p);
        // A wheel that is to move later starts centred, so the expected pitch can come only from
        // pitchWheelMoved and not from the start of the note.
        rig.start (c.note, 1.0f, c.wheelMovedAfterStart ? 8192 : c.wheel);

        if (c.wheelMovedAfterStart)
            rig.voice.pitchWheelMoved (c.wheel);

        const auto buffer = rig.render ((int) c.sampleRate);
        EXPECT_NEAR (zeroCrossingFrequency (buffer, 100, c.sampleRate), c.expectedHz, 0.002)
            << "note " << c.note << " wheel " << c.wheel << " at " << c.sampleRate;
    }
}

TEST (SubVoiceMix, SecondAndSubOscillatorsJoinAtTheirOwnPitch)
{
    // With a linear filter path, switching one source on adds exactly that source.
    const struct
    {
        const char* what;
        std::function<void (VoiceParams&)> addSource;
        // Note 57 is 220 Hz, so a ratio of 1.5 gives 330 Hz and the sub oscillator sounds an
        // octave down at 110 Hz. A sine at level L has an RMS of L / sqrt (2), while a square has
        // L itself, hence 0.25 for the sub.
        double expectedHz, expectedPositiveShare, expectedRms;
    } cases[] = {
        { "osc 2 a fifth up", [] (VoiceParams& p) { p.osc2Ratio = 1.5f; p.osc2Level = 0.5f; }, 330.0, 0.5, 0.5 / std::sqrt (2.0) },
        { "osc 2 an octave down", [] (VoiceParams& p) { p.osc2Ratio = 0.5f; p.osc2Level = 1.0f; }, 110.0, 0.5, 1.0 / std::sqrt (2.0) },
        { "sub square, whatever the width", [] (VoiceParams& p) { p.subLevel = 0.25f; p.pulseWidth = 0.9f; }, 110.0, 0.5, 0.25 },
    };

    for (const auto& c : cases)
    {
        auto p = plainSine();
        p.osc2Wave = 3;
        p.filterSlope = 0;
        VoiceRig without, with;
        // This rig must take the settings before addSource changes them; both rigs are otherwise
        // identical and start the same note.
        without.set (p);
        c.addSource (p);
        with.set (p);
        without.start (57);
        with.start (57);

        auto difference = with.render (44100);
        // Adding with a gain of -1 subtracts the render without the source. The main oscillator
        // cancels and what remains is the added source alone.
        difference.addFrom (0, 0, without.render (44100), 0, 0, 44100, -1.0f);

        EXPECT_NEAR (zeroCrossingFrequency (difference, 100, 44100.0), c.expectedHz, 0.01) << c.what;
        EXPECT_NEAR (positiveShare (difference, 100), c.expectedPositiveShare, 0.01) << c.what;
        EXPECT_NEAR (rms (difference, 100), c.expectedRms, c.expectedRms * 0.02) << c.what;
    }
}

TEST (SubVoiceMix, LfoSwingsThePulseWidth)
{
    const struct
    {
        // The LFO moves the width by up to 0.45 and the result is held within 0.05 to 0.95. Half
        // depth gives 0.5 + 0.225 = 0.725, a width of 0.8 at full depth would reach 1.25 and stops
        // at 0.95, and 0.2 - 0.3 * 0.45 gives 0.065.
        float pulseWidth, lfoToPw;
        double lfoPhase; // square LFO: +1 before half a cycle, -1 after
        double expectedHighShare;
    } cases[] = {
        { 0.5f, 0.0f, 0.0, 0.5 },   { 0.5f, 1.0f, 0.0, 0.95 }, { 0.5f, 1.0f, 0.5, 0.05 },
        { 0.5f, 0.5f, 0.0, 0.725 }, { 0.8f, 1.0f, 0.0, 0.95 }, { 0.2f, 0.3f, 0.5, 0.065 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        auto p = plainSine();
        p.oscWave = 1;
        p.filterSlope = 0;
        p.pulseWidth = c.pulseWidth;
        p.lfoToPw = c.lfoToPw;
        p.lfoState = { 1, c.lfoPhase, 0.0, 0 };
        rig.set (p);
        // A low note of about 98 Hz has some 450 samples per period, so an edge that falls between
        // two samples shifts the measured share by far less than the tolerance of 0.01.
        rig.start (43);

        // The pulse is centred on zero, so its high part is the only positive one.
        EXPECT_NEAR (positiveShare (rig.render (44100), 100), c.expectedHighShare, 0.01)
            << "width " << c.pulseWidth << ", depth " << c.lfoToPw << ", LFO phase " << c.lfoPhase;
    }
}

TEST (SubVoiceFilter, EffectiveCutoffFollowsEnvelopeKeyVelocityAndLfoWithinLimits)
{
    const struct
    {
        const char* what;
        // The upper limit is the lower of 20 kHz and 0.45 times the sample rate: 19845 Hz at 44.1
        // kHz, while 48 kHz would allow 21600 and so stops at 20000. The lower limit is 20 Hz.
        double sampleRate;
        int note;
        // The contributions add up in octaves. The envelope spans 7 octaves times envAmount, so
        // 0.5 gives 3.5 octaves and 1000 * 2^3.5 = 11313.7 Hz. Key tracking counts octaves from
        // note 60, and the LFO adds up to 3. Velocity scales the envelope depth by 1 - velToFilter
        // * (1 - velocity): a velocity of 0 with a share of 0.5 leaves 2 of 4 octaves, which gives
        // 4000 Hz.
        float velocity, cutoff, envAmount, keyTrack, velToFilter, lfoToCutoff;
        double lfoPhase; // square LFO: +1 before half a cycle, -1 after
        double expectedHz;
    } cases[] = {
        { "plain", 44100.0, 60, 1.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 1000.0 },
        { "ceiling at 44.1 kHz", 44100.0, 60, 1.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 19845.0 },
        { "ceiling at 48 kHz", 48000.0, 60, 1.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0, 20000.0 },
        { "ceiling at 96 kHz", 96000.0, 60, 1.0f, 20000.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0, 20000.0 },
        { "envelope up", 44100.0, 60, 1.0f, 1000.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0, 11313.708499 },
        { "envelope down to the floor", 44100.0, 60, 1.0f, 1000.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0, 20.0 },
        { "envelope down", 44100.0, 60, 1.0f, 1000.0f, -2.0f / 7.0f, 0.0f, 0.0f, 0.0f, 0.0, 250.0 },
        { "key track up an octave", 44100.0, 72, 1.0f, 2000.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0, 4000.0 },
        { "key track down an octave", 44100.0, 48, 1.0f, 2000.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0, 1000.0 },
        { "key track pivot", 44100.0, 60, 1.0f, 2000.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0, 2000.0 },
        { "half key track", 44100.0, 84, 1.0f, 2000.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0, 4000.0 },
        { "velocity halves the depth", 44100.0, 60, 0.5f, 1000.0f, 4.0f / 7.0f, 0.0f, 1.0f, 0.0f, 0.0, 4000.0 },
        { "full velocity, full depth", 44100.0, 60, 1.0f, 1000.0f, 4.0f / 7.0f, 0.0f, 1.0f, 0.0f, 0.0, 16000.0 },
        { "velocity ignored", 44100.0, 60, 0.5f, 1000.0f, 4.0f / 7.0f, 0.0f, 0.0f, 0.0f, 0.0, 16000.0 },
        { "half velocity share", 44100.0, 60, 0.0f, 1000.0f, 4.0f / 7.0f, 0.0f, 0.5f, 0.0f, 0.0, 4000.0 },
        { "LFO up three octaves", 44100.0, 60, 1.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0, 8000.0 },
        { "LFO down three octaves", 44100.0, 60, 1.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5, 125.0 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig (c.sampleRate);
        auto p = plainSine();
        p.cutoff = c.cutoff;
        p.filterEnvAmount = c.envAmount;
        p.keyTrack = c.keyTrack;
        p.velToFilter = c.velToFilter;
        p.lfoToCutoff = c.lfoToCutoff;
        p.lfoState = { 1, c.lfoPhase, 0.0, 0 };
        rig.set (p);
        rig.start (c.note, c.velocity);
        // The getters report what the voice last rendered, so at least one block is needed before
        // the cutoff means anything.
        rig.render (64);

        EXPECT_NEAR (rig.voice.getLastCutoffHz(), c.expectedHz, c.expectedHz * 1.0e-6) << c.what;
        EXPECT_EQ (rig.voice.getLastFilterEnvLevel(), 1.0f) << c.what;
        EXPECT_EQ (rig.voice.getLastAmpEnvLevel(), 1.0f) << c.what;
    }
}

TEST (SubVoiceFilter, DampingFollowsResonance)
{
    const struct
    {
        float resonance;
        // The damping falls from 2 without resonance to -0.18 at full resonance; below zero the
        // filter feeds itself and oscillates. Settings outside 0 to 1 act like the nearest end, so
        // 3 gives the same as 1 and -1 the same as 0.
        double k;
    } cases[] = { { 0.0f, 2.0 }, { 0.5f, 1.3188047858 }, { 0.97f, 0.1028772772 }, { 1.0f, -0.18 }, { 3.0f, -0.18 }, { -1.0f, 2.0 } };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        auto p = plainSine();
        p.resonance = c.resonance;
        rig.set (p);
        rig.start (60);
        rig.render (8);
        EXPECT_NEAR (rig.voice.getLastDamping(), c.k, 1.0e-6) << c.resonance;
    }
}

TEST (SubVoiceFilter, VelocityWithoutFilterShareOnlyScalesTheOutput)
{
    VoiceRig loud, soft;
    for (auto* rig : { &loud, &soft })
        rig->set (richPatch());

    loud.start (48, 1.0f);
    soft.start (48, 0.5f);
    const auto a = loud.render (4000);
    const auto b = soft.render (4000);

    // Halving a float changes only its exponent, so scaling by a velocity of 0.5 adds no rounding
    // and the comparison can be exact. Another velocity might need a tolerance.
    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (b.getSample (0, i), a.getSample (0, i) * 0.5f) << i;

    EXPECT_EQ (loud.voice.getLastCutoffHz(), soft.voice.getLastCutoffHz());
    EXPECT_EQ (soft.voice.getVelocity(), 0.5f);

    // Velocities are clamped to 0 to 1 as the note starts: 7 becomes 1 and -1 becomes 0.
    soft.start (48, 7.0f);
    EXPECT_EQ (soft.voice.getVelocity(), 1.0f);
    soft.start (48, -1.0f);
    EXPECT_EQ (soft.voice.getVelocity(), 0.0f);
}

TEST (SubVoiceFilter, TypesAndSlopesShapeTheSpectrum)
{
    // A sine at 55, 440 or 3520 Hz through a 440 Hz filter without resonance.
    const struct
    {
        // Types 0 to 3 behave as low-pass, high-pass, band-pass and notch. Slopes 0 to 2 are the
        // 6, 12 and 24 dB stages.
        int type, slope, note;
        // Notes 33 and 105 lie three octaves from the cutoff, a frequency ratio of 8. One pole
        // then passes about 1 / sqrt (65) = 0.124, two poles without resonance 1 / 65 = 0.015, and
        // four poles about 0.0002. At the cutoff itself the band-pass passes 1 / damping = 0.5.
        double minGain, maxGain;
    } cases[] = {
        { 0, 0, 33, 0.95, 1.01 },  { 0, 0, 105, 0.08, 0.17 },  { 0, 1, 105, 0.01, 0.022 },  { 0, 2, 105, 0.0, 0.0008 },
        { 1, 0, 105, 0.95, 1.01 }, { 1, 0, 33, 0.08, 0.17 },   { 1, 1, 33, 0.01, 0.022 },   { 1, 2, 33, 0.0, 0.0008 },
        { 2, 0, 69, 0.48, 0.52 },  { 2, 1, 69, 0.48, 0.52 },   { 2, 2, 69, 0.33, 0.37 },    { 2, 1, 105, 0.08, 0.17 },
        { 3, 0, 69, 0.0, 0.02 },   { 3, 1, 69, 0.0, 0.02 },    { 3, 2, 69, 0.0, 0.02 },     { 3, 1, 105, 0.9, 1.01 },
        { 3, 2, 33, 0.9, 1.01 },
    };

    for (const auto& c : cases)
    {
        VoiceRig rig;
        auto p = plainSine();
        p.cutoff = 440.0f;
        p.filterType = c.type;
        p.filterSlope = c.slope;
        rig.set (p);
        rig.start (c.note);

        // The first half second is left out so that the filter's start-up does not count.
        // Multiplying the RMS by sqrt (2) gives the amplitude, which equals the gain because the
        // input sine has amplitude 1.
        const auto gain = rms (rig.render (44100), 22050) * std::sqrt (2.0);
        EXPECT_GE (gain, c.minGain) << "type " << c.type << " slope " << c.slope << " note " << c.note;
        EXPECT_LE (gain, c.maxGain) << "type " << c.type << " slope " << c.slope << " note " << c.note;
    }
}

TEST (SubVoiceFilter, OutOfRangeChoicesFallBackToTheDocumentedStage)
{
    // Each pair must render identically: the left one is what the right one stands for.
    const struct
    {
        // An unknown type becomes low-pass and an unknown slope becomes 2. Slope 0 exists just for
        // types 0 and 1 as given, so with another type it becomes 1; that is why type 7 with slope
        // 0 equals type 0 with slope 1, not slope 0.
        int type, slope, sameType, sameSlope;
    } cases[] = {
        { 7, 0, 0, 1 },  { -1, 1, 0, 1 }, { 4, 2, 0, 2 }, { 0, 3, 0, 2 },  { 1, -1, 1, 2 },
        { 3, 9, 3, 2 },  { 2, 0, 2, 1 },  { 3, 0, 3, 1 }, { 9, 99, 0, 2 },
    };

    for (const auto& c : cases)
    {
        VoiceRig odd, documented;
        auto p = richPatch();
        p.filterType = c.type;
        p.filterSlope = c.slope;
        odd.set (p);
        p.filterType = c.sameType;
        p.filterSlope = c.sameSlope;
        documented.set (p);
        odd.start (45);
        documented.start (45);

        const auto a = odd.render (3000);
        // Two silent renders would also be identical, so the voice must be heard first.
        EXPECT_GT (peak (a), 0.01f);
        EXPECT_TRUE (identical (a, documented.render (3000))) << "type " << c.type << " slope " << c.slope;
    }
}

TEST (SubVoiceFilter, ResonanceOnlyScalesTheSixDbLowAndHighPass)
{
    for (int type : { 0, 1 })
    {
        VoiceRig reference;
        auto p = richPatch();
        p.filterSlope = 0;
        p.filterType = type;
        p.resonance = 0.0f;
        reference.set (p);
        reference.start (50);
        const auto flat = reference.render (3000);

        // In the 6 dB stage resonance has no effect on the shape and only divides the output by 1
        // + 0.5 * r: by 1.25 at 0.5 and by 1.5 at full resonance. The reference at resonance 0 is
        // divided by 1.
        for (auto r : { 0.5f, 0.9f, 1.0f })
        {
            VoiceRig rig;
            p.resonance = r;
            rig.set (p);
            rig.start (50);
            const auto resonant = rig.render (3000);

            // At full resonance the excitation noise (at most 0.001) joins the input.
            const auto tolerance = r > 0.97f ? 2.0e-3f : 1.0e-5f;
            for (int i = 0; i < 3000; ++i)
                ASSERT_NEAR (resonant.getSample (0, i), flat.getSample (0, i) / (1.0f + 0.5f * r), tolerance)
                    << "type " << type << " resonance " << r << " sample " << i;
        }
    }
}

TEST (SubVoiceFilter, ExcitationNoiseJoinsOnlyNearSelfOscillation)
{
    // The excitation noise runs on from note to note and restarts only at prepare,
    // so a second note differs from a first one exactly when the noise is audible.
    const auto renderNote = [] (VoiceRig& rig, float resonance)
    {
        auto p = richPatch();
        // The ordinary noise source is switched off so that the excitation noise is the only one
        // that could make two notes differ.
        p.noiseLevel = 0.0f;
        p.filterSlope = 1;
        p.resonance = resonance;
        rig.set (p);
        rig.start (60);
        auto buffer = rig.render (4096);
        // The hard stop silences the voice at once, so the next note starts from silence and not
        // on top of a tail.
        rig.voice.stopNote (0.0f, false);
        return buffer;
    };

    // The two first rows sit on either side of the threshold: 0.96 is still without noise, and
    // 0.97 already has it.
    for (auto [resonance, audible] : { std::pair { 0.96f, false }, std::pair { 0.97f, true }, std::pair { 1.0f, true } })
    {
        VoiceRig fresh, used;
        const auto first = renderNote (fresh, resonance);
        // This first note is played only to move the excitation noise onwards; the next one is
        // compared with a fresh voice's first.
        renderNote (used, resonance);
        const auto second = renderNote (used, resonance);
        EXPECT_EQ (! identical (first, second), audible) << resonance;

        used.prepare (44100.0);
        EXPECT_TRUE (identical (first, renderNote (used, resonance))) << "prepare restarts the excitation noise, " << resonance;
    }
}

TEST (SubVoiceNoise, EveryNoteFromSilenceRestartsTheSameNoise)
{
    auto p = richPatch();
    p.noiseLevel = 1.0f;

    VoiceRig poly;
    poly.set (p);
    poly.start (40);
    const auto first = poly.render (3000);
    poly.voice.stopNote (0.0f, false);
    poly.start (40);
    EXPECT_TRUE (identical (first, poly.render (3000)));

    VoiceRig mono;
    mono.set (p);
    mono.voice.startMonoNote (40, 1.0f, true);
    EXPECT_TRUE (identical (first, mono.render (3000))) << "a mono note from silence starts like a poly note";

    // The same pitch and velocity, but without a retrigger the running note continues, so the
    // oscillators, filter and noise keep their state instead of starting over.
    mono.voice.startMonoNote (40, 1.0f, false);
    EXPECT_FALSE (identical (first, mono.render (3000))) << "a legato note carries on with the running noise";
}

TEST (SubVoiceGlide, RampLengthFollowsGlideTimeAndSampleRate)
{
    const struct
    {
        double sampleRate;
        float glide;
        double preparedAgainAt; // 0: not prepared again
        // The glide time times the sample rate, rounded down, with a minimum time of 0.1 ms. A
        // glide of 0 or below thus gives 4.41, 4.8 and 9.6 samples at the three rates, cut to 4, 4
        // and 9.
        int rampSamples;
    } cases[] = {
        { 44100.0, 0.1f, 0.0, 4410 }, { 48000.0, 0.25f, 0.0, 12000 }, { 44100.0, 0.0f, 0.0, 4 },
        { 48000.0, 0.0f, 0.0, 4 },    { 96000.0, 0.0f, 0.0, 9 },       { 44100.0, 0.1f, 96000.0, 9600 },
        { 44100.0, -1.0f, 0.0, 4 },
    };

    const auto from = noteHz (60), to = noteHz (72);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.glide << " s at " << c.sampleRate << " then " << c.preparedAgainAt);
        VoiceRig rig (c.sampleRate);
        auto p = plainSine();
        p.glide = c.glide;
        rig.set (p);

        // The settings are not handed over again here, so the voice has to work out the ramp for
        // the new rate from the glide time it already holds: 0.1 s at 96 kHz is 9600 samples.
        if (c.preparedAgainAt > 0.0)
            rig.prepare (c.preparedAgainAt);

        // A note from silence starts right on its pitch, which gives the glide a known place to
        // start from.
        rig.voice.startMonoNote (60, 1.0f, true);
        rig.render (1);
        EXPECT_EQ (rig.voice.getCurrentPitchHz(), from);

        rig.voice.startMonoNote (72, 1.0f, false);

        // The pitch moves evenly in semitones: after m of n samples it has risen m/n octaves.
        const auto expectedAfter = [&] (int m) { return from * std::exp2 ((float) m / (float) c.rampSamples); };
        // The three renders below add up to exactly one ramp: 4410 splits into 2205, 2204 and 1,
        // and the shortest ramp of 4 into 2, 1 and 1.
        const auto half = c.rampSamples / 2;
        rig.render (half);
        EXPECT_NEAR (rig.voice.getCurrentPitchHz(), expectedAfter (half), from * 2.0e-3f);

        // Rounding in the per-sample factor may leave the pitch a hair either side of the
        // target before the last step; only that step lands on it exactly.
        rig.render (c.rampSamples - half - 1);
        EXPECT_NE (rig.voice.getCurrentPitchHz(), to) << "one sample before the end";
        EXPECT_NEAR (rig.voice.getCurrentPitchHz(), expectedAfter (c.rampSamples - 1), from * 2.0e-3f);
        rig.render (1);
        EXPECT_EQ (rig.voice.getCurrentPitchHz(), to);
    }
}

TEST (SubVoiceGlide, UnchangedGlideKeepsGlidingAndAChangedOneJumpsToTheEnd)
{
    VoiceRig rig;
    auto p = plainSine();
    p.glide = 0.5f;
    rig.set (p);
    rig.voice.startMonoNote (60, 1.0f, true);
    // A legato note glides from 60 to 72 over 22050 samples, so after the 1000 rendered next it
    // has risen only about half a semitone.
    rig.voice.startMonoNote (72, 1.0f, false);
    rig.render (1000);

    rig.set (p); // every block hands the same snapshot over again
    const auto midway = rig.voice.getCurrentPitchHz();
    EXPECT_GT (midway, noteHz (60));
    EXPECT_LT (midway, noteHz (72));
    rig.render (1);
    EXPECT_GT (rig.voice.getCurrentPitchHz(), midway);

    p.glide = 0.2f;
    rig.set (p);
    // A new glide time ends the running ramp at once, and the pitch is on its target before
    // another sample is rendered.
    EXPECT_EQ (rig.voice.getCurrentPitchHz(), noteHz (72));
}

TEST (SubVoiceGlide, PolyNotesAndGlideToNote)
{
    VoiceRig rig;
    auto p = plainSine();
    p.glide = 0.5f;
    rig.set (p);
    rig.start (60);
    rig.render (100);
    rig.start (72);
    EXPECT_EQ (rig.voice.getCurrentPitchHz(), noteHz (72)) << "a poly note never glides";
    rig.render (1);
    EXPECT_EQ (rig.voice.getCurrentPitchHz(), noteHz (72));

    rig.voice.glideToNote (67);
    // The note number changes at once, while the pitch needs the 0.5 s glide to follow. After 100
    // of 22050 samples it has only just left note 72.
    EXPECT_EQ (rig.voice.getNoteNumber(), 67);
    rig.render (100);
    EXPECT_LT (rig.voice.getCurrentPitchHz(), noteHz (72));
    EXPECT_GT (rig.voice.getCurrentPitchHz(), noteHz (67));
}

TEST (SubVoiceMono, RetriggerRestartsEnvelopesAndVelocityWhileLegatoKeepsThem)
{
    auto p = plainSine();
    // The attack of 0.01 s is 441 samples, so the 1000 samples rendered first bring the envelope
    // to its full level, and one sample after a retrigger it stands at 1 / 441.
    p.ampEnvParams = { 0.01f, 0.0f, 1.0f, 0.1f };

    VoiceRig rig;
    rig.set (p);
    rig.voice.startMonoNote (60, 0.5f, true);
    rig.render (1000);
    EXPECT_EQ (rig.voice.getLastAmpEnvLevel(), 1.0f);

    rig.voice.startMonoNote (64, 0.9f, false);
    rig.render (1);
    EXPECT_EQ (rig.voice.getLastAmpEnvLevel(), 1.0f) << "legato: no new attack";
    EXPECT_EQ (rig.voice.getVelocity(), 0.5f) << "legato keeps the first velocity";

    rig.voice.startMonoNote (67, 0.9f, true);
    rig.render (1);
    EXPECT_NEAR (rig.voice.getLastAmpEnvLevel(), 1.0f / 441.0f, 1.0e-5f) << "retrigger attacks from zero";
    EXPECT_EQ (rig.voice.getVelocity(), 0.9f);
    EXPECT_EQ (rig.voice.getNoteNumber(), 67);
}

TEST (SubVoiceLifecycle, ReleaseTailThenFree)
{
    VoiceRig rig;
    rig.set (plainSine()); // release 0.1 s: 4410 samples
    rig.start (69);
    rig.render (500);
    rig.voice.stopNote (0.0f, true);
    EXPECT_TRUE (rig.voice.isActive());

    // The release falls in a straight line: after 4000 of 4410 samples the level is 1 - 4000 /
    // 4410, about 0.093. The next 500 samples pass its end, and the voice frees itself within that
    // block.
    rig.render (4000);
    EXPECT_TRUE (rig.voice.isActive());
    EXPECT_GT (rig.voice.getLastAmpEnvLevel(), 0.0f);
    EXPECT_LT (rig.voice.getLastAmpEnvLevel(), 0.1f);

    rig.render (500);
    EXPECT_FALSE (rig.voice.isActive());
    EXPECT_FALSE (rig.voice.isAmpEnvelopeActive());

    const auto after = rig.render (64, 64, 1, 0.5f);
    // The largest magnitude and the smallest value are both 0.5, so no sample of the buffer was
    // changed.
    EXPECT_EQ (after.getMagnitude (0, 64), 0.5f);
    EXPECT_EQ (after.findMinMax (0, 0, 64).getStart(), 0.5f);
}

TEST (SubVoiceLifecycle, HardStopAndZeroReleaseSilenceAtOnce)
{
    for (bool tailOff : { false, true })
    {
        VoiceRig rig;
        auto p = plainSine();
        p.ampEnvParams.release = 0.0f;
        rig.set (p);
        rig.start (69);
        rig.render (500);
        rig.voice.stopNote (0.0f, tailOff);

        // In both cases the envelope is finished as soon as stopNote returns. They differ in who
        // frees the voice: the hard stop does it at once, whereas the zero-length tail leaves that
        // to the next render, which must still add nothing.
        EXPECT_FALSE (rig.voice.isAmpEnvelopeActive());
        EXPECT_EQ (rig.voice.isActive(), tailOff) << "a zero release frees the voice at the next render";

        const auto after = rig.render (64, 64, 1, 0.5f);
        const auto range = after.findMinMax (0, 0, 64);
        EXPECT_EQ (range.getStart(), 0.5f);
        EXPECT_EQ (range.getEnd(), 0.5f);
        EXPECT_FALSE (rig.voice.isActive());
    }
}

TEST (SubVoiceLifecycle, PrepareKeepsASoundingNoteAndItsPitch)
{
    VoiceRig rig;
    rig.set (plainSine());
    rig.start (69);
    rig.render (1000);

    rig.prepare (96000.0);
    EXPECT_TRUE (rig.voice.isActive());
    EXPECT_TRUE (rig.voice.isAmpEnvelopeActive());
    // The step per sample has to be worked out again for the new rate. With the old one the note
    // would sound at 440 * 96000 / 44100, about 958 Hz.
    EXPECT_NEAR (zeroCrossingFrequency (rig.render (96000), 100, 96000.0), 440.0, 0.002);
    EXPECT_EQ (rig.voice.getLastAmpEnvLevel(), 1.0f);
}

TEST (SubVoiceLifecycle, EnvelopeChangesWaitForTheReleaseTailToEnd)
{
    VoiceRig rig;
    auto p = plainSine();
    p.ampEnvParams.release = 1.0f;
    rig.set (p);
    rig.start (69);
    rig.render (100);
    rig.voice.stopNote (0.0f, true);

    p.ampEnvParams.release = 0.01f;
    rig.set (p);
    // After 4410 samples, a tenth of the one-second release, the level is 0.9. Had the new release
    // of 0.01 s applied, the tail would have ended after 441 samples.
    rig.render (4410);
    EXPECT_TRUE (rig.voice.isActive()) << "the tail keeps its one-second release";
    EXPECT_NEAR (rig.voice.getLastAmpEnvLevel(), 0.9f, 1.0e-3f);

    rig.render (44100);
    ASSERT_FALSE (rig.voice.isActive());

    // The next note picks up the waiting settings without another snapshot.
    rig.start (69);
    rig.render (100);
    rig.voice.stopNote (0.0f, true);
    // The new release lasts 441 samples: the voice still sounds after 400 and is free after 500.
    rig.render (400);
    EXPECT_TRUE (rig.voice.isActive());
    rig.render (100);
    EXPECT_FALSE (rig.voice.isActive()) << "released over 0.01 s";
}

TEST (SubVoiceRobustness, ExtremeSettingsNeverReachTheBufferAsNonFinite)
{
    struct Case
    {
        const char* what;
        std::function<void (VoiceParams&)> change;
        // The default keeps the wheel centred for the rows that change only parameters.
        int wheel = 8192;
    };

    const std::vector<Case> cases {
        { "defaults", [] (VoiceParams&) {} },
        { "huge cutoff", [] (VoiceParams& p) { p.cutoff = 1.0e30f; } },
        { "negative cutoff", [] (VoiceParams& p) { p.cutoff = -5000.0f; } },
        { "infinite cutoff", [] (VoiceParams& p) { p.cutoff = inf; } },
        { "NaN cutoff", [] (VoiceParams& p) { p.cutoff = notANumber; } },
        { "zero cutoff", [] (VoiceParams& p) { p.cutoff = 0.0f; } },
        { "NaN resonance", [] (VoiceParams& p) { p.resonance = notANumber; } },
        { "resonance above 1", [] (VoiceParams& p) { p.resonance = 7.0f; } },
        { "negative resonance", [] (VoiceParams& p) { p.resonance = -3.0f; } },
        { "NaN pulse width", [] (VoiceParams& p) { p.oscWave = 1; p.pulseWidth = notANumber; } },
        { "pulse width beyond", [] (VoiceParams& p) { p.oscWave = 1; p.osc2Wave = 1; p.pulseWidth = 4.0f; } },
        { "zero osc 2 ratio", [] (VoiceParams& p) { p.osc2Ratio = 0.0f; p.osc2Level = 1.0f; } },
        { "negative osc 2 ratio", [] (VoiceParams& p) { p.osc2Ratio = -2.0f; p.osc2Level = 1.0f; } },
        { "huge osc 2 ratio", [] (VoiceParams& p) { p.osc2Ratio = 1.0e12f; p.osc2Level = 1.0f; } },
        { "infinite osc 2 ratio", [] (VoiceParams& p) { p.osc2Ratio = inf; p.osc2Level = 1.0f; } },
        { "NaN osc 2 ratio", [] (VoiceParams& p) { p.osc2Ratio = notANumber; } },
        { "levels beyond", [] (VoiceParams& p) { p.osc2Level = p.subLevel = p.noiseLevel = 1.0e6f; } },
        { "NaN levels", [] (VoiceParams& p) { p.osc2Level = p.subLevel = p.noiseLevel = notANumber; } },
        { "infinite envelope amount", [] (VoiceParams& p) { p.filterEnvAmount = inf; } },
        { "negative infinite envelope amount", [] (VoiceParams& p) { p.filterEnvAmount = -inf; } },
        { "NaN envelope amount", [] (VoiceParams& p) { p.filterEnvAmount = notANumber; } },
        { "key tracking beyond", [] (VoiceParams& p) { p.keyTrack = 1.0e9f; p.velToFilter = -4.0f; } },
        { "NaN key tracking", [] (VoiceParams& p) { p.keyTrack = notANumber; p.velToFilter = notANumber; } },
        { "huge LFO to pitch", [] (VoiceParams& p) { p.lfoToPitch = 1.0e6f; p.lfoState = { 1, 0.0, 0.0, 0 }; } },
        { "infinite LFO to pitch", [] (VoiceParams& p) { p.lfoToPitch = inf; p.lfoState = { 0, 0.0, 0.001, 0 }; } },
        { "NaN LFO depths", [] (VoiceParams& p) { p.lfoToPitch = p.lfoToCutoff = p.lfoToPw = notANumber; } },
        { "LFO depths beyond", [] (VoiceParams& p) { p.lfoToCutoff = 50.0f; p.lfoToPw = 50.0f; p.lfoToPitch = 12.0f; p.lfoState = { 3, 0.2, 0.01, 5 }; } },
        { "NaN LFO phase", [] (VoiceParams& p) { p.lfoToCutoff = 1.0f; p.lfoState = { 2, (double) notANumber, 0.0, 0 }; } },
        { "unknown LFO shape", [] (VoiceParams& p) { p.lfoToPitch = 12.0f; p.lfoState = { 17, 0.3, 0.01, 0 }; } },
        { "unknown waves", [] (VoiceParams& p) { p.oscWave = 1000; p.osc2Wave = -5; } },
        { "zero envelope times", [] (VoiceParams& p) { p.filterEnvParams = { 0, 0, 0, 0 }; p.ampEnvParams = { 0, 0, 1, 0 }; } },
        { "negative envelope values", [] (VoiceParams& p) { p.filterEnvParams = { -1, -1, -1, -1 }; p.ampEnvParams = { -1, -1, 0.5f, -1 }; } },
        { "huge envelope times", [] (VoiceParams& p) { p.filterEnvParams = { 1.0e9f, 1.0e9f, 2, 1.0e9f }; p.ampEnvParams = { 1.0e-9f, 1.0e9f, 2, 1.0e9f }; } },
        { "NaN glide", [] (VoiceParams& p) { p.glide = notANumber; } },
        { "wheel far below", [] (VoiceParams&) {}, -1000000 },
        { "wheel far above", [] (VoiceParams&) {}, std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        // The two ends of the resonance range: full damping, and self-oscillation, where the
        // filter is most likely to grow without limit.
        for (auto resonance : { 0.0f, 1.0f })
        {
            // The slopes and the types below include one value beyond either end, so the fallback
            // stages meet the extreme settings too.
            for (int slope : { -1, 0, 1, 2, 3 })
            {
                for (int type : { -1, 0, 1, 2, 3, 4 })
                {
                    VoiceRig rig;
                    auto p = richPatch();
                    p.resonance = resonance;
                    p.filterSlope = slope;
                    p.filterType = type;
                    // Applied last, so that a row which sets the resonance itself overrides the
                    // value from the loop.
                    c.change (p);
                    rig.set (p);
                    rig.start (100, 1.0f, c.wheel);

                    auto buffer = rig.render (1500, 333);
                    // A legato jump of 80 semitones keeps the filter and oscillator state, so a
                    // bad value left there by the first render would show in the second.
                    rig.voice.startMonoNote (20, 1.0f, false);
                    rig.voice.pitchWheelMoved (c.wheel);
                    rig.set (p);
                    // Adding the two renders lets one loop check both, because a sum with an
                    // infinite or NaN part is itself not finite.
                    buffer.addFrom (0, 0, rig.render (1500, 500), 0, 0, 1500);

                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)))
                            << c.what << ", resonance " << resonance << ", slope " << slope << ", type " << type << ", sample " << i;
                }
            }
        }
    }
}

TEST (SubVoiceRealTime, RenderingAllocatesNothing)
{
    // Whether the sine table is built by the first voice or the first Sine sample,
    // that one-off build is not part of what is measured here.
    {
        VoiceRig warmUp;
        auto p = plainSine();
        warmUp.set (p);
        warmUp.start (60);
        warmUp.render (16);
    }

    for (int wave = 0; wave < 4; ++wave)
    {
        for (int lfoShape = 0; lfoShape < 4; ++lfoShape)
        {
            VoiceRig rig;
            auto p = richPatch();
            p.oscWave = wave;
            // Pairs the waves 0 with 3 and 1 with 2, in both orders, so each wave is rendered by
            // both oscillators.
            p.osc2Wave = 3 - wave;
            // Shapes 0 to 3 give the slopes 0, 1, 2 and 0 again, so with the type following the
            // wave, each type meets all three slopes.
            p.filterSlope = lfoShape % 3;
            p.filterType = wave;
            p.lfoState = { lfoShape, 0.1, 0.001, 3 };
            p.lfoToCutoff = 0.5f;
            p.lfoToPitch = 2.0f;
            p.lfoToPw = 0.5f;
            p.glide = 0.05f;
            // Allocated before the counter starts, since the buffer's own memory must not be
            // counted.
            juce::AudioBuffer<float> buffer (2, 2048);
            buffer.clear();

            int allocations = 0;
            {
                ScopedAllocationCounter counter;
                // From here the calls walk through a voice's whole life: new settings, a note
                // start, held blocks, a wheel move, legato and glide, changed settings, a release
                // tail, a hard stop and an idle render.
                rig.set (p);
                rig.start (50, 0.7f, 9000);

                for (int start = 0; start < 1024; start += 256)
                    rig.voice.renderNextBlock (buffer, start, 256);

                rig.voice.pitchWheelMoved (3000);
                rig.voice.startMonoNote (62, 0.6f, false);
                rig.voice.glideToNote (55);
                // Full resonance brings the excitation noise into the measured path as well.
                p.resonance = 1.0f;
                rig.set (p);
                rig.voice.renderNextBlock (buffer, 1024, 512);
                rig.voice.stopNote (0.0f, true);
                rig.voice.renderNextBlock (buffer, 1536, 512);
                rig.voice.stopNote (0.0f, false);
                rig.voice.renderNextBlock (buffer, 0, 16);
                // Read before the scope closes. The checks come after it, so whatever the test
                // framework allocates is not counted.
                allocations = counter.allocations();
            }

            EXPECT_EQ (allocations, 0) << "wave " << wave << ", LFO shape " << lfoShape;
            // Without this check a voice that rendered nothing would pass, as silence needs no
            // memory either.
            EXPECT_GT (buffer.getMagnitude (0, 1024), 0.01f) << "the voice must have sounded";
        }
    }
}
