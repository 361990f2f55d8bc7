// The live displays under changes of pixel ratio and frame size, read back as pixels.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser } from "./lib/harness.mjs";
import { open as openProbed, fire, size, column, painted, rowsOf, SCOPE_GREEN, flat } from "./displays-probe.mjs";

const session = useBrowser();
const open = (options) => openProbed(session.browser, options);

describe("pixel ratio and frame size", () => {
  const CANVASES = ["headlineCanvas", "scopeCanvas", "filterAdsrCanvas", "ampAdsrCanvas", "lfoCanvas"];

  test("backing stores follow a change of pixel ratio, and drawing stays in CSS pixels", async () => {
    const p = await open();
    try {
      const cdp = await p.page.context().newCDPSession(p.page);
      await cdp.send("Emulation.setDeviceMetricsOverride", { width: 1180, height: 1000, deviceScaleFactor: 2, mobile: false });
      // The media query that reports the change is evaluated when a frame is produced.
      await cdp.send("Page.captureScreenshot", {});
      await settle(p.page);
      for (const id of CANVASES) {
        const s = await size(p.page, id);
        assert.deepEqual([s.w, s.h], [Math.round(s.cw * 2), Math.round(s.ch * 2)], id);
      }
      await fire(p.page, "scopeUpdate", flat(128, 1));
      const { cw } = await size(p.page, "scopeCanvas");
      const line = rowsOf(await column(p.page, "scopeCanvas", cw / 2), SCOPE_GREEN);
      assert.ok(Math.abs(line.centre - 6) <= 2, `full scale 3 CSS px (6 device px) from the top, row ${line.centre}`);
      assert.deepEqual(p.errors(), []);
    } finally {
      await p.close();
    }
  });

  test("a frame that changes size without the window is followed; an empty frame gets a 1 x 1 store", async () => {
    const p = await open();
    try {
      await fire(p.page, "envUpdate", { filterEnv: 0.5, ampEnv: 0.5, lfo: 0, lfoPhase: 0.5 });
      await p.page.evaluate(() => {
        document.getElementById("lfoWrap").style.height = "90px";
        document.getElementById("scopeWrap").style.display = "none";
      });
      await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const lfo = await size(p.page, "lfoCanvas");
      assert.ok(lfo.ch > 80, `the frame grew to ${lfo.ch}`);
      assert.equal(lfo.h, lfo.ch, "the LFO store follows its taller frame");
      assert.ok((await painted(p.page, "lfoCanvas")) > 0, "and is drawn again");
      const scope = await size(p.page, "scopeCanvas");
      assert.deepEqual([scope.w, scope.h], [1, 1]);
      assert.deepEqual(p.errors(), []);
    } finally {
      await p.close();
    }
  });
});
