// What a display tick redraws: the editor sends all four display events 30 times a
// second, mostly with the data of the tick before, and only what changed may be
// drawn again. Canvas calls and the diagram's inline-style writes are counted in
// the page.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, settle, useBrowser } from "./lib/harness.mjs";

const session = useBrowser();

// Runs in the page before its scripts: counts 2-D context calls per canvas (a
// drawing starts with clearRect) and records every inline-style write on the
// diagram's SVG elements. Chromium keeps no accessor for a CSS property on the
// style object's prototype, so the style object is wrapped instead.
function instrument() {
  const calls = {};
  const styleWrites = [];
  const proto = CanvasRenderingContext2D.prototype;
  for (const name of ["clearRect", "fillRect", "fill", "stroke", "fillText", "arc", "moveTo", "lineTo"]) {
    const real = proto[name];
    proto[name] = function (...args) {
      const id = this.canvas.id;
      calls[id] ??= { drawings: 0, calls: 0 };
      calls[id].calls++;
      if (name === "clearRect") calls[id].drawings++;
      return real.apply(this, args);
    };
  }
  const style = Object.getOwnPropertyDescriptor(SVGElement.prototype, "style");
  const wrapped = new WeakMap();
  Object.defineProperty(SVGElement.prototype, "style", {
    ...style,
    get() {
      const el = this;
      const real = style.get.call(el);
      if (!wrapped.has(el))
        wrapped.set(el, new Proxy(real, {
          set(target, property, value) {
            styleWrites.push([el.id, property, value]);
            return Reflect.set(target, property, value);
          },
          get(target, property) {
            const v = Reflect.get(target, property);
            return typeof v === "function" ? v.bind(target) : v;
          },
        }));
      return wrapped.get(el);
    },
  });
  window.__count = {
    calls,
    styleWrites,
    reset() {
      for (const id of Object.keys(calls)) delete calls[id];
      styleWrites.length = 0;
    },
  };
}

const htmlTransform = (html) => html.replace("<head>", `<head><script>(${instrument.toString()})();</script>`);

const CANVASES = ["headlineCanvas", "scopeCanvas", "filterAdsrCanvas", "ampAdsrCanvas", "lfoCanvas"];
const EVENT_NAMES = { curve: "filterCurveUpdate", spectrum: "spectrumUpdate", scope: "scopeUpdate", env: "envUpdate" };

const withChange = (arr, i, v) => arr.map((x, j) => (j === i ? v : x));

const BASE = {
  curve: Array.from({ length: 256 }, (_, i) => -6 - 0.2 * i),
  spectrum: Array.from({ length: 256 }, (_, i) => -30 - 0.25 * i),
  scope: Array.from({ length: 128 }, (_, i) => 0.5 * Math.sin(i / 5)),
  env: { filterEnv: 0.4, ampEnv: 0.7, lfo: 0.3, lfoPhase: 0.2 },
};

// Sends the events of one tick in the editor's order, each as its own task, as the
// editor's bridge delivers them, and waits until the page has handled them.
async function sendTick(page, tick, events = ["curve", "spectrum", "scope", "env"]) {
  await page.evaluate(
    (sent) => {
      for (const [name, payload] of sent) window.__double.emitEvent(name, payload);
    },
    events.map((e) => [EVENT_NAMES[e], tick[e]])
  );
  await settle(page);
}

const counts = (page) =>
  page.evaluate(() => ({ calls: structuredClone(window.__count.calls), styleWrites: [...window.__count.styleWrites] }));
const resetCounts = (page) => page.evaluate(() => window.__count.reset());

function drawingsOf(calls) {
  return Object.fromEntries(CANVASES.map((id) => [id, calls[id]?.drawings ?? 0]));
}

