import * as Juce from "./juce/index.js";
import { tr } from "./i18n.js";

export function boot() {
  document.title = tr("app.title");
  return Juce;
}

if (typeof document !== "undefined")
  document.addEventListener("DOMContentLoaded", boot, { once: true });
