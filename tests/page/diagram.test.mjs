// The signal-path diagram: its texts, route weights and node brightness after
// changes of the controls (from the host and from the page) and live values.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, setControls, settle, useBrowser } from "./lib/harness.mjs";

const session = useBrowser();

// What the diagram shows now: texts, and the inline styles as numbers.
function readDiagram(page) {
  return page.evaluate(() => {
    const el = (id) => document.getElementById(id);
    const text = (id) => el(id).textContent;
    const style = (id) => {
      const s = el(id).style;
      return {
        opacity: parseFloat(s.opacity),
        width: parseFloat(s.strokeWidth),
        stroke: s.stroke,
        fill: s.fill,
        filter: s.filter,
      };
    };
    return {
      osc: text("oscModeText"),
      filter: text("filterModeText"),
      cutoff: text("readCutoff"),
      res: text("readRes"),
      routeMeta: text("routeMeta"),
      lfoMeta: text("lfoMeta"),
      lfoVars: JSON.parse(el("lfoMeta").getAttribute("data-i18n-vars")),
      lfoOsc: style("arrowLfoOsc"),
      lfoOscHead: style("arrowLfoOscHead"),
      lfoFilt: style("arrowLfoFilt"),
      filtEnv: style("arrowFiltEnv"),
      filtEnvHead: style("arrowFiltEnvHead"),
      ampEnv: style("arrowAmpEnv"),
      nodeLfo: style("nodeLfo").filter,
      nodeVca: style("nodeVca").filter,
      nodeFilter: style("nodeFilter").filter,
      nodeFilterName: document.querySelector('[data-i18n="label.nodeFilter"]').textContent,
    };
  });
}

const fireEnv = (page, payload) =>
  page.evaluate((json) => window.__JUCE__.backend.emitByBackend("envUpdate", json), JSON.stringify(payload));

const BLUE = "rgb(127, 166, 212)";
const AMBER = "rgb(232, 176, 74)";

