// Time the page takes to handle the display ticks: the editor's four events,
// delivered as JSON text through the bridge, with every redraw they cause, in
// Debian's headless Chromium at the plug-in window's default size. Three kinds
// of tick: a held saw under a cutoff sweep, where every payload changes; no note,
// where the editor sends the same silent payloads and only the LFO moves; and one
// tick sent again and again, where nothing changes. Prints, for each:
// - the script time of one tick run back to back (median and tail), alone and
//   with the style and layout pass it causes;
// - over ticks paced at 33 ms as the editor sends them, each event its own task,
//   the main thread's busy time per tick (script, style and layout, the rest
//   being painting and other work) and the share of one core taken by the
//   renderer and GPU processes, painting and rasterising included.
// Not a test.
//
// Run: node benchmarks/page/displays-bench.mjs   (needs npm ci in tests/page)
import { launchBrowser, openPage } from "../../tests/page/lib/harness.mjs";
import { tick, filterCurve } from "./signals.mjs";

const WARM_UP = 60;
const MEASURED = 600;
const SWEEP = 48;
const TICK_MS = 33;
const PACED_SECONDS = 10;

// The engine's triangle LFO at its default 2 Hz, sampled once a tick.
const triangle = (p) => (p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4);
const LFO_STEP = 2 * (TICK_MS / 1000);

function sweepTicks() {
  const ticks = [];
  for (let i = 0; i < SWEEP; i++) {
    const cutoff = 200 * Math.pow(60, i / (SWEEP - 1));
    const t = tick({ cutoff, k: 0.3 });
    const phase = i / SWEEP;
    ticks.push([
      JSON.stringify(t.curve),
      JSON.stringify(t.spectrum),
      JSON.stringify(t.scope),
      JSON.stringify({ filterEnv: 0.6 - 0.4 * phase, ampEnv: 0.8, lfo: Math.sin(2 * Math.PI * phase), lfoPhase: phase }),
    ]);
  }
  return ticks;
}

// No note: the curve of the default cutoff, a spectrum settled at its floor, a flat
// scope, and the LFO running on or held at one phase.
function silentTicks(lfoRunning) {
  const curve = JSON.stringify(filterCurve(48000, 2000, 1.4));
  const spectrum = JSON.stringify(new Array(256).fill(-100));
  const scope = JSON.stringify(new Array(128).fill(0));
  const ticks = [];
  for (let i = 0; i < Math.round(1 / LFO_STEP); i++) {
    const phase = lfoRunning ? (i * LFO_STEP) % 1 : 0.3;
    ticks.push([curve, spectrum, scope, JSON.stringify({ filterEnv: 0, ampEnv: 0, lfo: triangle(phase), lfoPhase: phase })]);
  }
  return ticks;
}

const SCENARIOS = [
  ["a held saw under a cutoff sweep", sweepTicks()],
  ["no note, the LFO running", silentTicks(true)],
  ["no note, the LFO held: the same tick again and again", silentTicks(false)],
];

function stats(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(3)} ms, p90 ${at(0.9).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms, max ${s[s.length - 1].toFixed(3)} ms`;
}

function backToBack(page, ticks) {
  return page.evaluate(
    ([all, warmUp, measured]) => {
      const backend = window.__JUCE__.backend;
      const node = document.getElementById("nodeVca");
      const events = ["filterCurveUpdate", "spectrumUpdate", "scopeUpdate", "envUpdate"];
      const handle = (t) => events.forEach((name, i) => backend.emitByBackend(name, t[i]));
      const run = (flush) => {
        const times = [];
        for (let n = 0; n < warmUp + measured; n++) {
          const t0 = performance.now();
          handle(all[n % all.length]);
          // The diagram's writes are laid out at the next frame; reading a
          // box here pays for that style and layout work inside the tick.
          if (flush) node.getBoundingClientRect();
          const dt = performance.now() - t0;
          if (n >= warmUp) times.push(dt);
        }
        return times;
      };
      return { events: run(false), withStyle: run(true) };
    },
    [ticks, WARM_UP, MEASURED]
  );
}

// Sends the ticks every 33 ms for the given time, each event in a task of its own.
function paced(page, ticks, seconds) {
  return page.evaluate(
    ([all, tickMs, ms]) =>
      new Promise((resolve) => {
        const backend = window.__JUCE__.backend;
        const events = ["filterCurveUpdate", "spectrumUpdate", "scopeUpdate", "envUpdate"];
        let n = 0;
        const timer = setInterval(() => {
          const t = all[n++ % all.length];
          events.forEach((name, i) => setTimeout(() => backend.emitByBackend(name, t[i]), 0));
        }, tickMs);
        setTimeout(() => {
          clearInterval(timer);
          setTimeout(() => resolve(n), 2 * tickMs);
        }, ms);
      }),
    [ticks, TICK_MS, seconds * 1000]
  );
}

async function cpuSeconds(browserCdp) {
  const { processInfo } = await browserCdp.send("SystemInfo.getProcessInfo");
  const of = (type) => processInfo.filter((p) => p.type === type).reduce((sum, p) => sum + p.cpuTime, 0);
  return { renderer: of("renderer"), gpu: of("GPU") };
}

async function mainThreadSeconds(pageCdp) {
  const { metrics } = await pageCdp.send("Performance.getMetrics");
  const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
  return { task: m.TaskDuration, script: m.ScriptDuration, style: m.RecalcStyleDuration + m.LayoutDuration };
}

const browser = await launchBrowser();
try {
  const browserCdp = await browser.newBrowserCDPSession();
  console.log(`Display ticks at 1180 x 1000 in headless Chromium:`);
  for (const [name, ticks] of SCENARIOS) {
    const p = await openPage(browser, { viewport: { width: 1180, height: 1000 } });
    try {
      const result = await backToBack(p.page, ticks);
      console.log(`${name}`);
      console.log(`  back to back, ${MEASURED} ticks after ${WARM_UP} warm-up:`);
      console.log(`    four events and their drawing:            ${stats(result.events)}`);
      console.log(`    with the style and layout pass it causes: ${stats(result.withStyle)}`);

      const pageCdp = await p.page.context().newCDPSession(p.page);
      await pageCdp.send("Performance.enable");
      await paced(p.page, ticks, 1);
      const cpu0 = await cpuSeconds(browserCdp);
      const main0 = await mainThreadSeconds(pageCdp);
      const sent = await paced(p.page, ticks, PACED_SECONDS);
      const cpu1 = await cpuSeconds(browserCdp);
      const main1 = await mainThreadSeconds(pageCdp);
      const perTick = (key) => (((main1[key] - main0[key]) * 1000) / sent).toFixed(3);
      const share = (key) => ((100 * (cpu1[key] - cpu0[key])) / PACED_SECONDS).toFixed(1);
      console.log(`  paced at ${TICK_MS} ms for ${PACED_SECONDS} s (${sent} ticks):`);
      console.log(`    main thread per tick: ${perTick("task")} ms busy, of which script ${perTick("script")} ms, style and layout ${perTick("style")} ms`);
      console.log(`    share of one core: renderer process ${share("renderer")}%, GPU process ${share("gpu")}%`);
      if (p.errors().length) console.log("  page errors:", p.errors());
    } finally {
      await p.close();
    }
  }
} finally {
  await browser.close();
}
