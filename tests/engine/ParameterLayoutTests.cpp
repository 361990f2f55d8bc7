/*
 * Compares the processor's parameters, position by position, with a hand-written table of ids,
 * names, ranges, defaults and choices, so an accidental change to the layout fails a test. The
 * remaining tests send normalised values through single parameters and check how they are
 * converted, snapped and printed. The fixture builds a new processor for each test, so the layout
 * test sees untouched defaults and changes made by one test don't reach another.
 */
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
namespace ids = Mossglen::ParamIDs;

// Selects which JUCE parameter class the layout test expects to find behind an entry.
enum class Kind
{
    floating,
    integer,
    choice
};

struct ExpectedParameter
{
    const char* idConstant;
    // The id written out again as a literal. Looking a parameter up by its constant would still
    // work if the constant's text changed; comparing the two spellings does not let that pass.
    const char* idText;
    const char* name;
    Kind kind;
    // An interval of 0 means the range has no steps. A skew of 1 is linear, and one below 1 gives
    // the low values more of the control's travel.
    float start, end, interval, skew;
    float defaultValue; // raw: value in its unit, whole semitones or choice index
    const char* label;
    // Follows the interval: 0.0001 prints 4 decimals, 0.1 prints 1, and an interval of 0 prints 7.
    int decimals; // in the default text; -1 for a choice, which prints its name
    std::vector<const char*> choices;
};

const std::vector<const char*> waves { "Saw", "Square", "Triangle", "Sine" };

// The order of the rows matters, because row i is compared with the processor's parameter i. A
// choice runs from 0 to its number of entries less one, in steps of 1.
const std::vector<ExpectedParameter> expectedLayout {
    { ids::oscWave, "oscWave", "Oscillator Wave", Kind::choice, 0, 3, 1, 1, 0, "", -1, waves },
    { ids::pulseWidth, "pulseWidth", "Pulse Width", Kind::floating, 0.05f, 0.95f, 0.0001f, 1, 0.5f, "", 4, {} },
    { ids::subLevel, "subLevel", "Sub Level", Kind::floating, 0, 1, 0.0001f, 1, 0, "", 4, {} },
    { ids::noiseLevel, "noiseLevel", "Noise Level", Kind::floating, 0, 1, 0.0001f, 1, 0, "", 4, {} },
    { ids::osc2Wave, "osc2Wave", "Osc 2 Wave", Kind::choice, 0, 3, 1, 1, 0, "", -1, waves },
    { ids::osc2Coarse, "osc2Coarse", "Osc 2 Coarse", Kind::integer, -24, 24, 1, 1, 0, "st", 0, {} },
    { ids::osc2Fine, "osc2Fine", "Osc 2 Fine", Kind::floating, -50, 50, 0.1f, 1, 0, "ct", 1, {} },
    { ids::osc2Level, "osc2Level", "Osc 2 Level", Kind::floating, 0, 1, 0.0001f, 1, 0, "", 4, {} },
    { ids::filterType, "filterType", "Filter Type", Kind::choice, 0, 3, 1, 1, 0, "", -1,
      { "Low-pass", "High-pass", "Band-pass", "Notch" } },
    { ids::filterSlope, "filterSlope", "Filter Slope", Kind::choice, 0, 2, 1, 1, 2, "", -1,
      { "6 dB/oct", "12 dB/oct", "24 dB/oct" } },
    { ids::cutoff, "cutoff", "Cutoff", Kind::floating, 20, 20000, 0, 0.25f, 2000, "Hz", 7, {} },
    { ids::resonance, "resonance", "Resonance", Kind::floating, 0, 1, 0.0001f, 1, 0.1f, "", 4, {} },
    { ids::filterEnvAmount, "filterEnvAmount", "Filter Env Amount", Kind::floating, -1, 1, 0.0001f, 1, 0.5f, "", 4, {} },
    { ids::keyTrack, "keyTrack", "Key Track", Kind::floating, 0, 1, 0.0001f, 1, 0, "", 4, {} },
    { ids::velToFilter, "velToFilter", "Velocity to Filter", Kind::floating, 0, 1, 0.0001f, 1, 0, "", 4, {} },
    { ids::lfoShape, "lfoShape", "LFO Shape", Kind::choice, 0, 3, 1, 1, 0, "", -1,
      { "Triangle", "Square", "Saw", "S&H" } },
    { ids::lfoRate, "lfoRate", "LFO Rate", Kind::floating, 0.02f, 20, 0, 0.3f, 2, "Hz", 7, {} },
    { ids::lfoToCutoff, "lfoToCutoff", "LFO to Cutoff", Kind::floating, 0, 1, 0.0001f, 1, 0, "", 4, {} },
    { ids::lfoToPitch, "lfoToPitch", "LFO to Pitch", Kind::floating, 0, 12, 0, 0.4f, 0, "st", 7, {} },
    { ids::lfoToPw, "lfoToPw", "LFO to Pulse Width", Kind::floating, 0, 1, 0.0001f, 1, 0, "", 4, {} },
    { ids::filterAttack, "filterAttack", "Filter Attack", Kind::floating, 0, 5, 0.0001f, 0.35f, 0.005f, "s", 4, {} },
    { ids::filterDecay, "filterDecay", "Filter Decay", Kind::floating, 0, 5, 0.0001f, 0.35f, 0.3f, "s", 4, {} },
    { ids::filterSustain, "filterSustain", "Filter Sustain", Kind::floating, 0, 1, 0.0001f, 1, 0.4f, "", 4, {} },
    { ids::filterRelease, "filterRelease", "Filter Release", Kind::floating, 0, 5, 0.0001f, 0.35f, 0.2f, "s", 4, {} },
    { ids::ampAttack, "ampAttack", "Amp Attack", Kind::floating, 0, 5, 0.0001f, 0.35f, 0.005f, "s", 4, {} },
    { ids::ampDecay, "ampDecay", "Amp Decay", Kind::floating, 0, 5, 0.0001f, 0.35f, 0.3f, "s", 4, {} },
    { ids::ampSustain, "ampSustain", "Amp Sustain", Kind::floating, 0, 1, 0.0001f, 1, 0.8f, "", 4, {} },
    { ids::ampRelease, "ampRelease", "Amp Release", Kind::floating, 0, 5, 0.0001f, 0.35f, 0.1f, "s", 4, {} },
    { ids::voiceMode, "voiceMode", "Voice Mode", Kind::choice, 0, 2, 1, 1, 0, "", -1, { "Poly", "Mono", "Legato" } },
    { ids::glide, "glide", "Glide", Kind::floating, 0, 1, 0.0001f, 0.5f, 0, "s", 4, {} },
    { ids::outputLevel, "outputLevel", "Output Level", Kind::floating, -60, 0, 0.1f, 1, -6, "dB", 1, {} },
};

