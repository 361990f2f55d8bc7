// Mossglen's page controller. One section per concern; `boot` at the end starts
// them in a fixed order. The top level only declares constants, tables and
// module state: it touches no element, so the module can also be imported
// outside a browser.
import * as Juce from "./juce/index.js";
import { LANGUAGES, I18N, LABELS, TIP_BINDINGS, tr } from "./i18n.js";

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// ---- Pointer buttons ----

// Only the primary button works the page. WebKitGTK reports the back and forward
// buttons as button 0 with no button held, so a press counts only while the primary
// button is down.
const isPrimaryPress = (ev) => ev.button === 0 && (ev.buttons & 1) === 1;

// What a primary press starts (a key's note, a knob's drag) ends with the first event of its
// pointer that shows the primary button up. While another button is held too, the browser
// reports the primary release as a move, and the pointerup waits for the last button, whose
// release WebKitGTK may drop. The back and forward buttons count as no button there, so their
// release while the primary button is down still shows it down.
const showsPrimaryUp = (ev) => (ev.buttons & 1) === 0;

// The page has no menu of its own. Left to the browser, a right press waits for the
// browser's menu, and WebKitGTK drops a release that arrives meanwhile: the right
// button then counts as held, and the next primary press arrives as a move rather
// than a press. Any other button also loses its default actions: a menu list opening
// or a field losing the focus on the press, the middle button pasting on the release.
function quietOtherButtons() {
  document.addEventListener("contextmenu", (ev) => ev.preventDefault());
  document.addEventListener("mousedown", (ev) => {
    if (!isPrimaryPress(ev)) ev.preventDefault();
  }, true);
  document.addEventListener("mouseup", (ev) => {
    if (ev.button !== 0) ev.preventDefault();
  }, true);
}

// ---- Language ----

let uiLanguage = "en";

const I18N_ATTRIBUTES = [
  ["data-i18n-aria", "aria-label"],
  ["data-i18n-placeholder", "placeholder"],
  ["data-i18n-alt", "alt"],
];

const TOKEN_PATTERN = /\{([A-Za-z0-9_]+)\}/g;

// Own properties only, so that keys such as "constructor" never reach Object.prototype.
function ownEntry(table, key) {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}

function normaliseLanguage(code) {
  return LANGUAGES.includes(code) ? code : "en";
}

function labelArm(entry, lang) {
  return ownEntry(entry, lang) ?? entry.en;
}

function fillLabelTokens(text, lang, vars) {
  if (!vars) return text;
  return text.replace(TOKEN_PATTERN, (token, name) => {
    if (!Object.hasOwn(vars, name)) return token;
    const value = String(vars[name]);
    const entry = ownEntry(LABELS, value) ?? ownEntry(I18N, value);
    return entry ? labelArm(entry, lang).t : value;
  });
}

function trLabel(key, lang, vars) {
  const entry = ownEntry(LABELS, key) ?? ownEntry(I18N, key);
  if (!entry) {
    console.warn("i18n: missing label key " + key);
    return key;
  }
  return fillLabelTokens(labelArm(entry, lang).t, lang, vars);
}

function applyLabel(el) {
  const key = el.getAttribute("data-i18n");
  if (!key) return;
  let vars;
  const rawVars = el.getAttribute("data-i18n-vars");
  if (rawVars !== null) {
    try {
      const parsed = JSON.parse(rawVars);
      if (parsed === null || typeof parsed !== "object") throw new TypeError("not an object");
      vars = parsed;
    } catch {
      console.warn("i18n: bad vars on " + key);
    }
  }
  el.textContent = trLabel(key, uiLanguage, vars);
}

function applyI18nAttributes(el) {
  for (const [source, target] of I18N_ATTRIBUTES) {
    const key = el.getAttribute(source);
    if (key) el.setAttribute(target, trLabel(key, uiLanguage));
  }
}

function setLabel(el, key, vars) {
  if (!el) return;
  el.setAttribute("data-i18n", key);
  if (vars === undefined || vars === null) el.removeAttribute("data-i18n-vars");
  else el.setAttribute("data-i18n-vars", JSON.stringify(vars));
  applyLabel(el);
}

function applyI18n(lang) {
  uiLanguage = normaliseLanguage(lang);
  document.documentElement.setAttribute("lang", uiLanguage);

  for (const [selector, key, wrapper, vars] of TIP_BINDINGS) {
    const target = document.querySelector(selector);
    if (!target) {
      console.warn("i18n: tip target not found: " + selector);
      continue;
    }
    const anchor = (wrapper && target.closest(wrapper)) || target;
    const { t, b } = tr(key, uiLanguage, vars);
    anchor.setAttribute("data-tip-title", t);
    anchor.setAttribute("data-tip", b);
  }

  for (const el of document.querySelectorAll("[data-i18n]")) applyLabel(el);
  const attributeSelector = I18N_ATTRIBUTES.map(([source]) => `[${source}]`).join(",");
  for (const el of document.querySelectorAll(attributeSelector)) applyI18nAttributes(el);

  const select = document.getElementById("lang-select");
  if (select && select.value !== uiLanguage) select.value = uiLanguage;
}

window.__setLanguage = applyI18n;
window.__setLabel = setLabel;
window.__reapplyI18n = () => applyI18n(uiLanguage);

// The bridge hands out a binding even for a name the editor never registered, and
// such a call never settles; asking the registry first makes a missing function
// an error that start-up can report.
function registeredNativeFunction(name) {
  if (!window.__JUCE__.initialisationData.__juce__functions.includes(name))
    throw new Error(`native function "${name}" is not registered`);
  return Juce.getNativeFunction(name);
}

function initI18n() {
  let getUiLanguage = null;
  let setUiLanguage = null;
  try {
    getUiLanguage = registeredNativeFunction("getUiLanguage");
    setUiLanguage = registeredNativeFunction("setUiLanguage");
  } catch (err) {
    getUiLanguage = setUiLanguage = null;
    console.warn("Language preference not available, session-only:", err);
  }

  try {
    applyI18n("en");
  } catch (err) {
    console.error("i18n init failed:", err);
  }

  // A pick made before the stored language arrives wins over the late answer.
  let picked = false;
  if (getUiLanguage) {
    Promise.resolve()
      .then(() => getUiLanguage())
      .then((code) => {
        if (!picked) applyI18n(code);
      })
      .catch((err) => console.warn("Could not read language preference:", err));
  }

  const select = document.getElementById("lang-select");
  if (!select) return;
  select.addEventListener("change", () => {
    picked = true;
    applyI18n(select.value);
    if (setUiLanguage) Promise.resolve().then(() => setUiLanguage(uiLanguage)).catch(() => {});
  });
}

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
const sliderState = {};
const comboState = {};
// Parameter ID to its normalised default, as the editor reports it; empty until it answers.
let paramDefaults = {};

// The "+" goes by the value itself, not by its rounded figure, so 0.3 reads "+0".
// A figure that rounds to -0 prints as "0", so a value just below zero reads "0".
const withSign = (plus, rounded) => (plus ? "+" : "") + rounded;

