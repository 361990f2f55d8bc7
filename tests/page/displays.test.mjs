// The live displays: what each canvas keeps and draws for the editor's display
// events and control changes, read back as pixels.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser } from "./lib/harness.mjs";
import { open as openProbed, fire, size, column, rowsOf, markerRowOf, AMBER, SCOPE_GREEN, AMP_HEAD, AMP_LINE, FILTER_HEAD, LFO_DOT, hsl, flat } from "./displays-probe.mjs";

const session = useBrowser();
const open = (options) => openProbed(session.browser, options);

describe("headline", () => {
  let p;
  before(async () => {
    p = await open();
  });
  after(async () => {
    await p?.close();
  });

  test("a spectrum bar stands at its own bin with the height and colour of its level; -90 dB and below draw nothing", async () => {
    const spectrum = flat(256, -100);
    spectrum[100] = -50;
    spectrum[180] = -10;
    spectrum[30] = -90;
    spectrum[200] = -95;
    await fire(p.page, "spectrumUpdate", spectrum);

    const { cw, ch } = await size(p.page, "headlineCanvas");
    const bw = cw / 255;
    const mid = (i) => i * bw + bw / 2 - 0.25;

    const col50 = await column(p.page, "headlineCanvas", mid(100));
    const bar50 = rowsOf(col50, hsl(70, 0.55, 0.46), 6);
    assert.ok(bar50, "the -50 dB bar is drawn in hue 70, 55%, 46%");
    assert.ok(Math.abs(bar50.first / col50.scale - ch * (1 - 40 / 108)) <= 1.5, `bar top at ${bar50.first}`);
    assert.ok(Math.abs((bar50.last + 1) / col50.scale - ch) <= 1, "the bar reaches the bottom edge");

    const col10 = await column(p.page, "headlineCanvas", mid(180));
    const bar10 = rowsOf(col10, hsl(90 - 40 * 0.9, 0.55, 0.32 + 0.28 * 0.9), 6);
    assert.ok(bar10 && bar10.first < bar50.first, "a louder bin stands taller, in a lighter yellow-green");

    for (const i of [30, 200, 60]) {
      const col = await column(p.page, "headlineCanvas", mid(i));
      const low = col.px.slice(Math.round(col.px.length * 0.85), col.px.length - Math.round(12 * col.scale));
      assert.ok(low.every((px) => px[3] === 0), `no bar for bin ${i}`);
    }
  });

  test("the curve spans the full width at any length and is held inside the dB window", async () => {
    const { cw } = await size(p.page, "headlineCanvas");
    await fire(p.page, "spectrumUpdate", []);
    for (const [value, n, edge] of [
      [30, 256, "top"],
      [-120, 256, "bottom"],
      [30, 64, "top"],
    ]) {
      await fire(p.page, "filterCurveUpdate", flat(n, value));
      for (const x of [2, cw / 2, cw - 2]) {
        const col = await column(p.page, "headlineCanvas", x);
        const line = rowsOf(col, AMBER, 10);
        assert.ok(line, `curve of ${n} points drawn at x ${x}`);
        const edgeRow = edge === "top" ? 0 : col.px.length - 1;
        assert.ok(Math.abs(line.centre - edgeRow) <= 1.5, `${value} dB on the ${edge} edge at x ${x}, row ${line.centre}`);
      }
    }
  });

  test("a single-value spectrum or curve spans the width, and a new curve is drawn over the previous spectrum", async () => {
    const { cw } = await size(p.page, "headlineCanvas");
    await fire(p.page, "spectrumUpdate", [-20]);
    await fire(p.page, "filterCurveUpdate", [0]);
    for (const x of [3, cw - 3]) {
      const col = await column(p.page, "headlineCanvas", x);
      assert.ok(rowsOf(col, AMBER, 10), `curve at x ${x}`);
      assert.ok(col.px[col.px.length - 3][3] > 0, `bar at x ${x}`);
    }
  });
});

