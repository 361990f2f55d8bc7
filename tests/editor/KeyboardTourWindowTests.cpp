#include "EditorHarness.h"

namespace
{
// Renders one block as the host's audio thread would, keeps the keyboard notes that
// the block took in, and returns the block's peak level.
float renderBlockPeak (MossglenAudioProcessor& processor, std::vector<juce::MidiMessage>& notesTaken)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (const auto event : midi)
        notesTaken.push_back (event.getMessage());

    return buffer.getMagnitude (0, buffer.getNumSamples());
}

// Keeps the message loop and the audio running until the output sounds (or has
// fallen silent), the way a host keeps rendering while the user plays.
bool waitForOutput (bool sounding, EditorHarness& harness, std::vector<juce::MidiMessage>& notesTaken,
                    int timeoutMs = EditorHarness::patienceMs)
{
    return EditorHarness::pumpUntil (
        [&]
        {
            const auto peak = renderBlockPeak (harness.processor(), notesTaken);
            return sounding ? peak > 0.01f : peak < 1.0e-4f;
        },
        timeoutMs);
}

juce::String describe (const std::vector<juce::MidiMessage>& messages)
{
    juce::StringArray texts;

    for (const auto& message : messages)
        texts.add (message.getDescription());

    return texts.joinIntoString ("; ");
}

} // namespace

// Real pointer and key events from the X server, not DOM events: they show that the
// browser view receives both and that its notes reach the processor's audio.
TEST (KeyboardWindow, RealPointerAndKeyPressesPlayAndTheirReleasesStop)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript ("document.querySelectorAll('#keyboard .key').length === 25"));
    std::vector<juce::MidiMessage> notes;
    ASSERT_TRUE (waitForOutput (false, harness, notes)) << "the processor sounds before any key is pressed";

    const auto middleC = harness.screenPointOf ("#keyboard .key[data-note=\"60\"]", 0.5f, 0.85f);
    ASSERT_TRUE (EditorHarness::xdotool ({ "mousemove", juce::String (middleC.x), juce::String (middleC.y), "mousedown", "1" }));
    EXPECT_TRUE (harness.waitForScript ("document.querySelector('#keyboard .key[data-note=\"60\"]').classList.contains('active')"));
    EXPECT_TRUE (waitForOutput (true, harness, notes)) << "a pointer press on a key played nothing";

    ASSERT_TRUE (EditorHarness::xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (waitForOutput (false, harness, notes)) << "the pointer release did not end the note";

    // The press above gave the view the keyboard focus, as a click into a plug-in window does.
    ASSERT_TRUE (EditorHarness::xdotool ({ "keydown", "d" }));
    EXPECT_TRUE (harness.waitForScript ("document.querySelector('#keyboard .key[data-note=\"64\"]').classList.contains('active')"))
        << "the browser view did not receive the key press";
    EXPECT_TRUE (waitForOutput (true, harness, notes)) << "a computer key played nothing";

    ASSERT_TRUE (EditorHarness::xdotool ({ "keyup", "d" }));
    EXPECT_TRUE (waitForOutput (false, harness, notes)) << "the key release did not end the note";
    EXPECT_TRUE (harness.waitForScript ("document.querySelectorAll('#keyboard .key.active').length === 0"));

    // One note-on and one note-off for each press, at the page's velocity of 0.8.
    ASSERT_EQ (notes.size(), 4u) << describe (notes);
    const std::pair<int, bool> expected[] = { { 60, true }, { 60, false }, { 64, true }, { 64, false } };

    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ (notes[i].getNoteNumber(), expected[i].first) << describe (notes);
        EXPECT_EQ (notes[i].isNoteOn(), expected[i].second) << describe (notes);
        EXPECT_EQ (notes[i].isNoteOff(), ! expected[i].second) << describe (notes);

        if (expected[i].second)
        {
            EXPECT_EQ (notes[i].getVelocity(), 102) << describe (notes);
        }
    }
}

TEST (TourWindow, EachLessonButtonSetsItsPresetInTheProcessor)
{
    struct Lesson
    {
        const char* name;
        const char* captionKey;
        float cutoff, resonance, voiceMode;
    };

    // Cutoff and resonance together tell the twelve presets apart.
    const Lesson lessons[] = {
        { "Saw Sweep", "label.captionSawSweep", 600.0f, 0.25f, 0.0f },
        { "Pluck", "label.captionPluck", 400.0f, 0.35f, 0.0f },
        { "Brass Stab", "label.captionBrass", 700.0f, 0.2f, 0.0f },
        { "Sweep Pad", "label.captionSweep", 350.0f, 0.18f, 0.0f },
        { "Acid Bass", "label.captionAcid", 300.0f, 0.78f, 1.0f },
        { "Square Bass", "label.captionSquareBass", 500.0f, 0.2f, 1.0f },
        { "Noise Wind", "label.captionNoiseWind", 1500.0f, 0.45f, 0.0f },
        { "Self-Oscillation", "label.captionSelfOsc", 261.63f, 1.0f, 0.0f },
        { "PWM Pad", "label.captionPwm", 1800.0f, 0.15f, 0.0f },
        { "Vibrato Lead", "label.captionVibrato", 1500.0f, 0.2f, 2.0f },
        { "Wobble Bass", "label.captionWobble", 250.0f, 0.55f, 1.0f },
        { "Detuned Saws", "label.captionDetuned", 2500.0f, 0.1f, 0.0f },
    };

    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.setParameter ("outputLevel", -12.0f);

    for (const auto& lesson : lessons)
    {
        const juce::String button = "document.querySelector('.tour-btn[data-preset=\"" + juce::String (lesson.name) + "\"]')";
        ASSERT_TRUE (harness.evaluate ("(" + button + ".click(), true)").ok) << lesson.name;

        EXPECT_TRUE (EditorHarness::pumpUntil (
            [&]
            {
                return std::abs (harness.parameterValue ("cutoff") - lesson.cutoff) < 0.01f &&
                       std::abs (harness.parameterValue ("resonance") - lesson.resonance) < 1.0e-4f &&
                       juce::exactlyEqual (harness.parameterValue ("voiceMode"), lesson.voiceMode);
            },
            EditorHarness::patienceMs))
            << lesson.name << ": cutoff " << harness.parameterValue ("cutoff") << ", resonance " << harness.parameterValue ("resonance");

        EXPECT_TRUE (harness.waitForScript ("document.getElementById('tourCaption').dataset.i18n === '" + juce::String (lesson.captionKey) +
                                            "' && " + button +
                                            ".classList.contains('active') && "
                                            "document.querySelectorAll('.tour-btn.active').length === 1"))
            << lesson.name << ": caption or highlight";
    }

    // The preset leaves the user's output level alone, and the page's controls follow the processor.
    EXPECT_NEAR (harness.parameterValue ("outputLevel"), -12.0f, 0.05f);
    EXPECT_TRUE (harness.waitForScript ("document.getElementById('val-cutoff').textContent === '2.50 kHz'"));
}
