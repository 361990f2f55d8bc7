// The headline's frequency ticks: placed from the editor's sample rate, asked
// once at start-up and again as the display events arrive.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser } from "./lib/harness.mjs";
import { open as openProbed, fire, size, row } from "./displays-probe.mjs";

const session = useBrowser();
const open = (options) => openProbed(session.browser, options);

// Centres of the frequency ticks (CSS pixels) on a row that crosses nothing else.
async function tickPositions(page) {
  const { ch } = await size(page, "headlineCanvas");
  const r = await row(page, "headlineCanvas", ch * 0.5);
  const ticks = [];
  let run = null;
  r.px.forEach((px, x) => {
    if (px[3] > 0) {
      if (!run) run = { sum: 0, weight: 0 };
      run.sum += x * px[3];
      run.weight += px[3];
    } else if (run) {
      ticks.push(run.sum / run.weight / r.scale);
      run = null;
    }
  });
  if (run) ticks.push(run.sum / run.weight / r.scale);
  return ticks;
}

function expectedTicks(nyquist, cw) {
  return [100, 1000, 10000].filter((f) => f < nyquist).map((f) => (Math.log(f / 20) / Math.log(nyquist / 20)) * cw);
}

function assertTicks(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: ${actual.map((x) => x.toFixed(1))}`);
  actual.forEach((x, i) => assert.ok(Math.abs(x - expected[i]) < 1, `${what}: tick ${i} at ${x.toFixed(2)}, expected ${expected[i].toFixed(2)}`));
}

describe("sample rate and frequency ticks", () => {
  test("an unanswered question is not repeated; a later answer that differs moves the ticks", async () => {
    const p = await open({ hold: ["getSampleRate"], answers: { getSampleRate: 96000 } });
    try {
      const { cw } = await size(p.page, "headlineCanvas");
      const calls = () => p.page.evaluate(() => window.__double.state.calls.filter((c) => c.name === "getSampleRate").length);
      const env = { filterEnv: 0, ampEnv: 0, lfo: 0, lfoPhase: 0 };
      const first = await tickPositions(p.page);
      assertTicks(first, expectedTicks(22050, cw), "before the answer");
      // ln(500) / ln(1102.5) of the width, worked out by hand.
      assert.ok(Math.abs(first[2] - 0.8871 * cw) < 1, `10 kHz at ${first[2].toFixed(2)} of ${cw}`);

      for (let i = 0; i < 90; i++) await fire(p.page, "envUpdate", env);
      assert.equal(await calls(), 1, "one question while it is unanswered");

      // An answer that is not a rate leaves the ticks as they were.
      await p.page.evaluate(() => window.__double.release("getSampleRate", 0));
      await settle(p.page);
      assertTicks(await tickPositions(p.page), expectedTicks(22050, cw), "after an answer of 0");

      for (let i = 0; i < 29; i++) await fire(p.page, "envUpdate", env);
      assert.equal(await calls(), 1, "no question before the next 30th event");
      await fire(p.page, "envUpdate", env);
      await settle(p.page);
      assert.equal(await calls(), 2);
      assertTicks(await tickPositions(p.page), expectedTicks(48000, cw), "after the editor's rate became 96 kHz");
    } finally {
      await p.close();
    }
  });

  test("the first answer places the ticks: 48 kHz moves 10 kHz to 0.8765 of the width, 16 kHz drops it, a number in text is no rate", async () => {
    // [answer, Nyquist frequency the ticks follow, where the 10 kHz tick stands as a fraction of the width (worked by hand)]
    for (const [answer, nyquist, tenK] of [
      [48000, 24000, 0.8765],
      [16000, 8000, null],
      ["48000", 22050, 0.8871],
    ]) {
      const p = await open({ answers: { getSampleRate: answer } });
      try {
        const { cw } = await size(p.page, "headlineCanvas");
        const ticks = await tickPositions(p.page);
        const what = `answer ${JSON.stringify(answer)}`;
        assertTicks(ticks, expectedTicks(nyquist, cw), what);
        if (tenK === null) assert.equal(ticks.length, 2, `${what}: no 10 kHz tick`);
        else assert.ok(Math.abs(ticks[2] - tenK * cw) < 1, `${what}: 10 kHz at ${ticks[2].toFixed(2)} of ${cw}`);
        assert.deepEqual(p.errors(), []);
      } finally {
        await p.close();
      }
    }
  });
});
