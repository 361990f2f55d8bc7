// The language the editor stored applies when the page starts.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, useBrowser, withOpenPage } from "./lib/harness.mjs";
import { languageCalls } from "./language-probe.mjs";

const session = useBrowser();

const withPage = (fn, options) => withOpenPage(session.browser, options, fn);

describe("stored language", () => {
  // One page, reloaded for each answer: "getUiLanguage" is held on every load and answered here.
  test("the stored language applies at start; any code but the three gives English", async () => {
    const cases = [
      ["fr", "fr"],
      ["zh-Hans", "zh-Hans"],
      ["de", "en"],
      ["FR", "en"],
      ["", "en"],
      [null, "en"],
    ];
    const cutoffName = { en: "Cutoff Frequency", fr: "Fréquence de coupure", "zh-Hans": "截止频率" };
    await withPage(
      async (page) => {
        for (const [answer, expected] of cases) {
          await page.reload({ waitUntil: "load" });
          await settle(page);
          await page.evaluate((a) => window.__double.release("getUiLanguage", a), answer);
          await settle(page);
          const seen = await page.evaluate(async () => {
            const { LABELS } = await import("/js/i18n.js");
            return {
              lang: document.documentElement.lang,
              selector: document.getElementById("lang-select").value,
              subtitle: document.querySelector(".subtitle").textContent,
              knob: document.getElementById("knob-cutoff").getAttribute("aria-label"),
              subtitles: Object.fromEntries(Object.entries(LABELS["label.subtitle"]).map(([k, v]) => [k, v.t])),
            };
          });
          const what = `answer ${JSON.stringify(answer)}`;
          assert.equal(seen.lang, expected, what);
          assert.equal(seen.selector, expected, what);
          assert.equal(seen.subtitle, seen.subtitles[expected], what);
          assert.equal(seen.knob, cutoffName[expected], what);
          assert.deepEqual(await languageCalls(page, "setUiLanguage"), [], what);
        }
      },
      { hold: ["getUiLanguage"] },
    );
  });
});