export function fmtPct(v) {
  return Math.round(v * 100) + "%";
}

export function fmtSignedPct(v) {
  return withSign(v >= 0, Math.round(v * 100)) + "%";
}

export function fmtSemis(v) {
  return withSign(v > 0, Math.round(v)) + " st";
}

export function fmtCents(v) {
  return withSign(v > 0, Math.round(v)) + " ct";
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

// Asks the editor once for the normalised defaults that the Alt-press reset uses.
function loadParameterDefaults() {
  let getDefaults;
  try {
    getDefaults = Juce.getNativeFunction("getParameterDefaults");
  } catch (err) {
    console.warn("getParameterDefaults unavailable:", err);
    return;
  }
  new Promise((resolve) => resolve(getDefaults())).then(
    (answer) => {
      paramDefaults = answer !== null && typeof answer === "object" && !Array.isArray(answer) ? answer : {};
    },
    (err) => console.warn("getParameterDefaults failed:", err));
}

const normalisedOf = (state) => {
  const n = state.getNormalisedValue();
  return Number.isFinite(n) ? clamp(n, 0, 1) : 0;
};

function updateKnobVisual(id) {
  const state = sliderState[id];
  const knob = document.getElementById("knob-" + id);
  const stem = knob && knob.querySelector(".knob-stem");
  if (stem) {
    const angle = KNOB_MIN_DEG + (KNOB_MAX_DEG - KNOB_MIN_DEG) * normalisedOf(state);
    stem.style.transform = "translate(-50%, -100%) rotate(" + angle + "deg)";
  }
  const readout = document.getElementById("val-" + id);
  if (readout && readout.dataset.editing !== "1") readout.textContent = FORMAT[id](state.getScaledValue());
}

// Every value sent from the page lies inside a change gesture, so the host
// records one undoable step per drag, wheel notch, key, reset or typed value.
function sendInGesture(state, normalised) {
  state.sliderDragStarted();
  state.setNormalisedValue(normalised);
  state.sliderDragEnded();
}

function nudge(state, delta, id) {
  sendInGesture(state, clamp(normalisedOf(state) + delta, 0, 1));
  updateKnobVisual(id);
}

// A drag runs from the press to the first release. The pointer is captured, and
// a drag whose release never arrives (the pointer cancelled, capture lost, the
// release reported as a move) still ends, exactly once, so the host's gesture
// closes. The window losing the focus does not end it: in the plug-in's window the
// focus leaves the page and comes back around a press, and the release still comes.
function startDrag(press, id, knob) {
  const state = sliderState[id];
  // Cancelling the press (no text selection, no scrolling on touch) also cancels the
  // focus it would bring, so the knob takes it itself: the arrow keys then move the
  // knob that was pressed. Scrolling it into view would move it under the pointer.
  press.preventDefault();
  knob.focus({ preventScroll: true });
  const startY = press.clientY;
  const startValue = normalisedOf(state);
  state.sliderDragStarted();

  const move = (ev) => {
    if (ev.pointerId !== press.pointerId) return;
    if (showsPrimaryUp(ev)) {
      end();
      return;
    }
    ev.preventDefault();
    state.setNormalisedValue(clamp(startValue + (startY - ev.clientY) / DRAG_TRAVEL_PX, 0, 1));
    updateKnobVisual(id);
  };
  const end = () => {
    window.removeEventListener("pointermove", move);
    window.removeEventListener("pointerup", end);
    window.removeEventListener("pointercancel", end);
    knob.removeEventListener("lostpointercapture", end);
    if (knob.hasPointerCapture(press.pointerId)) knob.releasePointerCapture(press.pointerId);
    state.sliderDragEnded();
  };

  window.addEventListener("pointermove", move);
  window.addEventListener("pointerup", end);
  window.addEventListener("pointercancel", end);
  try {
    knob.setPointerCapture(press.pointerId);
    knob.addEventListener("lostpointercapture", end);
  } catch {
    // A pointer that is already gone cannot be captured; the window listeners still end the drag.
  }
}

function bindKnob(id) {
  const state = Juce.getSliderState(id);
  sliderState[id] = state;
  const redraw = () => updateKnobVisual(id);
  state.valueChangedEvent.addListener(redraw);
  state.propertiesChangedEvent.addListener(redraw);
  redraw();

  const knob = document.getElementById("knob-" + id);
  if (!knob) {
    console.error("Missing knob element: knob-" + id);
    return;
  }
  knob.setAttribute("tabindex", "0");
  knob.setAttribute("role", "slider");

  const cell = knob.closest(".knob-cell") || knob.parentElement;
  const readout = document.getElementById("val-" + id);

  // Alt-press anywhere in the cell resets to the editor's default. It is caught
  // before the knob's own press handler, so no drag starts.
  cell.addEventListener("pointerdown", (ev) => {
    if (!ev.altKey || !isPrimaryPress(ev) || ev.target.closest(".knob-value-input")) return;
    ev.preventDefault();
    ev.stopPropagation();
    const def = paramDefaults[id];
    if (typeof def === "number" && Number.isFinite(def)) {
      sendInGesture(state, clamp(def, 0, 1));
      updateKnobVisual(id);
    }
  }, true);

  knob.addEventListener("pointerdown", (ev) => {
    if (isPrimaryPress(ev)) startDrag(ev, id, knob);
  });

  // A sideways wheel (a tilted wheel, or Shift with the wheel) leaves the knob alone.
  knob.addEventListener("wheel", (ev) => {
    if (ev.deltaY === 0) return;
    ev.preventDefault();
    nudge(state, ev.deltaY < 0 ? NUDGE_STEP : -NUDGE_STEP, id);
  }, { passive: false });

  knob.addEventListener("keydown", (ev) => {
    let delta = 0;
    if (ev.key === "ArrowUp" || ev.key === "ArrowRight") delta = NUDGE_STEP;
    else if (ev.key === "ArrowDown" || ev.key === "ArrowLeft") delta = -NUDGE_STEP;
    else return;
    ev.preventDefault();
    nudge(state, delta, id);
  });

  const openEntry = (ev) => {
    if (ev.altKey) return;
    ev.preventDefault();
    attachValueEntry(readout, state, FORMAT[id]);
  };
  knob.addEventListener("dblclick", openEntry);
  if (readout) readout.addEventListener("dblclick", openEntry);
}

function bindCombo(id) {
  const state = Juce.getComboBoxState(id);
  comboState[id] = state;
  const select = document.getElementById("combo-" + id);
  if (!select) {
    console.error("Missing combo element: combo-" + id);
    return;
  }

  const refresh = () => {
    const choices = state.properties.choices || [];
    if (choices.length > 0 && select.options.length !== choices.length)
      select.replaceChildren(...choices.map((name, i) => new Option(String(name), String(i))));
    const index = state.getChoiceIndex();
    if (index >= 0 && index < select.options.length) select.selectedIndex = index;
    updateDiagram();
  };
  state.valueChangedEvent.addListener(refresh);
  state.propertiesChangedEvent.addListener(refresh);
  refresh();

  // A menu pick is one complete change: no gesture around it.
  select.addEventListener("change", () => state.setChoiceIndex(select.selectedIndex));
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

// Opens a text field over a knob's readout; Enter or leaving the field commits
// the typed value inside one gesture, Escape abandons it.
function attachValueEntry(readout, state, formatter) {
  if (!readout || !formatter || typeof formatter.parse !== "function" || readout.dataset.editing === "1") return;

  const openingText = readout.textContent;
  const ownPosition = readout.style.position;
  const ownColor = readout.style.color;
  const shownColor = getComputedStyle(readout).color;

  const input = document.createElement("input");
  input.type = "text";
  input.className = "knob-value-input";
  input.value = openingText;
  input.spellcheck = false;
  input.autocomplete = "off";
  input.style.color = shownColor;

  // The readout keeps its (now transparent) text, so nothing around it moves.
  readout.dataset.editing = "1";
  readout.style.position = "relative";
  readout.style.color = "transparent";
  readout.appendChild(input);

  let closed = false;
  let settled = false;

  // A press anywhere else commits first, before a drag on another knob begins.
  const pressOutside = (ev) => {
    if (isPrimaryPress(ev) && ev.target !== input) input.blur();
  };

  const close = () => {
    if (closed) return;
    closed = true;
    document.removeEventListener("pointerdown", pressOutside, true);
    delete readout.dataset.editing;
    input.remove();
    readout.style.position = ownPosition;
    readout.style.color = ownColor;
    readout.textContent = formatter(state.getScaledValue());
  };

  const commit = () => {
    if (settled) return;
    settled = true;
    const text = input.value;
    // An untouched field writes nothing back: the readout is rounded.
    if (text !== openingText) {
      const value = formatter.parse(text, openingText, state.properties);
      if (typeof value === "number" && Number.isFinite(value)) {
        const normalised = scaledToNorm(value, state.properties);
        if (Number.isFinite(normalised)) sendInGesture(state, normalised);
      }
    }
    close();
  };

  const abandon = () => {
    settled = true;
    close();
  };

  // Key events stop at the field so typing plays no note and moves no knob.
  // Window-level capture listeners still see them first, so the release of a
  // key that was already playing a note is not lost.
  input.addEventListener("keydown", (ev) => {
    ev.stopPropagation();
    if (ev.key === "Enter") {
      ev.preventDefault();
      commit();
    } else if (ev.key === "Escape") {
      ev.preventDefault();
      abandon();
    }
  });
  input.addEventListener("keyup", (ev) => ev.stopPropagation());
  for (const type of ["pointerdown", "mousedown", "dblclick", "wheel"])
    input.addEventListener(type, (ev) => ev.stopPropagation());
  input.addEventListener("blur", commit);

  document.addEventListener("pointerdown", pressOutside, true);
  input.focus();
  input.select();
}

// ---- Displays ----
// Five canvases redrawn only by the display events, control changes and resizes;
// there is no animation loop. A display event redraws only the canvases whose data
// it changed: everything else a picture depends on (the controls, the canvas size,
// the sample rate, the fonts) redraws through its own listener, so a picture never
// goes stale while the editor keeps sending the same data 30 times a second.

let headline = null;
let scope = null;
let filterAdsr = null;
let ampAdsr = null;
let lfoCv = null;

let lastCurve = null;
let lastSpectrum = null;
let lastScope = null;
const lastEnv = { filterEnv: 0, ampEnv: 0, lfo: 0, lfoPhase: 0 };
// A curve is kept waiting for the spectrum the editor sends right after it, so a tick
// draws the headline once; should no spectrum follow, a zero-delay timer draws it.
let headlineDue = false;
let nyquistHz = 22050;

const DB_MIN = -90;
const DB_MAX = 18;
const FREQ_TICKS = [100, 1000, 10000];
const TICK_FONT = "9px 'EB Garamond', Georgia, 'Times New Roman', serif";

const ADSR_COLORS = {
  filter: { fill: "rgba(232,176,74,0.16)", line: "#e8b04a", head: "#f3cd86" },
  amp: { fill: "rgba(158,196,111,0.16)", line: "#9ec46f", head: "#c4e0a0" },
};

// The processor's rate can change after the window opens (the host prepares it
// later), so the rate is asked again every this many "envUpdate" events.
const SAMPLE_RATE_RECHECK_TICKS = 30;
let envUpdateCount = 0;
let sampleRateFn;
let sampleRateAsking = false;

// Display payloads come from JSON, where a non-finite number arrives as null.
// Anything that is not a finite number counts as missing.
function finiteOrNull(v) {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}

function finiteOr0(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

// Whether two payloads draw the same picture: the same value, or arrays equal element by element.
function samePayload(a, b) {
  if (a === b) return true;
  if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

function seriesOf(payload) {
  return Array.isArray(payload) && payload.length > 0 ? payload : null;
}

// Point i of n lies at i / (n - 1) of the width; a single point spans the width.
function seriesX(i, n, w) {
  return n > 1 ? (i / (n - 1)) * w : 0;
}

// A state's value in the parameter's own units, or null without a state.
function sliderValue(id) {
  const state = sliderState[id];
  return state ? finiteOr0(state.getScaledValue()) : null;
}

function choiceIndex(id) {
  const state = comboState[id];
  return state ? state.getChoiceIndex() : null;
}

function fmtTickHz(f) {
  return f >= 1000 ? `${f / 1000}k` : String(f);
}

function makeCanvas(id) {
  const canvas = document.getElementById(id);
  if (!canvas) {
    console.error("Missing canvas: " + id);
    return null;
  }
  const ctx = canvas.getContext("2d");
  // The CSS size is read here only: a read while drawing would force a layout
  // of the page whenever the diagram has just rewritten a text.
  const handle = { canvas, ctx, w: 0, h: 0 };
  handle.resize = () => {
    const dpr = window.devicePixelRatio || 1;
    handle.w = canvas.clientWidth;
    handle.h = canvas.clientHeight;
    canvas.width = Math.max(1, Math.round(handle.w * dpr));
    canvas.height = Math.max(1, Math.round(handle.h * dpr));
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  };
  handle.resize();
  return handle;
}

function prepareCanvases() {
  headline = makeCanvas("headlineCanvas");
  scope = makeCanvas("scopeCanvas");
  filterAdsr = makeCanvas("filterAdsrCanvas");
  ampAdsr = makeCanvas("ampAdsrCanvas");
  lfoCv = makeCanvas("lfoCanvas");
}

function beginDrawing(cv) {
  cv.ctx.clearRect(0, 0, cv.w, cv.h);
  return [cv.ctx, cv.w, cv.h];
}

function horizontalLine(ctx, w, y, stroke) {
  ctx.strokeStyle = stroke;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, y);
  ctx.lineTo(w, y);
  ctx.stroke();
}

// A polyline through the finite values of arr; a missing value leaves a gap.
function strokeSeries(ctx, arr, w, yOf, stroke) {
  const n = arr.length;
  ctx.strokeStyle = stroke;
  ctx.lineWidth = 2;
  ctx.lineJoin = "round";
  ctx.beginPath();
  let drawing = false;
  for (let i = 0; i < n; i++) {
    const v = finiteOrNull(arr[i]);
    if (v === null) {
      drawing = false;
      continue;
    }
    const x = seriesX(i, n, w);
    const y = yOf(v);
    if (drawing) ctx.lineTo(x, y);
    else ctx.moveTo(x, y);
    drawing = true;
    if (n === 1) ctx.lineTo(w, y);
  }
  ctx.stroke();
}

function drawHeadline() {
  headlineDue = false;
  if (!headline) return;
  const [ctx, w, h] = beginDrawing(headline);
  const yFor = (db) => h - clamp((db - DB_MIN) / (DB_MAX - DB_MIN), 0, 1) * h;

  for (let g = 1; g <= 4; g++) horizontalLine(ctx, w, (h * g) / 5, "rgba(139,115,85,0.16)");

  const spectrum = seriesOf(lastSpectrum);
  if (spectrum) {
    const n = spectrum.length;
    const bw = n > 1 ? w / (n - 1) : w;
    const barW = Math.max(1, bw - 0.5);
    const y0 = h;
    for (let i = 0; i < n; i++) {
      const db = finiteOrNull(spectrum[i]);
      if (db === null) continue;
      const y = yFor(db);
      const barH = Math.max(0, y0 - y);
      if (!(barH > 0)) continue;
      const norm = clamp((db + 100) / 100, 0, 1);
      ctx.fillStyle = `hsl(${90 - 40 * norm}, 55%, ${32 + 28 * norm}%)`;
      ctx.fillRect(i * bw, y, barW, barH);
    }
  }

  ctx.setLineDash([2, 4]);
  horizontalLine(ctx, w, yFor(0), "rgba(232,176,74,0.25)");
  ctx.setLineDash([]);

  const curve = seriesOf(lastCurve);
  if (curve) strokeSeries(ctx, curve, w, yFor, "#e8b04a");

  const logRange = Math.log(nyquistHz / 20);
  ctx.strokeStyle = "rgba(139,115,85,0.22)";
  ctx.lineWidth = 1;
  ctx.fillStyle = "rgba(210,190,150,0.7)";
  ctx.font = TICK_FONT;
  ctx.textAlign = "center";
  for (const f of FREQ_TICKS) {
    if (!(f < nyquistHz)) continue;
    const x = (Math.log(f / 20) / logRange) * w;
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, h - 11);
    ctx.stroke();
    ctx.fillText(fmtTickHz(f), x, h - 2);
  }
}

function drawScope(arr) {
  lastScope = arr;
  if (!scope) return;
  const [ctx, w, h] = beginDrawing(scope);
  horizontalLine(ctx, w, h / 2, "rgba(139,115,85,0.25)");
  const points = seriesOf(arr);
  if (points) strokeSeries(ctx, points, w, (v) => h / 2 - v * (h / 2 - 3), "#9ec46f");
}

// Times of 0..5 s take 0..1 of the width, square-root compressed, against a
// fixed plateau of 0.7, so short and long envelopes both stay readable.
function envShapePoints(a, d, s, r, w, h) {
  const pad = 4;
  const innerW = w - 8;
  const innerH = h - 8;
  const weight = (t) => Math.sqrt(Math.max(0, finiteOr0(t)) / 5);
  const aW = weight(a);
  const dW = weight(d);
  const sW = 0.7;
  const rW = weight(r);
  let total = aW + dW + sW + rW;
  if (!Number.isFinite(total)) total = 1;
  const sx = innerW / total;
  const y = (level) => pad + innerH * (1 - clamp(finiteOr0(level), 0, 1));
  let x = pad;
  const points = [[x, y(0)]];
  x += aW * sx;
  points.push([x, y(1)]);
  x += dW * sx;
  points.push([x, y(s)]);
  x += sW * sx;
  points.push([x, y(s)]);
  x += rW * sx;
  points.push([x, y(0)]);
  return points;
}

function drawOneAdsr(cv, prefix, live, color) {
  if (!cv) return;
  const [ctx, w, h] = beginDrawing(cv);
  const pts = envShapePoints(
    sliderValue(prefix + "Attack") ?? 0,
    sliderValue(prefix + "Decay") ?? 0,
    sliderValue(prefix + "Sustain") ?? 0,
    sliderValue(prefix + "Release") ?? 0,
    w,
    h
  );
  const base = h - 4;

  ctx.beginPath();
  ctx.moveTo(pts[0][0], base);
  for (const [x, y] of pts) ctx.lineTo(x, y);
  ctx.lineTo(pts[pts.length - 1][0], base);
  ctx.closePath();
  ctx.fillStyle = color.fill;
  ctx.fill();

  ctx.beginPath();
  pts.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
  ctx.strokeStyle = color.line;
  ctx.lineWidth = 2;
  ctx.lineJoin = "round";
  ctx.stroke();

  // The marker shows the level only; its height is the envelope's live output.
  const y = 4 + (h - 8) * (1 - clamp(live, 0, 1));
  ctx.setLineDash([3, 3]);
  ctx.strokeStyle = color.head;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(0, y);
  ctx.lineTo(w, y);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.fillStyle = color.head;
  ctx.beginPath();
  ctx.arc(w - 6, y, 3.2, 0, Math.PI * 2);
  ctx.fill();
}

const drawFilterAdsr = () => drawOneAdsr(filterAdsr, "filter", lastEnv.filterEnv, ADSR_COLORS.filter);
const drawAmpAdsr = () => drawOneAdsr(ampAdsr, "amp", lastEnv.ampEnv, ADSR_COLORS.amp);

function drawDualAdsr() {
  drawFilterAdsr();
  drawAmpAdsr();
}

function lfoShapeValue(shape, p) {
  switch (shape) {
    case 0:
      if (p < 0.25) return 4 * p;
      if (p < 0.75) return 2 - 4 * p;
      return 4 * p - 4;
    case 1:
      return p < 0.5 ? 1 : -1;
    case 2:
      return 1 - 2 * p;
    default:
      return 0;
  }
}

// A fixed picture of sample-and-hold: the real levels are random.
const SH_STEPS = [0.55, -0.7, 0.2, -0.3];

function drawLfo() {
  if (!lfoCv) return;
  const [ctx, w, h] = beginDrawing(lfoCv);
  const pad = 4;
  const innerW = w - 8;
  const innerH = h - 8;
  const yFor = (v) => pad + innerH * (1 - (clamp(v, -1, 1) + 1) / 2);
  const shape = choiceIndex("lfoShape") ?? 0;

  horizontalLine(ctx, w, yFor(0), "rgba(139,115,85,0.25)");

  ctx.strokeStyle = "#e8b04a";
  ctx.lineWidth = 2;
  ctx.lineJoin = "round";
  ctx.beginPath();
  if (shape === 3) {
    SH_STEPS.forEach((level, i) => {
      const x0 = pad + (i / 4) * innerW;
      const x1 = pad + ((i + 1) / 4) * innerW;
      if (i === 0) ctx.moveTo(x0, yFor(level));
      else ctx.lineTo(x0, yFor(level));
      ctx.lineTo(x1, yFor(level));
    });
  } else {
    for (let i = 0; i <= 96; i++) {
      const p = i / 96;
      const x = pad + p * innerW;
      const y = yFor(lfoShapeValue(shape, p));
      if (i === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
  }
  ctx.stroke();

  const p = clamp(lastEnv.lfoPhase, 0, 1);
  const v = shape === 3 ? lastEnv.lfo : lfoShapeValue(shape, p);
  ctx.fillStyle = "#f3cd86";
  ctx.beginPath();
  ctx.arc(pad + p * innerW, yFor(v), 3.2, 0, Math.PI * 2);
  ctx.fill();
}

const ENVELOPE_IDS = [
  "filterAttack", "filterDecay", "filterSustain", "filterRelease",
  "ampAttack", "ampDecay", "ampSustain", "ampRelease",
];

function listenTo(state, fn) {
  if (!state) return;
  state.valueChangedEvent.addListener(fn);
  state.propertiesChangedEvent.addListener(fn);
}

function bindDisplayListeners() {
  listenTo(comboState.lfoShape, drawLfo);
  for (const id of ENVELOPE_IDS) listenTo(sliderState[id], drawDualAdsr);
}

function onEnvUpdate(payload) {
  if (payload) {
    const { filterEnv, ampEnv, lfo, lfoPhase } = lastEnv;
    lastEnv.filterEnv = finiteOr0(payload.filterEnv);
    lastEnv.ampEnv = finiteOr0(payload.ampEnv);
    lastEnv.lfo = finiteOr0(payload.lfo);
    lastEnv.lfoPhase = finiteOr0(payload.lfoPhase);
    if (lastEnv.filterEnv !== filterEnv) drawFilterAdsr();
    if (lastEnv.ampEnv !== ampEnv) drawAmpAdsr();
    if (lastEnv.lfo !== lfo || lastEnv.lfoPhase !== lfoPhase) drawLfo();
  }
  updateDiagram();
  if (++envUpdateCount % SAMPLE_RATE_RECHECK_TICKS === 0) askSampleRate(false);
}

function setupVizEvents() {
  const backend = window.__JUCE__ && window.__JUCE__.backend;
  if (!backend) {
    console.error("window.__JUCE__.backend unavailable — viz events will not arrive.");
    return;
  }
  backend.addEventListener("filterCurveUpdate", (payload) => {
    if (samePayload(payload, lastCurve)) return;
    lastCurve = payload;
    if (headlineDue) return;
    headlineDue = true;
    setTimeout(() => {
      if (headlineDue) drawHeadline();
    }, 0);
  });
  backend.addEventListener("spectrumUpdate", (payload) => {
    if (!samePayload(payload, lastSpectrum)) {
      lastSpectrum = payload;
      headlineDue = true;
    }
    if (headlineDue) drawHeadline();
  });
  backend.addEventListener("scopeUpdate", (payload) => {
    if (!samePayload(payload, lastScope)) drawScope(payload);
  });
  backend.addEventListener("envUpdate", onEnvUpdate);
}

function redrawAll() {
  drawHeadline();
  drawDualAdsr();
  drawLfo();
  if (lastScope) drawScope(lastScope);
}

// Each canvas that exists, with the drawing that repaints it from the kept data.
function canvasRedraws() {
  return [
    [headline, drawHeadline],
    [scope, () => drawScope(lastScope)],
    [filterAdsr, drawDualAdsr],
    [ampAdsr, drawDualAdsr],
    [lfoCv, drawLfo],
  ].filter(([cv]) => cv);
}

function resizeAll() {
  for (const cv of [headline, scope, filterAdsr, ampAdsr, lfoCv]) if (cv) cv.resize();
  redrawAll();
}

// A window moved to a screen of another pixel ratio fires no resize event, and
// its canvases would stay at the old density.
function followPixelRatio() {
  if (typeof window.matchMedia !== "function") return;
  const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  query.addEventListener(
    "change",
    () => {
      resizeAll();
      followPixelRatio();
    },
    { once: true }
  );
}

function rewireResize() {
  window.addEventListener("resize", resizeAll);
  followPixelRatio();

  // A frame can change size without the window doing so (a caption that wraps in
  // another language), which would leave its picture stretched.
  if (typeof ResizeObserver === "undefined") return;
  const redrawOf = new Map();
  for (const [cv, redraw] of canvasRedraws())
    if (cv.canvas.parentElement) redrawOf.set(cv.canvas.parentElement, [cv, redraw]);
  const observer = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const [cv, redraw] = redrawOf.get(entry.target);
      cv.resize();
      redraw();
    }
  });
  for (const frame of redrawOf.keys()) observer.observe(frame);
}

// Asks the editor for its sample rate, which places the frequency ticks. At most
// one question is outstanding, since an unanswered one never settles.
function askSampleRate(alwaysRedraw) {
  if (sampleRateAsking) return;
  try {
    if (sampleRateFn === undefined) sampleRateFn = Juce.getNativeFunction("getSampleRate");
    sampleRateAsking = true;
    Promise.resolve(sampleRateFn())
      .then((rate) => {
        const before = nyquistHz;
        if (typeof rate === "number" && Number.isFinite(rate) && rate > 0) nyquistHz = rate / 2;
        if (alwaysRedraw || nyquistHz !== before) drawHeadline();
      })
      .catch(() => {})
      .finally(() => {
        sampleRateAsking = false;
      });
  } catch {
    sampleRateAsking = false;
  }
}

function fetchSampleRate() {
  askSampleRate(true);
}

// Unchanged display data draws nothing, so a picture changed from outside has to be
// drawn again here: the headline's labels once a web font has loaded, and a canvas
// whose lost context comes back blank.
function redrawOnOutsideChanges() {
  document.fonts?.addEventListener("loadingdone", drawHeadline);
  for (const [cv, redraw] of canvasRedraws()) cv.canvas.addEventListener("contextrestored", redraw);
}

// ---- Diagram ----
// The signal-path SVG is fixed markup; updateDiagram only rewrites its texts,
// inline styles and the readouts beside it.

const WAVE_NAMES = ["Saw", "Square", "Triangle", "Sine"];
const WAVE_SHORT = ["Saw", "Sqr", "Tri", "Sin"];
const LFO_SHAPE_NAMES = ["Triangle", "Square", "Saw", "S&H"];
const TYPE_SHORT = ["LP", "HP", "BP", "Notch"];
const TYPE_LONG = ["low-pass", "high-pass", "band-pass", "notch"];
const SLOPE_SHORT = ["6 dB", "12 dB", "24 dB"];
const SLOPE_DBOCT = ["6", "12", "24"];

const ENV_ROUTE_UP = "#e8b04a";
const ENV_ROUTE_DOWN = "#7fa6d4";

function pickLabel(table, i) {
  return Number.isInteger(i) && i >= 0 && i < table.length ? table[i] : "";
}

// What this section last wrote to each element's inline style, by property: a write
// parses its value even when it sets what is already there, and this runs on every
// display tick. Nothing else writes these styles.
const writtenStyles = new WeakMap();

function setStyle(el, property, value) {
  let written = writtenStyles.get(el);
  if (!written) writtenStyles.set(el, (written = {}));
  if (written[property] === value) return;
  written[property] = value;
  el.style[property] = value;
}

function styleRoute(line, head, m) {
  const opacity = (0.15 + 0.85 * m).toFixed(2);
  if (line) {
    setStyle(line, "opacity", opacity);
    setStyle(line, "strokeWidth", (1 + 3 * m).toFixed(2));
  }
  if (head) setStyle(head, "opacity", opacity);
}

// Rewriting an unchanged text would still send the page through layout, and
// this runs on every display tick.
function setText(el, text) {
  if (el.textContent !== text) el.textContent = text;
}

function setBrightness(el, b) {
  if (el) setStyle(el, "filter", `brightness(${b.toFixed(2)})`);
}

const DIAGRAM_SLIDER_IDS = [
  "cutoff", "resonance", "filterEnvAmount", "osc2Level", "lfoRate", "lfoToCutoff", "lfoToPitch", "lfoToPw",
];

function bindDiagramListeners() {
  for (const id of DIAGRAM_SLIDER_IDS) listenTo(sliderState[id], updateDiagram);
}

function updateDiagram() {
  const el = (id) => document.getElementById(id);
  const oscWave = choiceIndex("oscWave");
  const oscText = el("oscModeText");
  if (oscText && oscWave !== null) {
    const level2 = sliderValue("osc2Level") ?? 0;
    const osc2Wave = choiceIndex("osc2Wave");
    setText(
      oscText,
      level2 > 0 && osc2Wave !== null
        ? pickLabel(WAVE_SHORT, oscWave) + "+" + pickLabel(WAVE_SHORT, osc2Wave)
        : pickLabel(WAVE_NAMES, oscWave)
    );
  }

  // Two semitones of pitch depth count as a full-weight route.
  const toOsc = Math.max(
    Math.min(1, (sliderValue("lfoToPitch") ?? 0) / 2),
    clamp(sliderValue("lfoToPw") ?? 0, 0, 1)
  );
  styleRoute(el("arrowLfoOsc"), el("arrowLfoOscHead"), clamp(toOsc, 0, 1));
  styleRoute(el("arrowLfoFilt"), el("arrowLfoFiltHead"), clamp(sliderValue("lfoToCutoff") ?? 0, 0, 1));

  setBrightness(el("nodeLfo"), 0.9 + 0.35 * clamp(lastEnv.lfo, 0, 1));

  const lfoShape = choiceIndex("lfoShape");
  const lfoRate = sliderValue("lfoRate");
  const lfoMeta = el("lfoMeta");
  if (lfoMeta && lfoShape !== null && lfoRate !== null) {
    const vars = { shape: pickLabel(LFO_SHAPE_NAMES, lfoShape), rate: fmtLfoHz(lfoRate) };
    if (lfoMeta.getAttribute("data-i18n") !== "label.lfoMeta" || lfoMeta.getAttribute("data-i18n-vars") !== JSON.stringify(vars))
      setLabel(lfoMeta, "label.lfoMeta", vars);
  }

  const type = choiceIndex("filterType");
  const slope = choiceIndex("filterSlope");
  const filterText = el("filterModeText");
  if (filterText && type !== null && slope !== null)
    setText(filterText, (pickLabel(SLOPE_SHORT, slope) + " " + pickLabel(TYPE_SHORT, type)).trim());

  const envAmount = sliderValue("filterEnvAmount");
  if (envAmount !== null) {
    const m = Math.min(1, Math.abs(envAmount));
    const colour = envAmount >= 0 ? ENV_ROUTE_UP : ENV_ROUTE_DOWN;
    const opacity = (0.2 + 0.8 * m).toFixed(2);
    const line = el("arrowFiltEnv");
    const head = el("arrowFiltEnvHead");
    if (line) {
      setStyle(line, "strokeWidth", (1 + 4 * m).toFixed(2));
      setStyle(line, "opacity", opacity);
      setStyle(line, "stroke", colour);
    }
    if (head) {
      setStyle(head, "opacity", opacity);
      setStyle(head, "fill", colour);
    }
  }

  setBrightness(el("nodeVca"), 0.85 + 0.6 * clamp(lastEnv.ampEnv, 0, 1));
  setBrightness(el("nodeFilter"), 0.9 + 0.5 * clamp(lastEnv.filterEnv, 0, 1));

  const cutoff = sliderValue("cutoff");
  const readCutoff = el("readCutoff");
  if (readCutoff && cutoff !== null) setText(readCutoff, fmtHz(cutoff));
  const resonance = sliderValue("resonance");
  const readRes = el("readRes");
  if (readRes && resonance !== null) setText(readRes, resonance.toFixed(2));
  const routeMeta = el("routeMeta");
  if (routeMeta && type !== null && slope !== null)
    setText(routeMeta, pickLabel(TYPE_LONG, type) + " · " + pickLabel(SLOPE_DBOCT, slope) + " dB/oct");
}

// ---- Help and settings ----

const TIPS_STORAGE_KEY = "mglen.tipsEnabled";
const TIP_OFFSET_X = 14;
const TIP_OFFSET_Y = 16;
const TIP_FLIP_GAP_Y = 12;
const TIP_EDGE_MARGIN = 8;

let tipsEnabled = true;
let hideTooltip = () => {};

function setupSettingsPopover() {
  const gear = document.getElementById("gear-btn");
  const panel = document.getElementById("settings-popover");
  if (!gear || !panel) {
    console.warn("Settings popover missing — language selector unavailable");
    return;
  }

  const isOpen = () => !panel.hidden;
  const setOpen = (open) => {
    panel.hidden = !open;
    gear.setAttribute("aria-expanded", String(open));
  };

  gear.addEventListener("click", (event) => {
    event.stopPropagation();
    setOpen(!isOpen());
  });

  // Closing on the press rather than the click clears the panel before a drag on a
  // knob underneath begins.
  document.addEventListener("pointerdown", (event) => {
    if (!isOpen()) return;
    const target = event.target;
    if (target instanceof Node && (panel.contains(target) || gear.contains(target))) return;
    setOpen(false);
  });

  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || !isOpen()) return;
    setOpen(false);
    gear.focus();
  });

  setOpen(false);
}

