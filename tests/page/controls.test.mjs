// The knobs and menus against the native double: binding, every knob gesture
// (each inside exactly one drag-start/drag-end pair), the reset, host-side
// changes and the menus.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { settle, relayEvents, gesturesOf, useBrowser, withOpenPage } from "./lib/harness.mjs";
import { SLIDERS, COMBOS, toNormalised } from "./lib/parameters.mjs";

const session = useBrowser();

// One page per test, so that no test sees another's values or log.
const withPage = (options, body) => withOpenPage(session.browser, options, body);

async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

const hostValue = (page, id) => page.evaluate((pid) => window.__double.state.values[pid], id);
const readout = (page, id) => page.locator("#val-" + id).textContent();
// The browser keeps three decimals of the angle.
const stemAngle = (page, id) =>
  page.evaluate((pid) => {
    const m = /rotate\((-?[\d.e-]+)deg\)/.exec(document.querySelector(`#knob-${pid} .knob-stem`).style.transform);
    return m ? Number(m[1]) : NaN;
  }, id);
const clearLog = (page) => page.evaluate(() => window.__double.clearLog());

async function oneGesture(page, id) {
  const g = gesturesOf(await relayEvents(page, id));
  assert.equal(g.stray, 0, "a value or drag end outside a gesture");
  assert.equal(g.unclosed, false, "a gesture was left open");
  assert.equal(g.gestures.length, 1, `expected one gesture, got ${g.gestures.length}`);
  return g.gestures[0];
}

describe("binding", () => {
  test("every knob and menu shows the editor's value once the relays report", async () => {
    await withPage({}, async (page, p) => {
      // [slider ID, readout of its default]
      const readouts = [
        ["cutoff", "2.00 kHz"], ["outputLevel", "-6.0 dB"], ["filterDecay", "300 ms"], ["lfoRate", "2.00 Hz"],
        ["osc2Coarse", "0 st"], ["filterEnvAmount", "+50%"], ["resonance", "10%"], ["filterSustain", "40%"],
      ];
      for (const [id, text] of readouts) assert.equal(await readout(page, id), text, id);

      const cutoffAngle = -135 + 270 * toNormalised(SLIDERS.cutoff, 2000);
      assert.ok(Math.abs((await stemAngle(page, "cutoff")) - cutoffAngle) < 0.01);
      assert.ok(Math.abs((await stemAngle(page, "pulseWidth")) - 0) < 1e-6);

      const knobs = await page.evaluate(() =>
        [...document.querySelectorAll(".knob")].map((k) => [k.getAttribute("tabindex"), k.getAttribute("role")]));
      assert.equal(knobs.length, 25);
      for (const k of knobs) assert.deepEqual(k, ["0", "slider"]);

      for (const [id, combo] of Object.entries(COMBOS)) {
        const menu = await page.evaluate((pid) => {
          const s = document.getElementById("combo-" + pid);
          return { options: [...s.options].map((o) => [o.value, o.textContent]), selected: s.selectedIndex };
        }, id);
        assert.deepEqual(menu.options, combo.choices.map((c, i) => [String(i), c]), id);
        assert.equal(menu.selected, combo.default, id);
      }

      const calls = await page.evaluate(() => window.__double.state.calls.filter((c) => c.name === "getParameterDefaults"));
      assert.deepEqual(calls, [{ name: "getParameterDefaults", params: [] }]);
      assert.deepEqual(p.errors(), []);
    });
  });

  test("a missing knob or menu is reported and the other controls still bind", async () => {
    const htmlTransform = (html) => html.replace('id="knob-resonance"', 'id="knob-gone"').replace('id="combo-filterType"', 'id="combo-gone"');
    await withPage({ htmlTransform }, async (page, p) => {
      const logged = p.consoleMessages.filter((m) => m.type === "error").map((m) => m.text);
      assert.ok(logged.includes("Missing knob element: knob-resonance"), logged.join("\n"));
      assert.ok(logged.includes("Missing combo element: combo-filterType"), logged.join("\n"));
      assert.equal(await readout(page, "keyTrack"), "0%");
      assert.equal(await page.locator("#combo-voiceMode option").count(), 3);
      // The orphaned readout still follows its parameter.
      await page.evaluate(() => window.__double.setSlider("resonance", 0.5));
      await settle(page);
      assert.equal(await readout(page, "resonance"), "50%");
    });
  });

  test("a knob whose relay never reports shows 0 on a 0 to 1 range and the page carries on", async () => {
    await withPage({ silentRelays: ["cutoff"] }, async (page, p) => {
      assert.equal(await readout(page, "cutoff"), "0 Hz");
      assert.equal(await stemAngle(page, "cutoff"), -135);
      assert.equal(await readout(page, "resonance"), "10%");
      assert.deepEqual(p.pageErrors, []);
    });
  });
});

