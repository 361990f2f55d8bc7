// Opens the plug-in's page in Debian's headless Chromium, served the way the
// editor serves it: the files of Source/ui/public at the paths of the module's
// resource table, JUCE's bridge scripts from JUCE's own tree, and nothing else.
import http from "node:http";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";
import { installNativeDouble } from "./native-double.mjs";
import { SLIDERS, COMBOS, normalisedDefaults } from "./parameters.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const REPO_ROOT = path.resolve(here, "../../..");
export const PUBLIC_DIR = path.join(REPO_ROOT, "Source/ui/public");

export function juceDir() {
  if (process.env.MOSSGLEN_JUCE_DIR) return process.env.MOSSGLEN_JUCE_DIR;
  const cache = process.env.MOSSGLEN_DEPS_DIR || path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), ".cache"), "mossglen");
  return path.join(cache, "juce");
}

const BRIDGE_DIR = () => path.join(juceDir(), "modules/juce_gui_extra/native/javascript");

// The page's resource table: path asked for, file it is served from, MIME type.
const JS = "application/javascript; charset=utf-8";
const CSS = "text/css; charset=utf-8";
export const RESOURCES = {
  "/": [() => path.join(PUBLIC_DIR, "index.html"), "text/html; charset=utf-8"],
  "/index.html": [() => path.join(PUBLIC_DIR, "index.html"), "text/html; charset=utf-8"],
  "/css/styles.css": [() => path.join(PUBLIC_DIR, "css/styles.css"), CSS],
  "/js/app.js": [() => path.join(PUBLIC_DIR, "js/app.js"), JS],
  "/js/i18n.js": [() => path.join(PUBLIC_DIR, "js/i18n.js"), JS],
  "/js/juce/index.js": [() => path.join(BRIDGE_DIR(), "index.js"), JS],
  "/js/juce/check_native_interop.js": [() => path.join(BRIDGE_DIR(), "check_native_interop.js"), JS],
  "/css/eb-garamond.css": [() => path.join(PUBLIC_DIR, "css/eb-garamond.css"), CSS],
  "/fonts/EBGaramond-Regular.woff2": [() => path.join(PUBLIC_DIR, "fonts/EBGaramond-Regular.woff2"), "font/woff2"],
  "/fonts/EBGaramond-Italic.woff2": [() => path.join(PUBLIC_DIR, "fonts/EBGaramond-Italic.woff2"), "font/woff2"],
  "/fonts/EBGaramond-Bold.woff2": [() => path.join(PUBLIC_DIR, "fonts/EBGaramond-Bold.woff2"), "font/woff2"],
};

