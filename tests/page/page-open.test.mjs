// The harness itself: a page that fails to open fails its test at once and leaves nothing
// running, so that the test file ends instead of waiting for its time limit.
import { test } from "node:test";
import assert from "node:assert/strict";
import { useBrowser, openPage } from "./lib/harness.mjs";

const session = useBrowser();

const listeningServers = () => process.getActiveResourcesInfo().filter((kind) => kind === "TCPServerWrap").length;

// A closed server's handle goes a moment after its close has been answered.
async function serversSettleAt(count) {
  for (let tries = 0; tries < 50 && listeningServers() !== count; ++tries) await new Promise((resolve) => setTimeout(resolve, 20));
  return listeningServers();
}

test("a page whose load fails closes its server and browser context", async () => {
  const serversBefore = listeningServers();

  await assert.rejects(
    openPage(session.browser, {
      htmlTransform: () => {
        throw new Error("no page today");
      },
    })
  );

  assert.equal(session.browser.contexts().length, 0, "a browser context was left open");
  assert.equal(await serversSettleAt(serversBefore), serversBefore, "the page's server was left listening");
});