describe("knob gestures", () => {
  test("a drag is one gesture whose values follow the pointer's height", async () => {
    await withPage({}, async (page) => {
      const c = await centreOf(page, "#knob-osc2Level");
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      for (let dy = 11; dy <= 110; dy += 11) await page.mouse.move(c.x + 30, c.y - dy);
      await page.mouse.up();
      await settle(page);
      const values = await oneGesture(page, "osc2Level");
      assert.equal(values.length, 10);
      for (let i = 1; i < values.length; i++) assert.ok(values[i] > values[i - 1], "values rise while the pointer rises");
      assert.ok(Math.abs(values.at(-1) - 0.5) < 1e-9, `110 px up moves half the range, got ${values.at(-1)}`);
      assert.equal(await readout(page, "osc2Level"), "50%");
    });
  });

  test("220 px take a knob across its range; past an end the pointer must come back before the value moves", async () => {
    await withPage({}, async (page) => {
      const c = await centreOf(page, "#knob-osc2Level");
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x, c.y - 300, { steps: 6 });
      const atTop = await hostValue(page, "osc2Level");
      await page.mouse.move(c.x, c.y - 230);
      const stillTop = await hostValue(page, "osc2Level");
      await page.mouse.move(c.x, c.y - 198);
      await page.mouse.up();
      await settle(page);
      assert.equal(atTop, 1);
      assert.equal(stillTop, 1);
      assert.ok(Math.abs((await hostValue(page, "osc2Level")) - 0.9) < 1e-9);
      await oneGesture(page, "osc2Level");
    });
  });

  test("a press without movement is an empty gesture", async () => {
    await withPage({}, async (page) => {
      await page.locator("#knob-cutoff").click();
      await settle(page);
      assert.deepEqual(await oneGesture(page, "cutoff"), []);
    });
  });

  test("a drag whose release never arrives ends exactly once, and later moves and releases send nothing", async () => {
    await withPage({}, async (page) => {
      // [what cuts the drag short, run in the page on the knob]
      const interruptions = [
        ["pointercancel", (k) => k.dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true }))],
        ["lostpointercapture", (k) => k.releasePointerCapture(1)],
        // With another button still down, the browser reports the primary release as a move.
        ["a move that shows the primary button up", (k) => k.dispatchEvent(new PointerEvent("pointermove", { pointerId: 1, bubbles: true, button: 0, buttons: 4 }))],
      ];
      const c = await centreOf(page, "#knob-resonance");
      for (const [name, interrupt] of interruptions) {
        await clearLog(page);
        await page.mouse.move(c.x, c.y);
        await page.mouse.down();
        await page.mouse.move(c.x, c.y - 22);
        assert.ok(await page.evaluate(() => document.getElementById("knob-resonance").hasPointerCapture(1)), "the knob captures the pointer");
        await page.evaluate(`(${interrupt.toString()})(document.getElementById("knob-resonance"))`);
        await page.mouse.move(c.x, c.y - 80);
        await page.mouse.up();
        await settle(page);
        const values = await oneGesture(page, "resonance");
        assert.equal(values.length, 1, name);
        const ends = (await relayEvents(page, "resonance")).filter((e) => e.type === "sliderDragEnded");
        assert.equal(ends.length, 1, name);
      }
    });
  });

  test("the window losing the focus in mid-drag leaves the drag running until its release", async () => {
    await withPage({}, async (page) => {
      await clearLog(page);
      const c = await centreOf(page, "#knob-resonance");
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x, c.y - 22);
      await page.evaluate(() => window.dispatchEvent(new Event("blur")));
      await page.mouse.move(c.x, c.y - 44);
      await page.mouse.up();
      await settle(page);
      const values = await oneGesture(page, "resonance");
      assert.equal(values.length, 2, "the move after the blur still turned the knob");
      const ends = (await relayEvents(page, "resonance")).filter((e) => e.type === "sliderDragEnded");
      assert.equal(ends.length, 1);
    });
  });

  test("each wheel event is one gesture of one step, whatever its size", async () => {
    await withPage({}, async (page) => {
      // [slider ID, wheel deltaX, deltaY, value after the notch]
      const cases = [
        ["osc2Coarse", 0, -100, 1], // 0.02 x 48 = 0.96, snapped to the semitone
        ["outputLevel", 0, 100, -7.2], // 0.02 x 60 dB
        ["outputLevel", 0, -3, -6], // any size of delta is one step
      ];
      for (const [id, dx, dy, expected] of cases) {
        await clearLog(page);
        const c = await centreOf(page, "#knob-" + id);
        await page.mouse.move(c.x, c.y);
        const scrolled = await page.evaluate(() => document.querySelector(".frame").scrollTop);
        await page.mouse.wheel(dx, dy);
        await page.waitForFunction(([pid, n]) => window.__double.state.relayEvents.filter((e) => e.id === pid).length >= n, [id, 3]);
        await settle(page);
        const values = await oneGesture(page, id);
        assert.equal(values.length, 1, id);
        assert.ok(Math.abs((await hostValue(page, id)) - expected) < 1e-6, `${id}: ${await hostValue(page, id)} != ${expected}`);
        assert.equal(await page.evaluate(() => document.querySelector(".frame").scrollTop), scrolled, "the wheel must not scroll the page");
      }

      // A sideways wheel is not a turn of the knob.
      await clearLog(page);
      const c = await centreOf(page, "#knob-pulseWidth");
      await page.mouse.move(c.x, c.y);
      await page.mouse.wheel(120, 0);
      await settle(page);
      assert.deepEqual(await relayEvents(page, "pulseWidth"), []);
      assert.equal(await hostValue(page, "pulseWidth"), 0.5);
    });
  });

  test("arrow keys step a focused knob, one gesture each, and other keys are left alone", async () => {
    await withPage({}, async (page) => {
      await page.locator("#knob-osc2Coarse").focus();
      // [key, value after it]
      const steps = [["ArrowUp", 1], ["ArrowRight", 2], ["ArrowDown", 1], ["ArrowLeft", 0], ["ArrowLeft", -1]];
      for (const [key, expected] of steps) {
        await clearLog(page);
        const prevented = await page.evaluate((k) => {
          const ev = new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true });
          document.getElementById("knob-osc2Coarse").dispatchEvent(ev);
          return ev.defaultPrevented;
        }, key);
        await settle(page);
        assert.ok(prevented, `${key} must not scroll the page`);
        assert.equal((await oneGesture(page, "osc2Coarse")).length, 1);
        assert.equal(await hostValue(page, "osc2Coarse"), expected, key);
        assert.equal(await readout(page, "osc2Coarse"), expected > 0 ? `+${expected} st` : `${expected} st`);
      }
      await clearLog(page);
      for (const key of ["PageUp", "Home", "a", "Enter"]) await page.keyboard.press(key);
      await settle(page);
      assert.deepEqual(await relayEvents(page, "osc2Coarse"), []);
    });
  });

  test("the focused knob shows the green focus ring", async () => {
    await withPage({}, async (page) => {
      await page.keyboard.press("Tab");
      await page.locator("#knob-pulseWidth").focus();
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.press("Tab");
      const ring = await page.evaluate(() => {
        const s = getComputedStyle(document.activeElement);
        return [document.activeElement.id, s.outlineStyle, s.outlineWidth, s.outlineColor];
      });
      assert.deepEqual(ring, ["knob-pulseWidth", "solid", "2px", "rgb(107, 142, 78)"]);
    });
  });
});

