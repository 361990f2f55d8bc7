// Driving the language selector and reading the language calls the page made.
import { settle } from "./lib/harness.mjs";

// Picks a language through the settings panel, as a user would.
export async function pick(page, lang) {
  await page.locator("#gear-btn").click();
  await page.locator("#lang-select").selectOption(lang);
  await page.keyboard.press("Escape");
  await settle(page);
}

// The arguments of every call of one native function, in order.
export function languageCalls(page, name) {
  return page.evaluate((n) => window.__double.state.calls.filter((c) => c.name === n).map((c) => c.params), name);
}
