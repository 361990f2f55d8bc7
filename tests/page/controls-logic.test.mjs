// Readout formatters, typed-text parsers and the value normalisation of the
// page's controller, imported in Node.
import { test, describe, before } from "node:test";
import assert from "node:assert/strict";
import { loadApp } from "./lib/load-app.mjs";
import { SLIDERS } from "./lib/parameters.mjs";

let app;
before(async () => { app = await loadApp(); });

describe("readouts", () => {
  // [formatter, value, text]
  const cases = [
    ["fmtPct", 0.5, "50%"], ["fmtPct", 0, "0%"], ["fmtPct", 0.004, "0%"], ["fmtPct", 0.005, "1%"], ["fmtPct", 1, "100%"],
    ["fmtSignedPct", 0.5, "+50%"], ["fmtSignedPct", 0, "+0%"], ["fmtSignedPct", -0.25, "-25%"],
    ["fmtSignedPct", -0.005, "0%"], ["fmtSignedPct", -0.001, "0%"], ["fmtSignedPct", -0.0051, "-1%"], ["fmtSignedPct", -1, "-100%"],
    // The "+" goes by the value, not by its rounded figure: above 0 reads "+0", a rounded -0 reads "0".
    ["fmtSemis", 7, "+7 st"], ["fmtSemis", 0, "0 st"], ["fmtSemis", -12, "-12 st"], ["fmtSemis", 0.4, "+0 st"],
    ["fmtSemis", -0.4, "0 st"], ["fmtSemis", -0.5, "0 st"], ["fmtSemis", -0.51, "-1 st"], ["fmtSemis", 0.5, "+1 st"],
    ["fmtCents", 12, "+12 ct"], ["fmtCents", 0, "0 ct"], ["fmtCents", 0.3, "+0 ct"], ["fmtCents", -0.3, "0 ct"], ["fmtCents", -49.6, "-50 ct"],
    ["fmtHz", 2000, "2.00 kHz"], ["fmtHz", 440, "440 Hz"], ["fmtHz", 999.4, "999 Hz"], ["fmtHz", 999.5, "1000 Hz"],
    ["fmtHz", 999.99, "1000 Hz"], ["fmtHz", 1000, "1.00 kHz"], ["fmtHz", 20, "20 Hz"], ["fmtHz", 20000, "20.00 kHz"],
    ["fmtLfoHz", 2, "2.00 Hz"], ["fmtLfoHz", 0.02, "0.02 Hz"], ["fmtLfoHz", 9.99, "9.99 Hz"], ["fmtLfoHz", 10, "10.0 Hz"], ["fmtLfoHz", 12.5, "12.5 Hz"],
    ["fmtPitchDepth", 0, "0 ct"], ["fmtPitchDepth", 0.33, "33 ct"], ["fmtPitchDepth", 1, "1.00 st"], ["fmtPitchDepth", 2, "2.00 st"],
    ["fmtMs", 0, "0 ms"], ["fmtMs", 0.005, "5 ms"], ["fmtMs", 0.3, "300 ms"], ["fmtMs", 0.9995, "1000 ms"],
    ["fmtMs", 0.9999, "1000 ms"], ["fmtMs", 1, "1.00 s"], ["fmtMs", 1.4, "1.40 s"], ["fmtMs", 5, "5.00 s"],
  ];
  test("each formatter writes the value in its unit", () => {
    for (const [name, value, text] of cases) assert.equal(app[name](value), text, `${name}(${value})`);
  });

  test("every slider has the formatter of its unit, and every formatter a parser", () => {
    // [slider ID, value in its units, readout]
    const table = [
      ["pulseWidth", 0.5, "50%"], ["subLevel", 0.25, "25%"], ["noiseLevel", 1, "100%"], ["osc2Coarse", -12, "-12 st"],
      ["osc2Fine", 12, "+12 ct"], ["osc2Level", 0.7, "70%"], ["cutoff", 2000, "2.00 kHz"], ["resonance", 0.1, "10%"],
      ["filterEnvAmount", 0.5, "+50%"], ["keyTrack", 0, "0%"], ["velToFilter", 0.3, "30%"], ["lfoRate", 12.5, "12.5 Hz"],
      ["lfoToCutoff", 0.2, "20%"], ["lfoToPitch", 0.33, "33 ct"], ["lfoToPw", 0.4, "40%"], ["filterAttack", 0.005, "5 ms"],
      ["filterDecay", 1.4, "1.40 s"], ["filterSustain", 0.4, "40%"], ["filterRelease", 0.2, "200 ms"], ["ampAttack", 2, "2.00 s"],
      ["ampDecay", 0.3, "300 ms"], ["ampSustain", 0.8, "80%"], ["ampRelease", 0.1, "100 ms"], ["glide", 0, "0 ms"],
      ["outputLevel", -6, "-6.0 dB"],
    ];
    assert.deepEqual(table.map(([id]) => id), app.SLIDER_IDS);
    assert.deepEqual(Object.keys(app.FORMAT).sort(), [...app.SLIDER_IDS].sort());
    for (const [id, value, text] of table) {
      assert.equal(app.FORMAT[id](value), text, id);
      assert.equal(typeof app.FORMAT[id].parse, "function", `${id} has no parser`);
    }
    assert.equal(app.FORMAT.outputLevel(-60), "-60.0 dB");
  });

  test("the parameter lists name the plug-in's parameters in the editor's order", () => {
    assert.deepEqual(app.SLIDER_IDS, [
      "pulseWidth", "subLevel", "noiseLevel", "osc2Coarse", "osc2Fine", "osc2Level", "cutoff", "resonance", "filterEnvAmount",
      "keyTrack", "velToFilter", "lfoRate", "lfoToCutoff", "lfoToPitch", "lfoToPw", "filterAttack", "filterDecay",
      "filterSustain", "filterRelease", "ampAttack", "ampDecay", "ampSustain", "ampRelease", "glide", "outputLevel",
    ]);
    assert.deepEqual(app.COMBO_IDS, ["oscWave", "osc2Wave", "filterType", "filterSlope", "lfoShape", "voiceMode"]);
    assert.deepEqual([...app.SLIDER_IDS].sort(), Object.keys(SLIDERS).sort());
  });
});

