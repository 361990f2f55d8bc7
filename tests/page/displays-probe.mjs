// Canvas probes shared by the display tests: opening the page with them in
// place, firing display events as the editor does, and reading pixels back.
import { openPage } from "./lib/harness.mjs";

// Reads canvases inside the page; coordinates in and out are device pixels of
// the backing store unless named CSS.
const PROBE = `window.__probe = {
  grab(id) {
    const c = document.getElementById(id);
    return { c, d: c.getContext("2d").getImageData(0, 0, c.width, c.height).data };
  },
  size(id) {
    const c = document.getElementById(id);
    return { w: c.width, h: c.height, cw: c.clientWidth, ch: c.clientHeight };
  },
  column(id, xCss) {
    const { c, d } = this.grab(id);
    const s = c.width / c.clientWidth;
    const x = Math.min(c.width - 1, Math.max(0, Math.round(xCss * s)));
    const px = [];
    for (let y = 0; y < c.height; y++) px.push(Array.from(d.subarray((y * c.width + x) * 4, (y * c.width + x) * 4 + 4)));
    return { scale: s, px };
  },
  row(id, yCss) {
    const { c, d } = this.grab(id);
    const s = c.height / c.clientHeight;
    const y = Math.min(c.height - 1, Math.max(0, Math.round(yCss * s)));
    const px = [];
    for (let x = 0; x < c.width; x++) px.push(Array.from(d.subarray((y * c.width + x) * 4, (y * c.width + x) * 4 + 4)));
    return { scale: s, px };
  },
  painted(id) {
    const { d } = this.grab(id);
    let n = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
    return n;
  },
};`;

export async function open(browser, options) {
  const p = await openPage(browser, options);
  await p.page.evaluate(PROBE);
  return p;
}

// Delivers one display event the way the editor does (JSON text through the
// bridge); every listener runs before this returns.
export function fire(page, name, payload) {
  return page.evaluate(([n, json]) => window.__JUCE__.backend.emitByBackend(n, json), [name, JSON.stringify(payload)]);
}

export const size = (page, id) => page.evaluate(([i]) => window.__probe.size(i), [id]);
export const column = (page, id, xCss) => page.evaluate(([i, x]) => window.__probe.column(i, x), [id, xCss]);
export const row = (page, id, yCss) => page.evaluate(([i, y]) => window.__probe.row(i, y), [id, yCss]);
export const painted = (page, id) => page.evaluate(([i]) => window.__probe.painted(i), [id]);

export const near = (px, [r, g, b], tol = 24) =>
  px[3] > 150 && Math.abs(px[0] - r) <= tol && Math.abs(px[1] - g) <= tol && Math.abs(px[2] - b) <= tol;

// Rows (device pixels) of one column where the colour is found, as [first, last, centre].
export function rowsOf(col, rgb, tol) {
  const rows = col.px.map((px, y) => (near(px, rgb, tol) ? y : -1)).filter((y) => y >= 0);
  if (rows.length === 0) return null;
  return { first: rows[0], last: rows[rows.length - 1], centre: (rows[0] + rows[rows.length - 1]) / 2 };
}

// The envelope marker's dot sits 6 px in from the right edge.
export async function markerRowOf(page, id, rgb) {
  const { cw } = await size(page, id);
  return rowsOf(await column(page, id, cw - 6), rgb, 12);
}

export const AMBER = [0xe8, 0xb0, 0x4a];
export const SCOPE_GREEN = [0x9e, 0xc4, 0x6f];
export const AMP_HEAD = [0xc4, 0xe0, 0xa0];
export const AMP_LINE = [0x9e, 0xc4, 0x6f];
export const FILTER_HEAD = [0xf3, 0xcd, 0x86];
export const LFO_DOT = [0xf3, 0xcd, 0x86];

// hsl(h, s, l) with s and l in 0..1, as 8-bit RGB.
export function hsl(h, s, l) {
  const k = (n) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  return [f(0), f(8), f(4)].map((v) => Math.round(v * 255));
}

export const flat = (n, v) => new Array(n).fill(v);