describe("focus follows the press", () => {
  const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? null);
  // Each case starts with ENV AMT focused by Tab and nothing sent yet.
  const tabToEnvAmount = async (page) => {
    await page.locator("#knob-resonance").focus();
    await page.keyboard.press("Tab");
    assert.equal(await focusedId(page), "knob-filterEnvAmount");
    await clearLog(page);
  };

  test("a press on a knob or a menu takes the focus from the knob tabbed to, and the arrows move the pressed control", async () => {
    await withPage({}, async (page) => {
      await tabToEnvAmount(page);
      const c = await centreOf(page, "#knob-resonance");
      await page.mouse.click(c.x, c.y);
      assert.equal(await focusedId(page), "knob-resonance");
      for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowUp");
      await settle(page);
      assert.ok(Math.abs((await hostValue(page, "resonance")) - 0.2) < 1e-9, `resonance is ${await hostValue(page, "resonance")}`);
      assert.equal(await readout(page, "resonance"), "20%");
      assert.deepEqual(await relayEvents(page, "filterEnvAmount"), []);
      assert.equal(await readout(page, "filterEnvAmount"), "+50%");

      // A menu takes the focus from the knob pressed before it.
      const m = await centreOf(page, "#combo-filterSlope");
      await page.mouse.click(m.x, m.y);
      assert.equal(await focusedId(page), "combo-filterSlope");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Enter");
      await settle(page);
      assert.deepEqual((await relayEvents(page, "filterSlope")).map((e) => [e.type, e.value]), [["valueChanged", 0.5]]);
      assert.equal(await readout(page, "resonance"), "20%");
    });
  });

  test("a drag on a knob takes the focus and still captures the pointer and ends as one gesture", async () => {
    await withPage({}, async (page) => {
      await tabToEnvAmount(page);
      const c = await centreOf(page, "#knob-osc2Level");
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x, c.y - 22);
      assert.equal(await focusedId(page), "knob-osc2Level");
      assert.ok(await page.evaluate(() => document.getElementById("knob-osc2Level").hasPointerCapture(1)), "the knob captures the pointer");
      await page.mouse.move(c.x + 200, c.y - 44);
      await page.mouse.up();
      await page.keyboard.press("ArrowDown");
      await settle(page);
      const g = gesturesOf(await relayEvents(page, "osc2Level"));
      assert.deepEqual({ stray: g.stray, unclosed: g.unclosed, count: g.gestures.length }, { stray: 0, unclosed: false, count: 2 });
      assert.equal(g.gestures[0].length, 2, "the drag's two moves");
      assert.ok(Math.abs((await hostValue(page, "osc2Level")) - 0.18) < 1e-9, `osc2Level is ${await hostValue(page, "osc2Level")}`);
      assert.deepEqual(await relayEvents(page, "filterEnvAmount"), []);
    });
  });
});