function applyTipsEnabled(on) {
  tipsEnabled = Boolean(on);
  if (!tipsEnabled) hideTooltip();
  const toggle = document.getElementById("help-toggle");
  if (!toggle) return;
  toggle.setAttribute("aria-pressed", String(tipsEnabled));
  if (tipsEnabled) setLabel(toggle, "ui.on");
  else setLabel(toggle, "ui.off");
}

function setupTipsToggle() {
  const toggle = document.getElementById("help-toggle");
  if (!toggle) {
    console.error("Missing help-toggle element");
    return;
  }

  let stored = null;
  try {
    stored = window.localStorage.getItem(TIPS_STORAGE_KEY);
  } catch {
    stored = null;
  }
  applyTipsEnabled(stored !== "false");

  toggle.addEventListener("click", () => {
    applyTipsEnabled(!tipsEnabled);
    try {
      window.localStorage.setItem(TIPS_STORAGE_KEY, String(tipsEnabled));
    } catch {
      // Storage may be disabled or full; the switch still holds for this page.
    }
  });
}

function setupTooltips() {
  const tooltip = document.getElementById("tooltip");
  if (!tooltip) return;

  let active = null;

  const anchorOf = (target) => (target instanceof Element ? target.closest("[data-tip]") : null);

  const position = (x, y) => {
    // Measured at the viewport's corner: a fixed box shrinks to the room left of its
    // current spot, so measuring it where it last stood could give a narrower width.
    tooltip.style.left = "0px";
    tooltip.style.top = "0px";
    const { width, height } = tooltip.getBoundingClientRect();
    let left = x + TIP_OFFSET_X;
    let top = y + TIP_OFFSET_Y;
    if (left + width > window.innerWidth - TIP_EDGE_MARGIN) left = x - width - TIP_OFFSET_X;
    if (top + height > window.innerHeight - TIP_EDGE_MARGIN) top = y - height - TIP_FLIP_GAP_Y;
    tooltip.style.left = `${Math.max(TIP_EDGE_MARGIN, left)}px`;
    tooltip.style.top = `${Math.max(TIP_EDGE_MARGIN, top)}px`;
  };

  const show = (anchor, x, y) => {
    if (!tipsEnabled) return;
    const title = anchor.getAttribute("data-tip-title") ?? "";
    const body = anchor.getAttribute("data-tip") ?? "";
    if (!title && !body) return;
    const parts = [];
    if (title) {
      const titleEl = document.createElement("span");
      titleEl.className = "tip-title";
      titleEl.textContent = title;
      parts.push(titleEl);
    }
    if (body) parts.push(document.createTextNode(body));
    tooltip.replaceChildren(...parts);
    tooltip.classList.add("show");
    tooltip.setAttribute("aria-hidden", "false");
    position(x, y);
  };

  const hide = () => {
    tooltip.classList.remove("show");
    tooltip.setAttribute("aria-hidden", "true");
    active = null;
  };
  hideTooltip = hide;

  document.addEventListener("pointerover", (event) => {
    const anchor = anchorOf(event.target);
    if (!anchor || anchor === active) return;
    active = anchor;
    show(anchor, event.clientX, event.clientY);
  });

  document.addEventListener("pointermove", (event) => {
    if (active && anchorOf(event.target) === active) position(event.clientX, event.clientY);
  });

  document.addEventListener("pointerout", (event) => {
    if (!active) return;
    const entered = event.relatedTarget;
    if (entered instanceof Node && active.contains(entered)) return;
    hide();
  });

  document.addEventListener("pointerdown", hide);

  document.addEventListener("focusin", (event) => {
    const anchor = anchorOf(event.target);
    if (!anchor) return;
    active = anchor;
    const box = anchor.getBoundingClientRect();
    show(anchor, box.left + box.width / 2, box.bottom);
  });

  document.addEventListener("focusout", hide);

  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") hide();
  });
}

