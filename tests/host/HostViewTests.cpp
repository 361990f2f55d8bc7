/*
 * Checks what a host can read from the plug-in before it plays a note, from two sides: JUCE's
 * hosting classes and, for details those do not show, the VST3 component underneath. The suite
 * scans and opens the bundle once, and its tests share that instance, so a test that alters it has
 * to put it back, as the layout test does after trying mono. The parameter test compares current
 * values with defaults, which holds as long as no test here writes a parameter.
 */
#include "HostedBundle.h"
#include "Vst3Interfaces.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HostedBundle;
using namespace Steinberg;

// One hosted instance, never activated, for everything a host reads before
// playing: description, buses, parameters and programs.
class HostedMossglen : public testing::Test
{
protected:
    // createInstance reports its own failure and returns null, which SetUp then turns into a
    // failure of each test.
    static void SetUpTestSuite() { instance = createInstance(); }
    // Destroys the plug-in while the test program is still running; left to static destruction, it
    // could outlive JUCE globals that it needs.
    static void TearDownTestSuite() { instance.reset(); }

    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can dereference
    // instance without checking it.
    void SetUp() override { ASSERT_NE (instance, nullptr); }

    // Gets the raw component by handing the instance a visitor, which is called back before
    // getExtensions returns. The result stays null if the instance is not a VST3 one, so callers
    // assert on it. The pointer is borrowed: callers do not release it, and it must not be used
    // after the instance is gone.
    static Vst::IComponent* component()
    {
        struct Visitor final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { result = client.getIComponentPtr(); }
            Vst::IComponent* result = nullptr;
        } visitor;

        instance->getExtensions (visitor);
        return visitor.result;
    }

    static inline std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (HostedMossglen, IsDescribedAsTheMossglenInstrument)
{
    // JUCE's host derives the unique id from the component's class ID words.
    uint32_t expectedUid = 0;

    // Unsigned arithmetic wraps at 32 bits, as the hash requires. Word order matters: the words 1,
    // 2, 3, 4 give 1, 33, 1026 and finally 31810.
    for (auto word : componentClassWords)
        expectedUid = expectedUid * 31 + word;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> scanned;
    format.findAllTypesForFile (scanned, bundle().getFullPathName());
    // Fatal, because getFirst() below would be null for an empty scan.
    ASSERT_EQ (scanned.size(), 1);

    // Runs the same expectations on what a scan stores and on what the live instance says of
    // itself, since a host may use either to find the plug-in again.
    for (const auto& description : { *scanned.getFirst(), instance->getPluginDescription() })
    {
        EXPECT_EQ (description.name, "Mossglen");
        EXPECT_EQ (description.manufacturerName, "Brenwick Audio");
        EXPECT_EQ (description.version, "1.7.4");
        EXPECT_TRUE (description.category.contains ("Instrument")) << description.category;
        EXPECT_TRUE (description.category.contains ("Synth")) << description.category;
        EXPECT_TRUE (description.isInstrument);
        EXPECT_EQ (description.pluginFormatName, "VST3");
        // uniqueId is a signed int, so a hash of 2^31 or more appears negative; the cast compares
        // the same 32 bits.
        EXPECT_EQ ((uint32_t) description.uniqueId, expectedUid);
    }

    const auto live = instance->getPluginDescription();
    EXPECT_EQ (live.numInputChannels, 0);
    EXPECT_EQ (live.numOutputChannels, 2);

    EXPECT_EQ (instance->getName(), "Mossglen");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 5.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_TRUE (instance->hasEditor());

    auto* vstComponent = component();
    ASSERT_NE (vstComponent, nullptr);
    TUID controllerId {};
    // The component names the class a host must create as its controller. If this differed from
    // the ID the factory serves, a host could not pair the two.
    ASSERT_EQ (vstComponent->getControllerClassId (controllerId), kResultOk);
    // Compared as hexadecimal text so that a mismatch prints readable IDs.
    EXPECT_EQ (hexOf (wordsOf (controllerId)), hexOf (controllerClassWords));
}

