#include "EditorHarness.h"

TEST (EditorWindow, ServesThePageFromTheModule)
{
    EditorHarness harness;
    ASSERT_NE (harness.view(), nullptr);
    ASSERT_TRUE (harness.waitForPage());

    const auto location = harness.evaluate ("location.href");
    ASSERT_TRUE (location.ok) << location.error;
    EXPECT_TRUE (location.value.toString().startsWith (juce::WebBrowserComponent::getResourceProviderRoot())) << location.value.toString();

    // The two stylesheets came from the table, and so did the bridge module the page imports.
    const auto sheets = harness.evaluate ("Array.from(document.styleSheets).map(s => new URL(s.href).pathname).join(' ')");
    ASSERT_TRUE (sheets.ok) << sheets.error;
    EXPECT_EQ (sheets.value.toString(), "/css/eb-garamond.css /css/styles.css");

    // JUCE hands WebKitGTK the MIME type only as a header, which it ignores for the document's
    // encoding; the page's byte-order mark is what keeps its text UTF-8 rather than windows-1252.
    const auto charset = harness.evaluate ("document.characterSet");
    ASSERT_TRUE (charset.ok) << charset.error;
    EXPECT_EQ (charset.value.toString(), "UTF-8");

    const auto bridge = harness.evaluateAsync ("return typeof Juce.getNativeFunction;");
    ASSERT_TRUE (bridge.ok) << bridge.error;
    EXPECT_EQ (bridge.value.toString(), "function");

    EXPECT_EQ (harness.editor()->getDownloadLink(), nullptr);
    EXPECT_EQ (harness.editor()->getWidth(), 1180);
    EXPECT_EQ (harness.editor()->getHeight(), 1000);

    // The view covers the whole editor at any size, and the page follows.
    for (const auto size : { juce::Point<int> (820, 560), juce::Point<int> (1700, 1300), juce::Point<int> (1000, 800) })
    {
        harness.editor()->setSize (size.x, size.y);
        EXPECT_EQ (harness.view()->getBounds(), harness.editor()->getLocalBounds());
        // The helper process resizes its window in its own time, slowly on a loaded machine.
        EXPECT_TRUE (harness.waitForScript ("window.innerWidth === " + juce::String (size.x) +
                                                " && window.innerHeight === " + juce::String (size.y),
                                            30000))
            << size.x << " x " << size.y << " asked, the page has "
            << harness.evaluate ("innerWidth + ' x ' + innerHeight").value.toString();
    }
}

// All of the page fits the window at its default size; only smaller windows scroll, and then
// only the frame. Measured in the real view, whose fonts and metrics are its own.
TEST (EditorWindow, TheDefaultSizeShowsThePageWithoutScrolling)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.waitForScript ("document.fonts.status === 'loaded'"));

    const juce::String overflow = "(() => { const f = document.querySelector('.frame'); "
                                  "return f.scrollHeight - f.clientHeight; })()";
    const juce::String documentScrolls = "document.scrollingElement.scrollHeight > window.innerHeight";

    const auto atDefault = harness.evaluate (overflow);
    ASSERT_TRUE (atDefault.ok) << atDefault.error;
    EXPECT_LE ((int) atDefault.value, 0) << "the page is taller than the window at its default size";
    EXPECT_FALSE ((bool) harness.evaluate (documentScrolls).value);

    harness.editor()->setSize (MossglenAudioProcessorEditor::minWidth, MossglenAudioProcessorEditor::minHeight);
    EXPECT_TRUE (harness.waitForScript (overflow + " > 0")) << "the frame does not scroll at the smallest size";
    EXPECT_FALSE ((bool) harness.evaluate (documentScrolls).value);
}

TEST (EditorWindow, NativeFunctionsAnswerThePage)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    auto& processor = harness.processor();

    const auto call = [&] (const juce::String& script)
    {
        const auto result = harness.evaluateAsync ("return await " + script + ";");
        EXPECT_TRUE (result.ok) << script << ": " << result.error;
        return result.value;
    };

    EXPECT_EQ ((double) call ("Juce.getNativeFunction('getSampleRate')()"), 44100.0);

    EXPECT_EQ (call ("Juce.getNativeFunction('setUiLanguage')('fr')").toString(), "fr");
    EXPECT_EQ (processor.uiLanguage, 1);
    EXPECT_EQ (call ("Juce.getNativeFunction('getUiLanguage')()").toString(), "fr");

    const auto defaults = call ("Juce.getNativeFunction('getParameterDefaults')()");
    ASSERT_NE (defaults.getDynamicObject(), nullptr);
    EXPECT_EQ (defaults.getDynamicObject()->getProperties().size(), 31);
    EXPECT_EQ ((double) defaults["pulseWidth"], 0.5);

    harness.startPlaying();
    EXPECT_TRUE (call ("Juce.getNativeFunction('uiMidi')(64, true, 0.8)").isVoid());
    juce::MidiBuffer midi;
    EditorHarness::pumpUntil (
        [&]
        {
            midi.addEvents (harness.takePlayedMidi(), 0, -1, 0);
            return ! midi.isEmpty();
        },
        EditorHarness::patienceMs);
    ASSERT_EQ (midi.getNumEvents(), 1);
    EXPECT_TRUE ((*midi.begin()).getMessage().isNoteOn());
    EXPECT_EQ ((*midi.begin()).getMessage().getNoteNumber(), 64);

    EXPECT_TRUE ((bool) call ("Juce.getNativeFunction('applyFactoryPreset')('Pluck')"));
    EXPECT_NEAR (harness.parameterValue ("cutoff"), 400.0f, 0.5f);
}

