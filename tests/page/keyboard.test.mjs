// The on-screen keyboard: what the page sends through "uiMidi" for pointer and
// computer-key play, and that no input path leaves a note sounding.
import { test, describe, before, after, beforeEach, afterEach } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, settle } from "./lib/harness.mjs";

const ON = (note) => [note, true, 0.8];
const OFF = (note) => [note, false, 0];

// One page for the whole file: every test ends with no note held, and the
// double's log is cleared before each one.
let browser;
let opened;
let page;
before(async () => {
  browser = await launchBrowser();
  opened = await openPage(browser);
  page = opened.page;
});
after(async () => {
  await opened?.close();
  await browser?.close();
});
beforeEach(() =>
  page.evaluate(() => {
    window.__double.clearLog();
    document.activeElement?.blur();
  }),
);
afterEach(async () => {
  const lit = await activeNotes(page);
  // A failed test starts the next one on a fresh page, not on its leftovers.
  if (lit.length > 0) await page.reload();
  assert.deepEqual(lit, [], "a key is still lit");
  assert.deepEqual(opened.pageErrors, []);
});

function midiCalls(page) {
  return page.evaluate(() => window.__double.state.calls.filter((c) => c.name === "uiMidi").map((c) => c.params));
}

function activeNotes(page) {
  return page.$$eval("#keyboard .key.active", (keys) => keys.map((k) => Number(k.dataset.note)));
}

// Every note-on is followed by exactly one note-off for that note, and nothing stays on.
function assertBalanced(calls) {
  const sounding = new Set();
  for (const [note, isOn] of calls) {
    if (isOn) {
      assert.ok(!sounding.has(note), `second note-on for ${note} without a note-off between`);
      sounding.add(note);
    } else {
      assert.ok(sounding.delete(note), `note-off for ${note}, which was not on`);
    }
  }
  assert.deepEqual([...sounding], [], "notes left sounding");
}

// A point on a key: white keys low down, below the black keys; black keys near their top.
async function keyPoint(page, note, yFraction) {
  const box = await page.locator(`#keyboard .key[data-note="${note}"]`).boundingBox();
  const black = await page.locator(`#keyboard .key[data-note="${note}"]`).evaluate((k) => k.classList.contains("key-black"));
  const fy = yFraction ?? (black ? 0.4 : 0.85);
  return { x: box.x + box.width / 2, y: box.y + box.height * fy };
}

describe("building", { timeout: 60000 }, () => {
  test("25 keys from 48 to 72, white ones first, letters on the 13 computer-key notes only", async () => {
    const keys = await page.$$eval("#keyboard > *", (els) =>
      els.map((k) => ({
        note: Number(k.dataset.note),
        cls: k.className,
        letter: k.querySelector(".key-label")?.textContent ?? null,
        focusable: k.tabIndex >= 0 || k.hasAttribute("role"),
      })),
    );
    const isBlack = (n) => [1, 3, 6, 8, 10].includes(n % 12);
    const notes = [];
    for (let n = 48; n <= 72; ++n) notes.push(n);
    const expectedOrder = [...notes.filter((n) => !isBlack(n)), ...notes.filter(isBlack)];
    assert.deepEqual(keys.map((k) => k.note), expectedOrder);
    for (const k of keys) {
      assert.equal(k.cls, isBlack(k.note) ? "key key-black" : "key key-white");
      assert.equal(k.focusable, false);
    }
    const letters = Object.fromEntries(keys.filter((k) => k.letter !== null).map((k) => [k.note, k.letter]));
    assert.deepEqual(letters, {
      60: "A", 61: "W", 62: "S", 63: "E", 64: "D", 65: "F", 66: "T",
      67: "G", 68: "Y", 69: "H", 70: "U", 71: "J", 72: "K",
    });
  });

  test("black keys are centred on the line between their white neighbours whenever the keyboard changes width", async () => {
    const offsets = () =>
      page.evaluate(() => {
        const key = (n) => document.querySelector(`#keyboard .key[data-note="${n}"]`).getBoundingClientRect();
        const out = [];
        for (const n of [49, 51, 54, 56, 58, 61, 63, 66, 68, 70]) {
          const black = key(n);
          out.push(black.left + black.width / 2 - key(n - 1).right);
        }
        return out;
      });
    const check = async () => {
      // Let the resize reach the observer and the layout settle.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      for (const d of await offsets()) assert.ok(Math.abs(d) <= 1, `black key off centre by ${d}px`);
    };
    await check();
    await page.setViewportSize({ width: 860, height: 700 });
    await check();
    await page.setViewportSize({ width: 1600, height: 1100 });
    await check();
    await page.setViewportSize({ width: 1180, height: 1000 });
    await check();
    // The keyboard narrows with no window resize, as when the frame's scroll bar appears.
    await page.evaluate(() => (document.querySelector(".keyboard-panel").style.paddingRight = "150px"));
    await check();
    await page.evaluate(() => (document.querySelector(".keyboard-panel").style.paddingRight = ""));
  });
});

