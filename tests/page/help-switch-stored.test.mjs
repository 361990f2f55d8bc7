// The hover-help switch as browser storage leaves it at start-up.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, settle } from "./lib/harness.mjs";

const KEY = "mglen.tipsEnabled";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function withPage(fn, options) {
  const opened = await openPage(browser, options);
  try {
    await fn(opened.page, opened);
    assert.deepEqual(opened.pageErrors, []);
  } finally {
    await opened.close();
  }
}

function switchState(page) {
  return page.evaluate((key) => {
    const toggle = document.getElementById("help-toggle");
    return { pressed: toggle.getAttribute("aria-pressed"), face: toggle.textContent, stored: localStorage.getItem(key) };
  }, KEY);
}

describe("hover-help switch", () => {
  test('only the stored text "false" turns help off', async () => {
    await withPage(async (page) => {
      for (const [stored, pressed] of [["false", "false"], ["FALSE", "true"], ["0", "true"], ["off", "true"], ["", "true"], ["true", "true"]]) {
        await page.evaluate(([key, value]) => localStorage.setItem(key, value), [KEY, stored]);
        await page.reload({ waitUntil: "load" });
        await settle(page);
        const state = await switchState(page);
        assert.equal(state.pressed, pressed, `stored ${JSON.stringify(stored)}`);
        assert.equal(state.stored, stored, "start-up writes nothing");
      }
    });
  });
});