// ---- Tour ----

const showRestingCaption = (el) => setLabel(el, "label.captionDefault");

// Each writer names its key in full, so every caption key in use can be read off this table.
const LESSON_CAPTION_WRITERS = new Map([
  ["Saw Sweep", (el) => setLabel(el, "label.captionSawSweep")],
  ["Pluck", (el) => setLabel(el, "label.captionPluck")],
  ["Brass Stab", (el) => setLabel(el, "label.captionBrass")],
  ["Sweep Pad", (el) => setLabel(el, "label.captionSweep")],
  ["Acid Bass", (el) => setLabel(el, "label.captionAcid")],
  ["Square Bass", (el) => setLabel(el, "label.captionSquareBass")],
  ["Noise Wind", (el) => setLabel(el, "label.captionNoiseWind")],
  ["Self-Oscillation", (el) => setLabel(el, "label.captionSelfOsc")],
  ["PWM Pad", (el) => setLabel(el, "label.captionPwm")],
  ["Vibrato Lead", (el) => setLabel(el, "label.captionVibrato")],
  ["Wobble Bass", (el) => setLabel(el, "label.captionWobble")],
  ["Detuned Saws", (el) => setLabel(el, "label.captionDetuned")],
]);

let applyPresetFn = null;

// The caption and highlight change only once the editor has answered, so they
// never announce a preset that is not in place yet.
async function applyLesson(name) {
  if (applyPresetFn) {
    try {
      await applyPresetFn(name);
    } catch (err) {
      console.error("[Mossglen] applyFactoryPreset failed:", err);
    }
  }
  const caption = document.getElementById("tourCaption");
  if (caption) (LESSON_CAPTION_WRITERS.get(name) ?? showRestingCaption)(caption);
  for (const button of document.querySelectorAll(".tour-btn"))
    button.classList.toggle("active", button.dataset.preset === name);
}