describe("typed text", () => {
  test("numbers are found in the text", () => {
    // [text, number or null]
    const cases = [
      ["42", 42], ["+7", 7], [".5", 0.5], ["-.5", -0.5], ["1,5", 1], ["1e3", 1], ["\u221212", -12], ["  3.25 dB", 3.25],
      ["about 5 Hz", 5], ["5.", 5], ["", null], ["abc", null], ["-", null], [".", null], ["--", null],
    ];
    for (const [text, n] of cases) assert.equal(app.numOf(text), n, JSON.stringify(text));
  });

  test("floor words mean the range start, in any case", () => {
    for (const word of ["off", "OFF", "-inf", "Inf", "\u221e", "-\u221e dB", "turn it off"]) assert.ok(app.isFloorWord(word), word);
    for (const word of ["0", "in", "of", "f", "-60"]) assert.ok(!app.isFloorWord(word), word);
  });

  // [slider ID, typed text, readout when the field opened, value in the parameter's units]
  const parsed = [
    ["cutoff", "1.2k", "2.00 kHz", 1200], ["cutoff", "2 kHz", "2.00 kHz", 2000], ["cutoff", "800", "2.00 kHz", 800],
    ["cutoff", "1.5K", "440 Hz", 1500], ["cutoff", "30000", "2.00 kHz", 30000], ["cutoff", "off", "2.00 kHz", 20],
    ["filterDecay", "2", "200 ms", 0.002], ["filterDecay", "2", "1.40 s", 2], ["filterDecay", "0.5 s", "30 ms", 0.5],
    ["filterDecay", "0.5 s", "2.00 s", 0.5], ["filterDecay", "250ms", "1.40 s", 0.25], ["filterDecay", "250 MS", "1.40 s", 0.25],
    ["filterDecay", "Off", "300 ms", 0],
    ["lfoToPitch", "50", "33 ct", 0.5], ["lfoToPitch", "1.5 st", "33 ct", 1.5], ["lfoToPitch", "20 cents", "2.00 st", 0.2],
    ["lfoToPitch", "3", "2.00 st", 3], ["lfoToPitch", "inf", "2.00 st", 0],
    ["outputLevel", "-inf", "-6.0 dB", -60], ["outputLevel", "\u221212 dB", "-6.0 dB", -12], ["outputLevel", "-3", "-6.0 dB", -3],
    ["filterEnvAmount", "off", "+50%", -1], ["filterEnvAmount", "+50%", "0%", 0.5], ["filterEnvAmount", "-25", "+50%", -0.25],
    ["pulseWidth", "75", "50%", 0.75], ["pulseWidth", ".5", "50%", 0.005], ["ampSustain", "off", "80%", 0],
    ["lfoRate", "1k", "2.00 Hz", 1], ["lfoRate", "\u221e", "2.00 Hz", 0.02], ["lfoRate", "5.5 Hz", "2.00 Hz", 5.5],
    ["osc2Coarse", "+7", "0 st", 7], ["osc2Coarse", "1e3", "0 st", 1], ["osc2Fine", "1,5", "0 ct", 1], ["osc2Fine", "off", "0 ct", -50],
  ];
  test("each parser reads its units and falls back on the opening readout's", () => {
    for (const [id, text, opening, value] of parsed) {
      const got = app.FORMAT[id].parse(text, opening, SLIDERS[id]);
      assert.ok(Math.abs(got - value) < 1e-12, `${id}: ${JSON.stringify(text)} over ${opening} gave ${got}, expected ${value}`);
    }
  });

  test("text without a number is rejected by every parser", () => {
    for (const id of app.SLIDER_IDS)
      for (const text of ["", "abc", "kHz", "-", "ms"]) assert.equal(app.FORMAT[id].parse(text, "0", SLIDERS[id]), null, `${id}: ${text}`);
  });
});

describe("normalisation", () => {
  test("values map onto the skewed range, clamped to its ends first", () => {
    const cutoff = SLIDERS.cutoff;
    // [value, properties, normalised]
    const cases = [
      [0.5, { start: 0, end: 1, skew: 1 }, 0.5],
      [-1, { start: 0, end: 1, skew: 1 }, 0],
      [2, { start: 0, end: 1, skew: 1 }, 1],
      [30000, cutoff, 1],
      [5, cutoff, 0],
      [20, cutoff, 0],
      [1200, cutoff, Math.pow(1180 / 19980, 0.25)],
      [-30, { start: -60, end: 0, skew: 1 }, 0.5],
      [0.5, { start: 1, end: 1, skew: 1 }, 0],
      [0.5, { start: 1, end: 0, skew: 1 }, 0],
      [0.25, { start: 0, end: 1, skew: 0 }, 0.25],
      [0.25, { start: 0, end: 1, skew: -2 }, 0.25],
    ];
    for (const [v, props, n] of cases) {
      const got = app.scaledToNorm(v, props);
      assert.ok(Number.isFinite(got) && Math.abs(got - n) < 1e-12, `${v} on ${JSON.stringify(props)} gave ${got}, expected ${n}`);
    }
  });
});