TEST_F (HostedMossglen, HasOneStereoOutputNoAudioInputAndOneMidiInput)
{
    EXPECT_EQ (instance->getBusCount (true), 0);
    // Fatal, because getBus below returns null for an index that does not exist.
    ASSERT_EQ (instance->getBusCount (false), 1);

    const auto* output = instance->getBus (false, 0);
    EXPECT_EQ (output->getName(), "Output");
    EXPECT_EQ (output->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (output->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (output->isEnabledByDefault());

    // JUCE's bus calls cover audio alone, so the event buses are read from the component.
    auto* vstComponent = component();
    ASSERT_NE (vstComponent, nullptr);
    EXPECT_EQ (vstComponent->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    ASSERT_EQ (vstComponent->getBusCount (Vst::kEvent, Vst::kInput), 1);

    Vst::BusInfo midiInput {};
    ASSERT_EQ (vstComponent->getBusInfo (Vst::kEvent, Vst::kInput, 0, midiInput), kResultOk);
    EXPECT_EQ (fromString128 (midiInput.name), "MIDI Input");
    EXPECT_EQ (midiInput.channelCount, 16);
    EXPECT_EQ (midiInput.busType, Vst::kMain);
    // This flag tells a host to activate the bus without being asked, so MIDI arrives with default
    // settings.
    EXPECT_NE (midiInput.flags & Vst::BusInfo::kDefaultActive, 0u);
}

TEST_F (HostedMossglen, AcceptsMonoOrStereoOutputWithoutInput)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::AudioChannelSet> inputs;
        juce::AudioChannelSet output;
        bool supported;
    };

    // The last case differs from the accepted stereo one by its input bus alone, so its refusal is
    // down to that input.
    const Case cases[] {
        { "stereo", {}, juce::AudioChannelSet::stereo(), true },
        { "mono", {}, juce::AudioChannelSet::mono(), true },
        { "5.1", {}, juce::AudioChannelSet::create5point1(), false },
        { "LCR", {}, juce::AudioChannelSet::createLCR(), false },
        { "stereo input", { juce::AudioChannelSet::stereo() }, juce::AudioChannelSet::stereo(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.supported);
    }

    // A host that switches to mono gets a one-channel output, and can switch back.
    ASSERT_TRUE (instance->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::mono()));
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 1);
    // Also restores the shared instance: the bus test expects a stereo current layout, whichever
    // test runs first.
    ASSERT_TRUE (instance->setChannelLayoutOfBus (false, 0, juce::AudioChannelSet::stereo()));
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
}

