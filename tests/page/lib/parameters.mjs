// The plug-in's 31 parameters as the editor's relays report them: the range of
// each numeric one (start, end, skew, interval) and the choices of each menu,
// with the default in the parameter's own units. Kept in the editor's order.

const fraction = { start: 0, end: 1, skew: 1, interval: 0.0001 };
const envelopeTime = { start: 0, end: 5, skew: 0.35, interval: 0.0001 };
const waves = ["Saw", "Square", "Triangle", "Sine"];

export const SLIDERS = {
  pulseWidth: { start: 0.05, end: 0.95, skew: 1, interval: 0.0001, default: 0.5, label: "" },
  subLevel: { ...fraction, default: 0, label: "" },
  noiseLevel: { ...fraction, default: 0, label: "" },
  osc2Coarse: { start: -24, end: 24, skew: 1, interval: 1, default: 0, label: "st" },
  osc2Fine: { start: -50, end: 50, skew: 1, interval: 0.1, default: 0, label: "ct" },
  osc2Level: { ...fraction, default: 0, label: "" },
  cutoff: { start: 20, end: 20000, skew: 0.25, interval: 0, default: 2000, label: "Hz" },
  resonance: { ...fraction, default: 0.1, label: "" },
  filterEnvAmount: { start: -1, end: 1, skew: 1, interval: 0.0001, default: 0.5, label: "" },
  keyTrack: { ...fraction, default: 0, label: "" },
  velToFilter: { ...fraction, default: 0, label: "" },
  lfoRate: { start: 0.02, end: 20, skew: 0.3, interval: 0, default: 2, label: "Hz" },
  lfoToCutoff: { ...fraction, default: 0, label: "" },
  lfoToPitch: { start: 0, end: 12, skew: 0.4, interval: 0, default: 0, label: "st" },
  lfoToPw: { ...fraction, default: 0, label: "" },
  filterAttack: { ...envelopeTime, default: 0.005, label: "s" },
  filterDecay: { ...envelopeTime, default: 0.3, label: "s" },
  filterSustain: { ...fraction, default: 0.4, label: "" },
  filterRelease: { ...envelopeTime, default: 0.2, label: "s" },
  ampAttack: { ...envelopeTime, default: 0.005, label: "s" },
  ampDecay: { ...envelopeTime, default: 0.3, label: "s" },
  ampSustain: { ...fraction, default: 0.8, label: "" },
  ampRelease: { ...envelopeTime, default: 0.1, label: "s" },
  glide: { start: 0, end: 1, skew: 0.5, interval: 0.0001, default: 0, label: "s" },
  outputLevel: { start: -60, end: 0, skew: 1, interval: 0.1, default: -6, label: "dB" },
};

export const COMBOS = {
  oscWave: { choices: waves, default: 0 },
  osc2Wave: { choices: waves, default: 0 },
  filterType: { choices: ["Low-pass", "High-pass", "Band-pass", "Notch"], default: 0 },
  filterSlope: { choices: ["6 dB/oct", "12 dB/oct", "24 dB/oct"], default: 2 },
  lfoShape: { choices: ["Triangle", "Square", "Saw", "S&H"], default: 0 },
  voiceMode: { choices: ["Poly", "Mono", "Legato"], default: 0 },
};

// The normalised form of a value, as the parameter's range converts it.
export function toNormalised(range, value) {
  const t = (value - range.start) / (range.end - range.start);
  return Math.pow(Math.min(1, Math.max(0, t)), range.skew);
}

// What "getParameterDefaults" answers: every parameter ID with its normalised default.
export function normalisedDefaults() {
  const out = {};
  for (const [id, r] of Object.entries(SLIDERS)) out[id] = toNormalised(r, r.default);
  for (const [id, c] of Object.entries(COMBOS)) out[id] = c.default / (c.choices.length - 1);
  return out;
}
