// Typing a value into a knob's readout: units, one gesture per commit, bad
// text, Escape, and the field's manners towards the rest of the page.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, relayEvents, gesturesOf, useBrowser, withOpenPage } from "./lib/harness.mjs";

const session = useBrowser();

const withPage = (body) => withOpenPage(session.browser, {}, body);

const hostValue = (page, id) => page.evaluate((pid) => window.__double.state.values[pid], id);
const readout = (page, id) => page.locator("#val-" + id).textContent();
const field = (page, id) => page.locator(`#val-${id} input.knob-value-input`);
const setHost = async (page, id, v) => {
  await page.evaluate(([pid, value]) => window.__double.setSlider(pid, value), [id, v]);
  await settle(page);
  await page.evaluate(() => window.__double.clearLog());
};

// Opens the field by double-clicking the readout, replaces its text (empties it
// for "") and presses a key.
async function typeInto(page, id, text, key = "Enter") {
  await page.locator("#val-" + id).dblclick();
  await field(page, id).waitFor();
  if (text === "") await page.keyboard.press("Backspace");
  else await page.keyboard.type(text);
  if (key) await page.keyboard.press(key);
  await settle(page);
}

async function assertClosed(page, id) {
  assert.equal(await field(page, id).count(), 0, "the field is removed");
  const mark = await page.evaluate((pid) => {
    const r = document.getElementById("val-" + pid);
    return [r.dataset.editing, r.style.position, r.style.color];
  }, id);
  assert.deepEqual(mark, [undefined, "", ""], "the readout is restored");
}

describe("typed values", () => {
  test("opening the field shows the readout's text, selected, with nothing around it moving", async () => {
    await withPage(async (page) => {
      const before = await page.locator("#val-cutoff").boundingBox();
      await page.locator("#val-cutoff").dblclick();
      const state = await page.evaluate(() => {
        const input = document.activeElement;
        const r = document.getElementById("val-cutoff");
        return {
          isField: input.classList.contains("knob-value-input") && input.parentElement === r,
          value: input.value,
          selected: input.value.slice(input.selectionStart, input.selectionEnd),
          spellcheck: input.spellcheck,
          autocomplete: input.getAttribute("autocomplete"),
          editing: r.dataset.editing,
          readoutColour: getComputedStyle(r).color,
          fieldColour: getComputedStyle(input).color,
        };
      });
      assert.ok(state.isField);
      assert.equal(state.value, "2.00 kHz");
      assert.equal(state.selected, "2.00 kHz");
      assert.equal(state.spellcheck, false);
      assert.equal(state.autocomplete, "off");
      assert.equal(state.editing, "1");
      assert.equal(state.readoutColour, "rgba(0, 0, 0, 0)");
      assert.equal(state.fieldColour, "rgb(60, 47, 47)");
      assert.deepEqual(await page.locator("#val-cutoff").boundingBox(), before);
    });
  });

  // [slider ID, host value first (or null), typed text, value the parameter takes, readout after]
  const cases = [
    ["cutoff", null, "1.2k", 1200, "1.20 kHz"],
    ["cutoff", null, "30000", 20000, "20.00 kHz"],
    ["cutoff", null, "off", 20, "20 Hz"],
    ["filterDecay", 0.2, "2", 0.002, "2 ms"],
    ["filterDecay", 1.4, "2", 2, "2.00 s"],
    ["filterDecay", 0.03, "0.5 s", 0.5, "500 ms"],
    ["lfoToPitch", 0.33, "50", 0.5, "50 ct"],
    ["lfoToPitch", 0.33, "1.5 st", 1.5, "1.50 st"],
    ["outputLevel", null, "-inf", -60, "-60.0 dB"],
    ["outputLevel", null, "\u221212.3 dB", -12.3, "-12.3 dB"],
    ["filterEnvAmount", null, "off", -1, "-100%"],
    ["osc2Coarse", null, "+7", 7, "+7 st"],
    ["ampSustain", null, "25%", 0.25, "25%"],
  ];
  test("a typed value in the readout's unit or another reaches the parameter inside one gesture", async () => {
    await withPage(async (page) => {
      for (const [id, start, text, expected, shown] of cases) {
        if (start !== null) await setHost(page, id, start);
        else await page.evaluate(() => window.__double.clearLog());
        await typeInto(page, id, text);
        const g = gesturesOf(await relayEvents(page, id));
        assert.deepEqual([g.stray, g.unclosed, g.gestures.length, g.gestures[0]?.length], [0, false, 1, 1], `${id} ${text}`);
        const got = await hostValue(page, id);
        assert.ok(Math.abs(got - expected) < 1e-4 * Math.max(1, Math.abs(expected)), `${id}: typed ${text}, got ${got}, expected ${expected}`);
        assert.equal(await readout(page, id), shown, `${id} ${text}`);
        await assertClosed(page, id);
      }
    });
  });

  test("a double-click on the knob opens the field too, and with Alt held nothing opens", async () => {
    await withPage(async (page) => {
      await page.keyboard.down("Alt");
      await page.locator("#knob-glide").dblclick();
      await page.keyboard.up("Alt");
      assert.equal(await field(page, "glide").count(), 0);
      await page.locator("#knob-glide").dblclick();
      assert.equal(await field(page, "glide").count(), 1);
      await page.keyboard.type("120 ms");
      await page.keyboard.press("Enter");
      await settle(page);
      assert.equal(await readout(page, "glide"), "120 ms");
    });
  });
});