function setupPresets() {
  try {
    applyPresetFn = Juce.getNativeFunction("applyFactoryPreset");
  } catch (err) {
    console.warn("applyFactoryPreset unavailable:", err);
  }
  for (const button of document.querySelectorAll(".tour-btn"))
    button.addEventListener("click", () => applyLesson(button.dataset.preset));
}

// ---- Keyboard ----

const KB_LOW = 48;
const KB_HIGH = 72;
const BLACK_OFFSETS = new Set([1, 3, 6, 8, 10]);
// Looked up by the character a key types, not by its position, so the letters
// shown on the keys stay true on any keyboard layout.
const QWERTY = new Map([
  ["a", 60], ["w", 61], ["s", 62], ["e", 63], ["d", 64], ["f", 65], ["t", 66],
  ["g", 67], ["y", 68], ["h", 69], ["u", 70], ["j", 71], ["k", 72],
]);
const NOTE_ON_VELOCITY = 0.8;
const TEXT_ENTRY_TAGS = new Set(["SELECT", "INPUT", "TEXTAREA"]);

const keyEls = new Map();
const heldNotes = new Set();
// One note per pointer, so a second finger neither strands nor steals the first one's note.
const pointerNotes = new Map();
let uiMidiFn = null;

function noteOn(note, velocity = NOTE_ON_VELOCITY) {
  if (note < 0 || note > 127 || heldNotes.has(note)) return;
  heldNotes.add(note);
  uiMidiFn?.(note, true, velocity);
  keyEls.get(note)?.classList.add("active");
}

