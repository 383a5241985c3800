// Pictures of every card in both colour schemes at a desktop and a small window size, for
// a person to look at. They go to artifacts/web-screenshots/ at the repository root.
import assert from "node:assert/strict";
import { mkdir, stat } from "node:fs/promises";
import path from "node:path";
import { after, before } from "node:test";

import {
  bootstrapScript,
  closedPort,
  launchBrowser,
  loaderUrl,
  newPage,
  repoRoot,
  startStatic,
  test,
} from "./support.mjs";

const OUT = path.join(repoRoot, "artifacts", "web-screenshots");

let browser;
let loader;
let base;

before(async () => {
  browser = await launchBrowser();
  loader = await startStatic();
  // The offline card is reached the way a user reaches it: the probe fails.
  base = `http://127.0.0.1:${await closedPort()}`;
  await mkdir(OUT, { recursive: true });
});

after(async () => {
  await browser?.close();
  await loader?.close();
});

const views = [
  { name: "offline", query: "" },
  { name: "waiting", query: "?view=waiting" },
  { name: "expired", query: "?view=expired" },
  { name: "stopped", query: "?view=stopped" },
];
const sizes = [
  { width: 1280, height: 840 },
  { width: 380, height: 480 },
];

for (const colorScheme of ["light", "dark"]) {
  for (const viewport of sizes) {
    test(`${colorScheme} ${viewport.width}x${viewport.height}`, async () => {
      const { context, page } = await newPage(browser, {
        bootstrap: bootstrapScript(base),
        viewport,
        colorScheme,
      });
      try {
        for (const view of views) {
          await page.goto(loaderUrl(loader, view.query));
          await page.waitForFunction(() => !document.getElementById("card").hidden);
          await page.evaluate(() => document.fonts.ready);
          const file = path.join(
            OUT,
            `${view.name}-${colorScheme}-${viewport.width}x${viewport.height}.png`,
          );
          await page.screenshot({ path: file });
          assert.ok((await stat(file)).size > 0);
        }
      } finally {
        await context.close();
      }
    });
  }
}
