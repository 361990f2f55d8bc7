// The page's layout at the plug-in window's default, smallest and largest
// sizes: no control overlaps another, the frame is the only thing that scrolls,
// and a screenshot of each size is kept for a person to look at.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { openPage, artifactDir, useBrowser } from "./lib/harness.mjs";

const session = useBrowser();

// Collects the boxes that must not overlap, in page coordinates (the frame's
// scroll offset added back).
function measure() {
  const frame = document.querySelector(".frame");
  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top + frame.scrollTop, right: r.right, bottom: r.bottom + frame.scrollTop, name: el.id || el.dataset.param || el.className };
  };
  const cells = [...document.querySelectorAll(".knob-cell, .select-cell")].map((cell) => ({
    ...box(cell),
    group: box(cell.closest(".group")),
    parts: [...cell.querySelectorAll(":scope > .knob, :scope > .knob-label, :scope > .knob-value, :scope > select")].map(box),
  }));
  return {
    panels: [...frame.children].map(box),
    groups: [...document.querySelectorAll(".group")].map(box),
    cells,
    header: box(document.querySelector(".header")),
    cluster: box(document.getElementById("settings-cluster")),
    frame: {
      scrollHeight: frame.scrollHeight, clientHeight: frame.clientHeight,
      scrollWidth: frame.scrollWidth, clientWidth: frame.clientWidth,
    },
    documentScrolls: document.documentElement.scrollHeight > window.innerHeight || document.documentElement.scrollWidth > window.innerWidth,
    fontLoaded: document.fonts.check("16px 'EB Garamond'"),
  };
}

const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;

function overlapping(boxes) {
  const found = [];
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++) if (overlap(boxes[i], boxes[j])) found.push(`${boxes[i].name} / ${boxes[j].name}`);
  return found;
}

describe("layout", () => {
  for (const [width, height] of [[1180, 1000], [820, 560], [1700, 1300]]) {
    test(`at ${width} x ${height} no control overlaps another and only the frame scrolls`, async () => {
      const p = await openPage(session.browser, { viewport: { width, height } });
      try {
        await p.page.evaluate(() => document.fonts.ready);
        const m = await p.page.evaluate(measure);

        assert.ok(m.fontLoaded, "the served EB Garamond is in use");
        assert.deepEqual(overlapping(m.panels), [], "panels overlap");
        assert.deepEqual(overlapping(m.groups), [], "groups overlap");
        assert.deepEqual(overlapping(m.cells), [], "controls overlap");
        for (const cell of m.cells) {
          assert.ok(inside(cell, cell.group), `${cell.name} sticks out of its group`);
          assert.deepEqual(overlapping(cell.parts), [], `parts of ${cell.name} overlap`);
        }
        assert.ok(Math.abs(m.cluster.right - m.header.right) < 1, "the settings cluster sits at the header's right end");
        assert.ok(m.frame.scrollWidth <= m.frame.clientWidth, "the frame must not scroll sideways");
        assert.equal(m.documentScrolls, false);
        if (height < 700) assert.ok(m.frame.scrollHeight > m.frame.clientHeight, "the content is taller than the small window");
        else assert.ok(m.frame.scrollHeight <= m.frame.clientHeight, `the page is ${m.frame.scrollHeight - m.frame.clientHeight} px taller than the window`);

        const dir = artifactDir();
        await p.page.screenshot({ path: path.join(dir, `page-${width}x${height}.png`) });
        if (m.frame.scrollHeight > m.frame.clientHeight) {
          await p.page.evaluate(() => { const f = document.querySelector(".frame"); f.scrollTop = f.scrollHeight; });
          await p.page.screenshot({ path: path.join(dir, `page-${width}x${height}-scrolled.png`) });
        }
        assert.deepEqual(p.errors(), []);
      } finally {
        await p.close();
      }
    });
  }
});
