#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HostedBundle;

namespace
{
constexpr int blockSize = 512;
constexpr double baseRate = 44100.0;

juce::MidiMessage on (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }

// Normalised values of the choices that these tests select.
constexpr float sineWave = 1.0f;
constexpr float poly = 0.0f, mono = 0.5f, legato = 1.0f;

// Skewed time parameters: normalised = (seconds / 5) ^ 0.35, glide = seconds ^ 0.5.
float envelopeTime (double seconds) { return (float) std::pow (seconds / 5.0, 0.35); }
float glideTime (double seconds) { return (float) std::sqrt (seconds); }
} // namespace

// A pure sine through a wide-open filter, so that pitch can be read from the
// zero crossings and every note shows up as a single spectral line.
class HostedPlayback : public testing::Test
{
protected:
    static void SetUpTestSuite() { instance = createInstance (baseRate, blockSize); }
    static void TearDownTestSuite() { instance.reset(); }

    void SetUp() override
    {
        ASSERT_NE (instance, nullptr);
        setParameter (*instance, "Oscillator Wave", sineWave);
        setParameter (*instance, "Cutoff", 1.0f);
        setParameter (*instance, "Voice Mode", poly);
        setParameter (*instance, "Glide", 0.0f);
        setParameter (*instance, "Amp Attack", envelopeTime (0.005));
        setParameter (*instance, "Bypass", 0.0f);
        prepare (*instance, baseRate, blockSize);
    }

    static juce::AudioBuffer<float> play (const std::vector<TimedMidi>& events, double seconds, double rate = baseRate)
    {
        return render (*instance, rate, blockSize, events, seconds);
    }

    static inline std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedPlayback, PlaysAFiniteInTuneStereoNoteAtEachSampleRate)
{
    struct Case
    {
        double sampleRate;
        int note;
    };

    // The same instance is re-activated at each rate, as a host does when its device changes.
    for (const auto& c : { Case { 44100.0, 69 }, Case { 96000.0, 57 }, Case { 48000.0, 76 } })
    {
        SCOPED_TRACE (c.sampleRate);
        prepare (*instance, c.sampleRate, blockSize);
        const auto output = play ({ { 0.0, on (c.note) }, { 0.5, off (c.note) } }, 0.6, c.sampleRate);

        ASSERT_EQ (output.getNumChannels(), 2);
        EXPECT_TRUE (allFinite (output));
        EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.05f);
        EXPECT_NEAR (frequencyOf (output, c.sampleRate, 0.1, 0.3), noteHz (c.note), noteHz (c.note) * 0.003);

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << "sample " << i;
    }
}

TEST_F (HostedPlayback, BypassRendersSilenceAndReleasingItPlaysAgain)
{
    setParameter (*instance, "Bypass", 1.0f);
    const auto bypassed = play ({ { 0.0, on (69) }, { 0.3, off (69) } }, 0.4);
    EXPECT_EQ (bypassed.getMagnitude (0, bypassed.getNumSamples()), 0.0f);

    setParameter (*instance, "Bypass", 0.0f);
    const auto playing = play ({ { 0.0, on (69) }, { 0.3, off (69) } }, 0.4);
    EXPECT_GT (playing.getMagnitude (0, playing.getNumSamples()), 0.05f);
}

TEST_F (HostedPlayback, AChordSoundsBothNotesOnlyInPoly)
{
    struct Case
    {
        const char* mode;
        float value;
        bool lowerNoteSounds;
    };

    constexpr int lower = 60, upper = 67;

    for (const auto& c : { Case { "Poly", poly, true }, Case { "Mono", mono, false }, Case { "Legato", legato, false } })
    {
        SCOPED_TRACE (c.mode);
        setParameter (*instance, "Voice Mode", c.value);
        const auto output = play ({ { 0.0, on (lower) }, { 0.0, on (upper) }, { 0.5, off (lower) }, { 0.5, off (upper) } }, 0.7);

        // In the single-voice modes the newer of two simultaneous keys wins.
        const auto upperLevel = toneAmplitude (output, baseRate, 0.1, 0.3, noteHz (upper));
        const auto lowerLevel = toneAmplitude (output, baseRate, 0.1, 0.3, noteHz (lower));
        EXPECT_GT (upperLevel, 0.05);

        if (c.lowerNoteSounds)
            EXPECT_GT (lowerLevel, 0.5 * upperLevel);
        else
            EXPECT_LT (lowerLevel, 0.02 * upperLevel);
    }
}

