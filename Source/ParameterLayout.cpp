/*
 * Builds the full set of parameters, with their ranges, defaults and units, and returns it for the
 * processor's value tree. Two local helpers create the float and choice parameters and hand their
 * ownership to the layout; the only integer one is added directly. Defaults are given in real
 * units or as a choice index, while the host and the page's getParameterDefaults see them
 * normalised to 0..1.
 */
#include "PluginProcessor.h"

juce::AudioProcessorValueTreeState::ParameterLayout MossglenAudioProcessor::createParameterLayout()
{
    namespace ids = Mossglen::ParamIDs;
    using Range = juce::NormalisableRange<float>;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The 1 in each ParameterID is JUCE's version hint for the parameter, not part of its ID.
    const auto addFloat = [&layout] (const char* id, const char* name, Range range, float defaultValue, const char* label = "")
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue,
                                                                 juce::AudioParameterFloatAttributes().withLabel (label)));
    };

    // A choice is held as its index, and its normalised value is the index divided by the count
    // less one. Reordering or adding entries therefore changes what recorded automation selects:
    // 0.5 is the second of three choices, but no longer with four.
    const auto addChoice = [&layout] (const char* id, const char* name, const juce::StringArray& choices, int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
    };

    const juce::StringArray waves { "Saw", "Square", "Triangle", "Sine" };
    const Range fraction { 0.0f, 1.0f, 0.0001f, 1.0f };
    // A Range is start, end, step and skew. A skew below 1 gives the low end more of the travel:
    // at 0.35 the middle of the control is 5 * 0.5^(1/0.35), about 0.69 s, not 2.5 s.
    const Range envelopeTime { 0.0f, 5.0f, 0.0001f, 0.35f };

    addChoice (ids::oscWave, "Oscillator Wave", waves, 0);
    addFloat (ids::pulseWidth, "Pulse Width", { 0.05f, 0.95f, 0.0001f, 1.0f }, 0.5f);
    addFloat (ids::subLevel, "Sub Level", fraction, 0.0f);
    addFloat (ids::noiseLevel, "Noise Level", fraction, 0.0f);
    addChoice (ids::osc2Wave, "Osc 2 Wave", waves, 0);
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { ids::osc2Coarse, 1 }, "Osc 2 Coarse", -24, 24, 0,
                                                           juce::AudioParameterIntAttributes().withLabel ("st")));
    addFloat (ids::osc2Fine, "Osc 2 Fine", { -50.0f, 50.0f, 0.1f, 1.0f }, 0.0f, "ct");
    addFloat (ids::osc2Level, "Osc 2 Level", fraction, 0.0f);
    addChoice (ids::filterType, "Filter Type", { "Low-pass", "High-pass", "Band-pass", "Notch" }, 0);
    addChoice (ids::filterSlope, "Filter Slope", { "6 dB/oct", "12 dB/oct", "24 dB/oct" }, 2);
    // A step of 0 means no snapping. With a skew of 0.25 the middle of the control is 20 + 19980 *
    // 0.5^4, about 1269 Hz.
    addFloat (ids::cutoff, "Cutoff", { 20.0f, 20000.0f, 0.0f, 0.25f }, 2000.0f, "Hz");
    addFloat (ids::resonance, "Resonance", fraction, 0.1f);
    // Runs both ways from zero, which sits at the normalised 0.5; the default of 0.5 is therefore
    // 0.75 normalised.
    addFloat (ids::filterEnvAmount, "Filter Env Amount", { -1.0f, 1.0f, 0.0001f, 1.0f }, 0.5f);
    addFloat (ids::keyTrack, "Key Track", fraction, 0.0f);
    addFloat (ids::velToFilter, "Velocity to Filter", fraction, 0.0f);
    addChoice (ids::lfoShape, "LFO Shape", { "Triangle", "Square", "Saw", "S&H" }, 0);
    // The skew puts the default of 2 Hz almost exactly at the middle of the control.
    addFloat (ids::lfoRate, "LFO Rate", { 0.02f, 20.0f, 0.0f, 0.3f }, 2.0f, "Hz");
    addFloat (ids::lfoToCutoff, "LFO to Cutoff", fraction, 0.0f);
    addFloat (ids::lfoToPitch, "LFO to Pitch", { 0.0f, 12.0f, 0.0f, 0.4f }, 0.0f, "st");
    addFloat (ids::lfoToPw, "LFO to Pulse Width", fraction, 0.0f);
    addFloat (ids::filterAttack, "Filter Attack", envelopeTime, 0.005f, "s");
    addFloat (ids::filterDecay, "Filter Decay", envelopeTime, 0.3f, "s");
    addFloat (ids::filterSustain, "Filter Sustain", fraction, 0.4f);
    addFloat (ids::filterRelease, "Filter Release", envelopeTime, 0.2f, "s");
    addFloat (ids::ampAttack, "Amp Attack", envelopeTime, 0.005f, "s");
    addFloat (ids::ampDecay, "Amp Decay", envelopeTime, 0.3f, "s");
    addFloat (ids::ampSustain, "Amp Sustain", fraction, 0.8f);
    addFloat (ids::ampRelease, "Amp Release", envelopeTime, 0.1f, "s");
    addChoice (ids::voiceMode, "Voice Mode", { "Poly", "Mono", "Legato" }, 0);
    // With a skew of 0.5 the time grows with the square of the position, so halfway is 0.25 s.
    addFloat (ids::glide, "Glide", { 0.0f, 1.0f, 0.0001f, 0.5f }, 0.0f, "s");
    // Linear in decibels: the default of -6 is 54 / 60, or 0.9 normalised.
    addFloat (ids::outputLevel, "Output Level", { -60.0f, 0.0f, 0.1f, 1.0f }, -6.0f, "dB");

    return layout;
}