// A static server on the loopback interface; `requests` lists every path asked
// for and `misses` those that the resource table (or the disk) could not serve.
export async function startServer(htmlTransform) {
  const requests = [];
  const misses = [];
  const server = http.createServer((req, res) => {
    const urlPath = new URL(req.url, "http://127.0.0.1").pathname;
    requests.push(urlPath);
    const entry = RESOURCES[urlPath];
    if (!entry) {
      misses.push(urlPath);
      res.writeHead(404).end();
      return;
    }
    fs.readFile(entry[0](), (err, data) => {
      if (err) {
        misses.push(urlPath);
        res.writeHead(404).end();
        return;
      }
      if (htmlTransform && entry[1].startsWith("text/html")) {
        // A transform that throws fails the page's load, not the whole test process.
        try {
          data = htmlTransform(data.toString("utf8"));
        } catch {
          res.destroy();
          return;
        }
      }
      res.writeHead(200, { "Content-Type": entry[1], "Cache-Control": "no-store" }).end(data);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    misses,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.MOSSGLEN_CHROMIUM || "/usr/bin/chromium",
    args: CHROMIUM_FLAGS,
    timeout: 30000,
  });
}

// One browser for a test file: launched before its first test, closed after its last.
export function useBrowser() {
  const session = { browser: null };
  before(async () => {
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
  });
  return session;
}

// Runs body on a page opened for it alone, closes the page whatever happens, and
// fails on any exception the page itself raised.
export async function withOpenPage(browser, options, body) {
  const opened = await openPage(browser, options);
  try {
    await body(opened.page, opened);
    assert.deepEqual(opened.pageErrors, []);
  } finally {
    await opened.close();
  }
}

// One page for a whole test file, opened once: withPage(fn) runs fn on it and fails on any
// exception the page raised. Each test sets up the state it relies on.
export function useSharedPage(options) {
  const session = { browser: null, opened: null };
  before(async () => {
    session.browser = await launchBrowser();
    session.opened = await openPage(session.browser, options);
  });
  after(async () => {
    await session.opened?.close();
    await session.browser?.close();
  });
  return async (fn) => {
    await fn(session.opened.page, session.opened);
    assert.deepEqual(session.opened.pageErrors, []);
  };
}

// The answers the editor gives to the page's native functions.
export function defaultAnswers() {
  return {
    uiMidi: null,
    getSampleRate: 48000,
    applyFactoryPreset: true,
    getParameterDefaults: normalisedDefaults(),
    getUiLanguage: "en",
    setUiLanguage: "en",
  };
}

/**
 * Opens the page with the native double in place.
 * options:
 *   viewport      {width, height}, the plug-in window's size (default 1180 x 1000)
 *   answers       overrides of defaultAnswers(), by function name
 *   hold          native function names whose answers wait for __double.release(name)
 *   silentRelays  relay IDs that never answer (a relay the editor did not create)
 *   noNative      open the page without the double, as with no native side at all
 *   htmlTransform a function applied to index.html's text before it is served
 * Returns {page, server, consoleMessages, pageErrors, errors(), close}. Waits
 * until every relay has reported its initial state.
 */
export async function openPage(browser, options = {}) {
  const server = await startServer(options.htmlTransform);
  let context = null;
  try {
    context = await browser.newContext({
      viewport: options.viewport || { width: 1180, height: 1000 },
      deviceScaleFactor: 1,
    });
    return await openPageIn(context, server, options);
  } catch (error) {
    // A page that could not open leaves nothing behind: a server still listening would keep
    // the test file running until its time limit.
    await context?.close();
    await server.close();
    throw error;
  }
}

async function openPageIn(context, server, options) {
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  const consoleMessages = [];
  const pageErrors = [];
  page.on("console", (m) => consoleMessages.push({ type: m.type(), text: m.text(), url: m.location().url }));
  page.on("pageerror", (e) => pageErrors.push(String(e)));

  if (!options.noNative) {
    const config = {
      sliders: SLIDERS,
      combos: COMBOS,
      answers: { ...defaultAnswers(), ...(options.answers || {}) },
      hold: options.hold || [],
      silentRelays: options.silentRelays || [],
    };
    await page.addInitScript({ content: `(${installNativeDouble.toString()})(${JSON.stringify(config)});` });
  }

  // The first load of a page takes seconds on a small machine that is busy with other tests
  // (a browser and its fonts to start); a page that fails to load still fails well within a minute.
  await page.goto(server.url, { waitUntil: "load", timeout: 30000 });
  if (!options.noNative) await settle(page);

  return {
    page,
    server,
    consoleMessages,
    pageErrors,
    // Console errors and uncaught exceptions, less the failed load of the site
    // icon that the browser asks for by itself.
    errors() {
      const logged = consoleMessages.filter((m) => m.type === "error" && !m.url.endsWith("/favicon.ico")).map((m) => m.text);
      return [...pageErrors, ...logged];
    },
    async close() {
      await context.close();
      await server.close();
    },
  };
}

// Lets the double's pending answers and events reach the page.
export async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0)));
}

// Changes made outside the page (host automation, presets), as the relays report them.
export async function setControls(page, { sliders = {}, combos = {} }) {
  await page.evaluate(
    ([s, c]) => {
      for (const [id, v] of Object.entries(s)) window.__double.setSlider(id, v);
      for (const [id, i] of Object.entries(c)) window.__double.setCombo(id, i);
    },
    [sliders, combos]
  );
  await settle(page);
}

// The relay events the page has sent for one parameter, in order.
export function relayEvents(page, id) {
  return page.evaluate((pid) => window.__double.state.relayEvents.filter((e) => e.id === pid), id);
}

/**
 * Splits a slider's relay events into gestures and checks that each value lies
 * inside one: returns {gestures: [[values...], ...], stray, unclosed} where
 * stray counts values sent outside any gesture and nested drag starts, and
 * unclosed is true when the last gesture never ended.
 */
export function gesturesOf(events) {
  const gestures = [];
  let open = null;
  let stray = 0;
  for (const e of events) {
    if (e.type === "sliderDragStarted") {
      if (open) stray++;
      open = [];
    } else if (e.type === "sliderDragEnded") {
      if (open) gestures.push(open);
      else stray++;
      open = null;
    } else if (e.type === "valueChanged") {
      if (open) open.push(e.value);
      else stray++;
    }
  }
  return { gestures, stray, unclosed: open !== null };
}

// Where screenshots and other artefacts go: MOSSGLEN_PAGE_ARTIFACTS, else a
// folder under the system's temporary directory.
export function artifactDir() {
  const dir = process.env.MOSSGLEN_PAGE_ARTIFACTS || path.join(os.tmpdir(), "mossglen-page-artifacts");
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}
