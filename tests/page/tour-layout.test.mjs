// The lesson row's layout: the caption box holds every lesson caption in every
// language without moving anything around it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, settle, useBrowser } from "./lib/harness.mjs";

const LESSONS = [
  "Saw Sweep", "Pluck", "Brass Stab", "Sweep Pad", "Acid Bass", "Square Bass",
  "Noise Wind", "Self-Oscillation", "PWM Pad", "Vibrato Lead", "Wobble Bass", "Detuned Saws",
];

const session = useBrowser();

test("at the smallest window no box moves for any caption in any language, and the caption keeps 46% of the row", async () => {
  const opened = await openPage(session.browser, { viewport: { width: 820, height: 560 } });
  const page = opened.page;
  try {
    // On a loaded machine the served faces can arrive after start-up has laid the page
    // out. Every run meets that case here: the faces are held back until start-up has run
    // and the page has been drawn with the fallback face.
    let releaseFonts;
    const fontsHeld = new Promise((resolve) => (releaseFonts = resolve));
    await page.route("**/fonts/*.woff2", async (route) => {
      await fontsHeld;
      await route.continue();
    });
    await page.reload({ waitUntil: "domcontentloaded" });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    releaseFonts();
    await page.waitForLoadState("load");
    await settle(page);
    await page.evaluate(() => document.fonts.ready);
    const layout = () =>
      page.evaluate(() => {
        const box = (sel) => {
          const r = document.querySelector(sel).getBoundingClientRect();
          return [r.x, r.y + document.querySelector(".frame").scrollTop, r.width, r.height];
        };
        const tour = document.querySelector(".preset-tour");
        const s = getComputedStyle(tour);
        const row = tour.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
        return { tour: box(".preset-tour"), caption: box("#tourCaption"), keyboard: box("#keyboard"), row };
      });
    const atRest = await layout();
    assert.ok(Math.abs(atRest.caption[2] - 0.46 * atRest.row) < 1, `caption ${atRest.caption[2]}px wide in a ${atRest.row}px row`);
    for (const lang of ["en", "fr", "zh-Hans"]) {
      await page.evaluate((l) => window.__setLanguage(l), lang);
      for (const name of LESSONS) {
        await page.locator(`.tour-btn[data-preset="${name}"]`).click();
        await settle(page);
        const now = await layout();
        assert.deepEqual([now.tour, now.caption, now.keyboard], [atRest.tour, atRest.caption, atRest.keyboard], `${name} in ${lang}`);
      }
    }
    assert.deepEqual(opened.pageErrors, []);
  } finally {
    await opened.close();
  }
});