describe("reset to default", () => {
  test("Alt-press on the knob, its caption or its readout sends the editor's default in one gesture and starts no drag", async () => {
    await withPage({}, async (page) => {
      await page.evaluate(() => {
        window.__presses = 0;
        window.addEventListener("pointerdown", () => window.__presses++);
      });
      for (const part of [".knob", ".knob-label", ".knob-value"]) {
        await page.evaluate(() => window.__double.setSlider("cutoff", 440));
        await settle(page);
        await clearLog(page);
        const c = await centreOf(page, `.knob-cell[data-param="cutoff"] ${part}`);
        await page.keyboard.down("Alt");
        await page.mouse.move(c.x, c.y);
        await page.mouse.down();
        await page.mouse.move(c.x, c.y - 60);
        await page.mouse.up();
        await page.keyboard.up("Alt");
        await settle(page);
        const values = await oneGesture(page, "cutoff");
        assert.equal(values.length, 1, part);
        assert.ok(Math.abs((await hostValue(page, "cutoff")) - 2000) < 0.01, `${part}: cutoff is ${await hostValue(page, "cutoff")}`);
        assert.equal(await readout(page, "cutoff"), "2.00 kHz");
      }
      assert.equal(await page.evaluate(() => window.__presses), 0, "the press must not reach the page's other handlers");
    });
  });

  test("before the defaults arrive Alt-press does nothing at all; afterwards it resets", async () => {
    await withPage({ hold: ["getParameterDefaults"] }, async (page) => {
      await page.evaluate(() => window.__double.setSlider("resonance", 0.7));
      await settle(page);
      await clearLog(page);
      const c = await centreOf(page, "#knob-resonance");
      await page.keyboard.down("Alt");
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x, c.y - 40);
      await page.mouse.up();
      await settle(page);
      assert.deepEqual(await relayEvents(page, "resonance"), []);

      await page.evaluate(() => window.__double.release("getParameterDefaults"));
      await settle(page);
      await page.mouse.click(c.x, c.y);
      await page.keyboard.up("Alt");
      await settle(page);
      assert.deepEqual(await oneGesture(page, "resonance"), [0.1]);
    });
  });

  test("Alt with any other button resets nothing and starts no drag", async () => {
    await withPage({}, async (page) => {
      await page.evaluate(() => window.__double.setSlider("cutoff", 440));
      await settle(page);
      for (const button of ["right", "middle"]) {
        await clearLog(page);
        const c = await centreOf(page, '.knob-cell[data-param="cutoff"] .knob-label');
        await page.keyboard.down("Alt");
        await page.mouse.move(c.x, c.y);
        await page.mouse.down({ button });
        await page.mouse.move(c.x, c.y - 60);
        await page.mouse.up({ button });
        await page.keyboard.up("Alt");
        await settle(page);
        assert.deepEqual(await relayEvents(page, "cutoff"), [], button);
        assert.equal(await readout(page, "cutoff"), "440 Hz", button);
      }
    });
  });

  test("an answer that is not a map of defaults leaves the reset inert", async () => {
    await withPage({ answers: { getParameterDefaults: [0.5] } }, async (page) => {
      await clearLog(page);
      await page.keyboard.down("Alt");
      await page.locator("#knob-pulseWidth").click();
      await page.keyboard.up("Alt");
      await settle(page);
      assert.deepEqual(await relayEvents(page, "pulseWidth"), []);
    });
  });
});

