// The hover-help switch as browser storage leaves it at start-up.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser, withOpenPage } from "./lib/harness.mjs";
import { TIPS_KEY, switchState } from "./help-probe.mjs";

const session = useBrowser();

const withPage = (fn, options) => withOpenPage(session.browser, options, fn);

describe("hover-help switch", () => {
  test('only the stored text "false" turns help off', async () => {
    await withPage(async (page) => {
      for (const [stored, pressed] of [["false", "false"], ["FALSE", "true"], ["0", "true"], ["off", "true"], ["", "true"], ["true", "true"]]) {
        await page.evaluate(([key, value]) => localStorage.setItem(key, value), [TIPS_KEY, stored]);
        await page.reload({ waitUntil: "load" });
        await settle(page);
        const state = await switchState(page);
        assert.equal(state.pressed, pressed, `stored ${JSON.stringify(stored)}`);
        assert.equal(state.stored, stored, "start-up writes nothing");
      }
    });
  });
});
