#include "EditorHarness.h"

namespace
{
// Counts the change gestures that reach the host for one parameter.
struct GestureCounter final : juce::AudioProcessorListener
{
    GestureCounter (MossglenAudioProcessor& p, const char* id)
        : processor (p), index (p.apvts.getParameter (id)->getParameterIndex())
    {
        processor.addListener (this);
    }

    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            ++begins;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override
    {
        if (i == index)
            ++ends;
    }

    MossglenAudioProcessor& processor;
    const int index;
    int begins = 0, ends = 0;
};

// Primary-button pointer events dispatched in the page at the centre of an element, moved
// up by dy CSS pixels between press and release. Window managers take Alt with a real press,
// and a synthetic pointer cannot be captured, so this goes through the DOM.
juce::String domPressMoveRelease (const juce::String& selector, int dy, bool alt)
{
    return "(() => { const el = document.querySelector('" + selector + "'); el.scrollIntoView({ block: 'center' });"
           " const r = el.getBoundingClientRect(); const x = r.left + r.width / 2, y = r.top + r.height / 2;"
           " const ev = (type, yy) => new PointerEvent(type, { pointerId: 7, isPrimary: true, bubbles: true, cancelable: true,"
           " clientX: x, clientY: yy, altKey: "
           + juce::String (alt ? "true" : "false")
           + ", button: 0, buttons: type === 'pointerup' ? 0 : 1 });"
             " el.dispatchEvent(ev('pointerdown', y));"
             " for (let i = 1; i <= 5; i++) el.dispatchEvent(ev('pointermove', y - "
           + juce::String (dy) + " * i / 5));"
                                 " el.dispatchEvent(ev('pointerup', y - "
           + juce::String (dy) + ")); return true; })()";
}

float normalisedValue (EditorHarness& harness, const char* id)
{
    return harness.processor().apvts.getParameter (id)->getValue();
}
} // namespace

TEST (ControlsWindow, KnobDragMovesTheParameterInsideOneGesture)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript ("document.getElementById('val-cutoff').textContent === '2.00 kHz'"));

    GestureCounter gestures (harness.processor(), "cutoff");
    const auto before = normalisedValue (harness, "cutoff");

    // 55 px of upward travel is a quarter of the knob's range.
    const auto drag = harness.evaluate (domPressMoveRelease ("#knob-cutoff", 55, false));
    ASSERT_TRUE (drag.ok) << drag.error;

    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return gestures.ends == 1; }, EditorHarness::patienceMs));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_NEAR (normalisedValue (harness, "cutoff"), before + 0.25f, 1.0e-3f);

    // The readout follows the value the parameter took.
    const auto shown = juce::String (harness.parameterValue ("cutoff") / 1000.0f, 2) + " kHz";
    EXPECT_TRUE (harness.waitForScript ("document.getElementById('val-cutoff').textContent === '" + shown + "'")) << shown;
}

TEST (ControlsWindow, AltPressOnTheCaptionResetsToTheDefault)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    harness.setParameter ("resonance", 0.7f);
    ASSERT_TRUE (harness.waitForScript ("document.getElementById('val-resonance').textContent === '70%'"));

    // The page asked for the defaults when it started. Answers come back in the order of
    // the calls, so once a later call is answered the defaults have arrived too.
    const auto roundTrip = harness.evaluateAsync ("return await Juce.getNativeFunction('getSampleRate')();");
    ASSERT_TRUE (roundTrip.ok) << roundTrip.error;
    GestureCounter gestures (harness.processor(), "resonance");

    const auto reset = harness.evaluate (domPressMoveRelease (".knob-cell[data-param=\"resonance\"] .knob-label", 40, true));
    ASSERT_TRUE (reset.ok) << reset.error;

    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return gestures.ends == 1; }, EditorHarness::patienceMs));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_NEAR (harness.parameterValue ("resonance"), 0.1f, 1.0e-4f);
    EXPECT_TRUE (harness.waitForScript ("document.getElementById('val-resonance').textContent === '10%'"));
}

TEST (ControlsWindow, HostChangesMoveTheKnobAndTheMenu)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript ("document.getElementById('combo-filterType').options.length === 4"));

    harness.setParameter ("cutoff", 440.0f);
    harness.setParameter ("filterType", 2.0f);

    EXPECT_TRUE (harness.waitForScript ("document.getElementById('val-cutoff').textContent === '440 Hz'"));
    EXPECT_TRUE (harness.waitForScript ("document.getElementById('combo-filterType').value === '2'"));

    // The stem turns to the parameter's normalised position on the knob's 270 degrees.
    const auto expectedAngle = -135.0 + 270.0 * normalisedValue (harness, "cutoff");
    const auto angle = harness.evaluate ("Number(/rotate\\((-?[\\d.]+)deg\\)/.exec("
                                         "document.querySelector('#knob-cutoff .knob-stem').style.transform)[1])");
    ASSERT_TRUE (angle.ok) << angle.error;
    EXPECT_NEAR ((double) angle.value, expectedAngle, 0.01);
}
