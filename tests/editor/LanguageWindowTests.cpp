#include "EditorHarness.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The screen's pixels under the given area, read from the X server (the browser view draws
// in a window of its own, which no component snapshot can see).
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image image;

    if (auto* pixels = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                  (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (pixels, x, y);
                bits.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
            }

        XDestroyImage (pixels);
    }

    XCloseDisplay (display);
    return image;
}

juce::File artifactFile (const juce::String& name)
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("MOSSGLEN_WINDOW_ARTIFACTS", {});
    const auto folder = fromEnvironment.isNotEmpty() ? juce::File (fromEnvironment)
                                                     : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("mossglen-window-artifacts");
    folder.createDirectory();
    return folder.getChildFile (name);
}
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
    const auto image = grabScreen (harness.editor()->getScreenBounds());
    ASSERT_TRUE (image.isValid());
    const auto file = artifactFile ("window-zh-Hans.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    std::cout << "[ window screenshot: " << file.getFullPathName() << " ]" << std::endl;
}
