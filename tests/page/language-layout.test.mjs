// A change of interface language changes glyphs inside caption boxes and moves no other box.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, useBrowser } from "./lib/harness.mjs";

const session = useBrowser();

// Every element of the frame outside the caption boxes, by position in the document.
// The output note of the diagram is a lone symbol glyph: where no font of the symbol
// stack is installed, its face comes from the language's default serif, so like a
// caption it may change its glyph (it is placed by its own anchor and moves nothing).
function boxes(page) {
  return page.evaluate(() => {
    const out = {};
    const all = document.querySelectorAll(".frame *:not([data-i18n]):not([data-i18n] *):not(option):not(.node-out)");
    all.forEach((el, i) => {
      const r = el.getBoundingClientRect();
      const name = `${i}:${el.tagName.toLowerCase()}${el.id ? "#" + el.id : ""}.${[...el.classList].join(".")}`;
      out[name] = [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 100) / 100);
    });
    return out;
  });
}

test("no box other than a caption moves or changes size between the three languages", async () => {
  const opened = await openPage(session.browser);
  try {
    const { page } = opened;
    // The settings panel open, so that its rows are measured too.
    await page.locator("#gear-btn").click();
    const reference = await boxes(page);
    assert.ok(Object.keys(reference).length > 200);
    for (const lang of ["fr", "zh-Hans", "en"]) {
      await page.evaluate((code) => window.__setLanguage(code), lang);
      const now = await boxes(page);
      const moved = Object.keys(reference).filter((k) => JSON.stringify(reference[k]) !== JSON.stringify(now[k]));
      assert.deepEqual(moved.map((k) => `${k} en ${reference[k]} ${lang} ${now[k]}`), [], `${lang}: boxes that moved`);
    }
    assert.deepEqual(opened.pageErrors, []);
  } finally {
    await opened.close();
  }
});