describe("signal-path diagram", () => {
  let p;
  before(async () => {
    p = await openPage(session.browser);
  });
  after(async () => {
    await p?.close();
  });

  test("at start-up it shows the parameters' defaults with the markup's placeholders replaced", async () => {
    const d = await readDiagram(p.page);
    assert.equal(d.osc, "Saw");
    assert.equal(d.filter, "24 dB LP");
    assert.equal(d.cutoff, "2.00 kHz");
    assert.equal(d.res, "0.10");
    assert.equal(d.routeMeta, "low-pass · 24 dB/oct");
    assert.equal(d.lfoMeta, "LFO · Triangle · 2.00 Hz");
    assert.deepEqual([d.nodeFilter, d.nodeVca, d.nodeLfo], ["brightness(0.9)", "brightness(0.85)", "brightness(0.9)"]);
    assert.equal(d.ampEnv.filter, "", "the amp route is never restyled");
    assert.equal(d.ampEnv.opacity, NaN);
    assert.deepEqual(p.errors(), []);
  });

  test("node texts and readouts follow the controls", async () => {
    for (const [change, expected] of [
      [{ combos: { oscWave: 1 }, sliders: { osc2Level: 0 } }, { osc: "Square" }],
      [{ combos: { osc2Wave: 2 }, sliders: { osc2Level: 0.0001 } }, { osc: "Sqr+Tri" }],
      [{ combos: { filterType: 2, filterSlope: 1 } }, { filter: "12 dB BP", routeMeta: "band-pass · 12 dB/oct" }],
      [{ combos: { filterType: 3, filterSlope: 0 } }, { filter: "6 dB Notch", routeMeta: "notch · 6 dB/oct" }],
      [{ sliders: { cutoff: 999.6, resonance: 0.73 } }, { cutoff: "1000 Hz", res: "0.73" }],
      [{ sliders: { cutoff: 1000 } }, { cutoff: "1.00 kHz" }],
      [{ sliders: { lfoRate: 12.5 } }, { lfoMeta: "LFO · Triangle · 12.5 Hz" }],
      [{ sliders: { lfoRate: 0.02 } }, { lfoMeta: "LFO · Triangle · 0.02 Hz" }],
      [{ combos: { lfoShape: 3 }, sliders: { lfoRate: 5.5 } }, { lfoMeta: "LFO · S&H · 5.50 Hz", lfoVars: { shape: "S&H", rate: "5.50 Hz" } }],
    ]) {
      await setControls(p.page, change);
      const d = await readDiagram(p.page);
      for (const [key, value] of Object.entries(expected)) assert.deepEqual(d[key], value, `${key} after ${JSON.stringify(change)}`);
    }
  });

  test("LFO routes weigh their depths; two semitones of pitch or full width is full weight", async () => {
    for (const [sliders, osc, filt] of [
      [{ lfoToPitch: 0, lfoToPw: 0, lfoToCutoff: 0 }, [0.15, 1], [0.15, 1]],
      [{ lfoToPitch: 1 }, [0.57, 2.5], [0.15, 1]],
      [{ lfoToPitch: 2 }, [1, 4], [0.15, 1]],
      [{ lfoToPitch: 12 }, [1, 4], [0.15, 1]],
      [{ lfoToPitch: 0.4, lfoToPw: 0.6, lfoToCutoff: 0.5 }, [0.66, 2.8], [0.57, 2.5]],
    ]) {
      await setControls(p.page, { sliders });
      const d = await readDiagram(p.page);
      const what = JSON.stringify(sliders);
      assert.deepEqual([d.lfoOsc.opacity, d.lfoOsc.width], osc, `route into OSC for ${what}`);
      assert.equal(d.lfoOscHead.opacity, osc[0], `its head for ${what}`);
      assert.deepEqual([d.lfoFilt.opacity, d.lfoFilt.width], filt, `route into FILTER for ${what}`);
    }
  });

  test("the filter-envelope route turns blue for a negative amount and grows with its size", async () => {
    for (const [amount, colour, width, opacity] of [
      [-0.5, BLUE, 3, 0.6],
      [0, AMBER, 1, 0.2],
      [1, AMBER, 5, 1],
      [-1, BLUE, 5, 1],
    ]) {
      await setControls(p.page, { sliders: { filterEnvAmount: amount } });
      const { filtEnv, filtEnvHead } = await readDiagram(p.page);
      assert.deepEqual([filtEnv.stroke, filtEnv.width, filtEnv.opacity], [colour, width, opacity], `line at ${amount}`);
      assert.deepEqual([filtEnvHead.fill, filtEnvHead.opacity], [colour, opacity], `head at ${amount}`);
    }
  });

  test("FILTER, VCA and LFO brighten with the live envelope and LFO values of each display tick", async () => {
    for (const [env, filter, vca, lfo] of [
      [{ filterEnv: 1, ampEnv: 1, lfo: 1, lfoPhase: 0.25 }, 1.4, 1.45, 1.25],
      [{ filterEnv: 0.5, ampEnv: 0.25, lfo: -1, lfoPhase: 0.75 }, 1.15, 1, 0.9],
      [{ filterEnv: 0, ampEnv: 0, lfo: 0, lfoPhase: 0 }, 0.9, 0.85, 0.9],
    ]) {
      await fireEnv(p.page, env);
      const d = await readDiagram(p.page);
      assert.deepEqual(
        [d.nodeFilter, d.nodeVca, d.nodeLfo],
        [`brightness(${filter})`, `brightness(${vca})`, `brightness(${lfo})`],
        JSON.stringify(env)
      );
    }
  });

  test("a menu changed on the page redraws the diagram at once", async () => {
    await setControls(p.page, { combos: { filterType: 0, filterSlope: 2 } });
    await p.page.selectOption("#combo-filterType", "1");
    const d = await readDiagram(p.page);
    assert.equal(d.filter, "24 dB HP");
    assert.equal(d.routeMeta, "high-pass · 24 dB/oct");
  });

  test("a change of language rewrites the captions and keeps the values and the LFO line", async () => {
    await setControls(p.page, { combos: { lfoShape: 1 }, sliders: { lfoRate: 5.5, cutoff: 440 } });
    const before = await readDiagram(p.page);
    await p.page.evaluate(() => window.__setLanguage("fr"));
    const fr = await readDiagram(p.page);
    await p.page.evaluate(() => window.__setLanguage("en"));
    assert.equal(fr.nodeFilterName, "FILTRE");
    assert.equal(fr.lfoMeta, "LFO · Square · 5.50 Hz");
    for (const key of ["osc", "filter", "cutoff", "res", "routeMeta"]) assert.equal(fr[key], before[key], key);
    assert.equal((await readDiagram(p.page)).nodeFilterName, "FILTER");
  });
});

describe("diagram with parts missing", () => {
  test("a missing element skips only its own step", async () => {
    const p = await openPage(session.browser, {
      htmlTransform: (html) => html.replace(' id="readCutoff"', "").replace(/<line id="arrowLfoOsc"[^>]*\/>/, ""),
    });
    try {
      await setControls(p.page, { sliders: { cutoff: 500, resonance: 0.5, lfoToPitch: 2 }, combos: { oscWave: 2 } });
      await fireEnv(p.page, { filterEnv: 1, ampEnv: 1, lfo: 1, lfoPhase: 0 });
      const d = await p.page.evaluate(() => ({
        res: document.getElementById("readRes").textContent,
        osc: document.getElementById("oscModeText").textContent,
        head: document.getElementById("arrowLfoOscHead").style.opacity,
        vca: document.getElementById("nodeVca").style.filter,
      }));
      assert.deepEqual(d, { res: "0.50", osc: "Triangle", head: "1", vca: "brightness(1.45)" });
      assert.deepEqual(p.errors(), []);
    } finally {
      await p.close();
    }
  });
});
