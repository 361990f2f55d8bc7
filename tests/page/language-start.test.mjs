// The interface language at start-up: English at once, then the language the editor
// stored, and a page that still works when the editor offers no language functions.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser, withOpenPage } from "./lib/harness.mjs";
import { pick, languageCalls } from "./language-probe.mjs";

const session = useBrowser();

const withPage = (fn, options) => withOpenPage(session.browser, options, fn);

describe("stored language", () => {
  test("English is painted before the stored language arrives, and a pick made meanwhile wins", async () => {
    await withPage(
      async (page) => {
        assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
        assert.equal(await page.locator("#knob-cutoff").getAttribute("aria-label"), "Cutoff Frequency");
        assert.ok(await page.locator('[data-param="cutoff"]').getAttribute("data-tip"));

        await pick(page, "fr");
        await page.evaluate(() => window.__double.release("getUiLanguage", "zh-Hans"));
        await settle(page);
        assert.equal(await page.evaluate(() => document.documentElement.lang), "fr");
        assert.deepEqual(await languageCalls(page, "setUiLanguage"), [["fr"]]);
      },
      { answers: { getUiLanguage: "zh-Hans" }, hold: ["getUiLanguage"] },
    );
  });

  test("without the language functions the page warns, works in English and switches for its lifetime", async () => {
    await withPage(
      async (page, opened) => {
        const warned = opened.consoleMessages.filter(
          (m) => m.type === "warning" && m.text.startsWith("Language preference not available, session-only:"),
        );
        assert.equal(warned.length, 1);
        assert.equal(await page.evaluate(() => document.documentElement.lang), "en");

        await pick(page, "zh-Hans");
        assert.equal(await page.locator("#knob-cutoff").getAttribute("aria-label"), "截止频率");
        assert.deepEqual(await page.evaluate(() => window.__double.state.calls.map((c) => c.name).filter((n) => /UiLanguage/.test(n))), []);

        // The controls are still bound to their parameters.
        await page.evaluate(() => window.__double.setSlider("cutoff", 440));
        await settle(page);
        assert.equal(await page.locator("#val-cutoff").textContent(), "440 Hz");
        assert.deepEqual(opened.errors(), []);
      },
      { answers: { getUiLanguage: undefined, setUiLanguage: undefined } },
    );
  });
});
