// The language pass: captions, accessible names and tooltips in each language, the
// selector, and copy bound through setLabel following later changes.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { settle, artifactDir, useSharedPage } from "./lib/harness.mjs";
import { pick, languageCalls } from "./language-probe.mjs";
import { SLIDERS, COMBOS } from "./lib/parameters.mjs";

const LANGS = ["en", "fr", "zh-Hans"];

const withPage = useSharedPage();

// Every translated text on the page beside the text the copy tables give for it
// in `lang` (looked up here from the tables the page serves, one arm per entry).
function translatedTexts(page, lang) {
  return page.evaluate(async (code) => {
    const { I18N, LABELS, TIP_BINDINGS } = await import("/js/i18n.js");
    const caption = (key) => (LABELS[key] ?? I18N[key])[code].t;
    const rows = [];
    for (const el of document.querySelectorAll("[data-i18n]")) {
      if (el.hasAttribute("data-i18n-vars")) continue;
      const key = el.dataset.i18n;
      rows.push({ what: `caption ${key}`, got: el.textContent, want: caption(key) });
    }
    for (const el of document.querySelectorAll("[data-i18n-aria]")) {
      const key = el.dataset.i18nAria;
      rows.push({ what: `aria ${key}`, got: el.getAttribute("aria-label"), want: caption(key) });
    }
    for (const [selector, key] of TIP_BINDINGS) {
      const anchor = document.querySelector(selector);
      const { t, b } = I18N[key][code];
      rows.push({ what: `tip ${key}`, got: [anchor?.dataset.tipTitle, anchor?.dataset.tip], want: [t, b] });
    }
    return rows;
  }, lang);
}

// What stays English in every language: menu entries, readouts, the diagram's value displays.
function untranslated(page) {
  return page.evaluate(() => ({
    options: [...document.querySelectorAll("select.combo option")].map((o) => o.textContent),
    readouts: [...document.querySelectorAll(".knob-value")].map((e) => e.textContent),
    diagram: ["oscModeText", "filterModeText", "routeMeta", "lfoMeta"].map((id) => document.getElementById(id)?.textContent),
    languageNames: [...document.querySelectorAll("#lang-select option")].map((o) => o.textContent),
  }));
}

describe("language pass", () => {
  test("each language rewrites every caption, accessible name and tooltip; values stay English", async () => {
    await withPage(async (page) => {
      // Every tooltip row names exactly one element.
      const matches = await page.evaluate(async () => {
        const { TIP_BINDINGS } = await import("/js/i18n.js");
        return TIP_BINDINGS.map(([selector]) => [selector, document.querySelectorAll(selector).length]).filter(([, n]) => n !== 1);
      });
      assert.deepEqual(matches, []);

      const english = await untranslated(page);
      assert.ok(english.options.length >= 20 && english.readouts.length === 25);
      assert.equal(english.diagram[3], "LFO · Triangle · 2.00 Hz");

      for (const lang of ["fr", "zh-Hans", "en"]) {
        await page.evaluate(() => window.__double.clearLog());
        await pick(page, lang);
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
        assert.equal(await page.locator("#lang-select").inputValue(), lang);
        assert.deepEqual(await languageCalls(page, "setUiLanguage"), [[lang]]);

        const rows = await translatedTexts(page, lang);
        assert.ok(rows.length > 150, `only ${rows.length} translated texts found`);
        const wrong = rows.filter((r) => JSON.stringify(r.got) !== JSON.stringify(r.want));
        assert.deepEqual(wrong, [], `${lang}: texts that do not match the copy tables`);

        assert.deepEqual(await untranslated(page), english, `${lang}: a value text changed with the language`);
        await page.screenshot({ path: path.join(artifactDir(), `language-${lang}.png`), fullPage: true });
      }
    });
  });

  test("each of the 31 controls carries its own parameter's tooltip in every language, and no two share a title", async () => {
    await withPage(async (page) => {
      const ids = [...Object.keys(SLIDERS), ...Object.keys(COMBOS)];
      assert.equal(ids.length, 31);
      for (const lang of ["fr", "zh-Hans", "en"]) {
        // Found from the control the user points at or focuses, as the tooltip engine finds it,
        // and compared with the copy filed under the control's own parameter.
        const rows = await page.evaluate(async ([code, pids]) => {
          window.__setLanguage(code);
          const { I18N } = await import("/js/i18n.js");
          return pids.map((id) => {
            const control = document.getElementById("knob-" + id) ?? document.getElementById("combo-" + id);
            const anchor = control?.closest("[data-tip]");
            return {
              id,
              got: [anchor?.dataset.param, anchor?.dataset.tipTitle, anchor?.dataset.tip],
              want: [id, I18N[id][code].t, I18N[id][code].b],
            };
          });
        }, [lang, ids]);
        const wrong = rows.filter((r) => JSON.stringify(r.got) !== JSON.stringify(r.want));
        assert.deepEqual(wrong, [], `${lang}: controls whose tooltip is not their own`);
        const titles = rows.map((r) => r.got[1]);
        assert.equal(new Set(titles).size, 31, `${lang}: titles shared by two controls: ${titles.filter((t, i) => titles.indexOf(t) !== i)}`);
      }
    });
  });

  test("a lesson caption and the LFO readout follow later language changes; copy is written as text", async () => {
    await withPage(async (page) => {
      await page.locator('.tour-btn[data-preset="Pluck"]').click();
      await settle(page);
      const caption = page.locator(".tour-caption");
      await pick(page, "fr");
      assert.equal(await caption.textContent(), await page.evaluate(async () => (await import("/js/i18n.js")).LABELS["label.captionPluck"].fr.t));
      for (const lang of LANGS) {
        await page.evaluate((code) => window.__setLanguage(code), lang);
        assert.equal(await page.locator("#lfoMeta").textContent(), "LFO · Triangle · 2.00 Hz", lang);
      }

      const result = await page.evaluate(() => {
        const el = document.querySelector(".tour-caption");
        window.__setLabel(el, '<img src="x" onerror="window.__hit = 1">');
        return { text: el.textContent, children: el.childElementCount, hit: window.__hit };
      });
      assert.deepEqual(result, { text: '<img src="x" onerror="window.__hit = 1">', children: 0, hit: undefined });
    });
  });

  test("token values: one given leaves the other token; values that are not JSON are reported", async () => {
    await withPage(async (page, opened) => {
      const texts = await page.evaluate(() => {
        const el = document.getElementById("lfoMeta");
        window.__setLabel(el, "label.lfoMeta", { shape: "Saw" });
        const partial = el.textContent;
        window.__setLabel(el, "label.lfoMeta", { shape: "cutoff" });
        window.__setLanguage("fr");
        const resolved = el.textContent;
        el.setAttribute("data-i18n-vars", "{shape:");
        window.__reapplyI18n();
        return { partial, resolved, broken: el.textContent };
      });
      assert.deepEqual(texts, {
        partial: "LFO · Saw · {rate}",
        resolved: "LFO · Fréquence de coupure · {rate}",
        broken: "LFO · {shape} · {rate}",
      });
      assert.ok(opened.consoleMessages.some((m) => m.type === "warning" && m.text === "i18n: bad vars on label.lfoMeta"));
    });
  });
});

