// The lesson buttons: each applies its factory preset through the editor and
// then shows its caption and highlight; the page itself moves no control.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, settle } from "./lib/harness.mjs";

const LESSONS = [
  ["Saw Sweep", "label.captionSawSweep"],
  ["Pluck", "label.captionPluck"],
  ["Brass Stab", "label.captionBrass"],
  ["Sweep Pad", "label.captionSweep"],
  ["Acid Bass", "label.captionAcid"],
  ["Square Bass", "label.captionSquareBass"],
  ["Noise Wind", "label.captionNoiseWind"],
  ["Self-Oscillation", "label.captionSelfOsc"],
  ["PWM Pad", "label.captionPwm"],
  ["Vibrato Lead", "label.captionVibrato"],
  ["Wobble Bass", "label.captionWobble"],
  ["Detuned Saws", "label.captionDetuned"],
];
const RESTING = "label.captionDefault";

// The tests share one page, in order; each starts from a clean log of the double.
let browser;
let shared;
before(async () => {
  browser = await launchBrowser();
  shared = await openPage(browser);
});
after(async () => {
  await shared?.close();
  await browser?.close();
});

async function withSharedPage(fn) {
  await shared.page.evaluate(() => window.__double.clearLog());
  await fn(shared.page, shared);
  assert.deepEqual(shared.pageErrors, []);
}

const button = (page, name) => page.locator(`.tour-btn[data-preset="${name}"]`);

// What the tour shows: the caption's key and text, and the highlighted buttons.
function tourState(page) {
  return page.evaluate(() => {
    const caption = document.getElementById("tourCaption");
    return {
      key: caption.dataset.i18n,
      text: caption.textContent,
      active: [...document.querySelectorAll(".tour-btn.active")].map((b) => b.dataset.preset),
    };
  });
}

// The copy for a caption key, read from the page's own copy module.
function copyOf(page, key, lang = "en") {
  return page.evaluate(async ([k, l]) => (await import("/js/i18n.js")).LABELS[k][l].t, [key, lang]);
}

function presetCalls(page) {
  return page.evaluate(() =>
    window.__double.state.calls.filter((c) => c.name === "applyFactoryPreset").map((c) => c.params),
  );
}

describe("lesson buttons", { timeout: 60000 }, () => {
  test("twelve buttons in order, the resting caption and no highlight at load", async () => {
    await withSharedPage(async (page) => {
      const buttons = await page.$$eval(".tour-btn", (els) => els.map((b) => [b.dataset.preset, b.textContent]));
      assert.deepEqual(buttons, LESSONS.map(([name]) => [name, name]));
      assert.deepEqual(await tourState(page), { key: RESTING, text: await copyOf(page, RESTING), active: [] });
    });
  });

  test("each button applies its preset, then shows its caption and alone is highlighted; no control is moved by the page", async () => {
    await withSharedPage(async (page) => {
      for (const [name, captionKey] of LESSONS) {
        await page.evaluate(() => window.__double.clearLog());
        await button(page, name).click();
        await settle(page);
        assert.deepEqual(await presetCalls(page), [[name]], name);
        assert.deepEqual(await tourState(page), { key: captionKey, text: await copyOf(page, captionKey), active: [name] }, name);
        assert.deepEqual(await page.evaluate(() => window.__double.state.relayEvents), [], name);
      }
    });
  });

  test("caption and highlight wait for the editor's answer, and quick clicks end on the last one", async () => {
    await withSharedPage(async (page) => {
      // A slow editor: the preset calls wait in the bridge until the test lets them through.
      await page.evaluate(() => {
        const post = window.__JUCE__.postMessage;
        const waiting = [];
        window.__JUCE__.postMessage = (json) => (json.includes("applyFactoryPreset") ? waiting.push(json) : post(json));
        window.__answerPresets = () => {
          window.__JUCE__.postMessage = post;
          waiting.forEach(post);
        };
      });
      const before = await tourState(page);
      await button(page, "Pluck").click();
      await button(page, "Acid Bass").click();
      await button(page, "Wobble Bass").click();
      await settle(page);
      assert.deepEqual(await tourState(page), before);
      await page.evaluate(() => window.__answerPresets());
      await settle(page);
      assert.deepEqual(await presetCalls(page), [["Pluck"], ["Acid Bass"], ["Wobble Bass"]]);
      const state = await tourState(page);
      assert.equal(state.key, "label.captionWobble");
      assert.deepEqual(state.active, ["Wobble Bass"]);
    });
  });

  test("a name without a caption shows the resting caption and leaves no button highlighted", async () => {
    await withSharedPage(async (page) => {
      await button(page, "Acid Bass").click();
      await settle(page);
      // The button sends a name that no button carries: it is renamed just
      // before the page's click handler reads it and restored just after.
      await page.evaluate(() => {
        const pluck = document.querySelector('.tour-btn[data-preset="Pluck"]');
        document.addEventListener("click", () => (pluck.dataset.preset = "pluck"), { capture: true, once: true });
        pluck.addEventListener("click", () => (pluck.dataset.preset = "Pluck"), { once: true });
      });
      await button(page, "Pluck").click();
      await settle(page);
      assert.deepEqual(await presetCalls(page), [["Acid Bass"], ["pluck"]]);
      assert.deepEqual(await tourState(page), { key: RESTING, text: await copyOf(page, RESTING), active: [] });
    });
  });

  test("a call that fails is logged, and the caption and highlight still change", async () => {
    await withSharedPage(async (page, opened) => {
      // The bridge's message channel throws for this one call.
      await page.evaluate(() => {
        const post = window.__JUCE__.postMessage;
        window.__JUCE__.postMessage = (json) => {
          if (!json.includes("applyFactoryPreset")) return post(json);
          window.__JUCE__.postMessage = post;
          throw new Error("channel closed");
        };
      });
      await button(page, "Noise Wind").click();
      await settle(page);
      const errors = opened.consoleMessages.filter((m) => m.type === "error" && m.text.includes("applyFactoryPreset"));
      assert.equal(errors.length, 1);
      assert.match(errors[0].text, /^\[Mossglen\] applyFactoryPreset failed: .*channel closed/);
      const state = await tourState(page);
      assert.equal(state.key, "label.captionNoiseWind");
      assert.deepEqual(state.active, ["Noise Wind"]);
    });
  });

  test("a language change rewrites the lesson's caption, not the resting text", async () => {
    await withSharedPage(async (page) => {
      await button(page, "Acid Bass").click();
      await settle(page);
      await page.evaluate(() => window.__setLanguage("fr"));
      assert.equal((await tourState(page)).text, await copyOf(page, "label.captionAcid", "fr"));
    });
  });
});