TEST_F (HostedMossglen, ListsTheParametersThenBypassThenTheMidiControllers)
{
    struct Expected
    {
        const char* id;
        const char* name;
        double start, end, skew, defaultValue;
        const char* label;
    };

    // Choices and the integer run over their index range; skewed floats map as ((v - start) / span) ^ skew.
    const Expected expected[] {
        { "oscWave", "Oscillator Wave", 0, 3, 1, 0, "" },
        { "pulseWidth", "Pulse Width", 0.05, 0.95, 1, 0.5, "" },
        { "subLevel", "Sub Level", 0, 1, 1, 0, "" },
        { "noiseLevel", "Noise Level", 0, 1, 1, 0, "" },
        { "osc2Wave", "Osc 2 Wave", 0, 3, 1, 0, "" },
        { "osc2Coarse", "Osc 2 Coarse", -24, 24, 1, 0, "st" },
        { "osc2Fine", "Osc 2 Fine", -50, 50, 1, 0, "ct" },
        { "osc2Level", "Osc 2 Level", 0, 1, 1, 0, "" },
        { "filterType", "Filter Type", 0, 3, 1, 0, "" },
        { "filterSlope", "Filter Slope", 0, 2, 1, 2, "" },
        { "cutoff", "Cutoff", 20, 20000, 0.25, 2000, "Hz" },
        { "resonance", "Resonance", 0, 1, 1, 0.1, "" },
        { "filterEnvAmount", "Filter Env Amount", -1, 1, 1, 0.5, "" },
        { "keyTrack", "Key Track", 0, 1, 1, 0, "" },
        { "velToFilter", "Velocity to Filter", 0, 1, 1, 0, "" },
        { "lfoShape", "LFO Shape", 0, 3, 1, 0, "" },
        { "lfoRate", "LFO Rate", 0.02, 20, 0.3, 2, "Hz" },
        { "lfoToCutoff", "LFO to Cutoff", 0, 1, 1, 0, "" },
        { "lfoToPitch", "LFO to Pitch", 0, 12, 0.4, 0, "st" },
        { "lfoToPw", "LFO to Pulse Width", 0, 1, 1, 0, "" },
        { "filterAttack", "Filter Attack", 0, 5, 0.35, 0.005, "s" },
        { "filterDecay", "Filter Decay", 0, 5, 0.35, 0.3, "s" },
        { "filterSustain", "Filter Sustain", 0, 1, 1, 0.4, "" },
        { "filterRelease", "Filter Release", 0, 5, 0.35, 0.2, "s" },
        { "ampAttack", "Amp Attack", 0, 5, 0.35, 0.005, "s" },
        { "ampDecay", "Amp Decay", 0, 5, 0.35, 0.3, "s" },
        { "ampSustain", "Amp Sustain", 0, 1, 1, 0.8, "" },
        { "ampRelease", "Amp Release", 0, 5, 0.35, 0.1, "s" },
        { "voiceMode", "Voice Mode", 0, 2, 1, 0, "" },
        { "glide", "Glide", 0, 1, 0.5, 0, "s" },
        { "outputLevel", "Output Level", -60, 0, 1, -6, "dB" },
    };

    constexpr int numOwn = (int) std::size (expected);
    constexpr int numMidiChannels = 16, numControllers = 130;
    const auto& parameters = instance->getParameters();
    // 31 own parameters, one bypass and 16 * 130 = 2080 controllers make 2112. Fatal, because the
    // loops below index up to that count.
    ASSERT_EQ (parameters.size(), numOwn + 1 + numMidiChannels * numControllers);

    for (int i = 0; i < numOwn; ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);
        auto* parameter = parameters[i];
        // Cutoff: (2000 - 20) / 19980 = 0.0991, and 0.0991 ^ 0.25 = 0.561. With a skew of 1 the
        // power changes nothing: Output Level gives (-6 + 60) / 60 = 0.9.
        const auto normalisedDefault = std::pow ((e.defaultValue - e.start) / (e.end - e.start), e.skew);

        // 1024 is the longest name accepted, ample to keep these names from being cut short.
        EXPECT_EQ (parameter->getName (1024), e.name);
        EXPECT_EQ (parameter->getLabel(), e.label);
        EXPECT_NEAR (parameter->getDefaultValue(), normalisedDefault, 1.0e-4);
        // Equal to the default because a fresh instance has had no state or automation applied.
        EXPECT_NEAR (parameter->getValue(), normalisedDefault, 1.0e-4);
        EXPECT_TRUE (parameter->isAutomatable());

        // Hosts file automation under the number hashed from the ID text.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (hosted, nullptr);
        // Changing an ID text changes this number, even if the displayed name stays the same, and
        // automation saved under the old number no longer finds its parameter.
        EXPECT_EQ (hosted->getParameterID(), juce::String (juce::VST3ClientExtensions::convertJuceParameterId (e.id, true)));
    }

    // Compares pointers: the host has to recognise this very parameter as the bypass, beyond its
    // name.
    EXPECT_EQ (parameters[numOwn], instance->getBypassParameter());
    EXPECT_EQ (parameters[numOwn]->getName (1024), "Bypass");

    // VST3 delivers MIDI controllers to a plug-in as parameter changes, so JUCE's wrapper adds a
    // parameter for each channel and controller pair.
    for (int channel = 0; channel < numMidiChannels; ++channel)
    {
        for (int controller = 0; controller < numControllers; ++controller)
        {
            // Channels are laid out one after another: channel 2, controller 5 is at 31 + 1 + 2 *
            // 130 + 5 = 297.
            auto* parameter = parameters[numOwn + 1 + channel * numControllers + controller];
            const auto name = "MIDI CC " + juce::String (channel) + "|" + juce::String (controller);
            // Fatal, so that one shift in the order does not print some two thousand failures.
            ASSERT_EQ (parameter->getName (1024), name);
            ASSERT_FALSE (parameter->isAutomatable()) << name;
        }
    }
}

// JUCE's host only builds a program list from a program-change parameter, which
// a one-program plug-in does not have, so ask the component the way a host or
// a validator does.
TEST_F (HostedMossglen, PublishesOneProgramNamedDefault)
{
    auto* vstComponent = component();
    ASSERT_NE (vstComponent, nullptr);

    // Queries the component for the interface and releases it when the test ends; null if the
    // component does not offer it.
    FUnknownPtr<Vst::IUnitInfo> units (vstComponent);
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), kResultOk);
    EXPECT_EQ (list.programCount, 1);

    Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), kResultOk);
    EXPECT_EQ (root.id, Vst::kRootUnitId);
    // This link is how a host gets from the root unit to its programs; a list that no unit refers
    // to would go unused.
    EXPECT_EQ (root.programListId, list.id);

    Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), kResultOk);
    EXPECT_EQ (fromString128 (name), "Default");

    EXPECT_EQ (instance->getNumPrograms(), 0) << "a one-program plug-in should offer no program-change parameter";
}