describe("nothing written", () => {
  test("Enter without changes writes nothing: the rounded readout is not written back", async () => {
    await withPage(async (page) => {
      await setHost(page, "cutoff", 1234.567);
      await page.locator("#val-cutoff").dblclick();
      await page.keyboard.press("Enter");
      await settle(page);
      assert.deepEqual(await relayEvents(page, "cutoff"), []);
      assert.equal(await hostValue(page, "cutoff"), 1234.567);
      await assertClosed(page, "cutoff");
    });
  });

  test("text that no parser reads, or Escape, changes nothing and shows the current value again", async () => {
    await withPage(async (page) => {
      // [typed text, key that closes the field]
      for (const [text, key] of [["abc", "Enter"], ["kHz", "Enter"], ["", "Enter"], ["0.5", "Escape"]]) {
        await page.evaluate(() => window.__double.clearLog());
        await typeInto(page, "resonance", text, key);
        assert.deepEqual(await relayEvents(page, "resonance"), [], `${key} over ${JSON.stringify(text)}`);
        assert.equal(await readout(page, "resonance"), "10%");
        await assertClosed(page, "resonance");
      }
    });
  });

  test("typed markup stays text", async () => {
    await withPage(async (page) => {
      await typeInto(page, "osc2Level", "<img src=x>5", null);
      assert.equal(await page.locator("#val-osc2Level img").count(), 0);
      await page.keyboard.press("Enter");
      await settle(page);
      assert.equal(await readout(page, "osc2Level"), "5%");
      assert.equal(await page.locator("#val-osc2Level").evaluate((r) => r.children.length), 0);
    });
  });
});

describe("the field among other input", () => {
  test("a press on another knob commits the field first, then drags that knob", async () => {
    await withPage(async (page) => {
      await page.evaluate(() => window.__double.clearLog());
      await typeInto(page, "subLevel", "40", null);
      const box = await page.locator("#knob-noiseLevel").boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x, y - 22);
      await page.mouse.up();
      await settle(page);
      const order = await page.evaluate(() => window.__double.state.relayEvents.map((e) => `${e.id}:${e.type}`));
      assert.deepEqual(order, [
        "subLevel:sliderDragStarted", "subLevel:valueChanged", "subLevel:sliderDragEnded",
        "noiseLevel:sliderDragStarted", "noiseLevel:valueChanged", "noiseLevel:sliderDragEnded",
      ]);
      assert.equal(await hostValue(page, "subLevel"), 0.4);
      await assertClosed(page, "subLevel");
    });
  });

  test("a press of another button elsewhere leaves the field open and writes nothing", async () => {
    await withPage(async (page) => {
      await page.evaluate(() => window.__double.clearLog());
      await typeInto(page, "subLevel", "40", null);
      const box = await page.locator("#knob-noiseLevel").boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      for (const button of ["right", "middle"]) {
        await page.mouse.down({ button });
        await page.mouse.up({ button });
      }
      // WebKitGTK reports the back and forward buttons as the primary button with no button held.
      await page.locator("#knob-noiseLevel").dispatchEvent("pointerdown", { button: 0, buttons: 0, bubbles: true });
      await settle(page);
      assert.deepEqual(await page.evaluate(() => window.__double.state.relayEvents), []);
      assert.equal(await field(page, "subLevel").inputValue(), "40");

      await page.keyboard.press("Enter");
      await settle(page);
      assert.equal(await hostValue(page, "subLevel"), 0.4);
      await assertClosed(page, "subLevel");
    });
  });

  test("losing focus, as when the user switches to another window, commits the text", async () => {
    await withPage(async (page) => {
      await typeInto(page, "keyTrack", "60", null);
      await page.evaluate(() => document.activeElement.blur());
      await settle(page);
      assert.equal(await hostValue(page, "keyTrack"), 0.6);
      assert.equal(await readout(page, "keyTrack"), "60%");
    });
  });

  test("keys stop at the field and play no note, but the release of a note held before it opened still ends that note", async () => {
    await withPage(async (page) => {
      await page.evaluate(() => {
        window.__seen = { bubblingDown: [], captureUp: [] };
        window.addEventListener("keydown", (e) => window.__seen.bubblingDown.push(e.key));
        window.addEventListener("keyup", (e) => window.__seen.captureUp.push(e.key), true);
      });
      // A key that plays a note is held while the field opens and released inside it.
      await page.keyboard.down("a");
      await page.locator("#val-lfoToCutoff").dblclick();
      await page.keyboard.up("a");
      await page.keyboard.type("3s");
      await settle(page);
      const seen = await page.evaluate(() => window.__seen);
      assert.deepEqual(seen.bubblingDown, ["a"], "typing reaches no other key handler");
      assert.deepEqual(seen.captureUp, ["a", "3", "s"]);
      // The held note ends; the letter typed into the field plays nothing.
      const notes = await page.evaluate(() => window.__double.state.calls.filter((c) => c.name === "uiMidi").map((c) => c.params.slice(0, 2)));
      assert.deepEqual(notes, [[60, true], [60, false]]);
      await page.keyboard.press("Escape");
    });
  });

  test("a change from the host while the field is open shows when it closes", async () => {
    await withPage(async (page) => {
      await typeInto(page, "lfoRate", "7", null);
      await page.evaluate(() => window.__double.setSlider("lfoRate", 12.5));
      await settle(page);
      assert.equal(await field(page, "lfoRate").inputValue(), "7");
      assert.equal(await page.locator("#val-lfoRate").evaluate((r) => r.firstChild.textContent), "2.00 Hz");
      await page.keyboard.press("Escape");
      await settle(page);
      assert.equal(await readout(page, "lfoRate"), "12.5 Hz");
    });
  });
});