class ParameterLayout : public ::testing::Test
{
protected:
    MossglenAudioProcessor processor;

    // Pass only ids the processor declares, as the result is a reference. The test for unknown ids
    // therefore asks apvts directly and gets a pointer it can compare with null. EXPECT is used
    // because GoogleTest's ASSERT macros need a function returning void.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }
};
} // namespace

TEST_F (ParameterLayout, DeclaresEveryParameterInOrderWithItsRangeDefaultLabelAndChoices)
{
    const auto& params = processor.getParameters();
    // Has to stop the test on a mismatch: the loop indexes the parameters by the table's length.
    ASSERT_EQ ((size_t) params.size(), expectedLayout.size());

    for (size_t i = 0; i < expectedLayout.size(); ++i)
    {
        const auto& e = expectedLayout[i];
        SCOPED_TRACE (e.idText);

        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (std::string (e.idConstant), e.idText);
        EXPECT_EQ (ranged->getParameterID(), e.idText);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (1024), e.name);
        EXPECT_EQ (ranged->getLabel(), e.label);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, e.start);
        EXPECT_EQ (range.end, e.end);
        EXPECT_EQ (range.interval, e.interval);
        EXPECT_EQ (range.skew, e.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // JUCE keeps the default normalised, so it is converted back to its own unit first. That
        // round trip may lose the last digits, hence the float tolerance.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getValue()), e.defaultValue) << "freshly built value is not the default";
        const auto text = ranged->getText (ranged->getDefaultValue(), 1024);

        if (e.decimals >= 0)
        {
            // Counts the characters after the point: "0.5000" has its point at index 1 and length
            // 6, giving 6 - 1 - 1 = 4. Text with no point counts as 0 decimals.
            const auto dot = text.indexOfChar ('.');
            EXPECT_EQ (dot < 0 ? 0 : text.length() - dot - 1, e.decimals) << text;
            EXPECT_NEAR (text.getFloatValue(), e.defaultValue, 1.0e-3f) << text;
        }

        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (e.kind)
        {
            case Kind::floating:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                break;

            case Kind::integer:
                EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr);
                break;

            case Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choice, nullptr);
                // Stops on a different number of choices, since the loop below reads both lists by
                // the same index.
                ASSERT_EQ ((size_t) choice->choices.size(), e.choices.size());

                for (size_t c = 0; c < e.choices.size(); ++c)
                    EXPECT_EQ (choice->choices[(int) c], e.choices[c]);

                EXPECT_EQ (choice->getIndex(), (int) e.defaultValue);
                // For a choice the raw default is an index into its names: filterSlope's 2 must
                // print "24 dB/oct".
                EXPECT_EQ (text, e.choices[(size_t) e.defaultValue]);
                break;
            }
        }
    }
}

