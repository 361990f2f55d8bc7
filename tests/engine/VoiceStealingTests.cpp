#include "SubSynthesiser.h"
#include "SubVoice.h"

#include <gtest/gtest.h>

namespace
{
// A voice that sounds until it is stopped without a tail, or until its tail is ended by hand.
struct HeldVoice final : public juce::SynthesiserVoice
{
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int, float, juce::SynthesiserSound*, int) override {}
    void stopNote (float, bool allowTailOff) override
    {
        if (! allowTailOff)
            clearCurrentNote();
    }
    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    using juce::SynthesiserVoice::renderNextBlock;

    void endTail() { clearCurrentNote(); }
};

// The framework's own choice, for comparison.
struct FrameworkSynthesiser final : public juce::Synthesiser
{
    using juce::Synthesiser::findVoiceToSteal;
};

template <typename Synth>
void fill (Synth& synth, int numVoices)
{
    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new HeldVoice());

    synth.addSound (new SubSound());
    synth.setNoteStealingEnabled (true);
}

int indexOf (const juce::Synthesiser& synth, const juce::SynthesiserVoice* voice)
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (synth.getVoice (i) == voice)
            return i;

    return -1;
}

bool allBusy (const juce::Synthesiser& synth)
{
    for (int i = 0; i < synth.getNumVoices(); ++i)
        if (! synth.getVoice (i)->isVoiceActive())
            return false;

    return true;
}
} // namespace

// The same long run of random playing (notes on two channels, the sustain and the
// sostenuto pedal, release tails ending) goes to both synthesisers; whenever every
// voice is busy, both must pick the same voice for the next note.
TEST (VoiceStealing, ChoosesTheVoiceTheFrameworkWould)
{
    SubSynthesiser ours;
    FrameworkSynthesiser framework;
    constexpr int numVoices = 6;
    fill (ours, numVoices);
    fill (framework, numVoices);

    juce::Random random (20261216);
    int comparisons = 0;

    for (int step = 0; step < 20000; ++step)
    {
        const auto channel = 1 + random.nextInt (2);
        const auto note = 48 + random.nextInt (12);
        const auto action = random.nextInt (20);

        if (action < 9)
        {
            if (allBusy (ours))
            {
                ASSERT_TRUE (allBusy (framework));
                auto* sound = ours.getSound (0).get();
                const auto chosen = indexOf (ours, ours.findVoiceToSteal (sound, channel, note));
                ASSERT_EQ (chosen, indexOf (framework, framework.findVoiceToSteal (framework.getSound (0).get(), channel, note)))
                    << "step " << step;
                ASSERT_GE (chosen, 0);
                ++comparisons;
            }

            ours.noteOn (channel, note, 0.8f);
            framework.noteOn (channel, note, 0.8f);
        }
        else if (action < 16)
        {
            ours.noteOff (channel, note, 0.0f, true);
            framework.noteOff (channel, note, 0.0f, true);
        }
        else if (action < 18)
        {
            const auto down = random.nextBool();
            ours.handleSustainPedal (channel, down);
            framework.handleSustainPedal (channel, down);
        }
        else if (action < 19)
        {
            const auto down = random.nextBool();
            ours.handleSostenutoPedal (channel, down);
            framework.handleSostenutoPedal (channel, down);
        }
        else
        {
            const auto index = random.nextInt (numVoices);

            if (ours.getVoice (index)->isPlayingButReleased())
            {
                static_cast<HeldVoice*> (ours.getVoice (index))->endTail();
                static_cast<HeldVoice*> (framework.getVoice (index))->endTail();
            }
        }

        for (int i = 0; i < numVoices; ++i)
            ASSERT_EQ (ours.getVoice (i)->getCurrentlyPlayingNote(), framework.getVoice (i)->getCurrentlyPlayingNote())
                << "voice " << i << " after step " << step;
    }

    EXPECT_GT (comparisons, 2000);
}

// Small cases, one per rule, on four voices started in order (voice 0 oldest).
TEST (VoiceStealing, FollowsEachRuleInTurn)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;        // started in this order on voices 0..3
        std::vector<int> releasedKeys; // keys let go, no pedal: those voices are in release
        bool sustainBeforeRelease;     // the pedal holds the let-go keys: key up, not in release
        int newNote;
        int expectedVoice;
    };

    const Case cases[] {
        { "same pitch first, even the protected lowest", { 40, 50, 60, 70 }, {}, false, 40, 0 },
        { "otherwise the oldest in release", { 40, 50, 55, 70 }, { 55, 50 }, false, 65, 1 },
        { "a released lowest note is not protected", { 40, 50, 55, 70 }, { 40 }, false, 65, 0 },
        { "then the oldest with its key up", { 40, 50, 55, 70 }, { 55 }, true, 65, 2 },
        { "then the oldest that is neither lowest nor highest", { 55, 40, 50, 70 }, {}, false, 65, 0 },
        { "then the oldest unprotected even when it is younger", { 40, 70, 50, 55 }, {}, false, 65, 2 },
    };

    for (const auto& c : cases)
    {
        SubSynthesiser synth;
        fill (synth, 4);

        for (const auto note : c.notes)
            synth.noteOn (1, note, 0.8f);

        if (c.sustainBeforeRelease)
            synth.handleSustainPedal (1, true);

        for (const auto note : c.releasedKeys)
            synth.noteOff (1, note, 0.0f, true);

        EXPECT_EQ (indexOf (synth, synth.findVoiceToSteal (synth.getSound (0).get(), 1, c.newNote)), c.expectedVoice) << c.name;
    }

    // Only the two protected notes left: the highest is given up before the lowest.
    SubSynthesiser duo;
    fill (duo, 2);
    duo.noteOn (1, 60, 0.8f);
    duo.noteOn (1, 48, 0.8f);
    EXPECT_EQ (indexOf (duo, duo.findVoiceToSteal (duo.getSound (0).get(), 1, 72)), 0);

    // A single held note is the lowest: it is taken only when nothing else is left.
    SubSynthesiser solo;
    fill (solo, 1);
    solo.noteOn (1, 60, 0.8f);
    EXPECT_EQ (indexOf (solo, solo.findVoiceToSteal (solo.getSound (0).get(), 1, 72)), 0);
}
