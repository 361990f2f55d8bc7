#include "EditorHarness.h"

namespace
{
// The page's own language selector, picked as a user picks it.
constexpr auto pickFrench = "(() => { const s = document.getElementById('lang-select');"
                            " s.value = 'fr'; s.dispatchEvent(new Event('change')); return document.documentElement.lang; })()";

constexpr auto frenchShown = "document.documentElement.lang === 'fr' && document.getElementById('lang-select').value === 'fr'"
                             " && document.getElementById('knob-cutoff').getAttribute('aria-label') === 'Fr\\u00e9quence de coupure'";

// Text drawn in the page's own faces on a canvas, compared with a character no font has:
// a face that lacks a character draws the same missing-glyph box for all of them. True when
// every character draws something of its own.
constexpr auto glyphsAreReal = R"JS((() => {
    const canvas = document.createElement('canvas');
    canvas.width = 48;
    canvas.height = 40;
    const g = canvas.getContext('2d', { willReadFrequently: true });
    const draw = (text, family) => {
        g.clearRect(0, 0, 48, 40);
        g.font = '28px ' + family;
        g.fillText(text, 6, 30);
        return g.getImageData(0, 0, 48, 40).data.join();
    };
    const serif = getComputedStyle(document.querySelector('.subtitle')).fontFamily;
    const symbols = getComputedStyle(document.getElementById('gear-btn')).fontFamily;
    const cases = [['\u622a', serif], ['\u6b62', serif], ['\u8bbe', serif], ['\u2699', symbols], ['\u266a', symbols]];
    const seen = new Set();
    for (const [text, family] of cases) {
        const image = draw(text, family);
        if (image === draw('\u{10FFFD}', family) || !/[1-9]/.test(image) || seen.has(image))
            return 'no glyph for U+' + text.codePointAt(0).toString(16);
        seen.add(image);
    }
    return 'ok';
})())JS";

} // namespace

TEST (LanguageInWindow, PickedLanguageTravelsWithThePluginState)
{
    juce::MemoryBlock state;

    {
        EditorHarness harness;
        ASSERT_TRUE (harness.waitForPage());
        ASSERT_EQ (harness.processor().uiLanguage, 0);

        const auto picked = harness.evaluate (pickFrench);
        ASSERT_TRUE (picked.ok) << picked.error;
        EXPECT_EQ (picked.value.toString(), "fr");
        ASSERT_TRUE (EditorHarness::pumpUntil ([&] { return harness.processor().uiLanguage == 1; }, EditorHarness::patienceMs));
        harness.processor().getStateInformation (state);
    }

    EditorHarness harness;
    // Loaded before the message loop runs again: the page has not started yet, so it asks
    // for its language of a processor that already holds the saved state.
    harness.processor().setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (harness.processor().uiLanguage, 1);
    ASSERT_TRUE (harness.waitForPage());
    EXPECT_TRUE (harness.waitForScript (frenchShown));
}

TEST (LanguageInWindow, ChineseAndTheSymbolsDrawRealGlyphs)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    ASSERT_TRUE (harness.evaluate ("window.__setLanguage('zh-Hans')").ok);
    ASSERT_TRUE (harness.waitForScript ("document.documentElement.lang === 'zh-Hans'"));

    // Each language is named in its own language, whatever the view made of the markup's
    // encoding. Compared in the page: a result that is not ASCII does not come back intact.
    EXPECT_TRUE (harness.waitForScript ("Array.from(document.querySelectorAll('#lang-select option'), o => o.textContent).join('|')"
                                        " === 'English|Fran\\u00e7ais|\\u7b80\\u4f53\\u4e2d\\u6587'"));

    const auto glyphs = harness.evaluate (glyphsAreReal);
    ASSERT_TRUE (glyphs.ok) << glyphs.error;
    EXPECT_EQ (glyphs.value.toString(), "ok");

    // A picture of the window for a person to look at.
    EditorHarness::pumpFor (1000);
    const auto image = XWindows::grabScreen (harness.editor()->getScreenBounds());
    ASSERT_TRUE (image.isValid());
    const auto file = XWindows::writeArtifact (image, "window-zh-Hans.png");
    EXPECT_TRUE (file.existsAsFile());
    std::cout << "[ window screenshot: " << file.getFullPathName() << " ]" << std::endl;
}