// Each value is ((default - start) / (end - start)) raised to the skew. For cutoff that is (1980 /
// 19980)^0.25 = 0.5611; for outputLevel, with no skew, 54 / 60 = 0.9.
TEST_F (ParameterLayout, NormalisedDefaultsFollowFromTheRanges)
{
    const struct
    {
        const char* id;
        float normalised;
    } cases[] = {
        { ids::cutoff, 0.5611f },        { ids::lfoRate, 0.4998f },        { ids::filterEnvAmount, 0.75f },
        { ids::filterAttack, 0.0891f },  { ids::filterDecay, 0.3736f },    { ids::filterRelease, 0.3241f },
        { ids::ampRelease, 0.2543f },    { ids::osc2Coarse, 0.5f },        { ids::osc2Fine, 0.5f },
        { ids::filterSlope, 1.0f },      { ids::outputLevel, 0.9f },       { ids::oscWave, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (parameter (c.id).getDefaultValue(), c.normalised, 1.0e-4f) << c.id;
}

// Four choices sit at 0, 1/3, 2/3 and 1, so index i is sent as i / 3. The last check goes the
// other way: "Notch", index 3, maps back to 1.
TEST_F (ParameterLayout, ChoiceIndexMapsEvenlyOntoTheNormalisedRange)
{
    auto& type = parameter (ids::filterType);
    auto& choice = dynamic_cast<juce::AudioParameterChoice&> (type);

    for (int i = 0; i < 4; ++i)
    {
        type.setValueNotifyingHost ((float) i / 3.0f);
        EXPECT_EQ (choice.getIndex(), i);
        EXPECT_EQ (type.getCurrentValueAsText(), choice.choices[i]);
    }

    EXPECT_NEAR (type.getValueForText ("Notch"), 1.0f, 1.0e-6f);
}

TEST_F (ParameterLayout, CoarseTuningSnapsToTheNearestWholeSemitone)
{
    auto& coarse = dynamic_cast<juce::AudioParameterInt&> (parameter (ids::osc2Coarse));

    const struct
    {
        float normalised;
        // The range spans 48 semitones from -24. 0.51 gives 0.48 and rounds to 0, while 0.515
        // gives 0.72 and rounds to 1; 0.7395 and 0.7405 fall either side of 11.5.
        int semitones;
    } cases[] = { { 0.0f, -24 }, { 0.51f, 0 }, { 0.515f, 1 }, { 0.7395f, 11 }, { 0.7405f, 12 }, { 1.0f, 24 } };

    for (const auto& c : cases)
    {
        coarse.setValueNotifyingHost (c.normalised);
        EXPECT_EQ (coarse.get(), c.semitones) << c.normalised;
    }
}

TEST_F (ParameterLayout, ContinuousParametersKeepAnyValueWhileSteppedOnesSnap)
{
    const struct
    {
        const char* id;
        float requested;
        // The first three ids have an interval of 0 and keep the request as it is. The others move
        // to their nearest step: 0.12346 becomes 0.1235 and -6.04 becomes -6.0.
        float stored;
    } cases[] = {
        { ids::cutoff, 261.63f, 261.63f },     { ids::lfoRate, 0.7777f, 0.7777f },   { ids::lfoToPitch, 3.333f, 3.333f },
        { ids::resonance, 0.12346f, 0.1235f }, { ids::pulseWidth, 0.50004f, 0.5f },  { ids::osc2Fine, 12.34f, 12.3f },
        { ids::outputLevel, -6.04f, -6.0f },   { ids::glide, 0.01234f, 0.0123f },
    };

    for (const auto& c : cases)
    {
        auto& p = dynamic_cast<juce::AudioParameterFloat&> (parameter (c.id));
        // Sent in normalised form, the way a host sets a parameter, so skew and snapping both take
        // part.
        p.setValueNotifyingHost (p.convertTo0to1 (c.requested));
        // The margin allows for float rounding in the conversion but stays well below a step: for
        // glide it is about 0.000001 against a step of 0.0001.
        EXPECT_NEAR (p.get(), c.stored, std::abs (c.stored) * 1.0e-5f + 1.0e-6f) << c.id;
    }
}

TEST_F (ParameterLayout, AnUnknownIdFindsNothing)
{
    // Lookup is by exact id, not by displayed name: "Cutoff" is the name of the parameter whose id
    // is "cutoff".
    EXPECT_EQ (processor.apvts.getParameter ("Cutoff"), nullptr);
    EXPECT_EQ (processor.apvts.getParameter ("bypass"), nullptr);
}
