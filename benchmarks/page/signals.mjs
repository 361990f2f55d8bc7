// Display payloads of a held saw through the filter, worked out the way the
// editor's analyser works them out, for pictures and the page benchmark.

const N_SCOPE = 1024;
const N_FFT = 4096;

function lowpass24(f, sr, cutoff, k) {
  const tc = Math.tan((Math.PI * cutoff) / sr);
  const g = Math.tan((Math.PI * Math.min(f, sr / 2 - 1)) / sr) / tc;
  const h = g * g;
  const d = Math.sqrt((1 - h) ** 2 + (g * k) ** 2);
  return (1 / d) ** 2;
}

export function axisHz(i, sr) {
  return 20 * Math.pow(sr / 2 / 20, i / 255);
}

export function filterCurve(sr, cutoff, k) {
  const out = [];
  for (let i = 0; i < 256; i++) {
    const m = lowpass24(Math.max(1, Math.min(axisHz(i, sr), sr / 2 - 1)), sr, cutoff, k);
    out.push(Math.max(-120, 20 * Math.log10(m + 1e-9)));
  }
  return out;
}

// The band-limited saw's harmonics, each scaled by the filter's magnitude.
function sawSamples(n, sr, f0, cutoff, k, gain) {
  const partials = [];
  for (let h = 1; h * f0 < sr / 2; h++)
    partials.push([h, ((2 / Math.PI) * gain * lowpass24(h * f0, sr, cutoff, k)) / h]);
  const out = new Float64Array(n);
  for (let t = 0; t < n; t++) {
    let s = 0;
    for (const [h, a] of partials) s += (h % 2 ? a : -a) * Math.sin((2 * Math.PI * h * f0 * t) / sr);
    out[t] = s;
  }
  return out;
}

export function scopePoints(sr, f0, cutoff, k, gain = 0.5) {
  const s = sawSamples(N_SCOPE, sr, f0, cutoff, k, gain);
  const out = [];
  for (let j = 0; j < 128; j++) {
    let a = s[8 * j];
    for (let i = 1; i < 8; i++) if (Math.abs(s[8 * j + i]) > Math.abs(a)) a = s[8 * j + i];
    out.push(Math.max(-1, Math.min(1, a)));
  }
  return out;
}

export function spectrum(sr, f0, cutoff, k, gain = 0.5) {
  const s = sawSamples(N_FFT, sr, f0, cutoff, k, gain);
  const win = new Float64Array(N_FFT);
  let sum = 0;
  for (let i = 0; i < N_FFT; i++) {
    const x = (2 * Math.PI * i) / (N_FFT - 1);
    win[i] = 0.35875 - 0.48829 * Math.cos(x) + 0.14128 * Math.cos(2 * x) - 0.01168 * Math.cos(3 * x);
    sum += win[i];
  }
  for (let i = 0; i < N_FFT; i++) win[i] *= N_FFT / sum;
  const cache = new Map();
  const magnitude = (bin) => {
    if (!cache.has(bin)) {
      let re = 0;
      let im = 0;
      for (let i = 0; i < N_FFT; i++) {
        const p = (2 * Math.PI * bin * i) / N_FFT;
        re += s[i] * win[i] * Math.cos(p);
        im -= s[i] * win[i] * Math.sin(p);
      }
      cache.set(bin, Math.hypot(re, im));
    }
    return cache.get(bin);
  };
  const out = [];
  for (let i = 0; i < 256; i++) {
    const bin = Math.min(2047, Math.max(0, Math.round((axisHz(i, sr) * N_FFT) / sr)));
    out.push(Math.max(-100, 20 * Math.log10(magnitude(bin) / N_FFT + 1e-9)));
  }
  return out;
}

export function tick({ sr = 48000, f0 = 110, cutoff = 2000, k = 1.4, gain = 0.5 } = {}) {
  return {
    curve: filterCurve(sr, cutoff, k),
    spectrum: spectrum(sr, f0, cutoff, k, gain),
    scope: scopePoints(sr, f0, cutoff, k, gain),
  };
}
