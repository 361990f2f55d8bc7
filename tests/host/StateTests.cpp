#include "HostedBundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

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

namespace
{
// The plug-in's state block around the given XML text, wrapped as JUCE's VST3 host
// keeps a plug-in's state: the component's state stream in base64, which the host
// hands to the plug-in's IComponent::setState untouched.
juce::MemoryBlock hostStateHolding (const std::string& xml)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) xml.size());
        out.write (xml.data(), xml.size());
        out.writeByte (0);
    }

    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    return wrapped;
}

// Loads on the calling thread, as a host does, while a watchdog gives the load a few
// seconds: a load that never returns ends the test program, which fails the test
// instead of hanging the run.
void loadWithinTimeLimit (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block, const char* name)
{
    std::promise<void> finished;
    std::thread watchdog ([&, done = finished.get_future()]
    {
        if (done.wait_for (std::chrono::seconds (10)) != std::future_status::ready)
        {
            std::fprintf (stderr, "loading the block \"%s\" did not finish\n", name);
            std::fflush (stderr);
            std::_Exit (EXIT_FAILURE);
        }
    });

    instance.setStateInformation (block.getData(), (int) block.getSize());
    finished.set_value();
    watchdog.join();
}
} // namespace

// Blocks that hung JUCE's XML reader or slipped NaN into a parameter: each loads at
// once, leaves every parameter finite, and the plug-in still plays in tune after it.
TEST (HostedState, HostileBlocksLoadAtOnceAndLeaveThePluginPlaying)
{
    const std::pair<const char*, std::string> cases[] {
        { "processing instruction followed by text", "<PARAMETERS><?a?>b</PARAMETERS>" },
        { "NaN in a second child with the id",
          R"(<PARAMETERS><PARAM id="cutoff" value="5000"/><PARAM id="cutoff" value="nan"/></PARAMETERS>)" },
        { "NaN under another tag", R"(<PARAMETERS><ANYTHING id="lfoRate" value="nan"/><X id="cutoff" value="-NaN"/></PARAMETERS>)" },
    };

    for (const auto& [name, xml] : cases)
    {
        SCOPED_TRACE (name);
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        setParameter (*instance, "Oscillator Wave", 1.0f);
        setParameter (*instance, "LFO to Pitch", 0.1f);

        loadWithinTimeLimit (*instance, hostStateHolding (xml), name);

        for (auto* parameter : instance->getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);

        prepare (*instance, 44100.0, 512);
        const auto output = render (*instance, 44100.0, 512, { { 0.0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) } }, 0.5);
        EXPECT_GT (rms (output, 44100.0, 0.1, 0.3), 0.05);
        EXPECT_NEAR (frequencyOf (output, 44100.0, 0.1, 0.3), 440.0, 20.0);
    }
}