describe("changes from the host", () => {
  test("automation, presets and state loads redraw the knob and the menu", async () => {
    await withPage({}, async (page) => {
      await page.evaluate(() => {
        window.__double.setSlider("cutoff", 440);
        window.__double.setSlider("ampRelease", 1.4);
        window.__double.setCombo("filterType", 2);
        window.__double.setCombo("voiceMode", 1);
      });
      await settle(page);
      assert.equal(await readout(page, "cutoff"), "440 Hz");
      assert.ok(Math.abs((await stemAngle(page, "cutoff")) - (-135 + 270 * toNormalised(SLIDERS.cutoff, 440))) < 0.01);
      assert.equal(await readout(page, "ampRelease"), "1.40 s");
      assert.equal(await page.locator("#combo-filterType").inputValue(), "2");
      assert.equal(await page.locator("#combo-voiceMode").inputValue(), "1");
      const sent = await page.evaluate(() => window.__double.state.relayEvents.length);
      assert.equal(sent, 0, "a change from the host is not sent back");
    });
  });

  test("every menu follows the host to its last choice and back to its first", async () => {
    await withPage({}, async (page) => {
      const shown = (id) => page.evaluate((pid) => {
        const s = document.getElementById("combo-" + pid);
        return [s.selectedIndex, s.options[s.selectedIndex]?.textContent];
      }, id);
      for (const [id, { choices }] of Object.entries(COMBOS)) {
        for (const index of [choices.length - 1, 0]) {
          await page.evaluate(([pid, i]) => window.__double.setCombo(pid, i), [id, index]);
          await settle(page);
          assert.deepEqual(await shown(id), [index, choices[index]], `${id} set to ${index} by the host`);
        }
      }
      assert.equal(await page.evaluate(() => window.__double.state.relayEvents.length), 0, "a change from the host is not sent back");
    });
  });

  test("a change during a drag redraws the knob, and the next move counts from the drag's start again", async () => {
    await withPage({}, async (page) => {
      const c = await centreOf(page, "#knob-osc2Level");
      await page.mouse.move(c.x, c.y);
      await page.mouse.down();
      await page.mouse.move(c.x, c.y - 44);
      await page.evaluate(() => window.__double.setSlider("osc2Level", 0.9));
      await settle(page);
      assert.equal(await readout(page, "osc2Level"), "90%");
      await page.mouse.move(c.x, c.y - 66);
      await page.mouse.up();
      await settle(page);
      assert.ok(Math.abs((await hostValue(page, "osc2Level")) - 0.3) < 1e-9);
      assert.equal(await readout(page, "osc2Level"), "30%");
    });
  });
});

