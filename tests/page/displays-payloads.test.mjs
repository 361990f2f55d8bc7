// The live displays under payloads that the editor never sends: nothing raises,
// and the next good tick draws every display.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser } from "./lib/harness.mjs";
import { open as openProbed, fire, size, column, rowsOf, markerRowOf, AMBER, SCOPE_GREEN, AMP_HEAD, hsl, flat } from "./displays-probe.mjs";

const session = useBrowser();
const open = (options) => openProbed(session.browser, options);

describe("payloads the editor never sends", () => {
  test("odd payloads raise nothing, and the next good tick draws every display", async () => {
    const p = await open();
    try {
      const odd = [null, "text", 42, true, {}, { length: 5 }, [], [null, "a", {}, [1], true], [1e308, -1e308], flat(5000, -20)];
      for (const payload of odd) {
        await fire(p.page, "filterCurveUpdate", payload);
        await fire(p.page, "spectrumUpdate", payload);
        await fire(p.page, "scopeUpdate", payload);
        await fire(p.page, "envUpdate", payload);
      }
      for (const payload of [{ filterEnv: null, ampEnv: [0.5], lfo: "0.5", lfoPhase: {} }, { filterEnv: 1e308, ampEnv: -1e308 }])
        await fire(p.page, "envUpdate", payload);
      // Non-finite numbers arrive as null: they are gaps, not 0 dB bars.
      await fire(p.page, "filterCurveUpdate", []);
      await fire(p.page, "spectrumUpdate", flat(256, null));
      const { cw: w0 } = await size(p.page, "headlineCanvas");
      const low = (await column(p.page, "headlineCanvas", w0 / 3)).px;
      assert.ok(low.slice(Math.round(low.length * 0.85), low.length - 12).every((px) => px[3] === 0), "no bar for null levels");

      await p.page.setViewportSize({ width: 1100, height: 950 });
      await settle(p.page);
      assert.deepEqual(p.errors(), []);

      const spectrum = flat(256, -40);
      await fire(p.page, "filterCurveUpdate", flat(256, 0));
      await fire(p.page, "spectrumUpdate", spectrum);
      await fire(p.page, "scopeUpdate", flat(128, 0.5));
      await fire(p.page, "envUpdate", { filterEnv: 0.5, ampEnv: 0.5, lfo: 0, lfoPhase: 0.5 });
      const { cw } = await size(p.page, "headlineCanvas");
      assert.ok(rowsOf(await column(p.page, "headlineCanvas", cw / 2), AMBER, 10), "curve");
      const bw = cw / 255;
      assert.ok(rowsOf(await column(p.page, "headlineCanvas", 128 * bw + bw / 2 - 0.25), hsl(90 - 24, 0.55, 0.32 + 0.28 * 0.6), 8), "bars");
      assert.ok(rowsOf(await column(p.page, "scopeCanvas", 20), SCOPE_GREEN), "scope");
      assert.ok(await markerRowOf(p.page, "ampAdsrCanvas", AMP_HEAD), "amp marker");
      assert.deepEqual(p.errors(), []);
    } finally {
      await p.close();
    }
  });
});
