#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HostedBundle;

namespace
{
constexpr int numOwnParameters = 31;

// A value for every parameter that differs from its default and from its
// neighbours' values. Eighths lie on, or within a hair of, every parameter's
// grid, so the plug-in's snapping moves them by less than the tolerance below.
float nonDefaultValue (const juce::AudioProcessorParameter& parameter, int index)
{
    const auto steps = parameter.getNumSteps();

    if (steps != juce::AudioProcessor::getDefaultNumParameterSteps())
    {
        const auto defaultStep = juce::roundToInt (parameter.getDefaultValue() * (float) (steps - 1));
        return (float) ((defaultStep + 1) % steps) / (float) (steps - 1);
    }

    auto eighths = index % 7 + 1;

    if (std::abs ((float) eighths / 8.0f - parameter.getDefaultValue()) < 0.05f)
        eighths = eighths % 7 + 1;

    return (float) eighths / 8.0f;
}
} // namespace

// Saves through the VST3 interfaces of one hosted instance and restores into a
// second, as a host does with a project.
TEST (HostedState, RestoresEveryParameterAndBypassInAnotherInstance)
{
    auto source = createInstance();
    auto target = createInstance();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const auto& sourceParameters = source->getParameters();
    const auto& targetParameters = target->getParameters();
    ASSERT_GT (sourceParameters.size(), numOwnParameters);
    ASSERT_EQ (targetParameters.size(), sourceParameters.size());

    std::vector<float> saved;

    for (int i = 0; i < numOwnParameters; ++i)
    {
        const auto value = nonDefaultValue (*sourceParameters[i], i);
        ASSERT_GT (std::abs (value - sourceParameters[i]->getDefaultValue()), 0.05f) << sourceParameters[i]->getName (64);
        sourceParameters[i]->setValueNotifyingHost (value);
        saved.push_back (value);
    }

    source->getBypassParameter()->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);

    target->setStateInformation (state.getData(), (int) state.getSize());

    for (int i = 0; i < numOwnParameters; ++i)
    {
        SCOPED_TRACE (targetParameters[i]->getName (64));
        EXPECT_NEAR (targetParameters[i]->getValue(), saved[(size_t) i], 5.0e-4);
    }

    EXPECT_EQ (target->getBypassParameter()->getValue(), 1.0f);
}
