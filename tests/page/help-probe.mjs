// Reading the help layer's state back from the page.

// Where the hover-help switch is kept in browser storage.
export const TIPS_KEY = "mglen.tipsEnabled";

// The switch as the page shows it and as storage holds it.
export function switchState(page) {
  return page.evaluate((key) => {
    const toggle = document.getElementById("help-toggle");
    return { pressed: toggle.getAttribute("aria-pressed"), face: toggle.textContent, stored: localStorage.getItem(key) };
  }, TIPS_KEY);
}

export const tooltipShown = (page) => page.evaluate(() => document.getElementById("tooltip").classList.contains("show"));

export async function centreOf(page, selector) {
  const box = await page.locator(selector).boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}