describe("menus", () => {
  test("picking an entry sends its index as the normalised value, with no gesture", async () => {
    await withPage({}, async (page) => {
      // [menu ID, entry picked, value sent]
      const cases = [["filterType", "3", 1], ["filterSlope", "0", 0], ["lfoShape", "1", 1 / 3], ["voiceMode", "2", 1]];
      for (const [id, entry, sent] of cases) {
        await clearLog(page);
        await page.locator("#combo-" + id).selectOption(entry);
        await settle(page);
        const events = await relayEvents(page, id);
        assert.deepEqual(events.map((e) => e.type), ["valueChanged"], id);
        assert.ok(Math.abs(events[0].value - sent) < 1e-12, id);
        assert.equal(await page.locator("#combo-" + id).inputValue(), entry);
      }
    });
  });

  test("a menu whose choices arrive after its value shows the right entry as they arrive", async () => {
    await withPage({ silentRelays: ["lfoShape"] }, async (page) => {
      assert.equal(await page.locator("#combo-lfoShape option").count(), 0);
      await page.evaluate(() => window.__double.setCombo("lfoShape", 3));
      await settle(page);
      assert.equal(await page.locator("#combo-lfoShape option").count(), 0);
      await page.evaluate(() => window.__double.sendProperties("lfoShape"));
      await settle(page);
      assert.equal(await page.locator("#combo-lfoShape option").count(), 4);
      assert.equal(await page.locator("#combo-lfoShape").inputValue(), "3");
    });
  });

  test("choice names go in as plain text", async () => {
    await withPage({}, async (page) => {
      // A relay reporting different choices rebuilds the entries; names are never read as markup.
      await page.evaluate(() => window.__JUCE__.backend.emitByBackend("__juce__comboBoxvoiceMode",
        JSON.stringify({ eventType: "propertiesChanged", choices: ["<b>Poly</b>", "Mono"] })));
      const opts = await page.evaluate(() => [...document.querySelectorAll("#combo-voiceMode option")].map((o) => [o.textContent, o.children.length]));
      assert.deepEqual(opts, [["<b>Poly</b>", 0], ["Mono", 0]]);
    });
  });
});
