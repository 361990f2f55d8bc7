// The hover-help switch and its state in browser storage.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser, withOpenPage } from "./lib/harness.mjs";
import { switchState, tooltipShown, centreOf } from "./help-probe.mjs";

const session = useBrowser();

const withPage = (fn, options) => withOpenPage(session.browser, options, fn);

describe("hover-help switch", () => {
  test("off hides the showing tooltip at once, stops every tooltip, persists across a reload and follows the language", async () => {
    await withPage(async (page) => {
      assert.deepEqual(await switchState(page), { pressed: "true", face: "On", stored: null });

      await page.locator("#gear-btn").click();
      await page.locator("#help-toggle").focus();
      assert.equal(await tooltipShown(page), true);
      await page.keyboard.press("Enter");
      assert.deepEqual(await switchState(page), { pressed: "false", face: "Off", stored: "false" });
      assert.equal(await page.locator("#help-toggle").innerText(), "OFF");
      assert.equal(await tooltipShown(page), false);

      await page.reload({ waitUntil: "load" });
      await settle(page);
      assert.deepEqual(await switchState(page), { pressed: "false", face: "Off", stored: "false" });
      const knob = await centreOf(page, "#knob-cutoff");
      await page.mouse.move(knob.x, knob.y);
      await page.focus("#knob-resonance");
      assert.equal(await tooltipShown(page), false);

      await page.evaluate(() => window.__setLanguage("fr"));
      assert.equal((await switchState(page)).face, "Désactivées");
      await page.locator("#gear-btn").click();
      await page.locator("#help-toggle").click();
      assert.deepEqual(await switchState(page), { pressed: "true", face: "Activées", stored: "true" });
      await page.locator("#gear-btn").click();
      await page.mouse.move(knob.x, knob.y, { steps: 2 });
      assert.equal(await tooltipShown(page), true);
    });
  });

  test("with storage throwing, help starts on and the switch still works for the page's lifetime", async () => {
    await withPage(async (page, opened) => {
      await page.addInitScript(() => {
        const fail = () => {
          throw new DOMException("denied", "SecurityError");
        };
        Object.defineProperty(window, "localStorage", { get: fail });
      });
      await page.reload({ waitUntil: "load" });
      await settle(page);
      assert.equal(await page.evaluate(() => { try { return typeof localStorage; } catch { return "throws"; } }), "throws");
      const pressed = () => page.locator("#help-toggle").getAttribute("aria-pressed");
      assert.equal(await pressed(), "true");
      await page.locator("#gear-btn").click();
      await page.locator("#help-toggle").click();
      assert.equal(await pressed(), "false");
      assert.deepEqual(opened.errors(), []);
    });
  });
});
