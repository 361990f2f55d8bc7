// The settings panel, the language layer and the hover-help switch each start inside
// their own guard: a failure in one of them is logged and leaves the rest of the page working.
import { test } from "node:test";
import assert from "node:assert/strict";
import { openPage, settle, useBrowser } from "./lib/harness.mjs";

const session = useBrowser();

// Installed before the page's scripts on every load; the query text picks the fault.
function injectFault() {
  const fault = new URLSearchParams(location.search).get("fail");
  if (fault === "settings") {
    const hidden = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "hidden");
    Object.defineProperty(HTMLElement.prototype, "hidden", {
      get() {
        return hidden.get.call(this);
      },
      set(v) {
        if (this.id === "settings-popover") throw new Error("injected settings fault");
        hidden.set.call(this, v);
      },
    });
  }
  const failingAttribute = { language: "lang", tips: "aria-pressed" }[fault];
  if (failingAttribute) {
    const setAttribute = Element.prototype.setAttribute;
    Element.prototype.setAttribute = function (name, value) {
      if (name === failingAttribute) throw new Error(`injected ${fault} fault`);
      return setAttribute.call(this, name, value);
    };
  }
}

const cases = [
  { fault: "settings", message: "settings popover init failed:", tooltips: true },
  { fault: "language", message: "i18n init failed:", tooltips: false },
  { fault: "tips", message: "tips toggle init failed:", tooltips: true },
];

test("a failure in one guarded start-up step leaves controls, displays and keyboard working", async () => {
  const opened = await openPage(session.browser);
  try {
    const { page } = opened;
    await page.addInitScript(injectFault);
    for (const c of cases) {
      opened.consoleMessages.length = 0;
      await page.goto(`${opened.server.url}?fail=${c.fault}`, { waitUntil: "load" });
      await settle(page);

      const logged = opened.consoleMessages.filter((m) => m.type === "error" && m.text.startsWith(c.message));
      assert.equal(logged.length, 1, `${c.fault}: "${c.message}" logged once`);

      // Controls follow their parameters.
      await page.evaluate(() => window.__double.setSlider("cutoff", 440));
      await settle(page);
      assert.equal(await page.locator("#val-cutoff").textContent(), "440 Hz", c.fault);

      // Displays draw the events the editor sends.
      const scopeImage = () => page.evaluate(() => document.getElementById("scopeCanvas").toDataURL());
      const before = await scopeImage();
      await page.evaluate(() => window.__double.emitEvent("scopeUpdate", Array.from({ length: 128 }, (_, i) => Math.sin(i / 6))));
      await settle(page);
      assert.notEqual(await scopeImage(), before, `${c.fault}: the scope did not draw`);

      // The keyboard plays.
      await page.evaluate(() => window.__double.clearLog());
      const key = await page.locator('#keyboard .key[data-note="60"]').boundingBox();
      await page.mouse.click(key.x + key.width / 2, key.y + key.height * 0.85);
      await settle(page);
      const midi = await page.evaluate(() => window.__double.state.calls.filter((m) => m.name === "uiMidi").map((m) => m.params));
      assert.deepEqual(midi, [[60, true, 0.8], [60, false, 0]], c.fault);

      // Tooltips need the language pass; the markup's English stays when that pass fails.
      await page.mouse.move(5, 5);
      const knob = await page.locator("#knob-resonance").boundingBox();
      await page.mouse.move(knob.x + knob.width / 2, knob.y + knob.height / 2, { steps: 2 });
      const shown = await page.evaluate(() => document.getElementById("tooltip").classList.contains("show"));
      assert.equal(shown, c.tooltips, `${c.fault}: tooltips`);
      if (c.fault === "language")
        assert.equal(await page.locator(".subtitle").textContent(), "Subtractive Synthesizer · Osc → Filter → Amp · A Field Guide");

      assert.deepEqual(opened.pageErrors, [], c.fault);
    }
  } finally {
    await opened.close();
  }
});
