/*
 * Applies factory presets by name and checks two results: the parameter values left behind, and
 * the sequence of change notifications a host would receive. The fixture first moves every
 * parameter away from its default, so a value the preset fails to reset shows up, and then
 * attaches a recorder for the notifications. Expected values come from a table written in the
 * order the preset sets them. The last test renders audio across a preset change to see that
 * sounding voices stop.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
using Setting = std::pair<const char*, float>;

struct PresetCase
{
    const char* name;
    // Values are in each parameter's own unit. A parameter not listed is expected at its default,
    // except outputLevel, which no preset here sets. The order counts, because it is compared with
    // the recorded notifications.
    std::vector<Setting> settings; // in the order the preset sets them
};

// Choice parameters are given by index: oscWave/osc2Wave 0 Saw, 1 Square, 3 Sine;
// filterType 0 Low-pass, 2 Band-pass; filterSlope 2 is 24 dB/oct; lfoShape 0
// Triangle; voiceMode 1 Mono, 2 Legato.
const std::vector<PresetCase> presetCases {
    { "Saw Sweep", { { "oscWave", 0 }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 600 }, { "resonance", 0.25f },
                     { "filterEnvAmount", 0.7f }, { "filterAttack", 0.4f }, { "filterDecay", 1.5f }, { "filterSustain", 0.5f },
                     { "filterRelease", 0.6f }, { "ampAttack", 0.02f }, { "ampSustain", 0.9f }, { "ampRelease", 0.4f } } },
    { "Pluck", { { "oscWave", 0 }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 400 }, { "resonance", 0.35f },
                 { "filterEnvAmount", 0.85f }, { "filterAttack", 0.002f }, { "filterDecay", 0.18f }, { "filterSustain", 0 },
                 { "filterRelease", 0.15f }, { "ampAttack", 0.002f }, { "ampDecay", 0.35f }, { "ampSustain", 0 },
                 { "ampRelease", 0.18f } } },
    { "Brass Stab", { { "oscWave", 0 }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 700 }, { "resonance", 0.2f },
                      { "filterEnvAmount", 0.6f }, { "keyTrack", 0.3f }, { "filterAttack", 0.04f }, { "filterDecay", 0.25f },
                      { "filterSustain", 0.7f }, { "filterRelease", 0.2f }, { "ampAttack", 0.02f }, { "ampDecay", 0.2f },
                      { "ampSustain", 0.75f }, { "ampRelease", 0.15f } } },
    { "Sweep Pad", { { "oscWave", 0 }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 350 }, { "resonance", 0.18f },
                     { "filterEnvAmount", 0.8f }, { "filterAttack", 1.8f }, { "filterDecay", 2.5f }, { "filterSustain", 0.6f },
                     { "filterRelease", 1.5f }, { "ampAttack", 1.2f }, { "ampDecay", 1.0f }, { "ampSustain", 0.85f },
                     { "ampRelease", 1.4f } } },
    { "Acid Bass", { { "oscWave", 0 }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 300 }, { "resonance", 0.78f },
                     { "filterEnvAmount", 0.85f }, { "keyTrack", 0.15f }, { "filterAttack", 0.003f }, { "filterDecay", 0.22f },
                     { "filterSustain", 0.1f }, { "filterRelease", 0.15f }, { "ampAttack", 0.003f }, { "ampDecay", 0.4f },
                     { "ampSustain", 0.7f }, { "ampRelease", 0.12f }, { "voiceMode", 1 }, { "glide", 0.06f } } },
    { "Square Bass", { { "oscWave", 1 }, { "subLevel", 0.5f }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 500 },
                       { "resonance", 0.2f }, { "filterEnvAmount", 0.4f }, { "filterAttack", 0.005f }, { "filterDecay", 0.25f },
                       { "filterSustain", 0.3f }, { "filterRelease", 0.15f }, { "ampAttack", 0.004f }, { "ampDecay", 0.3f },
                       { "ampSustain", 0.85f }, { "ampRelease", 0.12f }, { "voiceMode", 1 } } },
    { "Noise Wind", { { "oscWave", 3 }, { "noiseLevel", 1 }, { "filterType", 2 }, { "filterSlope", 2 }, { "cutoff", 1500 },
                      { "resonance", 0.45f }, { "filterEnvAmount", 0.2f }, { "keyTrack", 0.5f }, { "filterAttack", 0.8f },
                      { "filterDecay", 1.2f }, { "filterSustain", 0.7f }, { "filterRelease", 1.0f }, { "ampAttack", 0.6f },
                      { "ampDecay", 0.8f }, { "ampSustain", 0.8f }, { "ampRelease", 0.9f } } },
    { "Self-Oscillation", { { "oscWave", 3 }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 261.63f }, { "resonance", 1 },
                            { "filterEnvAmount", 0 }, { "keyTrack", 1 }, { "filterSustain", 1 }, { "ampAttack", 0.05f },
                            { "ampDecay", 0.2f }, { "ampSustain", 0.9f }, { "ampRelease", 0.4f } } },
    { "PWM Pad", { { "oscWave", 1 }, { "pulseWidth", 0.5f }, { "lfoShape", 0 }, { "lfoRate", 0.7f }, { "lfoToPw", 0.8f },
                   { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 1800 }, { "resonance", 0.15f }, { "filterEnvAmount", 0.3f },
                   { "filterAttack", 0.8f }, { "filterDecay", 1.5f }, { "filterSustain", 0.6f }, { "filterRelease", 1.2f },
                   { "ampAttack", 0.6f }, { "ampDecay", 0.8f }, { "ampSustain", 0.85f }, { "ampRelease", 1.2f } } },
    { "Vibrato Lead", { { "oscWave", 0 }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 1500 }, { "resonance", 0.2f },
                        { "filterEnvAmount", 0.4f }, { "keyTrack", 0.3f }, { "lfoShape", 0 }, { "lfoRate", 5.5f },
                        { "lfoToPitch", 0.35f }, { "filterAttack", 0.03f }, { "filterDecay", 0.4f }, { "filterSustain", 0.5f },
                        { "filterRelease", 0.2f }, { "ampAttack", 0.01f }, { "ampDecay", 0.3f }, { "ampSustain", 0.9f },
                        { "ampRelease", 0.2f }, { "voiceMode", 2 }, { "glide", 0.05f } } },
    { "Wobble Bass", { { "oscWave", 0 }, { "subLevel", 0.4f }, { "filterType", 0 }, { "filterSlope", 2 }, { "cutoff", 250 },
                       { "resonance", 0.55f }, { "filterEnvAmount", 0.2f }, { "lfoShape", 0 }, { "lfoRate", 2 },
                       { "lfoToCutoff", 0.6f }, { "filterAttack", 0.005f }, { "filterDecay", 0.3f }, { "filterSustain", 0.5f },
                       { "filterRelease", 0.15f }, { "ampAttack", 0.003f }, { "ampDecay", 0.3f }, { "ampSustain", 0.9f },
                       { "ampRelease", 0.15f }, { "voiceMode", 1 } } },
    { "Detuned Saws", { { "oscWave", 0 }, { "osc2Wave", 0 }, { "osc2Fine", 12 }, { "osc2Level", 1 }, { "filterType", 0 },
                        { "filterSlope", 2 }, { "cutoff", 2500 }, { "resonance", 0.1f }, { "filterEnvAmount", 0.3f },
                        { "filterAttack", 0.3f }, { "filterDecay", 1.0f }, { "filterSustain", 0.5f }, { "filterRelease", 0.4f },
                        { "ampAttack", 0.05f }, { "ampDecay", 0.5f }, { "ampSustain", 0.85f }, { "ampRelease", 0.4f } } },
};

// Differs from the default of -6 dB, so a preset that reset the level would be noticed. It also
// lies on the parameter's 0.1 dB step, so storing it does not round it.
constexpr float userOutputLevel = -17.5f;

// Records what the host would hear about: each value change by parameter index,
// and every gesture.
struct HostRecorder final : juce::AudioProcessorListener
{
    // Keeps only the index. The tests read the values from the processor instead, and use this
    // list for the order and number of notifications.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
    // Does nothing, but must exist because JUCE declares it pure virtual.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Begin and end add to the same counter, so one complete gesture would count 2. The tests
    // expect none.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    std::vector<int> changes;
    int gestures = 0;
};

class FactoryPresets : public testing::Test
{
protected:
    // Besides GoogleTest's own call before each test, the looping tests call this again for every
    // case. Defaults in the lower half go to 0.8 and the others to 0.2: filterSlope, whose
    // normalised default is 1, lands on its first choice.
    void SetUp() override
    {
        // Start from a patch that differs from the initial one everywhere.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);

        // Comes after the loop, which has moved the output level along with everything else.
        auto* output = parameter (Mossglen::ParamIDs::outputLevel);
        output->setValueNotifyingHost (output->convertTo0to1 (userOutputLevel));
        // Attached last, so on GoogleTest's own call the changes above are not recorded. JUCE
        // ignores a listener that is already registered, so the extra call in a loop's first pass
        // does not double the notifications.
        processor.addListener (&recorder);
    }

    void TearDown() override { processor.removeListener (&recorder); }

    juce::RangedAudioParameter* parameter (const juce::String& id) { return processor.apvts.getParameter (id); }

    // Gives the value in the parameter's unit, or the index for a choice, which is the form the
    // preset table uses.
    float valueOf (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    float defaultOf (const juce::String& id)
    {
        auto* p = parameter (id);
        return p->convertFrom0to1 (p->getDefaultValue());
    }

    int indexOf (const juce::String& id)
    {
        return parameter (id)->getParameterIndex();
    }

    // The 30 reset notifications in parameter order, outputLevel left out.
    std::vector<int> resetNotifications()
    {
        std::vector<int> indices;

        // Walks the processor's own order, since the reset is expected to notify in that order.
        // The output level is left out because a preset must not touch it.
        for (auto* p : processor.getParameters())
            if (p != parameter (Mossglen::ParamIDs::outputLevel))
                indices.push_back (p->getParameterIndex());

        return indices;
    }

    // Checks what a preset should leave alone or put back. Listed parameters are skipped, so the
    // caller has to check those itself; an empty list demands the complete initial patch apart
    // from the output level.
    void expectInitialPatchExcept (const std::vector<Setting>& settings, const char* context)
    {
        for (auto* p : processor.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
            const auto listed = std::any_of (settings.begin(), settings.end(), [&id] (const Setting& s) { return id == s.first; });

            // Tested before the list, so the output level is held to the user's value whatever the
            // settings contain.
            if (id == Mossglen::ParamIDs::outputLevel)
            {
                EXPECT_FLOAT_EQ (valueOf (id), userOutputLevel) << context << ": the user's output level survives";
            }
            else if (! listed)
            {
                EXPECT_FLOAT_EQ (valueOf (id), defaultOf (id)) << context << ": " << id << " is back at its default";
            }
        }
    }

    MossglenAudioProcessor processor;
    HostRecorder recorder;
};
} // namespace

TEST_F (FactoryPresets, EachPresetSetsItsValuesInOrderOverTheInitialPatch)
{
    for (const auto& preset : presetCases)
    {
        SetUp();
        // Needed after SetUp(): in the first pass the recorder is already attached from
        // GoogleTest's call, so the changes SetUp() makes have been recorded too.
        recorder.changes.clear();
        processor.applyFactoryPreset (preset.name);

        // The margin has a fixed part, so that expected values of 0 still have some, and a
        // relative part for large ones such as a cutoff of 2500.
        for (const auto& [id, expected] : preset.settings)
            EXPECT_NEAR (valueOf (id), expected, 1.0e-6f + 1.0e-5f * std::abs (expected)) << preset.name << ": " << id;

        expectInitialPatchExcept (preset.settings, preset.name);

        // The host sees the reset of every parameter but the output level, then each preset value in turn.
        auto expectedChanges = resetNotifications();
        // A parameter that is both reset and set appears twice, even if the preset's value equals
        // its default: filterSlope is reset to 2 and then set to 2 again.
        for (const auto& setting : preset.settings)
            expectedChanges.push_back (indexOf (setting.first));

        EXPECT_EQ (recorder.changes, expectedChanges) << preset.name;
        EXPECT_EQ (recorder.gestures, 0) << preset.name;
        TearDown();
    }
}

TEST_F (FactoryPresets, NamesAreMatchedExactlyAndAnythingElseGivesTheInitialPatch)
{
    // Near misses in case and spacing, and names that belong to no preset. None may match loosely,
    // and each must still reset the patch instead of leaving it as it was.
    for (const auto* name : { "saw sweep", "Saw Sweep ", " Saw Sweep", "SAW SWEEP", "Saw  Sweep", "", "Init", "Pluck\n" })
    {
        SetUp();
        recorder.changes.clear();
        processor.applyFactoryPreset (name);

        expectInitialPatchExcept ({}, name);
        EXPECT_EQ (recorder.changes, resetNotifications()) << '"' << name << '"';
        // Ties the count to a fixed number as well: the list above is built from the processor's
        // own parameters and would follow along if one were added or removed.
        EXPECT_EQ (recorder.changes.size(), 30u);
        EXPECT_EQ (recorder.gestures, 0);
        TearDown();
    }
}

TEST_F (FactoryPresets, ApplyingAPresetTwiceGivesTheSameValuesAndNotifiesAgain)
{
    processor.applyFactoryPreset ("Wobble Bass");
    std::map<juce::String, float> first;

    for (auto* p : processor.getParameters())
        first[dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()] = p->getValue();

    // Wobble Bass gives 30 resets and 19 settings, so 49 here and 98 after the second call. Values
    // that are already in place are notified again, not skipped.
    const auto notificationsAfterFirst = recorder.changes.size();
    processor.applyFactoryPreset ("Wobble Bass");

    // Exact equality is right here, as both passes convert the same numbers in the same way.
    for (auto* p : processor.getParameters())
        EXPECT_EQ (p->getValue(), first[dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()]);

    EXPECT_EQ (recorder.changes.size(), 2 * notificationsAfterFirst);
}

TEST_F (FactoryPresets, PresetThatChangesVoiceModeStopsSoundingVoicesAtTheNextBlock)
{
    // Also brings voiceMode back to its default, Poly, from the value SetUp() gave it, so the two
    // notes below can sound together. Acid Bass later switches it to Mono.
    processor.applyFactoryPreset ("Saw Sweep");
    processor.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    processor.processBlock (buffer, midi);
    // Makes sure something is sounding first; otherwise the silence checked below would prove
    // nothing.
    ASSERT_GT (buffer.getMagnitude (0, 256), 0.0f);

    processor.applyFactoryPreset ("Acid Bass");
    // Without this the two note-ons could be played again in the second block and start new notes.
    midi.clear();
    processor.processBlock (buffer, midi);

    // The buffer is reused without clearing and went in holding the first block's audio, so
    // processBlock must have overwritten it. Exactly 0 from the first sample rules out a release
    // tail.
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    // Silence alone could hide a voice that is still running, so each one is also checked to be
    // inactive.
    for (int i = 0; i < processor.getSynth().getNumVoices(); ++i)
        EXPECT_FALSE (dynamic_cast<SubVoice*> (processor.getSynth().getVoice (i))->isActive()) << i;
}
