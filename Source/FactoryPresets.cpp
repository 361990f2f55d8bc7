/*
 * Holds the table of built-in sounds and loads one of them into the processor's parameters by
 * name. Loading first puts the parameters back to their defaults, output level excepted, and then
 * writes the chosen preset's own values over them. The table keeps parameter IDs and values in
 * real units, not parameter pointers, so one table serves every processor instance. The IDs are
 * looked up in apvts, and the values turned into the 0 to 1 form that hosts use, only while a
 * preset is being applied.
 */
#include "PluginProcessor.h"

namespace
{
using namespace Mossglen::ParamIDs;

// One parameter setting within a preset. Choice parameters are stored by index, so reordering a
// choice's options would silently change the sound of each preset that lists it.
struct PresetValue
{
    const char* id;
    float value; // real units; choice parameters take their index
};

// The name is also the lookup key: a preset is found by exact, case-sensitive comparison with it,
// so renaming one makes requests for the old name find nothing.
struct FactoryPreset
{
    const char* name;
    std::vector<PresetValue> values;
};

// Each preset starts from the initial patch, so it lists only what makes the sound.
const std::vector<FactoryPreset>& factoryPresets()
{
    // Built once, on the first call, and then shared, which keeps the returned reference valid for
    // later calls. What a preset leaves out comes from the parameter defaults: "Saw Sweep" lists
    // no ampDecay, so changing the default of ampDecay changes that preset too, while "Pluck"
    // keeps its own 0.35.
    static const std::vector<FactoryPreset> presets {
        { "Saw Sweep", { { oscWave, 0 }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 600.0f }, { resonance, 0.25f },
                         { filterEnvAmount, 0.7f }, { filterAttack, 0.4f }, { filterDecay, 1.5f }, { filterSustain, 0.5f },
                         { filterRelease, 0.6f }, { ampAttack, 0.02f }, { ampSustain, 0.9f }, { ampRelease, 0.4f } } },
        { "Pluck", { { oscWave, 0 }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 400.0f }, { resonance, 0.35f },
                     { filterEnvAmount, 0.85f }, { filterAttack, 0.002f }, { filterDecay, 0.18f }, { filterSustain, 0.0f },
                     { filterRelease, 0.15f }, { ampAttack, 0.002f }, { ampDecay, 0.35f }, { ampSustain, 0.0f },
                     { ampRelease, 0.18f } } },
        { "Brass Stab", { { oscWave, 0 }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 700.0f }, { resonance, 0.2f },
                          { filterEnvAmount, 0.6f }, { keyTrack, 0.3f }, { filterAttack, 0.04f }, { filterDecay, 0.25f },
                          { filterSustain, 0.7f }, { filterRelease, 0.2f }, { ampAttack, 0.02f }, { ampDecay, 0.2f },
                          { ampSustain, 0.75f }, { ampRelease, 0.15f } } },
        { "Sweep Pad", { { oscWave, 0 }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 350.0f }, { resonance, 0.18f },
                         { filterEnvAmount, 0.8f }, { filterAttack, 1.8f }, { filterDecay, 2.5f }, { filterSustain, 0.6f },
                         { filterRelease, 1.5f }, { ampAttack, 1.2f }, { ampDecay, 1.0f }, { ampSustain, 0.85f },
                         { ampRelease, 1.4f } } },
        { "Acid Bass", { { oscWave, 0 }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 300.0f }, { resonance, 0.78f },
                         { filterEnvAmount, 0.85f }, { keyTrack, 0.15f }, { filterAttack, 0.003f }, { filterDecay, 0.22f },
                         { filterSustain, 0.1f }, { filterRelease, 0.15f }, { ampAttack, 0.003f }, { ampDecay, 0.4f },
                         { ampSustain, 0.7f }, { ampRelease, 0.12f }, { voiceMode, 1 }, { glide, 0.06f } } },
        { "Square Bass", { { oscWave, 1 }, { subLevel, 0.5f }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 500.0f },
                           { resonance, 0.2f }, { filterEnvAmount, 0.4f }, { filterAttack, 0.005f }, { filterDecay, 0.25f },
                           { filterSustain, 0.3f }, { filterRelease, 0.15f }, { ampAttack, 0.004f }, { ampDecay, 0.3f },
                           { ampSustain, 0.85f }, { ampRelease, 0.12f }, { voiceMode, 1 } } },
        { "Noise Wind", { { oscWave, 3 }, { noiseLevel, 1.0f }, { filterType, 2 }, { filterSlope, 2 }, { cutoff, 1500.0f },
                          { resonance, 0.45f }, { filterEnvAmount, 0.2f }, { keyTrack, 0.5f }, { filterAttack, 0.8f },
                          { filterDecay, 1.2f }, { filterSustain, 0.7f }, { filterRelease, 1.0f }, { ampAttack, 0.6f },
                          { ampDecay, 0.8f }, { ampSustain, 0.8f }, { ampRelease, 0.9f } } },
        { "Self-Oscillation", { { oscWave, 3 }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 261.63f }, { resonance, 1.0f },
                                { filterEnvAmount, 0.0f }, { keyTrack, 1.0f }, { filterSustain, 1.0f }, { ampAttack, 0.05f },
                                { ampDecay, 0.2f }, { ampSustain, 0.9f }, { ampRelease, 0.4f } } },
        { "PWM Pad", { { oscWave, 1 }, { pulseWidth, 0.5f }, { lfoShape, 0 }, { lfoRate, 0.7f }, { lfoToPw, 0.8f },
                       { filterType, 0 }, { filterSlope, 2 }, { cutoff, 1800.0f }, { resonance, 0.15f }, { filterEnvAmount, 0.3f },
                       { filterAttack, 0.8f }, { filterDecay, 1.5f }, { filterSustain, 0.6f }, { filterRelease, 1.2f },
                       { ampAttack, 0.6f }, { ampDecay, 0.8f }, { ampSustain, 0.85f }, { ampRelease, 1.2f } } },
        { "Vibrato Lead", { { oscWave, 0 }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 1500.0f }, { resonance, 0.2f },
                            { filterEnvAmount, 0.4f }, { keyTrack, 0.3f }, { lfoShape, 0 }, { lfoRate, 5.5f },
                            { lfoToPitch, 0.35f }, { filterAttack, 0.03f }, { filterDecay, 0.4f }, { filterSustain, 0.5f },
                            { filterRelease, 0.2f }, { ampAttack, 0.01f }, { ampDecay, 0.3f }, { ampSustain, 0.9f },
                            { ampRelease, 0.2f }, { voiceMode, 2 }, { glide, 0.05f } } },
        { "Wobble Bass", { { oscWave, 0 }, { subLevel, 0.4f }, { filterType, 0 }, { filterSlope, 2 }, { cutoff, 250.0f },
                           { resonance, 0.55f }, { filterEnvAmount, 0.2f }, { lfoShape, 0 }, { lfoRate, 2.0f },
                           { lfoToCutoff, 0.6f }, { filterAttack, 0.005f }, { filterDecay, 0.3f }, { filterSustain, 0.5f },
                           { filterRelease, 0.15f }, { ampAttack, 0.003f }, { ampDecay, 0.3f }, { ampSustain, 0.9f },
                           { ampRelease, 0.15f }, { voiceMode, 1 } } },
        { "Detuned Saws", { { oscWave, 0 }, { osc2Wave, 0 }, { osc2Fine, 12.0f }, { osc2Level, 1.0f }, { filterType, 0 },
                            { filterSlope, 2 }, { cutoff, 2500.0f }, { resonance, 0.1f }, { filterEnvAmount, 0.3f },
                            { filterAttack, 0.3f }, { filterDecay, 1.0f }, { filterSustain, 0.5f }, { filterRelease, 0.4f },
                            { ampAttack, 0.05f }, { ampDecay, 0.5f }, { ampSustain, 0.85f }, { ampRelease, 0.4f } } },
    };

    return presets;
}
} // namespace