describe("scope", () => {
  let p;
  before(async () => {
    p = await open();
  });
  after(async () => {
    await p?.close();
  });

  test("the trace keeps the sign of the signal and reaches 3 px from the edge at full scale", async () => {
    const { cw, ch } = await size(p.page, "scopeCanvas");
    const sine = Array.from({ length: 128 }, (_, i) => Math.sin((2 * Math.PI * i) / 127));
    await fire(p.page, "scopeUpdate", sine);
    const peak = rowsOf(await column(p.page, "scopeCanvas", (cw * 32) / 127), SCOPE_GREEN);
    const trough = rowsOf(await column(p.page, "scopeCanvas", (cw * 95) / 127), SCOPE_GREEN);
    assert.ok(Math.abs(peak.centre - 3) <= 1.5, `positive peak near the top, row ${peak.centre}`);
    assert.ok(Math.abs(trough.centre - (ch - 3)) <= 1.5, `negative peak near the bottom, row ${trough.centre}`);
  });

  test("any length spreads over the whole width", async () => {
    const { cw, ch } = await size(p.page, "scopeCanvas");
    await fire(p.page, "scopeUpdate", flat(64, -0.5));
    const y = ch / 2 + 0.5 * (ch / 2 - 3);
    for (const x of [1, cw / 2, cw - 1]) {
      const line = rowsOf(await column(p.page, "scopeCanvas", x), SCOPE_GREEN);
      assert.ok(line && Math.abs(line.centre - y) <= 1.5, `trace at x ${x}`);
    }
  });

  test("a payload that is not an array leaves only the midline, and a resize redraws the last trace", async () => {
    const { cw, ch } = await size(p.page, "scopeCanvas");
    await fire(p.page, "scopeUpdate", { length: 3 });
    const col = await column(p.page, "scopeCanvas", cw / 3);
    const drawn = col.px.map((px, y) => (px[3] > 0 ? y : -1)).filter((y) => y >= 0);
    assert.ok(drawn.length > 0 && drawn.every((y) => Math.abs(y - ch / 2) <= 1), `only the midline: rows ${drawn}`);

    await fire(p.page, "scopeUpdate", flat(128, 0.5));
    await p.page.setViewportSize({ width: 1000, height: 900 });
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    const after = await size(p.page, "scopeCanvas");
    assert.notEqual(after.w, cw);
    assert.equal(after.w, after.cw);
    assert.ok(rowsOf(await column(p.page, "scopeCanvas", after.cw / 2), SCOPE_GREEN), "the last trace is drawn again");
  });
});

describe("envelope and LFO views", () => {
  let p;
  before(async () => {
    p = await open();
  });
  after(async () => {
    await p?.close();
  });

  test("each envelope's marker sits at its own live level; a field that is not a number reads 0", async () => {
    const { ch } = await size(p.page, "ampAdsrCanvas");
    const yFor = (v) => 4 + (ch - 8) * (1 - v);
    for (const [payload, filterLevel, ampLevel] of [
      [{ filterEnv: 0.25, ampEnv: 1, lfo: 0, lfoPhase: 0 }, 0.25, 1],
      [{ filterEnv: 2, ampEnv: -1, lfo: 0, lfoPhase: 0 }, 1, 0],
      [{ filterEnv: "x", ampEnv: 0.5 }, 0, 0.5],
    ]) {
      await fire(p.page, "envUpdate", payload);
      const amp = await markerRowOf(p.page, "ampAdsrCanvas", AMP_HEAD);
      const filter = await markerRowOf(p.page, "filterAdsrCanvas", FILTER_HEAD);
      assert.ok(Math.abs(amp.centre - yFor(ampLevel)) <= 1.5, `amp marker for ${JSON.stringify(payload)} at ${amp.centre}`);
      assert.ok(Math.abs(filter.centre - yFor(filterLevel)) <= 1.5, `filter marker for ${JSON.stringify(payload)} at ${filter.centre}`);
    }

    // A payload of null keeps the last levels.
    await fire(p.page, "envUpdate", null);
    assert.ok(Math.abs((await markerRowOf(p.page, "ampAdsrCanvas", AMP_HEAD)).centre - yFor(0.5)) <= 1.5, "null keeps the level");
  });

  test("the envelope shape follows its knobs: zero times give a plateau at the sustain level across the inner width", async () => {
    await p.page.evaluate(() => {
      for (const id of ["ampAttack", "ampDecay", "ampRelease"]) window.__double.setSlider(id, 0);
      window.__double.setSlider("ampSustain", 0.3);
    });
    await settle(p.page);
    const { cw, ch } = await size(p.page, "ampAdsrCanvas");
    const plateau = 4 + (ch - 8) * 0.7;
    for (const x of [8, cw / 2, cw - 10]) {
      const outline = rowsOf(await column(p.page, "ampAdsrCanvas", x), AMP_LINE, 10);
      assert.ok(outline && Math.abs(outline.centre - plateau) <= 1.5, `outline at x ${x}: ${outline && outline.centre}`);
    }

    // A 5 s attack weighs 1 against the plateau's 0.7: the peak moves to 4 + innerW / 1.7.
    await p.page.evaluate(() => window.__double.setSlider("ampAttack", 5));
    await settle(p.page);
    const peakX = 4 + (cw - 8) / 1.7;
    const top = rowsOf(await column(p.page, "ampAdsrCanvas", peakX), AMP_LINE, 10);
    assert.ok(top && top.first <= 6, `attack peak at x ${peakX.toFixed(1)}`);
    const halfway = rowsOf(await column(p.page, "ampAdsrCanvas", (4 + peakX) / 2), AMP_LINE, 10);
    assert.ok(halfway && Math.abs(halfway.centre - (4 + (ch - 8) / 2)) <= 2, `the attack halfway up halfway along: ${halfway && halfway.centre}`);
  });

  test("the LFO dot shows the live phase on the drawn cycle, and the live value for sample-and-hold", async () => {
    const { cw, ch } = await size(p.page, "lfoCanvas");
    const innerW = cw - 8;
    const yFor = (v) => 4 + (ch - 8) * (1 - (v + 1) / 2);
    const dotAt = async (x) => rowsOf(await column(p.page, "lfoCanvas", x), LFO_DOT, 14);

    // Before the shape changes, the view is the triangle: phase 0.25 is its top.
    await fire(p.page, "envUpdate", { filterEnv: 0, ampEnv: 0, lfo: 0.2, lfoPhase: 0.25 });
    assert.ok(Math.abs((await dotAt(4 + 0.25 * innerW)).centre - yFor(1)) <= 1.5);

    // Phases beyond the cycle are held at its end.
    await fire(p.page, "envUpdate", { filterEnv: 0, ampEnv: 0, lfo: 0, lfoPhase: 1.3 });
    assert.ok(Math.abs((await dotAt(cw - 4)).centre - yFor(0)) <= 1.5);

    await p.page.evaluate(() => window.__double.setCombo("lfoShape", 3));
    await settle(p.page);
    await fire(p.page, "envUpdate", { filterEnv: 0, ampEnv: 0, lfo: -0.9, lfoPhase: 0.5 });
    assert.ok(Math.abs((await dotAt(4 + 0.5 * innerW)).centre - yFor(-0.9)) <= 1.5, "S&H dot at the live value");
    const step = rowsOf(await column(p.page, "lfoCanvas", 4 + 0.1 * innerW), AMBER, 10);
    assert.ok(Math.abs(step.centre - yFor(0.55)) <= 1.5, "the first held step at 0.55");

    await p.page.evaluate(() => window.__double.setCombo("lfoShape", 2));
    await settle(p.page);
    const saw = rowsOf(await column(p.page, "lfoCanvas", 4 + 0.25 * innerW), AMBER, 10);
    assert.ok(Math.abs(saw.centre - yFor(0.5)) <= 1.5, "a falling saw at a quarter of the cycle");
  });
});

