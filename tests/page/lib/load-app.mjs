// Imports the page's controller module in Node, for tests of its pure logic.
// The page's globals are stubbed the way a browser without the native side
// would have them: the bridge's guard script then defines its placeholder, and
// the document still "loading" keeps the module from starting the page.
import { register } from "node:module";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { PUBLIC_DIR, juceDir } from "./harness.mjs";

const asDirUrl = (dir) => pathToFileURL(dir + path.sep).href;

register("./module-hooks.mjs", import.meta.url, {
  data: {
    pageScriptsDir: asDirUrl(path.join(PUBLIC_DIR, "js")),
    bridgeDir: asDirUrl(path.join(juceDir(), "modules/juce_gui_extra/native/javascript")),
  },
});

export async function loadApp() {
  globalThis.window ??= globalThis;
  globalThis.document ??= { readyState: "loading", addEventListener() {} };
  const quiet = console.warn;
  console.warn = () => {};
  try {
    return await import(pathToFileURL(path.join(PUBLIC_DIR, "js/app.js")).href);
  } finally {
    console.warn = quiet;
  }
}