describe("display ticks redraw only what changed", () => {
  let p;
  before(async () => {
    p = await openPage(session.browser, { htmlTransform });
    assert.equal(await p.page.evaluate(() => typeof window.__count), "object", "the counters are in place");
  });
  after(async () => {
    await p?.close();
  });

  // [what changed, the tick, events sent, drawings per canvas, diagram style writes as [id, property]]
  const CASES = [
    ["nothing", BASE, undefined, {}, []],
    ["one point of the curve", { ...BASE, curve: withChange(BASE.curve, 200, -50) }, undefined, { headlineCanvas: 1 }, []],
    ["one bin of the spectrum", { ...BASE, spectrum: withChange(BASE.spectrum, 17, -20) }, undefined, { headlineCanvas: 1 }, []],
    ["the curve and the spectrum", { ...BASE, curve: withChange(BASE.curve, 3, 0), spectrum: withChange(BASE.spectrum, 3, 0) }, undefined, { headlineCanvas: 1 }, []],
    ["the curve, sent alone", { ...BASE, curve: withChange(BASE.curve, 255, -80) }, ["curve"], { headlineCanvas: 1 }, []],
    ["one scope point", { ...BASE, scope: withChange(BASE.scope, 127, -1) }, undefined, { scopeCanvas: 1 }, []],
    ["the amp level", { ...BASE, env: { ...BASE.env, ampEnv: 0.2 } }, undefined, { ampAdsrCanvas: 1 }, [["nodeVca", "filter"]]],
    ["the filter level", { ...BASE, env: { ...BASE.env, filterEnv: 0.9 } }, undefined, { filterAdsrCanvas: 1 }, [["nodeFilter", "filter"]]],
    ["the LFO phase", { ...BASE, env: { ...BASE.env, lfoPhase: 0.21 } }, undefined, { lfoCanvas: 1 }, []],
    ["the LFO value", { ...BASE, env: { ...BASE.env, lfo: 0.8 } }, undefined, { lfoCanvas: 1 }, [["nodeLfo", "filter"]]],
  ];

  test("after a tick, the same data again draws on no canvas and writes no style; changed data redraws its own view once", async () => {
    for (const [what, tick, events, drawn, writes] of CASES) {
      await sendTick(p.page, BASE);
      await resetCounts(p.page);
      await sendTick(p.page, tick, events);
      const changed = await counts(p.page);
      const expected = Object.fromEntries(CANVASES.map((id) => [id, drawn[id] ?? 0]));
      assert.deepEqual(drawingsOf(changed.calls), expected, `drawings after a change of ${what}`);
      for (const id of CANVASES.filter((c) => !drawn[c]))
        assert.equal(changed.calls[id]?.calls ?? 0, 0, `no call on ${id} after a change of ${what}`);
      assert.deepEqual(changed.styleWrites.map(([id, property]) => [id, property]), writes, `style writes after a change of ${what}`);

      await resetCounts(p.page);
      await sendTick(p.page, tick);
      const repeated = await counts(p.page);
      assert.deepEqual(repeated.calls, {}, `no canvas call when the tick after the change of ${what} repeats it`);
      assert.deepEqual(repeated.styleWrites, [], `no style write when the tick after the change of ${what} repeats it`);
    }
    assert.deepEqual(p.errors(), []);
  });

  test("a changed envelope knob or LFO shape redraws its view, and the identical ticks after it draw nothing", async () => {
    await sendTick(p.page, BASE);
    for (const [change, view] of [
      [() => window.__double.setSlider("ampAttack", 1.5), "ampAdsrCanvas"],
      [() => window.__double.setSlider("filterSustain", 0.3), "filterAdsrCanvas"],
      [() => window.__double.setCombo("lfoShape", 1), "lfoCanvas"],
    ]) {
      await resetCounts(p.page);
      await p.page.evaluate(change);
      await settle(p.page);
      const { calls } = await counts(p.page);
      assert.ok((calls[view]?.drawings ?? 0) >= 1, `${view} redrawn after ${change}`);
      await resetCounts(p.page);
      await sendTick(p.page, BASE);
      await sendTick(p.page, BASE);
      assert.deepEqual((await counts(p.page)).calls, {}, `identical ticks after ${change}`);
    }
  });
});