// Hold C4, press E4 over it, release E4, then C4: the pitch glides up and back
// in both modes; only Mono restarts the envelopes for the overlapping key.
TEST_F (HostedPlayback, MonoAndLegatoPhrasesGlideBetweenHeldKeys)
{
    struct Case
    {
        const char* mode;
        float value;
        bool restartsEnvelopes;
    };

    constexpr int c4 = 60, e4 = 64;
    const auto c4Hz = noteHz (c4), e4Hz = noteHz (e4);

    for (const auto& c : { Case { "Mono", mono, true }, Case { "Legato", legato, false } })
    {
        SCOPED_TRACE (c.mode);
        setParameter (*instance, "Voice Mode", c.value);
        setParameter (*instance, "Glide", glideTime (0.2));
        setParameter (*instance, "Amp Attack", envelopeTime (0.05));

        const auto output = play ({ { 0.0, on (c4) }, { 0.6, on (e4) }, { 1.2, off (e4) }, { 1.8, off (c4) } }, 2.1);
        ASSERT_TRUE (allFinite (output));

        EXPECT_NEAR (frequencyOf (output, baseRate, 0.3, 0.25), c4Hz, c4Hz * 0.005);

        const auto risingHz = frequencyOf (output, baseRate, 0.62, 0.08);
        EXPECT_GT (risingHz, c4Hz + 5.0);
        EXPECT_LT (risingHz, e4Hz - 5.0);
        EXPECT_NEAR (frequencyOf (output, baseRate, 0.95, 0.2), e4Hz, e4Hz * 0.005);

        const auto fallingHz = frequencyOf (output, baseRate, 1.22, 0.08);
        EXPECT_GT (fallingHz, c4Hz + 5.0);
        EXPECT_LT (fallingHz, e4Hz - 5.0);
        EXPECT_NEAR (frequencyOf (output, baseRate, 1.55, 0.2), c4Hz, c4Hz * 0.005);

        // A 50 ms attack restarted from zero leaves the first 5 ms of E4 far below the held level.
        const auto heldLevel = rms (output, baseRate, 0.5, 0.1);
        const auto onsetLevel = rms (output, baseRate, 0.6, 0.005);
        ASSERT_GT (heldLevel, 0.02);

        if (c.restartsEnvelopes)
            EXPECT_LT (onsetLevel, 0.3 * heldLevel);
        else
            EXPECT_GT (onsetLevel, 0.8 * heldLevel);

        EXPECT_LT (rms (output, baseRate, 2.05, 0.05), 0.1 * heldLevel) << "releasing the last key ends the note";
    }
}

// Oscillator 2 tuned by coarse semitones and fine cents, both sines at full level:
// the spectrum has a line at the note and one at the tuned frequency.
TEST_F (HostedPlayback, Oscillator2SitsAtTheNoteTunedByItsCoarseAndFineSettings)
{
    struct Case
    {
        int semitones;
        double cents;
    };

    setParameter (*instance, "Osc 2 Wave", sineWave);
    setParameter (*instance, "Osc 2 Level", 1.0f);

    for (const auto& c : { Case { 0, 50.0 }, Case { 0, -50.0 }, Case { 7, 25.0 }, Case { -12, -30.0 } })
    {
        SCOPED_TRACE (std::to_string (c.semitones) + " st " + std::to_string (c.cents) + " ct");
        setParameter (*instance, "Osc 2 Coarse", (float) (c.semitones + 24) / 48.0f);
        setParameter (*instance, "Osc 2 Fine", (float) ((c.cents + 50.0) / 100.0));

        const auto output = play ({ { 0.0, on (69) }, { 0.7, off (69) } }, 0.8);
        const auto tuned = 440.0 * std::pow (2.0, (c.semitones + c.cents / 100.0) / 12.0);
        const auto noteLevel = toneAmplitude (output, baseRate, 0.1, 0.5, 440.0);

        ASSERT_GT (noteLevel, 0.05);
        EXPECT_GT (toneAmplitude (output, baseRate, 0.1, 0.5, tuned), 0.7 * noteLevel);
        EXPECT_LT (toneAmplitude (output, baseRate, 0.1, 0.5, (tuned + 440.0) / 2.0), 0.3 * noteLevel) << "between the lines";
    }

    setParameter (*instance, "Osc 2 Level", 0.0f);
}

// Four keys held in turn: letting go of an older one changes nothing, letting go of
// the sounding one returns to the newest key still held, not the oldest.
TEST_F (HostedPlayback, MonoAndLegatoReturnToTheNewestKeyStillHeld)
{
    constexpr int c4 = 60, e4 = 64, g4 = 67, a4 = 69;

    for (const auto& [mode, value] : { std::pair { "Mono", mono }, std::pair { "Legato", legato } })
    {
        SCOPED_TRACE (mode);
        setParameter (*instance, "Voice Mode", value);

        const auto output = play ({ { 0.0, on (c4) },
                                    { 0.2, on (e4) },
                                    { 0.4, on (g4) },
                                    { 0.6, on (a4) },
                                    { 0.8, off (e4) },
                                    { 1.0, off (a4) },
                                    { 1.2, off (g4) },
                                    { 1.4, off (c4) } },
                                  1.5);
        ASSERT_TRUE (allFinite (output));

        const std::pair<double, int> expected[] { { 0.65, a4 }, { 0.85, a4 }, { 1.05, g4 }, { 1.25, c4 } };

        for (const auto& [start, note] : expected)
            EXPECT_NEAR (frequencyOf (output, baseRate, start, 0.12), noteHz (note), noteHz (note) * 0.005) << "at " << start << " s";
    }
}
