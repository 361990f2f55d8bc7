// Module hooks for importing the page's scripts in Node: the bridge import
// "./juce/..." resolves to JUCE's own tree (the editor serves it from there
// too), and the page's scripts load as ES modules, which their folder does
// not declare.
let bridgeDir;
let moduleDirs;

export function initialize(data) {
  bridgeDir = data.bridgeDir;
  moduleDirs = [data.pageScriptsDir, data.bridgeDir];
}

export async function resolve(specifier, context, next) {
  if (specifier.startsWith("./juce/") && context.parentURL && context.parentURL.startsWith(moduleDirs[0])) {
    return next(new URL(specifier.slice("./juce/".length), bridgeDir).href, context);
  }
  return next(specifier, context);
}

export async function load(url, context, next) {
  if (moduleDirs.some((dir) => url.startsWith(dir)) && url.endsWith(".js")) {
    return next(url, { ...context, format: "module" });
  }
  return next(url, context);
}