function noteOff(note) {
  if (!heldNotes.delete(note)) return;
  uiMidiFn?.(note, false, 0);
  keyEls.get(note)?.classList.remove("active");
}

function releaseAllNotes() {
  pointerNotes.clear();
  for (const note of [...heldNotes]) noteOff(note);
}

// Some synthetic key events (form autofill) carry no key text.
function noteForKey(e) {
  return typeof e.key === "string" ? QWERTY.get(e.key.toLowerCase()) : undefined;
}

function keyNoteAt(keyboard, el) {
  const key = el instanceof Element ? el.closest(".key") : null;
  return key && keyboard.contains(key) ? Number(key.dataset.note) : null;
}

function buildKey(note) {
  const key = document.createElement("div");
  key.className = BLACK_OFFSETS.has(note % 12) ? "key key-black" : "key key-white";
  key.dataset.note = String(note);
  for (const [letter, mapped] of QWERTY) {
    if (mapped !== note) continue;
    const label = document.createElement("span");
    label.className = "key-label";
    label.textContent = letter.toUpperCase();
    key.append(label);
    break;
  }
  keyEls.set(note, key);
  return key;
}

function placeBlackKeys() {
  for (const [note, key] of keyEls) {
    if (!key.classList.contains("key-black")) continue;
    const below = keyEls.get(note - 1);
    key.style.left = `${below.offsetLeft + below.offsetWidth - key.offsetWidth / 2}px`;
  }
}

