// The copy module: table form, typography, the lookup `tr`, and that every key the page
// names (markup attributes, key literals in the controller, tooltip bindings) has its copy.
import { describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import * as copy from "../../Source/ui/public/js/i18n.js";

const { LANGUAGES, I18N, LABELS, I18N_EXEMPT, tr } = copy;

const PUBLIC = fileURLToPath(new URL("../../Source/ui/public/", import.meta.url));
const I18N_SOURCE = fileURLToPath(new URL("../../Source/ui/public/js/i18n.js", import.meta.url));
const OPTIONS = { timeout: 20000 };

const NBSP = "\u00A0";
const KEY_RUN = "A\u200AS\u200AD\u200AF\u200AG\u200AH\u200AJ\u200AK · W\u200AE\u200AT\u200AY\u200AU";
const PARAM_IDS = [
  "oscWave", "pulseWidth", "subLevel", "noiseLevel", "osc2Wave", "osc2Coarse", "osc2Fine", "osc2Level",
  "filterType", "filterSlope", "cutoff", "resonance", "filterEnvAmount", "keyTrack", "velToFilter",
  "lfoShape", "lfoRate", "lfoToCutoff", "lfoToPitch", "lfoToPw", "filterAttack", "filterDecay",
  "filterSustain", "filterRelease", "ampAttack", "ampDecay", "ampSustain", "ampRelease", "voiceMode",
  "glide", "outputLevel",
];
// Preset name -> [face key, caption key, tooltip key].
const LESSONS = {
  "Saw Sweep": ["label.lessonSawSweep", "label.captionSawSweep", "lessonSawSweep"],
  Pluck: ["label.lessonPluck", "label.captionPluck", "lessonPluck"],
  "Brass Stab": ["label.lessonBrass", "label.captionBrass", "lessonBrass"],
  "Sweep Pad": ["label.lessonSweep", "label.captionSweep", "lessonSweep"],
  "Acid Bass": ["label.lessonAcid", "label.captionAcid", "lessonAcid"],
  "Square Bass": ["label.lessonSquareBass", "label.captionSquareBass", "lessonSquareBass"],
  "Noise Wind": ["label.lessonNoiseWind", "label.captionNoiseWind", "lessonNoiseWind"],
  "Self-Oscillation": ["label.lessonSelfOsc", "label.captionSelfOsc", "lessonSelfOsc"],
  "PWM Pad": ["label.lessonPwm", "label.captionPwm", "lessonPwm"],
  "Vibrato Lead": ["label.lessonVibrato", "label.captionVibrato", "lessonVibrato"],
  "Wobble Bass": ["label.lessonWobble", "label.captionWobble", "lessonWobble"],
  "Detuned Saws": ["label.lessonDetuned", "label.captionDetuned", "lessonDetuned"],
};

const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const textFieldsOf = (table) => (table === I18N ? ["t", "b"] : ["t"]);

// Every text of both tables as [table name, key, language, field, text].
function allTexts() {
  const rows = [];
  for (const [name, table] of [["I18N", I18N], ["LABELS", LABELS]])
    for (const [key, entry] of Object.entries(table))
      for (const lang of LANGUAGES)
        for (const field of textFieldsOf(table))
          if (entry[lang]) rows.push([name, key, lang, field, entry[lang][field]]);
  return rows;
}

const tokensOf = (text) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

// A file that is missing or unreadable throws, and fails the test that reads it.
function readPublic(relative) {
  return readFileSync(PUBLIC + relative, "utf8");
}

function decodeEntities(text) {
  const named = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: NBSP, middot: "·", rarr: "→" };
  return text
    .replace(/&#x([0-9a-f]+);/gi, (_, hex) => String.fromCodePoint(parseInt(hex, 16)))
    .replace(/&#([0-9]+);/g, (_, dec) => String.fromCodePoint(Number(dec)))
    .replace(/&([a-z]+);/gi, (whole, name) => named[name.toLowerCase()] ?? whole);
}

function attributesOf(tagText) {
  const attributes = {};
  for (const m of tagText.matchAll(/([\w:-]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g))
    attributes[m[1].toLowerCase()] = decodeEntities(m[2] ?? m[3]);
  return attributes;
}

// Elements of the markup that carry a language attribute: their attributes and, for an element
// without child elements, the text the markup shows before the language pass runs.
function markupElements(html) {
  const elements = [];
  for (const m of html.matchAll(/<([a-zA-Z][\w-]*)\b([^>]*\bdata-i18n[^>]*)>/g)) {
    const after = html.slice(m.index + m[0].length);
    const leaf = after.match(new RegExp(`^([^<]*)</${m[1]}\\s*>`));
    elements.push({
      tag: m[1],
      attributes: attributesOf(m[2]),
      text: leaf ? decodeEntities(leaf[1]).replace(/[ \t\r\n]+/g, " ").trim() : null,
    });
  }
  return elements;
}

// Caption lookup as the language layer does it: LABELS, then a tooltip title.
function englishCaption(key) {
  if (hasOwn(LABELS, key)) return LABELS[key].en.t;
  if (hasOwn(I18N, key)) return I18N[key].en.t;
  return undefined;
}

describe("copy tables", OPTIONS, () => {
  it("declare the three languages, and every entry has all three arms with text", () => {
    assert.deepEqual([...LANGUAGES], ["en", "fr", "zh-Hans"]);
    for (const [name, table] of [["I18N", I18N], ["LABELS", LABELS]]) {
      for (const [key, entry] of Object.entries(table)) {
        assert.deepEqual(Object.keys(entry).sort(), [...LANGUAGES].sort(), `${name} ${key} arms`);
        for (const lang of LANGUAGES)
          for (const field of textFieldsOf(table)) {
            const text = entry[lang][field];
            assert.ok(typeof text === "string" && text.trim() !== "", `${name} ${key} ${lang}.${field} is empty`);
          }
        assert.equal(typeof entry.fr.reviewed, "boolean", `${name} ${key} fr.reviewed`);
        assert.ok(["bt", "mt"].includes(entry["zh-Hans"].reviewed), `${name} ${key} zh-Hans.reviewed`);
      }
    }
  });

  it("file every tooltip under a parameter ID or a named anchor, and keep captions apart", () => {
    const anchors = ["gear-btn", "lang-select", "help-toggle", "headline", "scope", "filterAdsr", "ampAdsr", "lfoCanvas", "routing"];
    const lessonTips = Object.values(LESSONS).map((keys) => keys[2]);
    assert.deepEqual(Object.keys(I18N).sort(), [...PARAM_IDS, ...anchors, ...lessonTips].sort());
    for (const key of Object.keys(LABELS)) {
      assert.match(key, /^(label|aria|ui)\.[A-Za-z0-9]+$/, `caption key ${key}`);
      assert.ok(!hasOwn(I18N, key), `${key} is in both tables`);
    }
    for (const [face, caption] of Object.values(LESSONS)) {
      assert.ok(hasOwn(LABELS, face), face);
      assert.ok(hasOwn(LABELS, caption), caption);
    }
    for (const key of ["label.captionDefault", "label.tourLabel", "label.lfoMeta", "ui.on", "ui.off"])
      assert.ok(hasOwn(LABELS, key), key);
  });

  it("are frozen down to the arms", () => {
    assert.throws(() => { I18N.cutoff.fr.t = "x"; }, TypeError);
    assert.throws(() => { LABELS["ui.on"].en = {}; }, TypeError);
    assert.throws(() => { I18N.extra = {}; }, TypeError);
    assert.throws(() => { I18N_EXEMPT[0][0] = "x"; }, TypeError);
  });

  it("hold plain text only, with the same tokens in every language", () => {
    for (const [name, key, lang, field, text] of allTexts()) {
      assert.doesNotMatch(text, /[<>]|&[#A-Za-z0-9]+;/, `${name} ${key} ${lang}.${field} holds markup`);
      const english = (name === "I18N" ? I18N : LABELS)[key].en[field];
      assert.deepEqual(tokensOf(text), tokensOf(english), `${name} ${key} ${lang}.${field} tokens`);
    }
    const meta = LABELS["label.lfoMeta"];
    for (const lang of LANGUAGES) assert.equal(meta[lang].t, "LFO · {shape} · {rate}");
  });

  it("follow French and Chinese typography", () => {
    for (const [name, key, lang, field, text] of allTexts()) {
      const where = `${name} ${key} ${lang}.${field}: ${text}`;
      if (lang === "fr") {
        assert.doesNotMatch(text, /'/, `ASCII apostrophe in ${where}`);
        assert.doesNotMatch(text, /[^\u00A0\u202F][;:!?%]/, `no no-break space before ; : ! ? % in ${where}`);
        assert.doesNotMatch(text, /\d[ ]?(?:dB|Hz|kHz|cents?|ms|s|st|ct)\b/, `number and unit not joined by a no-break space in ${where}`);
        assert.doesNotMatch(text, /\d\.\d/, `decimal point in ${where}`);
        assert.doesNotMatch(text, /"/, `straight quotes in ${where}`);
      }
      if (lang === "zh-Hans") {
        assert.doesNotMatch(text, /\p{Script=Han}[,.;:!?(]/u, `half-width punctuation after Han text in ${where}`);
        assert.doesNotMatch(text, /\p{Script=Han}[A-Za-z0-9]|[A-Za-z0-9]\p{Script=Han}/u, `Latin run not spaced from Han text in ${where}`);
      }
      for (const term of ["LFO", "VCA", "PWM"]) {
        const english = (name === "I18N" ? I18N : LABELS)[key].en[field];
        if (english.includes(term)) assert.ok(text.includes(term), `${term} kept in ${where}`);
      }
    }
  });

  it("keep the keyboard letters and the LFO arrows identical in every language", () => {
    for (const lang of LANGUAGES) {
      const hint = LABELS["label.kbdHint"][lang].t;
      assert.ok(hint.endsWith("(" + KEY_RUN + ")"), `${lang} keyboard hint: ${hint}`);
      for (const key of ["label.lfoPitch", "label.lfoCutoff", "label.lfoWidth"])
        assert.ok(LABELS[key][lang].t.startsWith("→" + NBSP), `${key} ${lang}`);
    }
  });

  it("carry the wording the translations must keep", () => {
    // [table, key, field, en, fr, zh-Hans]
    const rows = [
      [I18N, "gear-btn", "t", "Settings", "Réglages", "设置"],
      [I18N, "lang-select", "t", "Language", "Langue", "语言"],
      [I18N, "help-toggle", "t", "Hover help", "Infobulles", "悬停帮助"],
      [LABELS, "ui.on", "t", "On", "Activées", "开启"],
      [LABELS, "ui.off", "t", "Off", "Désactivées", "关闭"],
      [LABELS, "label.res", "t", "Res", "Rés", "共振"],
      [LABELS, "label.resonance", "t", "Resonance", "Résonance", "共振"],
      [LABELS, "label.sub", "t", "Sub", "Sub", "副振荡"],
      [LABELS, "label.glide", "t", "Glide", "Portamento", "滑音"],
      [I18N, "glide", "t", "Glide (portamento)", "Portamento", "滑音（portamento）"],
      [LABELS, "label.lessonPwm", "t", "PWM Pad", "PWM", "PWM 音垫"],
      [LABELS, "label.lessonVibrato", "t", "Vibrato Lead", "Vibrato", "颤音主奏"],
      [LABELS, "label.lessonWobble", "t", "Wobble Bass", "Wobble", "摆动贝斯"],
      [LABELS, "label.lessonDetuned", "t", "Detuned Saws", "Désaccord", "失谐锯齿"],
      [LABELS, "label.osc1", "t", "Osc 1", "Osc 1", "振荡器 1"],
      [LABELS, "label.nodeFilter", "t", "FILTER", "FILTRE", "滤波"],
      [LABELS, "label.groupOutput", "t", "Voice / Output", "Voix / sortie", "发声、输出"],
      [LABELS, "label.tourLabel", "t", "Lesson Presets", "Leçons", "教学预设"],
      [I18N, "cutoff", "t", "Cutoff Frequency", "Fréquence de coupure", "截止频率"],
    ];
    for (const [table, key, field, ...texts] of rows)
      assert.deepEqual(LANGUAGES.map((lang) => table[key][lang][field]), texts, key);
    assert.equal(LABELS["label.kbdHint"].fr.t, "cliquez sur les touches ou utilisez le clavier de l’ordinateur (" + KEY_RUN + ")");
    assert.equal(LABELS["label.kbdHint"]["zh-Hans"].t, "点击琴键或使用电脑键盘 (" + KEY_RUN + ")");
  });

  it("leave the exempt texts out of every table", () => {
    assert.equal(I18N_EXEMPT.length, 8);
    const exempt = new Set(I18N_EXEMPT.map(([text, reason]) => {
      assert.ok(reason.trim() !== "", `reason for ${text}`);
      return text;
    }));
    for (const text of ["Moss", "glen", "English", "Français", "简体中文", "Saw", "24 dB LP", "low-pass · 24 dB/oct"])
      assert.ok(exempt.has(text), text);
    for (const [name, key, lang, field, text] of allTexts())
      assert.ok(!exempt.has(text), `${name} ${key} ${lang}.${field} is an exempt text`);
  });
});

describe("tr", OPTIONS, () => {
  it("gives the arm of the language, and English for any other code", () => {
    const cases = [
      ["en", I18N.cutoff.en],
      ["fr", I18N.cutoff.fr],
      ["zh-Hans", I18N.cutoff["zh-Hans"]],
      ["de", I18N.cutoff.en],
      ["FR", I18N.cutoff.en],
      ["", I18N.cutoff.en],
      [undefined, I18N.cutoff.en],
      ["constructor", I18N.cutoff.en],
    ];
    for (const [lang, arm] of cases) assert.deepEqual(tr("cutoff", lang), { t: arm.t, b: arm.b }, String(lang));
  });

  it("answers an unknown key with the key as title, an empty body and one warning", (t) => {
    const warn = t.mock.method(console, "warn", () => {});
    for (const key of ["noSuchKey", "label.res", "constructor", "__proto__", "toString"]) {
      warn.mock.resetCalls();
      assert.deepEqual(tr(key, "fr"), { t: key, b: "" }, key);
      assert.equal(warn.mock.callCount(), 1, key);
      assert.deepEqual(warn.mock.calls[0].arguments, ["i18n: missing key " + key]);
    }
  });

  it("returns texts unchanged when they name no token, whatever the values", () => {
    for (const vars of [undefined, null, {}, { shape: "Saw" }, "cutoff", 5])
      assert.deepEqual(tr("resonance", "fr", vars), { t: I18N.resonance.fr.t, b: I18N.resonance.fr.b });
  });

  // The shipped tooltips name no token, so the token rules run here on a fixture entry
  // added to a copy of the module's own source.
  it("replaces tokens from the values, resolving tooltip keys in the language", async () => {
    const source = readFileSync(I18N_SOURCE, "utf8");
    const opening = "export const I18N = freezeTable({";
    assert.ok(source.includes(opening), "the module's tooltip table opens as the fixture expects");
    const fixture = `
      "test.tokens": {
        en: { t: "Route {src} → {dst}", b: "{src} by {amount_1}; {missing} and {toString} stay" },
        fr: { t: "Voie {src} → {dst}", b: "{src} par {amount_1}\u00A0; {missing} et {toString} restent", reviewed: false },
      },`;
    const patched = source.replace(opening, opening + fixture);
    const module = await import("data:text/javascript;charset=utf-8," + encodeURIComponent(patched));

    const vars = { src: "cutoff", dst: "plain text", amount_1: 3 };
    assert.deepEqual(module.tr("test.tokens", "fr", vars), {
      t: "Voie Fréquence de coupure → plain text",
      b: "Fréquence de coupure par 3\u00A0; {missing} et {toString} restent",
    });
    // No Chinese arm: the English arm, with the key value resolved in Chinese.
    assert.deepEqual(module.tr("test.tokens", "zh-Hans", vars), {
      t: "Route 截止频率 → plain text",
      b: "截止频率 by 3; {missing} and {toString} stay",
    });
    // A value naming an entry without that arm takes its English title, whose own tokens
    // are not replaced again.
    assert.equal(module.tr("test.tokens", "zh-Hans", { src: "test.tokens", dst: "{src}" }).t, "Route Route {src} → {dst} → {src}");
    assert.deepEqual(module.tr("test.tokens", "en"), {
      t: "Route {src} → {dst}",
      b: "{src} by {amount_1}; {missing} and {toString} stay",
    });
  });
});

describe("keys the page uses", OPTIONS, () => {
  // The markup's elements with a language attribute; the page has dozens.
  const markup = () => {
    const elements = markupElements(readPublic("index.html"));
    assert.ok(elements.length > 50, `only ${elements.length} elements with a language attribute in index.html`);
    return elements;
  };

  it("have copy: markup attributes, key literals of the controller, and tooltip bindings", () => {
    const elements = markup();
    const app = readPublic("js/app.js");
    const missing = [];
    for (const { tag, attributes } of elements) {
      for (const name of ["data-i18n", "data-i18n-aria", "data-i18n-placeholder", "data-i18n-alt"]) {
        const key = attributes[name];
        if (key && englishCaption(key) === undefined) missing.push(`${tag}[${name}="${key}"]`);
      }
    }
    // Caption keys written by the controller: every key-shaped literal, and the literal
    // arguments of the lookups and of setLabel.
    const literals = new Set([...app.matchAll(/["'`]((?:label|aria|ui)\.[A-Za-z0-9]+)["'`]/g)].map((m) => m[1]));
    assert.ok(literals.size > 5, `only ${literals.size} caption keys found in app.js`);
    for (const m of app.matchAll(/\b(?:tr|trLabel)\(\s*["'`]([^"'`$]+)["'`]/g)) literals.add(m[1]);
    for (const m of app.matchAll(/\bsetLabel\(\s*[^,()]+,\s*["'`]([^"'`$]+)["'`]/g)) literals.add(m[1]);
    for (const key of literals) if (englishCaption(key) === undefined) missing.push(`app.js "${key}"`);
    for (const [, face, caption] of Object.entries(LESSONS).map(([name, keys]) => [name, ...keys]))
      for (const key of [face, caption]) if (!hasOwn(LABELS, key)) missing.push(key);
    for (const row of copy.TIP_BINDINGS) if (!hasOwn(I18N, row[1])) missing.push(`TIP_BINDINGS ${row[0]} -> ${row[1]}`);
    assert.deepEqual(missing, []);
  });

  it("show the table's English as the markup's fallback", () => {
    const elements = markup();
    const captions = elements.filter((e) => e.attributes["data-i18n"] && e.text !== null);
    assert.ok(captions.length > 30, `only ${captions.length} captions with a fallback text in index.html`);
    const mismatches = [];
    for (const { attributes, text } of captions) {
      const key = attributes["data-i18n"];
      let english = englishCaption(key);
      if (english === undefined) continue; // reported by the key check
      if (attributes["data-i18n-vars"]) {
        const vars = JSON.parse(attributes["data-i18n-vars"]);
        english = english.replace(/\{([A-Za-z0-9_]+)\}/g, (token, name) => (hasOwn(vars, name) ? String(vars[name]) : token));
      }
      if (text !== english) mismatches.push(`${key}: markup ${JSON.stringify(text)}, table ${JSON.stringify(english)}`);
    }
    // Accessible names with a caption key of their own fall back to its English; the knobs
    // and menus are named from their tooltip titles and carry other fallbacks by design.
    for (const { attributes } of elements) {
      const key = attributes["data-i18n-aria"];
      if (key && hasOwn(LABELS, key) && attributes["aria-label"] !== LABELS[key].en.t)
        mismatches.push(`aria ${key}: markup ${JSON.stringify(attributes["aria-label"])}, table ${JSON.stringify(LABELS[key].en.t)}`);
    }
    assert.deepEqual(mismatches, []);
  });
});