describe("pointer", { timeout: 60000 }, () => {
  test("a click plays the note and ends it; the key is lit only while held", async () => {
    const p = await keyPoint(page, 60);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    assert.deepEqual(await activeNotes(page), [60]);
    await page.mouse.up();
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(60), OFF(60)]);
    assert.deepEqual(await activeNotes(page), []);
  });

  test("a drag glides key to key, through the black key between, and off the keyboard keeps the last note", async () => {
    const from = await keyPoint(page, 60, 0.3);
    const to = await keyPoint(page, 62, 0.3);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 12 });
    // Leaving the keyboard with the button held keeps the note; release anywhere ends it.
    await page.mouse.move(to.x, to.y - 200, { steps: 4 });
    await settle(page);
    assert.deepEqual(await activeNotes(page), [62]);
    await page.mouse.up();
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(60), OFF(60), ON(61), OFF(61), ON(62), OFF(62)]);
  });

  test("a cancelled touch ends its note", async () => {
      const cdp = await page.context().newCDPSession(page);
      const p = await keyPoint(page, 64);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: p.x, y: p.y, id: 1 }] });
      await settle(page);
      assert.deepEqual(await activeNotes(page), [64]);
      await cdp.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
      await settle(page);
      assert.deepEqual(await midiCalls(page), [ON(64), OFF(64)]);
      assert.deepEqual(await activeNotes(page), []);
  });

  test("two fingers each hold and glide their own note, and each release ends its own", async () => {
      const cdp = await page.context().newCDPSession(page);
      const touch = (type, points) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: points });
      const c = await keyPoint(page, 60);
      const d = await keyPoint(page, 62);
      const g = await keyPoint(page, 67);
      await touch("touchStart", [{ x: c.x, y: c.y, id: 1 }]);
      await touch("touchStart", [{ x: c.x, y: c.y, id: 1 }, { x: g.x, y: g.y, id: 2 }]);
      await settle(page);
      assert.deepEqual((await activeNotes(page)).sort(), [60, 67]);
      await touch("touchMove", [{ x: d.x, y: d.y, id: 1 }, { x: g.x, y: g.y, id: 2 }]);
      // The second finger lifts first.
      await touch("touchEnd", [{ x: g.x, y: g.y, id: 2 }]);
      await settle(page);
      assert.deepEqual(await activeNotes(page), [62]);
      await touch("touchEnd", []);
      await settle(page);
      assert.deepEqual(await midiCalls(page), [ON(60), ON(67), OFF(60), ON(62), OFF(67), OFF(62)]);
  });
});

describe("other buttons while the primary button holds a key", { timeout: 60000 }, () => {
  // Events as WebKitGTK sends them to a pointer that pressed key 60: the back and forward buttons
  // come as button 0 with no button of their own in `buttons`, and a lost release shows only in the
  // next event's `buttons`. [case, events: [type, button, buttons, key under the pointer], uiMidi calls]
  const cases = [
    ["back or forward pressed and let go of while the primary button is down: the pointer still glides", [
      ["pointermove", 0, 1, 60], ["pointermove", 0, 1, 60], ["mouseup", 0, 1, 60], ["pointermove", -1, 1, 62],
    ], [ON(60), OFF(60), ON(62)]],
    ["the primary release with the middle button still down", [
      ["pointermove", 0, 4, 60], ["pointermove", -1, 4, 62],
    ], [ON(60), OFF(60)]],
    ["a move after a release that never came", [["pointermove", -1, 0, 62]], [ON(60), OFF(60)]],
    ["a back or forward press after a release that never came", [["pointerdown", 0, 0, 60]], [ON(60), OFF(60)]],
  ];
  for (const [name, events, calls] of cases) {
    test(name, async () => {
      const points = { 60: await keyPoint(page, 60), 62: await keyPoint(page, 62) };
      await page.evaluate(
        ([events, points]) => {
          const send = (type, button, buttons, note) => {
            const { x, y } = points[note];
            const init = { bubbles: true, cancelable: true, clientX: x, clientY: y, button, buttons };
            const event = type.startsWith("pointer") ? new PointerEvent(type, { ...init, pointerId: 7, pointerType: "mouse", isPrimary: true }) : new MouseEvent(type, init);
            document.elementFromPoint(x, y).dispatchEvent(event);
          };
          send("pointerdown", 0, 1, 60);
          for (const event of events) send(...event);
        },
        [events, points],
      );
      await settle(page);
      assert.deepEqual(await midiCalls(page), calls);
      // The pointer's release, whenever it comes, ends what is left.
      await page.evaluate(() => window.dispatchEvent(new PointerEvent("pointerup", { pointerId: 7, pointerType: "mouse" })));
    });
  }
});