// Two fingers may hold one key: its note ends with the last of them.
function heldByPointer(note) {
  for (const held of pointerNotes.values()) if (held === note) return true;
  return false;
}

// Moves one pointer off its note, which stops unless another pointer still holds it.
function leavePointerNote(pointerId) {
  const note = pointerNotes.get(pointerId);
  pointerNotes.delete(pointerId);
  if (!heldByPointer(note)) noteOff(note);
}

function wirePointer(keyboard) {
  const endPointer = (e) => {
    if (pointerNotes.has(e.pointerId)) leavePointerNote(e.pointerId);
  };

  keyboard.addEventListener("pointerdown", (e) => {
    const note = keyNoteAt(keyboard, e.target);
    if (note === null || !isPrimaryPress(e)) return;
    e.preventDefault();
    endPointer(e);
    // Capture keeps the release coming to us wherever the pointer goes, and ends in
    // lostpointercapture if the browser takes the pointer away instead.
    try {
      keyboard.setPointerCapture(e.pointerId);
    } catch {
      // The pointer is already gone; the window's pointerup still ends the note.
    }
    pointerNotes.set(e.pointerId, note);
    noteOn(note);
  });

  // A captured pointer (and any touch pointer) gets no pointerover on other keys,
  // so the key under the pointer is found from its position.
  keyboard.addEventListener("pointermove", (e) => {
    const held = pointerNotes.get(e.pointerId);
    if (held === undefined) return;
    const note = keyNoteAt(keyboard, document.elementFromPoint(e.clientX, e.clientY));
    if (note === null || note === held) return;
    leavePointerNote(e.pointerId);
    pointerNotes.set(e.pointerId, note);
    noteOn(note);
  });

  keyboard.addEventListener("lostpointercapture", endPointer);
  window.addEventListener("pointerup", endPointer);
  window.addEventListener("pointercancel", endPointer);
  // Seen first, so that a move that shows the primary button up glides nowhere.
  for (const type of ["pointerdown", "pointermove"])
    window.addEventListener(type, (e) => {
      if (showsPrimaryUp(e)) endPointer(e);
    }, true);
}

