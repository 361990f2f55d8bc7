// Skipped redraws never leave a stale picture: after ticks with and without
// changes, knob changes, resizes, a late sample rate, a late web font or a wiped
// canvas, every canvas and the diagram equal those of a fresh page that was given
// only the final state, pixel for pixel.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openPage, setControls, settle, useBrowser } from "./lib/harness.mjs";

const session = useBrowser();

const CANVASES = ["headlineCanvas", "scopeCanvas", "filterAdsrCanvas", "ampAdsrCanvas", "lfoCanvas"];
const EVENT_NAMES = { curve: "filterCurveUpdate", spectrum: "spectrumUpdate", scope: "scopeUpdate", env: "envUpdate" };
const ALL_EVENTS = ["curve", "spectrum", "scope", "env"];

const T1 = {
  curve: Array.from({ length: 256 }, (_, i) => 6 - 0.3 * i),
  spectrum: Array.from({ length: 256 }, (_, i) => -20 - 0.3 * i - 10 * Math.abs(Math.sin(i / 9))),
  scope: Array.from({ length: 128 }, (_, i) => 0.8 * Math.sin(i / 6)),
  env: { filterEnv: 0.35, ampEnv: 0.8, lfo: 0.6, lfoPhase: 0.3 },
};
// T1 with only the curve moved, as a cutoff change with a steady spectrum gives.
const T2 = { ...T1, curve: T1.curve.map((v) => v - 12) };
const T3 = {
  curve: T1.curve.map((v) => v + 3),
  spectrum: T1.spectrum.map((v) => v - 5),
  scope: T1.scope.map((v) => -v),
  env: { filterEnv: 0.1, ampEnv: 0.25, lfo: -0.4, lfoPhase: 0.85 },
};

async function sendTick(page, tick, events = ALL_EVENTS) {
  await page.evaluate(
    (sent) => {
      for (const [name, payload] of sent) window.__double.emitEvent(name, payload);
    },
    events.map((e) => [EVENT_NAMES[e], tick[e]])
  );
  await settle(page);
}

const fontsReady = (page) => page.evaluate(() => document.fonts.ready.then(() => undefined));

// Every canvas as PNG data and the diagram panel's markup with its inline styles.
const picture = (page, ids) =>
  page.evaluate(
    (list) => ({
      canvases: Object.fromEntries(list.map((id) => [id, document.getElementById(id).toDataURL()])),
      diagram: document.getElementById("routingPanel").outerHTML,
    }),
    ids
  );

async function assertSamePicture(seen, fresh, ids, what) {
  const a = await picture(seen, ids);
  const b = await picture(fresh, ids);
  for (const id of ids) assert.ok(a.canvases[id] === b.canvases[id], `${what}: ${id} differs from a fresh drawing`);
  assert.equal(a.diagram, b.diagram, `${what}: the diagram differs from a fresh one`);
}

// Runs `history` (or each of `histories`) on a page of its own, opened with
// `options`, and `fresh` on one more, opened with `freshOptions`, and compares
// each history's picture with the fresh one.
async function compare(what, { options = {}, freshOptions = options, history, histories = [history], fresh, ids = CANVASES }) {
  const opened = await Promise.allSettled([freshOptions, ...histories.map(() => options)].map((o) => openPage(session.browser, o)));
  try {
    const [other, ...seen] = opened.map((o) => {
      if (o.status === "rejected") throw o.reason;
      return o.value;
    });
    await fontsReady(other.page);
    await fresh(other.page);
    for (const [i, history] of histories.entries()) {
      await history(seen[i].page);
      await assertSamePicture(seen[i].page, other.page, ids, histories.length > 1 ? `${what}, history ${i + 1}` : what);
      assert.deepEqual(seen[i].errors(), []);
    }
    assert.deepEqual(other.errors(), []);
  } finally {
    await Promise.all(opened.filter((o) => o.status === "fulfilled").map((o) => o.value.close()));
  }
}

const CONTROLS = {
  sliders: { ampAttack: 1.2, ampSustain: 0.4, filterDecay: 2, filterEnvAmount: -0.5, lfoToCutoff: 0.7, lfoToPitch: 1 },
  combos: { lfoShape: 2 },
};