TEST (EditorWindow, ParametersTravelBothWays)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    const auto pageValue = [&] (const juce::String& script)
    {
        const auto result = harness.evaluateAsync ("return " + script + ";");
        return result.ok ? (double) result.value : -1.0e9;
    };

    harness.setParameter ("cutoff", 1000.0f);
    EXPECT_TRUE (EditorHarness::pumpUntil (
        [&] { return std::abs (pageValue ("Juce.getSliderState('cutoff').getScaledValue()") - 1000.0) < 0.5; }, EditorHarness::patienceMs))
        << "the page's relay state did not follow the host";

    harness.setParameter ("filterType", 3.0f);
    EXPECT_TRUE (EditorHarness::pumpUntil (
        [&] { return juce::exactlyEqual (pageValue ("Juce.getComboBoxState('filterType').getChoiceIndex()"), 3.0); },
        EditorHarness::patienceMs));

    const auto drag = harness.evaluateAsync ("const s = Juce.getSliderState('resonance');"
                                             "s.sliderDragStarted(); s.setNormalisedValue(0.75); s.sliderDragEnded(); return true;");
    ASSERT_TRUE (drag.ok) << drag.error;
    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return std::abs (harness.parameterValue ("resonance") - 0.75f) < 1.0e-4f; },
                                           EditorHarness::patienceMs))
        << "resonance is " << harness.parameterValue ("resonance");

    ASSERT_TRUE (harness.evaluateAsync ("Juce.getComboBoxState('voiceMode').setChoiceIndex(2); return true;").ok);
    EXPECT_TRUE (EditorHarness::pumpUntil ([&] { return juce::exactlyEqual (harness.parameterValue ("voiceMode"), 2.0f); },
                                           EditorHarness::patienceMs));
}

TEST (EditorWindow, DisplayEventsArriveInOrderEveryTick)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    ASSERT_TRUE (
        harness
            .evaluate ("(() => { window.__seen = []; for (const name of ['filterCurveUpdate', 'spectrumUpdate', 'scopeUpdate', "
                       "'envUpdate']) window.__JUCE__.backend.addEventListener(name, payload => window.__seen.push([name, payload])); "
                       "return true; })()")
            .ok);

    ASSERT_TRUE (harness.waitForScript ("window.__seen.length >= 8"));

    const auto names = harness.evaluate ("window.__seen.slice(0, 8).map(e => e[0]).join(' ')");
    ASSERT_TRUE (names.ok) << names.error;
    // Registration may fall in the middle of a tick; from the first "filterCurveUpdate" on, the order holds.
    const auto sequence = names.value.toString().fromFirstOccurrenceOf ("filterCurveUpdate", true, false);
    EXPECT_TRUE (sequence.startsWith ("filterCurveUpdate spectrumUpdate scopeUpdate envUpdate")) << names.value.toString();

    const auto shapes =
        harness.evaluate ("(() => { const last = n => window.__seen.filter(e => e[0] === n).pop()[1]; "
                          "return [last('filterCurveUpdate').length, last('spectrumUpdate').length, last('scopeUpdate').length, "
                          "Object.keys(last('envUpdate')).join(',')].join(' '); })()");
    ASSERT_TRUE (shapes.ok) << shapes.error;
    EXPECT_EQ (shapes.value.toString(), "256 256 128 filterEnv,ampEnv,lfo,lfoPhase");
}

// A page that is busy for a while (a slow machine, a long layout) is not sent a backlog of ticks
// to work through afterwards, ahead of a key's release: at most one tick waits for it, and one
// more for each second it stays busy.
TEST (EditorWindow, ABusyPageGetsNoBacklogOfTicks)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness
                     .evaluate ("(window.__ticks = 0, window.__JUCE__.backend.addEventListener('envUpdate', () => ++window.__ticks), true)")
                     .ok);
    ASSERT_TRUE (harness.waitForScript ("window.__ticks >= 3"));

    constexpr int busyMs = 2000;
    const auto before = (int) harness.evaluate ("window.__ticks").value;
    ASSERT_TRUE (harness.evaluate ("(() => { const end = Date.now() + " + juce::String (busyMs) + "; while (Date.now() < end) {} return true; })()",
                                   busyMs + EditorHarness::patienceMs)
                     .ok);

    // Whatever was sent while the page was busy arrives before this answer does.
    const auto after = (int) harness.evaluate ("window.__ticks").value;
    EXPECT_LE (after - before, 4) << "ticks queued behind the busy page: " << after - before
                                  << " (one is sent every " << MossglenAudioProcessorEditor::displayIntervalMs << " ms)";
    EXPECT_TRUE (harness.waitForScript ("window.__ticks >= " + juce::String (after + 3))) << "the ticks did not resume";
}