// Works in two passes, and their order matters: resetting after the preset's values were written
// would wipe them out. A parameter that the preset lists is therefore set twice, first to its
// default and then to the preset's value, and nothing of the previous sound carries over except
// the output level.
void MossglenAudioProcessor::applyFactoryPreset (const juce::String& name)
{
    // Presets are not gestures: the host sees plain value changes.
    for (auto* parameter : getParameters())
    {
        // The output level keeps the user's setting when the sound changes. The cast is needed
        // because getParameters() hands out the base type, which has no parameter ID; a parameter
        // that fails the cast is reset like the others.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ranged != nullptr && ranged->getParameterID() == Mossglen::ParamIDs::outputLevel)
            continue;

        // The default is already in the 0 to 1 form that this call expects, so it needs no
        // conversion, unlike the preset values below.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    const auto& presets = factoryPresets();
    // Should two presets share a name, the first in the table wins and the later one can't be
    // reached.
    const auto preset = std::find_if (presets.begin(), presets.end(),
                                      [&name] (const FactoryPreset& p) { return name == p.name; });

    // The reset has already happened here, so an unknown name leaves the initial patch at the
    // current output level, not the sound that was there before.
    if (preset == presets.end())
        return;

    // Values are written in the order listed, so if an ID appeared twice in one preset, the later
    // value would stay.
    for (const auto& [id, value] : preset->values)
    {
        // An ID that apvts doesn't know gives null; that entry is skipped and the rest of the
        // preset still applies.
        if (auto* parameter = apvts.getParameter (id))
        {
            const auto& range = parameter->getNormalisableRange();
            // Snapping comes first because it brings the value into the parameter's range and onto
            // its step, and the conversion expects a value within the range. For a choice of three
            // options, index 1 becomes 0.5.
            parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
        }
    }
}
