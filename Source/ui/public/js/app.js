// Mossglen's page controller. One section per concern; `boot` at the end starts
// them in a fixed order. The top level only declares constants, tables and
// module state: it touches no element, so the module can also be imported
// outside a browser.
import * as Juce from "./juce/index.js";

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// ---- Language ----

// ---- Controls ----

// The parameter IDs, in the order in which the editor creates its relays.
export const SLIDER_IDS = [
  "pulseWidth", "subLevel", "noiseLevel", "osc2Coarse", "osc2Fine", "osc2Level",
  "cutoff", "resonance", "filterEnvAmount", "keyTrack", "velToFilter",
  "lfoRate", "lfoToCutoff", "lfoToPitch", "lfoToPw",
  "filterAttack", "filterDecay", "filterSustain", "filterRelease",
  "ampAttack", "ampDecay", "ampSustain", "ampRelease", "glide", "outputLevel",
];
export const COMBO_IDS = ["oscWave", "osc2Wave", "filterType", "filterSlope", "lfoShape", "voiceMode"];

const KNOB_MIN_DEG = -135;
const KNOB_MAX_DEG = 135;
// Vertical pointer travel for a full sweep of a knob.
const DRAG_TRAVEL_PX = 220;
// One wheel notch or arrow key, in normalised units.
const NUDGE_STEP = 0.02;

// Parameter ID to the bridge's slider or combo-box state; read by the displays and the diagram.
export const sliderState = {};
export const comboState = {};
// Parameter ID to its normalised default, as the editor reports it; empty until it answers.
export let paramDefaults = {};

// Signs follow the rounded figure, so a value that rounds to zero never reads "+0".
const signed = (r) => (r > 0 ? "+" + r : String(r));

export function fmtPct(v) {
  return Math.round(v * 100) + "%";
}

export function fmtSignedPct(v) {
  const r = Math.round(v * 100);
  return (r === 0 ? (v >= 0 ? "+0" : "0") : signed(r)) + "%";
}

export function fmtSemis(v) {
  return signed(Math.round(v)) + " st";
}

export function fmtCents(v) {
  return signed(Math.round(v)) + " ct";
}

export function fmtHz(v) {
  return v >= 1000 ? (v / 1000).toFixed(2) + " kHz" : Math.round(v) + " Hz";
}

export function fmtLfoHz(v) {
  return v < 10 ? v.toFixed(2) + " Hz" : v.toFixed(1) + " Hz";
}

export function fmtPitchDepth(v) {
  return v < 1 ? Math.round(v * 100) + " ct" : v.toFixed(2) + " st";
}

export function fmtMs(v) {
  return v < 1 ? Math.round(v * 1000) + " ms" : v.toFixed(2) + " s";
}

function fmtDb(v) {
  return v.toFixed(1) + " dB";
}

// ---- Typed entry ----

// The first decimal number in typed text; a typographic minus counts as "-".
export function numOf(text) {
  const m = String(text).replace(/\u2212/g, "-").match(/-?\d*\.?\d+/);
  if (!m) return null;
  const n = parseFloat(m[0]);
  return Number.isFinite(n) ? n : null;
}

// "-inf", "off" or "∞" stands for the bottom of the range.
export function isFloorWord(text) {
  return /inf|off|\u221e/i.test(String(text));
}

export function parseDirect(text, openingText, props) {
  return isFloorWord(text) ? props.start : numOf(text);
}

export function parsePercent(text, openingText, props) {
  if (isFloorWord(text)) return props.start;
  const n = numOf(text);
  return n === null ? null : n / 100;
}

export function parseFreq(text, openingText, props) {
  if (isFloorWord(text)) return props.start;
  const n = numOf(text);
  if (n === null) return null;
  return /k/i.test(text) ? n * 1000 : n;
}

// A bare number is read in the unit the readout showed when the field opened.
export function parseSeconds(text, openingText, props) {
  if (isFloorWord(text)) return props.start;
  const n = numOf(text);
  if (n === null) return null;
  if (/ms/i.test(text)) return n / 1000;
  if (/s/i.test(text)) return n;
  return /ms/i.test(openingText) ? n / 1000 : n;
}

export function parsePitchDepth(text, openingText, props) {
  if (isFloorWord(text)) return props.start;
  const n = numOf(text);
  if (n === null) return null;
  if (/c/i.test(text)) return n / 100;
  if (/s/i.test(text)) return n;
  return /ct/i.test(openingText) ? n / 100 : n;
}

fmtPct.parse = parsePercent;
fmtSignedPct.parse = parsePercent;
fmtSemis.parse = parseDirect;
fmtCents.parse = parseDirect;
fmtHz.parse = parseFreq;
fmtLfoHz.parse = parseDirect;
fmtPitchDepth.parse = parsePitchDepth;
fmtMs.parse = parseSeconds;
fmtDb.parse = parseDirect;

// Slider ID to its readout formatter; each formatter carries its parser as `parse`.
export const FORMAT = {
  pulseWidth: fmtPct,
  subLevel: fmtPct,
  noiseLevel: fmtPct,
  osc2Coarse: fmtSemis,
  osc2Fine: fmtCents,
  osc2Level: fmtPct,
  cutoff: fmtHz,
  resonance: fmtPct,
  filterEnvAmount: fmtSignedPct,
  keyTrack: fmtPct,
  velToFilter: fmtPct,
  lfoRate: fmtLfoHz,
  lfoToCutoff: fmtPct,
  lfoToPitch: fmtPitchDepth,
  lfoToPw: fmtPct,
  filterAttack: fmtMs,
  filterDecay: fmtMs,
  filterSustain: fmtPct,
  filterRelease: fmtMs,
  ampAttack: fmtMs,
  ampDecay: fmtMs,
  ampSustain: fmtPct,
  ampRelease: fmtMs,
  glide: fmtMs,
  outputLevel: fmtDb,
};

// A value in the parameter's own units to 0..1 on its (skewed) range. The clamp
// comes before the power, so a value outside the range lands on an end.
export function scaledToNorm(v, props) {
  const skew = props.skew > 0 ? props.skew : 1;
  if (!(props.end > props.start)) return 0;
  const t = clamp((v - props.start) / (props.end - props.start), 0, 1);
  return skew === 1 ? t : Math.pow(t, skew);
}

// ---- Displays ----

// ---- Diagram ----

// ---- Help and settings ----

// ---- Tour ----

// ---- Keyboard ----

// ---- Start-up ----

// A start-up step whose failure must not stop the rest of the page.
function runGuarded(message, step) {
  try {
    step();
  } catch (err) {
    console.error(message, err);
  }
}

// Runs once per page load, each page concern's set-up in a fixed order.
export function boot() {
  // Canvases; parameter defaults; knobs, then menus.
  // Diagram, LFO and envelope listeners on the control states.
  // Settings panel, language, hover-help switch: each inside runGuarded.
  // Tooltips, lessons, keyboard, display events, resize handler, sample rate.
  // First drawings: diagram, envelopes and LFO, headline, flat scope.
}

if (document.readyState === "loading")
  document.addEventListener("DOMContentLoaded", boot);
else
  boot();
