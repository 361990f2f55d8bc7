#include "EditorHarness.h"

#include <cmath>

namespace
{
// What the live displays show, read from their canvases' pixels in the page:
// - scopeOff: pixels of the scope's trace more than 6 px from its midline;
// - bars: green opaque pixels of the headline in a band at 70..78 % of its height, where
//   only spectrum bars can be (the grid and ticks are faint, the curve amber);
// - ampLevel: the level that the amp envelope's marker shows (its dot 6 px in from the
//   right edge), or -1 when no marker is found;
// - vca: the amplifier node's brightness in the signal-path diagram.
const char* const displaysNow = R"(
(() => {
  const grab = (id) => {
    const c = document.getElementById(id);
    return { c, d: c.getContext('2d').getImageData(0, 0, c.width, c.height).data, s: c.width / c.clientWidth };
  };
  const scope = grab('scopeCanvas');
  let scopeOff = 0;
  for (let y = 0; y < scope.c.height; y++) {
    if (Math.abs(y - scope.c.height / 2) <= 6 * scope.s) continue;
    for (let x = 0; x < scope.c.width; x++) {
      const i = (y * scope.c.width + x) * 4;
      if (scope.d[i + 3] > 150 && scope.d[i + 1] > scope.d[i]) scopeOff++;
    }
  }
  const head = grab('headlineCanvas');
  let bars = 0;
  for (let y = Math.round(head.c.height * 0.7); y < Math.round(head.c.height * 0.78); y++)
    for (let x = 0; x < head.c.width; x++) {
      const i = (y * head.c.width + x) * 4;
      if (head.d[i + 3] > 150 && head.d[i + 1] > head.d[i]) bars++;
    }
  const amp = grab('ampAdsrCanvas');
  const x = Math.round((amp.c.clientWidth - 6) * amp.s);
  const rows = [];
  for (let y = 0; y < amp.c.height; y++) {
    const i = (y * amp.c.width + x) * 4;
    const [r, g, b, a] = amp.d.subarray(i, i + 4);
    if (a > 150 && Math.abs(r - 0xc4) < 16 && Math.abs(g - 0xe0) < 16 && Math.abs(b - 0xa0) < 16) rows.push(y);
  }
  const h = amp.c.clientHeight;
  const ampLevel = rows.length ? 1 - ((rows[0] + rows[rows.length - 1]) / 2 / amp.s - 4) / (h - 8) : -1;
  const vca = document.getElementById('nodeVca').style.filter;
  return { scopeOff, bars, ampLevel, vca };
})()
)";
} // namespace

TEST (PageDisplays, ASoundingNoteChangesTheDisplaysAndTheyFallBackWhenItEnds)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    const auto ticksSeen = harness.evaluate (
        "(window.__ticks = 0, window.__JUCE__.backend.addEventListener('envUpdate', () => window.__ticks++), true)");
    ASSERT_TRUE (ticksSeen.ok) << ticksSeen.error;
    harness.startPlaying();
    ASSERT_TRUE (harness.waitForScript ("window.__ticks >= 5")) << "no display events reached the page";

    const auto measure = [&]
    {
        const auto result = harness.evaluate (displaysNow);
        EXPECT_TRUE (result.ok) << result.error;
        return result.value;
    };

    const auto silent = measure();
    EXPECT_EQ ((int) silent["scopeOff"], 0);
    EXPECT_EQ ((int) silent["bars"], 0);
    EXPECT_NEAR ((double) silent["ampLevel"], 0.0, 0.05);
    EXPECT_EQ (silent["vca"].toString(), "brightness(0.85)");

    const auto noteOn = harness.evaluateAsync ("return await Juce.getNativeFunction('uiMidi')(57, true, 0.8);");
    ASSERT_TRUE (noteOn.ok) << noteOn.error;

    juce::var sounding;
    EXPECT_TRUE (EditorHarness::pumpUntil (
        [&]
        {
            sounding = measure();
            return (int) sounding["scopeOff"] > 50 && (int) sounding["bars"] > 0 && (double) sounding["ampLevel"] > 0.5
                   && sounding["vca"].toString() != "brightness(0.85)";
        },
        EditorHarness::patienceMs))
        << juce::JSON::toString (sounding, true);

    const auto noteOff = harness.evaluateAsync ("return await Juce.getNativeFunction('uiMidi')(57, false, 0);");
    ASSERT_TRUE (noteOff.ok) << noteOff.error;

    // The release is short and the spectrum falls a tenth of the way per tick, so the
    // scope and the envelope return first; the bars sink below the band within seconds.
    juce::var released;
    EXPECT_TRUE (EditorHarness::pumpUntil (
        [&]
        {
            released = measure();
            return (int) released["scopeOff"] == 0 && (double) released["ampLevel"] < 0.05 && (int) released["bars"] == 0
                   && released["vca"].toString() == "brightness(0.85)";
        },
        EditorHarness::patienceMs))
        << juce::JSON::toString (released, true);
}

// The browser view may read the page's markup in a legacy single-byte encoding whatever
// the document declares, so the diagram's glyphs that no script rewrites are written as
// character references. Code points come back as numbers: the page's answer is read as
// JSON text, where non-ASCII text does not survive.
TEST (PageDisplays, DiagramGlyphsReadRightInTheWindow)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());
    const auto glyphs = harness.evaluate ("[document.querySelector('.node-out').textContent,"
                                          " document.querySelector('.routing-readout').textContent]"
                                          ".map(t => Array.from(t).map(c => c.codePointAt(0)).filter(c => c > 127))");
    ASSERT_TRUE (glyphs.ok) << glyphs.error;
    EXPECT_EQ (juce::JSON::toString (glyphs.value, true), "[[9834], [183, 8201]]");
}

// With no note held, the filter curve shows the Cutoff knob: its corner (the first point
// 12 dB below the curve's start, a few points above the cutoff for the default low-pass)
// follows the knob on the shared log axis.
TEST (PageDisplays, FilterCurveCornerFollowsTheCutoffKnobWithoutANote)
{
    EditorHarness harness;
    ASSERT_TRUE (harness.waitForPage());

    const auto listening = harness.evaluate (
        "(window.__curve = null, window.__JUCE__.backend.addEventListener('filterCurveUpdate', c => window.__curve = c), true)");
    ASSERT_TRUE (listening.ok) << listening.error;
    harness.startPlaying();

    const auto cornerNow = [&]
    {
        const auto corner = harness.evaluate ("window.__curve ? window.__curve.findIndex(v => v < window.__curve[0] - 12) : -2");
        return corner.ok ? (int) corner.value : -3;
    };

    // Point i of 256 lies at 20 x (nyquist / 20)^(i / 255) Hz.
    const auto pointOf = [] (double hz) { return std::log (hz / 20.0) / std::log (22050.0 / 20.0) * 255.0; };

    for (const auto cutoff : { 500.0f, 5000.0f, 1200.0f })
    {
        harness.setParameter ("cutoff", cutoff);
        int corner = -1;
        EXPECT_TRUE (EditorHarness::pumpUntil (
            [&]
            {
                corner = cornerNow();
                return corner >= pointOf (cutoff) && corner <= pointOf (cutoff) + 6.0;
            },
            EditorHarness::patienceMs))
            << "cutoff " << cutoff << " Hz (point " << pointOf (cutoff) << "), the page's corner is at point " << corner;
    }

    EXPECT_EQ (harness.processor().displayAmpEnv.load(), 0.0f) << "no voice sounded";
}
