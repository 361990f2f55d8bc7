/*
 * Calls the functions that the editor offers to its page and checks both the answer and the effect
 * on the processor. A call looks the handler up by name in the browser options, passes it the
 * arguments and records what its completion callback receives. Effects are then read from the
 * parameters, the stored language or the MIDI of the next block. Most cases sit in one table and
 * each runs on an editor of its own, so their order does not matter. The sample rate before
 * preparing and the parameter defaults have tests of their own.
 */
#include "EditorTestUtils.h"

#include <functional>
#include <limits>
#include <vector>

using namespace EditorTestUtils;

namespace
{
// The count shows a function that never answers (0) or answers twice (2), which the value alone
// would hide.
struct Answer
{
    int count = 0;
    juce::var value;
};

// Calls a native function through the handler object that the browser options hold.
Answer call (MossglenAudioProcessorEditor& editor, const char* name, const juce::Array<juce::var>& args)
{
    Answer answer;
    const auto& handler = editor.getBrowserOptions().getNativeFunctions().at (name);
    // The callback holds a reference to the local answer, so the handler has to answer before it
    // returns; a later answer would write to a variable that is gone.
    handler (args,
             [&answer] (juce::var value)
             {
                 ++answer.count;
                 answer.value = value;
             });
    return answer;
}

// Takes the queue by running a block, so a second call would not see the same event again. The
// bytes are the raw message: 0x90 or 0x80 for note-on or note-off on channel 1, then note and
// velocity.
void expectKeyboardMidi (MossglenAudioProcessor& processor, std::vector<juce::uint8> bytes)
{
    const auto midi = nextBlockMidi (processor);

    if (bytes.empty())
    {
        EXPECT_TRUE (midi.isEmpty()) << "expected nothing queued";
        return;
    }

    // Ends this helper only, not the calling test, and keeps begin() from being read on an empty
    // buffer.
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto event = *midi.begin();
    EXPECT_EQ (std::vector<juce::uint8> (event.data, event.data + event.numBytes), bytes);
}

// Gives the value in the parameter's own units, where getValue alone gives 0 to 1. The id must
// exist, as the pointer is used unchecked.
float parameterValue (MossglenAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.apvts.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Takes the parameter's own units too. The trip through 0 to 1 may round, which is why the cutoff
// checks allow 0.5.
void setParameterValue (MossglenAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Each value keeps its own type in the array, so 60, 60.9, "64" and true arrive as int, double,
// text and bool; the table relies on this. With no values it gives an empty array.
template <typename... Values> juce::Array<juce::var> args (Values... values)
{
    juce::Array<juce::var> array;
    (array.add (juce::var (values)), ...);
    return array;
}

using Processor = MossglenAudioProcessor;
} // namespace

TEST (NativeFunctions, AnswerOnceWithTheRightValueAndEffect)
{
    // A void value, used both as the answer expected from uiMidi and as an argument: a velocity
    // passed as void gives 0, while one left out gives the default.
    const juce::var none;

    // The before step runs once the editor is open and the check runs after the answer; either may
    // be empty.
    struct Case
    {
        const char* label;
        const char* function;
        juce::Array<juce::var> args;
        juce::var expected;
        std::function<void (Processor&)> before;
        std::function<void (Processor&)> check;
    };

    // These helpers build the before and check steps. The inner lambdas copy their argument,
    // because they run long after the helper has returned.
    const auto midi = [] (std::vector<juce::uint8> bytes) { return [bytes] (Processor& p) { expectKeyboardMidi (p, bytes); }; };
    const auto language = [] (int index) { return [index] (Processor& p) { p.uiLanguage = index; }; };
    // The cases that set a language start from an index other than the one expected, so a call
    // that stored nothing would fail.
    const auto storedLanguage = [] (int index) { return [index] (Processor& p) { EXPECT_EQ (p.uiLanguage, index); }; };
    const auto cutoffAt = [] (float hz) { return [hz] (Processor& p) { setParameterValue (p, "cutoff", hz); }; };
    // The starting 5000 differs from both Pluck's 400 and the 2000 left by a reset, so
    // "unchanged", "preset applied" and "only reset" can be told apart.
    const auto expectCutoff = [] (float hz) { return [hz] (Processor& p) { EXPECT_NEAR (parameterValue (p, "cutoff"), hz, 0.5f); }; };

    // Velocity is limited to 0 to 1, scaled by 127 and rounded: 0.8 gives 101.6, so 102, and 0.5
    // gives 63.5, so 64. A note loses its fraction and then keeps its low seven bits: 60.9 gives
    // 60, 188 gives 188 - 128 = 60, and -1, with all bits set, gives 127.
    const Case cases[]{
        { "note-on at the default velocity 0.8", "uiMidi", args (60, true), none, {}, midi ({ 0x90, 60, 102 }) },
        { "velocity above 1", "uiMidi", args (60, true, 1.5), none, {}, midi ({ 0x90, 60, 127 }) },
        { "negative velocity", "uiMidi", args (60, true, -1), none, {}, midi ({ 0x90, 60, 0 }) },
        { "velocity beyond float", "uiMidi", args (60, true, 1.0e300), none, {}, midi ({ 0x90, 60, 127 }) },
        { "velocity below float", "uiMidi", args (60, true, -1.0e300), none, {}, midi ({ 0x90, 60, 0 }) },
        { "velocity not a number", "uiMidi", args (60, true, std::numeric_limits<double>::quiet_NaN()), none, {}, midi ({ 0x90, 60, 102 }) },
        { "null velocity", "uiMidi", args (60, true, none), none, {}, midi ({ 0x90, 60, 0 }) },
        { "note-off ignores velocity", "uiMidi", args (60, false, 0.5), none, {}, midi ({ 0x80, 60, 0 }) },
        { "note above 127 keeps its low bits", "uiMidi", args (188, true), none, {}, midi ({ 0x90, 60, 102 }) },
        { "fractional note", "uiMidi", args (60.9, true), none, {}, midi ({ 0x90, 60, 102 }) },
        { "note as text", "uiMidi", args ("64", true), none, {}, midi ({ 0x90, 64, 102 }) },
        { "isOn as a number", "uiMidi", args (62, 1, 0.5), none, {}, midi ({ 0x90, 62, 64 }) },
        { "extra arguments", "uiMidi", args (60, true, 1.0, "x", 5), none, {}, midi ({ 0x90, 60, 127 }) },
        { "largest int note keeps its low bits", "uiMidi", args (2147483647.0, true), none, {}, midi ({ 0x90, 127, 102 }) },
        { "negative note keeps its low bits", "uiMidi", args (-1.0, true), none, {}, midi ({ 0x90, 127, 102 }) },
        // No int holds these notes, so they count as missing.
        { "note beyond int", "uiMidi", args (1.0e12, true), none, {}, midi ({}) },
        { "note below int", "uiMidi", args (-1.0e12, true), none, {}, midi ({}) },
        { "note one past the largest int", "uiMidi", args (2147483648.0, true), none, {}, midi ({}) },
        { "64-bit note beyond int", "uiMidi", args (juce::int64 (1) << 40, true), none, {}, midi ({}) },
        { "note not a number", "uiMidi", args (std::numeric_limits<double>::quiet_NaN(), true), none, {}, midi ({}) },
        { "infinite note", "uiMidi", args (std::numeric_limits<double>::infinity(), false), none, {}, midi ({}) },
        { "negative infinite note", "uiMidi", args (-std::numeric_limits<double>::infinity(), true, 0.5), none, {}, midi ({}) },
        { "one argument queues nothing", "uiMidi", args (60), none, {}, midi ({}) },
        { "no arguments queue nothing", "uiMidi", args(), none, {}, midi ({}) },

        { "sample rate after preparing", "getSampleRate", args(), 48000.0, [] (Processor& p) { p.prepareToPlay (48000.0, 256); }, {} },
        { "sample rate ignores arguments", "getSampleRate", args (1, 2), 44100.0, {}, {} },

        { "preset with no argument changes nothing", "applyFactoryPreset", args(), true, cutoffAt (5000.0f), expectCutoff (5000.0f) },
        { "preset by name", "applyFactoryPreset", args ("Pluck"), true, cutoffAt (5000.0f), expectCutoff (400.0f) },
        // The name passes unchanged; the processor finds no such preset and only resets.
        { "preset name in lower case", "applyFactoryPreset", args ("pluck"), true, cutoffAt (5000.0f), expectCutoff (2000.0f) },
        { "preset name that is a number", "applyFactoryPreset", args (3), true, cutoffAt (5000.0f), expectCutoff (2000.0f) },

        { "language index 1", "getUiLanguage", args(), "fr", language (1), {} },
        { "language index 2", "getUiLanguage", args ("ignored"), "zh-Hans", language (2), {} },
        { "language index 0", "getUiLanguage", args(), "en", language (0), {} },
        { "language index out of range", "getUiLanguage", args(), "en", language (7), {} },
        { "negative language index", "getUiLanguage", args(), "en", language (-1), {} },

        { "set French", "setUiLanguage", args ("fr"), "fr", language (0), storedLanguage (1) },
        { "set Chinese", "setUiLanguage", args ("zh-Hans"), "zh-Hans", language (0), storedLanguage (2) },
        { "codes are case-sensitive", "setUiLanguage", args ("FR"), "en", language (1), storedLanguage (0) },
        { "set English", "setUiLanguage", args ("en"), "en", language (2), storedLanguage (0) },
        { "empty code", "setUiLanguage", args (""), "en", language (1), storedLanguage (0) },
        { "code with a blank", "setUiLanguage", args ("fr "), "en", language (1), storedLanguage (0) },
        { "code that is a number", "setUiLanguage", args (1), "en", language (2), storedLanguage (0) },
        { "no argument answers the stored code", "setUiLanguage", args(), "zh-Hans", language (2), storedLanguage (2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A new processor for each case, so that no queued note, cutoff or language is left over
        // from the one before. The fixture prepares it at 44100, the rate expected where no before
        // step changes it.
        ViewlessEditor fixture;

        // Runs with the editor already open, so the 48000 case passes only if the function looks
        // up the rate when called.
        if (c.before)
            c.before (fixture.processor);

        const auto answer = call (*fixture.editor, c.function, c.args);
        EXPECT_EQ (answer.count, 1);
        EXPECT_EQ (answer.value.isVoid(), c.expected.isVoid());
        // The == of var converts between types, so an int 1 equals true; the type is therefore
        // checked apart from the value.
        EXPECT_TRUE (answer.value.hasSameTypeAs (c.expected)) << answer.value.toString();
        EXPECT_EQ (answer.value, c.expected);

        if (c.check)
            c.check (fixture.processor);
    }
}

TEST (NativeFunctions, SampleRateBeforeTheHostPreparesIs44100)
{
    // ViewlessEditor will not do here: it prepares the processor at 44100, the very number
    // expected, and would hide a wrong answer.
    MossglenAudioProcessor processor;
    BrowserRuntime::simulateMissingRuntime (true);
    std::unique_ptr<MossglenAudioProcessorEditor> editor (dynamic_cast<MossglenAudioProcessorEditor*> (processor.createEditor()));
    // The switch is not tied to this editor, so it is turned off before the assertion, which could
    // otherwise leave the test with it still on.
    BrowserRuntime::simulateMissingRuntime (false);
    ASSERT_NE (editor, nullptr);

    const auto answer = call (*editor, "getSampleRate", {});
    EXPECT_EQ (answer.count, 1);
    EXPECT_EQ (answer.value, juce::var (44100.0));
}

TEST (NativeFunctions, ParameterDefaultsAreNormalisedInLayoutOrder)
{
    ViewlessEditor fixture;
    auto& processor = fixture.processor;

    // Values the page sees must not depend on where the parameters stand now.
    setParameterValue (processor, "cutoff", 12000.0f);
    setParameterValue (processor, "filterSlope", 0.0f);

    const auto answer = call (*fixture.editor, "getParameterDefaults", { "ignored" });
    ASSERT_EQ (answer.count, 1);
    auto* defaults = answer.value.getDynamicObject();
    ASSERT_NE (defaults, nullptr);

    const auto& properties = defaults->getProperties();
    // The properties keep the order in which they were set, so index i must match the processor's
    // parameter i. The assertion stops the test before the loop if the size is wrong.
    ASSERT_EQ (properties.size(), 31);

    int i = 0;

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (properties.getName (i).toString(), ranged->getParameterID());
        EXPECT_TRUE (properties.getValueAt (i).isDouble());
        // Exact equality is right: widening a float to double loses nothing.
        EXPECT_EQ ((double) properties.getValueAt (i), (double) ranged->getDefaultValue()) << ranged->getParameterID();
        ++i;
    }

    // Fixed numbers, since the loop above only compares the answer with the parameters and would
    // pass if a default itself changed. filterSlope was moved to 0 above, yet 1 is expected.
    EXPECT_EQ ((double) defaults->getProperty ("pulseWidth"), 0.5);
    EXPECT_EQ ((double) defaults->getProperty ("filterSlope"), 1.0);
    EXPECT_NEAR ((double) defaults->getProperty ("cutoff"), 0.5610705, 1.0e-6);
    // 0.9f widened to double is not the double 0.9, so the expected value has to go through float
    // as well.
    EXPECT_EQ ((double) defaults->getProperty ("outputLevel"), (double) 0.9f);
}