describe("two pointers on one key", { timeout: 60000 }, () => {
  // [case, steps: [touch type, {finger: note}], the uiMidi calls after every step, keys lit after every step]
  // Each step lists the fingers still down, where they are.
  const cases = [
    ["both press it; the note ends with the last release", [
      ["touchStart", { 1: 60 }, [ON(60)], [60]],
      ["touchStart", { 1: 60, 2: 60 }, [ON(60)], [60]],
      ["touchEnd", { 2: 60 }, [ON(60)], [60]],
      ["touchEnd", {}, [ON(60), OFF(60)], []],
    ]],
    ["one glides away; the other still holds the note", [
      ["touchStart", { 1: 60 }, [ON(60)], [60]],
      ["touchStart", { 1: 60, 2: 60 }, [ON(60)], [60]],
      ["touchMove", { 1: 62, 2: 60 }, [ON(60), ON(62)], [60, 62]],
      ["touchEnd", { 2: 60 }, [ON(60), ON(62), OFF(60)], [62]],
      ["touchEnd", {}, [ON(60), ON(62), OFF(60), OFF(62)], []],
    ]],
    ["one glides onto the other's key; the first to lift leaves it sounding", [
      ["touchStart", { 1: 60 }, [ON(60)], [60]],
      ["touchStart", { 1: 60, 2: 62 }, [ON(60), ON(62)], [60, 62]],
      ["touchMove", { 1: 60, 2: 60 }, [ON(60), ON(62), OFF(62)], [60]],
      ["touchEnd", { 2: 60 }, [ON(60), ON(62), OFF(62)], [60]],
      ["touchEnd", {}, [ON(60), ON(62), OFF(62), OFF(60)], []],
    ]],
  ];
  for (const [name, steps] of cases) {
    test(name, async () => {
      const cdp = await page.context().newCDPSession(page);
      const points = {};
      for (const note of [60, 62]) points[note] = await keyPoint(page, note);
      for (const [type, fingers, calls, lit] of steps) {
        const touchPoints = Object.entries(fingers).map(([id, note]) => ({ ...points[note], id: Number(id) }));
        await cdp.send("Input.dispatchTouchEvent", { type, touchPoints });
        await settle(page);
        const where = `${type} ${JSON.stringify(fingers)}`;
        assert.deepEqual(await midiCalls(page), calls, where);
        assert.deepEqual((await activeNotes(page)).sort(), lit, where);
      }
      await cdp.detach();
    });
  }
});

describe("computer keys", { timeout: 60000 }, () => {
  test("two keys held together sound together; each release ends its own note", async () => {
    await page.keyboard.down("a");
    await page.keyboard.down("d");
    assert.deepEqual((await activeNotes(page)).sort(), [60, 64]);
    await page.keyboard.up("a");
    await page.keyboard.up("d");
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(60), ON(64), OFF(60), OFF(64)]);
  });

  test("the system's key repeat sends one note-on, the release one note-off", async () => {
    await page.keyboard.down("k");
    await page.keyboard.down("k");
    await page.keyboard.down("k");
    await page.keyboard.up("k");
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(72), OFF(72)]);
  });

  test("repeats of a key whose note a focus loss ended do not start it again", async () => {
    await page.keyboard.down("j");
    await blurWindow(page);
    await page.keyboard.down("j");
    await page.keyboard.down("j");
    await page.keyboard.up("j");
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(71), OFF(71)]);
  });

  test("Ctrl, Alt and Meta turn a letter into a shortcut; Shift and Caps Lock change nothing", async () => {
    for (const modifier of ["Control", "Alt", "Meta"]) {
      await page.keyboard.down(modifier);
      await page.keyboard.down("a");
      await page.keyboard.up("a");
      await page.keyboard.up(modifier);
    }
    await settle(page);
    assert.deepEqual(await midiCalls(page), []);
    await page.keyboard.down("Shift");
    await page.keyboard.down("A");
    await page.keyboard.up("Shift");
    await page.keyboard.up("a");
    // Caps Lock: the key types the capital letter without Shift.
    await page.keyboard.press("S");
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(60), OFF(60), ON(62), OFF(62)]);
  });

  test("a letter pressed in a menu or a text field plays nothing", async () => {
    await page.focus("select.combo");
    await page.keyboard.press("a");
    await addTextField(page);
    await page.focus("#typing-fixture");
    await page.keyboard.press("d");
    await settle(page);
    assert.deepEqual(await midiCalls(page), []);
  });

  test("a key released while a menu or a text field has the focus still ends its note", async () => {
    await addTextField(page);
    await page.keyboard.down("a");
    await page.keyboard.down("g");
    await page.focus("select.combo");
    await page.keyboard.up("a");
    // The field swallows key releases; the keyboard still hears them first.
    await page.focus("#typing-fixture");
    await page.keyboard.up("g");
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(60), ON(67), OFF(60), OFF(67)]);
    assert.deepEqual(await activeNotes(page), []);
  });
});

