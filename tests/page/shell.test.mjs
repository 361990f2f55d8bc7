// The page shell: what the page loads, its skeleton, and the frame as the one
// scroll container.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { openPage, RESOURCES, useBrowser } from "./lib/harness.mjs";

const session = useBrowser();

describe("loading", () => {
  test("the page asks only for files of the resource table and starts without errors", async () => {
    const p = await openPage(session.browser);
    try {
      // The browser asks for the site icon by itself; the page asks for nothing outside the table.
      const unknown = p.server.requests.filter((r) => !(r in RESOURCES) && r !== "/favicon.ico");
      assert.deepEqual(unknown, []);
      for (const needed of ["/", "/css/eb-garamond.css", "/css/styles.css", "/js/juce/check_native_interop.js", "/js/juce/index.js", "/js/app.js"])
        assert.ok(p.server.requests.includes(needed), `${needed} was not loaded`);
      assert.deepEqual(p.errors(), []);
    } finally {
      await p.close();
    }
  });

  test("without the native side the page still starts: the bridge's placeholder answers nothing", async () => {
    const p = await openPage(session.browser, { noNative: true });
    try {
      await p.page.waitForTimeout(200);
      assert.deepEqual(p.errors(), []);
      assert.equal(await p.page.locator(".title").textContent(), "Mossglen");
    } finally {
      await p.close();
    }
  });
});

describe("skeleton", () => {
  test("the frame holds the panels in page order and the tooltip sits outside it", async () => {
    const p = await openPage(session.browser);
    try {
      const layout = await p.page.evaluate(() => ({
        frameChildren: [...document.querySelector("body > .frame").children].map((e) => e.tagName.toLowerCase() + "." + e.classList[0]),
        tooltipParent: document.getElementById("tooltip")?.parentElement.tagName,
        tooltip: ["role", "aria-hidden", "class"].map((a) => document.getElementById("tooltip")?.getAttribute(a)),
        routingId: document.querySelector(".routing-panel")?.id,
        settingsInHeader: !!document.querySelector(".header > .title-block + #settings-cluster"),
        lang: document.documentElement.lang,
      }));
      assert.deepEqual(layout.frameChildren, [
        "header.header", "section.viz-panel", "section.routing-panel", "main.controls", "section.preset-tour", "section.keyboard-panel",
      ]);
      assert.equal(layout.tooltipParent, "BODY");
      assert.deepEqual(layout.tooltip, ["tooltip", "true", "tooltip"]);
      assert.equal(layout.routingId, "routingPanel");
      assert.ok(layout.settingsInHeader);
      assert.equal(layout.lang, "en");
    } finally {
      await p.close();
    }
  });

  test("the wordmark reads Mossglen with glen in green italics", async () => {
    const p = await openPage(session.browser);
    try {
      const mark = await p.page.evaluate(() => {
        const accent = getComputedStyle(document.querySelector(".title-accent"));
        return { text: document.querySelector(".title").textContent, accentStyle: accent.fontStyle, accentColor: accent.color };
      });
      assert.equal(mark.text, "Mossglen");
      assert.equal(mark.accentStyle, "italic");
      assert.equal(mark.accentColor, "rgb(107, 142, 78)");
    } finally {
      await p.close();
    }
  });
});

describe("scrolling", () => {
  test("at the smallest window the frame scrolls vertically, never sideways, and the document never scrolls", async () => {
    const p = await openPage(session.browser, { viewport: { width: 820, height: 560 } });
    try {
      const s = await p.page.evaluate(() => {
        const frame = document.querySelector(".frame");
        frame.scrollTop = 200;
        window.scrollTo(0, 300);
        return {
          frameScrollable: frame.scrollHeight > frame.clientHeight,
          frameScrollTop: frame.scrollTop,
          frameOverflowsSideways: frame.scrollWidth > frame.clientWidth,
          documentScrollY: window.scrollY,
          documentTaller: document.documentElement.scrollHeight > window.innerHeight,
        };
      });
      assert.ok(s.frameScrollable, "the content should be taller than the frame at 820 x 560");
      assert.equal(s.frameScrollTop, 200);
      assert.equal(s.frameOverflowsSideways, false);
      assert.equal(s.documentScrollY, 0);
      assert.equal(s.documentTaller, false);
    } finally {
      await p.close();
    }
  });
});
