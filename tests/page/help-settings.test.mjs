// The settings panel behind the gear.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { settle, relayEvents, artifactDir, useBrowser, withOpenPage } from "./lib/harness.mjs";
import { switchState, tooltipShown, centreOf } from "./help-probe.mjs";

const session = useBrowser();

const withPage = (fn, options) => withOpenPage(session.browser, options, fn);

function panelState(page) {
  return page.evaluate(() => ({
    open: !document.getElementById("settings-popover").hidden,
    expanded: document.getElementById("gear-btn").getAttribute("aria-expanded"),
  }));
}

describe("settings panel", () => {
  test("the gear opens and closes it; presses inside keep it open; a press outside closes it before a drag", async () => {
    await withPage(async (page) => {
      assert.deepEqual(await panelState(page), { open: false, expanded: "false" });
      await page.locator("#gear-btn").click();
      assert.deepEqual(await panelState(page), { open: true, expanded: "true" });
      const title = await centreOf(page, ".title");
      await page.mouse.move(title.x, title.y, { steps: 2 });
      await page.screenshot({ path: path.join(artifactDir(), "settings-open.png"), clip: { x: 880, y: 0, width: 300, height: 140 } });

      // The "Language" caption focuses the selector; the "Hover help" caption does nothing;
      // the switch toggles exactly once per click.
      await page.locator(".settings-row .settings-label", { hasText: "Language" }).click();
      assert.equal(await page.evaluate(() => document.activeElement.id), "lang-select");
      await page.locator(".settings-row .settings-label", { hasText: "Hover help" }).click();
      assert.equal((await switchState(page)).pressed, "true");
      await page.locator("#help-toggle").click();
      assert.equal((await switchState(page)).pressed, "false");
      await page.locator("#help-toggle").click();
      assert.equal((await switchState(page)).pressed, "true");
      await page.locator("#lang-select").selectOption("fr");
      assert.deepEqual(await panelState(page), { open: true, expanded: "true" });

      // A drag on a knob starts with the same press that closes the panel.
      const knob = await centreOf(page, "#knob-cutoff");
      await page.mouse.move(knob.x, knob.y);
      await page.mouse.down();
      assert.deepEqual(await panelState(page), { open: false, expanded: "false" });
      await page.mouse.move(knob.x, knob.y - 40, { steps: 4 });
      await page.mouse.up();
      await settle(page);
      const types = (await relayEvents(page, "cutoff")).map((e) => e.type);
      assert.equal(types[0], "sliderDragStarted");
      assert.ok(types.includes("valueChanged"));

      await page.locator("#gear-btn").click();
      await page.locator("#gear-btn").click();
      assert.deepEqual(await panelState(page), { open: false, expanded: "false" });
    });
  });

  test("Escape closes the open panel and leaves the focus on the gear with no tooltip", async () => {
    await withPage(async (page) => {
      await page.locator("#gear-btn").click();
      await page.locator("#lang-select").focus();
      await page.keyboard.press("Escape");
      assert.deepEqual(await panelState(page), { open: false, expanded: "false" });
      assert.equal(await page.evaluate(() => document.activeElement.id), "gear-btn");
      assert.equal(await tooltipShown(page), false);
    });
  });
});
