// Time the page takes to handle one display tick: the editor's four events,
// delivered as JSON text through the bridge, with every redraw they cause, in
// Debian's headless Chromium at the plug-in window's default size. Prints the
// median and the tail over a cutoff sweep of a held saw. Not a test.
//
// Run: node benchmarks/page/displays-bench.mjs   (needs npm ci in tests/page)
import { launchBrowser, openPage } from "../../tests/page/lib/harness.mjs";
import { tick } from "./signals.mjs";

const WARM_UP = 60;
const MEASURED = 600;
const SWEEP = 48;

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

const browser = await launchBrowser();
const p = await openPage(browser, { viewport: { width: 1180, height: 1000 } });
try {
  const result = await p.page.evaluate(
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
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
    return `median ${at(0.5).toFixed(3)} ms, p90 ${at(0.9).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms, max ${s[s.length - 1].toFixed(3)} ms`;
  };
  console.log(`Display tick at 1180 x 1000, ${MEASURED} ticks after ${WARM_UP} warm-up:`);
  console.log(`  four events and their drawing:            ${stats(result.events)}`);
  console.log(`  with the style and layout pass it causes: ${stats(result.withStyle)}`);
  if (p.errors().length) console.log("  page errors:", p.errors());
} finally {
  await p.close();
  await browser.close();
}