describe("pictures after skipped redraws", () => {
  test("ticks with and without changes end on the picture of the last tick's data", async () => {
    const replay = (steps) => async (page) => {
      await fontsReady(page);
      for (const step of steps) {
        if (Array.isArray(step)) await sendTick(page, ...step);
        else await sendTick(page, step);
      }
    };
    // [what, the steps of each history (a tick, or a tick with the events sent), the last tick's data]
    for (const [what, histories, last] of [
      ["only the curve changed, by a whole tick or a curve sent alone", [[T1, T1, T2], [T1, [T2, ["curve"]]]], T2],
      ["a changed tick repeated, then a return to earlier data", [[T1, T3, T3, T1, T1]], T1],
    ]) {
      await compare(what, { histories: histories.map(replay), fresh: (page) => sendTick(page, last) });
    }
  });

  test("knob and menu changes between identical ticks show as on a page that started with them", async () => {
    await compare("controls changed", {
      history: async (page) => {
        await fontsReady(page);
        await sendTick(page, T1);
        await setControls(page, CONTROLS);
        await sendTick(page, T1);
        await sendTick(page, T1);
      },
      fresh: async (page) => {
        await setControls(page, CONTROLS);
        await sendTick(page, T1);
      },
    });
  });

  test("a resize between identical ticks draws every canvas at its new size", async () => {
    await compare("resized", {
      history: async (page) => {
        await fontsReady(page);
        await sendTick(page, T1);
        await page.setViewportSize({ width: 1000, height: 900 });
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
        await sendTick(page, T1);
      },
      freshOptions: { viewport: { width: 1000, height: 900 } },
      fresh: (page) => sendTick(page, T1),
    });
  });

  test("a sample rate that arrives between identical ticks moves the frequency ticks", async () => {
    await compare("late sample rate", {
      options: { hold: ["getSampleRate"] },
      freshOptions: { answers: { getSampleRate: 96000 } },
      history: async (page) => {
        await fontsReady(page);
        await sendTick(page, T1);
        await page.evaluate(() => window.__double.release("getSampleRate", 96000));
        await settle(page);
        await sendTick(page, T1);
      },
      fresh: (page) => sendTick(page, T1),
      ids: ["headlineCanvas"],
    });
  });

  test("a web font that loads after the data arrived redraws the headline's labels", async () => {
    const link = '<link rel="stylesheet" href="css/eb-garamond.css">';
    // A fixed frame, so that the font's new line heights cannot resize the headline:
    // only the font itself can call for the redraw.
    const fixedFrame = (html) => html.replace("</head>", "<style>#headlineWrap { flex: none; height: 140px; }</style></head>");
    const headlineSize = (page) => page.evaluate(() => ["width", "height"].map((k) => document.getElementById("headlineCanvas")[k]));
    await compare("late font", {
      options: { htmlTransform: (html) => fixedFrame(html.replace(link, "")) },
      freshOptions: { htmlTransform: fixedFrame },
      history: async (page) => {
        await sendTick(page, T1);
        assert.equal(await page.evaluate(() => document.fonts.size), 0, "no web font yet");
        const before = await headlineSize(page);
        await page.evaluate(async (markup) => {
          document.head.insertAdjacentHTML("afterbegin", markup);
          await new Promise((r) => document.fonts.addEventListener("loadingdone", r, { once: true }));
          await document.fonts.ready;
        }, link);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
        assert.deepEqual(await headlineSize(page), before, "the headline kept its size");
        await sendTick(page, T1);
      },
      fresh: (page) => sendTick(page, T1),
      ids: ["headlineCanvas"],
    });
  });

  test("a canvas whose context comes back blank is drawn again", async () => {
    await compare("context restored", {
      history: async (page) => {
        await fontsReady(page);
        await sendTick(page, T1);
        await page.evaluate((ids) => {
          for (const id of ids) {
            const canvas = document.getElementById(id);
            const ctx = canvas.getContext("2d");
            ctx.save();
            ctx.setTransform(1, 0, 0, 1, 0, 0);
            ctx.clearRect(0, 0, canvas.width, canvas.height);
            ctx.restore();
            canvas.dispatchEvent(new Event("contextrestored"));
          }
        }, CANVASES);
        await sendTick(page, T1);
      },
      fresh: (page) => sendTick(page, T1),
    });
  });
});
