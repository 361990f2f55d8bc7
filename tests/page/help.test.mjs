// Hover help: tooltips shown on hover and on focus, where they are placed, and
// what hides them.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { useSharedPage } from "./lib/harness.mjs";
import { centreOf } from "./help-probe.mjs";

const withPage = useSharedPage();

function tooltip(page) {
  return page.evaluate(() => {
    const tip = document.getElementById("tooltip");
    const r = tip.getBoundingClientRect();
    return {
      shown: tip.classList.contains("show") && getComputedStyle(tip).visibility === "visible",
      ariaHidden: tip.getAttribute("aria-hidden"),
      title: tip.querySelector(".tip-title")?.textContent ?? null,
      text: tip.textContent,
      elements: tip.childElementCount,
      left: r.left,
      top: r.top,
      width: r.width,
      height: r.height,
    };
  });
}

function assertNear(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < 0.6, `${what}: ${actual} is not ${expected}`);
}

describe("showing", () => {
  test("hover shows the cell's tooltip beside the pointer, follows it across the cell, and leaving hides it", async () => {
    await withPage(async (page) => {
      const knob = await centreOf(page, "#knob-cutoff");
      await page.mouse.move(knob.x, knob.y);
      let tip = await tooltip(page);
      const { t, b } = await page.evaluate(async () => (await import("/js/i18n.js")).I18N.cutoff.en);
      assert.equal(tip.shown, true);
      assert.equal(tip.ariaHidden, "false");
      assert.equal(tip.title, t);
      assert.equal(tip.text, t + b);
      assertNear(tip.left, knob.x + 14, "left");
      assertNear(tip.top, knob.y + 16, "top");

      // The caption and readout share the knob's anchor: the same tooltip, following the pointer.
      const caption = await centreOf(page, '[data-param="cutoff"] .knob-label');
      await page.mouse.move(caption.x, caption.y, { steps: 4 });
      tip = await tooltip(page);
      assert.equal(tip.shown, true);
      assert.equal(tip.title, t);
      assertNear(tip.left, caption.x + 14, "left after moving");
      assertNear(tip.top, caption.y + 16, "top after moving");

      const resonance = await centreOf(page, "#knob-resonance");
      await page.mouse.move(resonance.x, resonance.y, { steps: 4 });
      assert.equal((await tooltip(page)).title, await page.evaluate(async () => (await import("/js/i18n.js")).I18N.resonance.en.t));

      const title = await centreOf(page, ".title");
      await page.mouse.move(title.x, title.y, { steps: 4 });
      tip = await tooltip(page);
      assert.equal(tip.shown, false);
      assert.equal(tip.ariaHidden, "true");
    });
  });

  test("focus shows the tooltip under its anchor; Tab moves it on; blur, Escape and any press hide it", async () => {
    await withPage(async (page) => {
      await page.focus("#knob-cutoff");
      const cell = await page.locator('[data-param="cutoff"]').boundingBox();
      let tip = await tooltip(page);
      assert.equal(tip.shown, true);
      assertNear(tip.left, cell.x + cell.width / 2 + 14, "left");
      assertNear(tip.top, cell.y + cell.height + 16, "top");

      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement.id), "knob-resonance");
      assert.equal((await tooltip(page)).title, "Resonance");

      await page.keyboard.press("Escape");
      assert.equal((await tooltip(page)).shown, false);

      await page.focus("#knob-cutoff");
      await page.evaluate(() => document.activeElement.blur());
      assert.equal((await tooltip(page)).shown, false);

      // A press hides it; the pointer entering another part of the anchor shows it again.
      const caption = await centreOf(page, '[data-param="cutoff"] .knob-label');
      await page.mouse.move(caption.x, caption.y);
      assert.equal((await tooltip(page)).shown, true);
      await page.mouse.down();
      assert.equal((await tooltip(page)).shown, false);
      await page.mouse.up();
      const readout = await centreOf(page, "#val-cutoff");
      await page.mouse.move(readout.x, readout.y, { steps: 3 });
      assert.equal((await tooltip(page)).shown, true);
    });
  });

  test("the tooltip writes its title and body as text, never as markup", async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        const cell = document.querySelector('[data-param="cutoff"]');
        cell.setAttribute("data-tip-title", "<i>T</i>");
        cell.setAttribute("data-tip", '<img src="x" onerror="window.__hit = 1">body');
      });
      await page.mouse.move(0, 0);
      const knob = await centreOf(page, "#knob-cutoff");
      await page.mouse.move(knob.x, knob.y);
      const tip = await tooltip(page);
      assert.equal(tip.elements, 1);
      assert.equal(tip.title, "<i>T</i>");
      assert.equal(tip.text, '<i>T</i><img src="x" onerror="window.__hit = 1">body');
      assert.equal(await page.evaluate(() => window.__hit), undefined);
      await page.evaluate(() => window.__reapplyI18n());
    });
  });
});

describe("placement", () => {
  // Each case: the window size, the anchor hovered, and where the tooltip's box must land,
  // from the pointer (x, y) and the tooltip's own size (w, h). The cases run in turn on one
  // page, so each starts with the tooltip where the one before left it (the last starts
  // near the right edge, where a fixed box has little room to lay out in).
  const cases = [
    {
      what: "beside the pointer",
      viewport: { width: 1180, height: 1000 },
      selector: "#knob-cutoff",
      left: (x) => x + 14,
      top: (y) => y + 16,
    },
    {
      what: "left of the pointer near the right edge",
      viewport: { width: 1180, height: 1000 },
      selector: "#knob-outputLevel",
      left: (x, w) => x - w - 14,
      top: (y) => y + 16,
    },
    {
      what: "above the pointer near the bottom edge",
      viewport: { width: 1180, height: 560 },
      selector: "#knob-cutoff",
      scrollToBottom: true,
      left: (x) => x + 14,
      top: (y, h) => y - h - 12,
    },
    {
      what: "held 8px from the left edge when it fits on neither side",
      viewport: { width: 300, height: 600 },
      selector: "#gear-btn",
      left: () => 8,
      top: (y) => y + 16,
    },
  ];

  test("the tooltip lands by the offsets, flips at the right and bottom edges, and keeps 8px from the left", async () => {
    await withPage(async (page) => {
      for (const c of cases) {
        await page.setViewportSize(c.viewport);
        await page.mouse.move(0, 0);
        if (c.scrollToBottom) await page.locator(c.selector).evaluate((el) => el.scrollIntoView({ block: "end" }));
        const box = await page.locator(c.selector).boundingBox();
        const x = box.x + box.width / 2;
        const y = box.y + box.height - 3;
        await page.mouse.move(x, y, { steps: 2 });
        const tip = await tooltip(page);
        assert.equal(tip.shown, true, c.what);
        assertNear(tip.left, c.left(x, tip.width), `${c.what}, left`);
        assertNear(tip.top, c.top(y, tip.height), `${c.what}, top`);
      }
    });
  });
});