function wireComputerKeys() {
  const typingFocused = () => TEXT_ENTRY_TAGS.has(document.activeElement?.tagName);

  window.addEventListener("keydown", (e) => {
    if (e.repeat || e.metaKey || e.ctrlKey || e.altKey || typingFocused()) return;
    const note = noteForKey(e);
    if (note === undefined) return;
    noteOn(note);
    e.preventDefault();
  });

  // Releases skip the focus test and run in the capture phase, so a key let go
  // while a field has the focus still ends its note and no field can swallow it.
  window.addEventListener(
    "keyup",
    (e) => {
      const note = noteForKey(e);
      if (note !== undefined) noteOff(note);
    },
    true,
  );

  // A key-up that happens while the page is not focused never reaches it, so the
  // computer keys' notes end when the window loses the focus. Only the window's own
  // blur counts; focus moving between elements does not. A pointer's note goes on:
  // its release comes to the page wherever the focus is, and the focus leaves the
  // plug-in's window and comes back around a press.
  window.addEventListener("blur", (e) => {
    if (e.target !== window) return;
    for (const note of [...heldNotes]) if (!heldByPointer(note)) noteOff(note);
  });
  window.addEventListener("pagehide", releaseAllNotes);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) releaseAllNotes();
  });
}

function setupKeyboard() {
  const keyboard = document.getElementById("keyboard");
  if (!keyboard) return;

  try {
    uiMidiFn = Juce.getNativeFunction("uiMidi");
  } catch (err) {
    console.warn("uiMidi unavailable:", err);
  }

  const blackKeys = [];
  for (let note = KB_LOW; note <= KB_HIGH; ++note) {
    const key = buildKey(note);
    if (key.classList.contains("key-black")) blackKeys.push(key);
    else keyboard.append(key);
  }
  keyboard.append(...blackKeys);

  // Observing the keyboard rather than the window also catches width changes that
  // come without a window resize, such as the frame's scroll bar appearing. An
  // engine without the observer places the keys once laid out and on window resizes.
  if (typeof ResizeObserver === "undefined") {
    requestAnimationFrame(placeBlackKeys);
    window.addEventListener("resize", placeBlackKeys);
  } else {
    new ResizeObserver(placeBlackKeys).observe(keyboard);
  }

  wirePointer(keyboard);
  wireComputerKeys();
}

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
  quietOtherButtons();
  prepareCanvases();
  loadParameterDefaults();
  for (const id of SLIDER_IDS) bindKnob(id);
  for (const id of COMBO_IDS) bindCombo(id);
  bindDiagramListeners();
  bindDisplayListeners();
  runGuarded("settings popover init failed:", setupSettingsPopover);
  runGuarded("i18n init failed:", initI18n);
  runGuarded("tips toggle init failed:", setupTipsToggle);
  setupTooltips();
  setupPresets();
  setupKeyboard();
  setupVizEvents();
  rewireResize();
  redrawOnOutsideChanges();
  fetchSampleRate();
  updateDiagram();
  drawDualAdsr();
  drawLfo();
  drawHeadline();
  drawScope(new Array(128).fill(0));
}

if (document.readyState === "loading")
  document.addEventListener("DOMContentLoaded", boot);
else
  boot();