// A value-entry field that, like many fields, keeps its key events to itself.
function addTextField(page) {
  return page.evaluate(() => {
    if (document.getElementById("typing-fixture")) return;
    const input = document.createElement("input");
    input.id = "typing-fixture";
    input.addEventListener("keyup", (e) => e.stopPropagation());
    input.addEventListener("keydown", (e) => e.stopPropagation());
    document.querySelector(".keyboard-panel").append(input);
  });
}

describe("focus", { timeout: 60000 }, () => {
  test("the window losing the focus ends the computer keys' notes; the pointer's goes on to its release", async () => {
    await page.keyboard.down("a");
    await page.keyboard.down("e");
    const p = await keyPoint(page, 48);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await blurWindow(page);
    await settle(page);
    assert.deepEqual(await activeNotes(page), [48]);
    // The keys' releases that come later find nothing to end; the pointer's ends its note.
    await page.keyboard.up("a");
    await page.keyboard.up("e");
    await page.mouse.up();
    await settle(page);
    const calls = await midiCalls(page);
    assert.deepEqual(calls.slice(0, 3), [ON(60), ON(63), ON(48)]);
    assert.deepEqual(calls.slice(3, 5).sort(), [OFF(60), OFF(63)].sort());
    assert.deepEqual(calls.slice(5), [OFF(48)]);
    assertBalanced(calls);
  });

  test("focus moving between elements inside the page cuts no note", async () => {
    await addTextField(page);
    await page.keyboard.down("f");
    await page.focus("#typing-fixture");
    await page.focus("select.combo");
    await page.evaluate(() => document.activeElement.blur());
    await settle(page);
    assert.deepEqual(await activeNotes(page), [65]);
    await page.keyboard.up("f");
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(65), OFF(65)]);
  });
});

describe("pointer and keys share one set of held notes", { timeout: 60000 }, () => {
  test("a key on the pointer's note neither restarts it nor leaves it on", async () => {
    const p = await keyPoint(page, 60);
    await page.mouse.move(p.x, p.y);
    await page.mouse.down();
    await page.keyboard.down("a");
    await page.keyboard.up("a");
    await settle(page);
    assert.deepEqual(await activeNotes(page), []);
    await page.mouse.up();
    await settle(page);
    assert.deepEqual(await midiCalls(page), [ON(60), OFF(60)]);
  });

  test("a mixed session of presses, drags, keys and a focus loss leaves every note-on with its note-off", async () => {
    const a = await keyPoint(page, 48, 0.3);
    const b = await keyPoint(page, 72, 0.3);
    await page.keyboard.down("h");
    await page.mouse.move(a.x, a.y);
    await page.mouse.down();
    await page.keyboard.down("j");
    await page.mouse.move(b.x, b.y, { steps: 30 });
    await page.keyboard.up("h");
    await page.mouse.up();
    await page.keyboard.down("w");
    await blurWindow(page);
    await page.keyboard.up("w");
    await page.keyboard.up("j");
    await settle(page);
    const calls = await midiCalls(page);
    assert.ok(calls.length > 20, `expected a glide over many keys, got ${calls.length} calls`);
    assertBalanced(calls);
  });
});

// The page's window loses the focus to another window, as when the user clicks
// into the host, and then gets it back. Playwright lets every page believe it
// has the focus unless told otherwise.
async function blurWindow(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: false });
  await page.evaluate(() => {
    window.__windowBlurred = new Promise((resolve) => window.addEventListener("blur", resolve, { once: true }));
  });
  const other = await page.context().newPage();
  await other.bringToFront();
  await page.evaluate(() => window.__windowBlurred);
  await other.close();
  await page.bringToFront();
  await cdp.send("Emulation.setFocusEmulationEnabled", { enabled: true });
  await cdp.detach();
}