describe("missing elements", () => {
  test("a missing canvas is reported and the other displays still draw", async () => {
    const p = await open({ htmlTransform: (html) => html.replace('<canvas id="scopeCanvas"></canvas>', "") });
    try {
      assert.ok(p.errors().some((e) => e.includes("Missing canvas: scopeCanvas")));
      await fire(p.page, "scopeUpdate", flat(128, 0.5));
      await fire(p.page, "filterCurveUpdate", flat(256, 0));
      const { cw } = await size(p.page, "headlineCanvas");
      assert.ok(rowsOf(await column(p.page, "headlineCanvas", cw / 2), AMBER, 10));
      assert.equal(p.errors().length, 1);
    } finally {
      await p.close();
    }
  });

  test("an engine without ResizeObserver still gets every display event, window resizes and a placed keyboard", async () => {
    const htmlTransform = (html) => html.replace("<head>", "<head><script>delete window.ResizeObserver;</script>");
    const p = await open({ htmlTransform });
    try {
      const assertBlackKeysCentred = async () => {
        const offCentre = await p.page.evaluate(async () => {
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          const key = (n) => document.querySelector(`#keyboard .key[data-note="${n}"]`).getBoundingClientRect();
          return [49, 54, 61, 70].map((n) => key(n).left + key(n).width / 2 - key(n - 1).right);
        });
        for (const d of offCentre) assert.ok(Math.abs(d) <= 1, `black key off centre by ${d}px`);
      };
      assert.equal(await p.page.evaluate(() => typeof ResizeObserver), "undefined");
      await assertBlackKeysCentred();
      await fire(p.page, "filterCurveUpdate", flat(256, 0));
      await fire(p.page, "scopeUpdate", flat(128, 0.5));
      await fire(p.page, "envUpdate", { filterEnv: 0, ampEnv: 1, lfo: 0, lfoPhase: 0 });
      const headline = await size(p.page, "headlineCanvas");
      assert.ok(rowsOf(await column(p.page, "headlineCanvas", headline.cw / 2), AMBER, 10), "the curve is drawn");
      const amp = await markerRowOf(p.page, "ampAdsrCanvas", AMP_HEAD);
      assert.ok(amp && Math.abs(amp.centre - 4) <= 1.5, `the amp marker at the top: ${amp && amp.centre}`);

      const before = await size(p.page, "scopeCanvas");
      await p.page.setViewportSize({ width: 1000, height: 900 });
      await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
      const after = await size(p.page, "scopeCanvas");
      assert.notEqual(after.w, before.w);
      assert.equal(after.w, after.cw);
      assert.ok(rowsOf(await column(p.page, "scopeCanvas", after.cw / 2), SCOPE_GREEN), "the resize redraws the last trace");

      await assertBlackKeysCentred();
      assert.deepEqual(p.errors(), []);
    } finally {
      await p.close();
    }
  });
});
