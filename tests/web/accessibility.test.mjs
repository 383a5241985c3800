// The loader's views checked with axe-core, in both colour schemes: no violation at the
// "serious" or "critical" level (contrast, names, roles, landmarks), one heading per card,
// the action reachable by Tab with a name, and the card's changes announced politely.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { after, before, describe } from "node:test";

import {
  bootstrapScript,
  closedPort,
  launchBrowser,
  loaderUrl,
  newPage,
  readCard,
  startService,
  startStatic,
  test,
} from "./support.mjs";

const require = createRequire(import.meta.url);

const SEVERE = new Set(["serious", "critical"]);

let browser;
let loader;
let axeSource;

before(async () => {
  axeSource = await readFile(require.resolve("axe-core/axe.min.js"), "utf8");
  browser = await launchBrowser();
  loader = await startStatic();
});

after(async () => {
  await browser?.close();
  await loader?.close();
});

// The serious and critical violations on the page as it is drawn, one line each.
async function severeViolations(page) {
  // Evaluated through the browser's debugging channel, which the page's policy does not
  // restrict; the page itself still runs under it.
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    // eslint-disable-next-line no-undef
    const results = await axe.run(document, { resultTypes: ["violations"] });
    return results.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => n.failureSummary),
    }));
  });
  return violations.filter((v) => SEVERE.has(v.impact));
}

// The views of the card, each reached as the application reaches it. Pauses are long so that
// no retry redraws the card while it is checked.
// An action that acts in place is a button; one that leads to the sign-in page is a link.
const VIEWS = [
  { name: "offline", query: "?view=offline&wait=30000", role: "button" },
  { name: "unreachable", query: "?view=unreachable&wait=30000", role: "button" },
  { name: "insecure", query: "?view=insecure&wait=30000&host=vellomar.example", role: "button" },
  { name: "waiting", query: "?view=waiting", role: "link" },
  { name: "expired", query: "?view=expired", role: "link" },
  { name: "stopped", query: "?view=stopped", role: "button" },
];

describe("axe-core finds nothing serious", () => {
  for (const colorScheme of ["light", "dark"]) {
    for (const v of VIEWS) {
      test(`${v.name}, ${colorScheme}`, async () => {
        const port = await closedPort();
        const { context, page } = await newPage(browser, {
          bootstrap: bootstrapScript(`http://127.0.0.1:${port}`),
          colorScheme,
        });
        try {
          await page.goto(loaderUrl(loader, v.query));
          await page.locator("#card").waitFor({ state: "visible" });
          assert.deepEqual(await severeViolations(page), []);

          // One heading, and the action is the first stop of Tab, named by its text.
          assert.equal(await page.locator("h1, h2, h3, h4, h5, h6, [role=heading]").count(), 1);
          await page.keyboard.press("Tab");
          const focused = await page.evaluate(() => ({
            id: document.activeElement.id,
            text: document.activeElement.textContent.trim(),
          }));
          assert.equal(focused.id, "action");
          assert.equal(await page.getByRole(v.role, { name: focused.text }).count(), 1);
        } finally {
          await context.close();
        }
      });
    }

    test(`loading, ${colorScheme}`, async () => {
      const service = await startService();
      service.holdProbe = true;
      const { context, page } = await newPage(browser, {
        bootstrap: bootstrapScript(service.origin),
        colorScheme,
      });
      try {
        await page.goto(loaderUrl(loader));
        assert.deepEqual(await severeViolations(page), []);
      } finally {
        service.releaseProbe();
        await context.close();
        await service.close();
      }
    });
  }

  // A try the user asked for, the network coming back and a failed try are said in the
  // card's status line, a polite live region; the card itself stays as it was.
  test("the status line says what a try does", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const { context, page } = await newPage(browser, { bootstrap: bootstrapScript(base) });
    let service;
    try {
      await page.goto(loaderUrl(loader, "?view=offline&wait=30000"));
      await page.locator("#card").waitFor({ state: "visible" });
      const status = page.getByRole("status");
      assert.equal(await status.count(), 1);
      assert.equal(await status.getAttribute("aria-live"), "polite");
      assert.equal(await status.textContent(), "");
      const card = await readCard(page);

      await page.keyboard.press("Tab");
      await page.keyboard.press("Enter");
      await page.waitForFunction(
        (text) => document.getElementById("status").textContent === text,
        "Still not connected. Vellomar will try again by itself.",
      );
      assert.deepEqual(await readCard(page), card);

      service = await startService({ port });
      service.holdProbe = true;
      const probing = page.waitForRequest(`${base}/robots.txt`);
      await page.keyboard.press("Enter");
      await probing;
      assert.equal(await status.textContent(), "Trying to reach Vellomar\u2026");

      // The application says so when the network comes back.
      await page.evaluate(() => window.dispatchEvent(new Event("online")));
      assert.equal(await status.textContent(), "Back online. Trying to reach Vellomar\u2026");
      assert.deepEqual(await readCard(page), card);
      service.releaseProbe();
      await page.waitForURL(`${base}/app/inbox`);
    } finally {
      await context.close();
      await service?.close();
    }
  });

  test("Space and Enter on the offline card's button try again", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const { context, page } = await newPage(browser, { bootstrap: bootstrapScript(base) });
    try {
      await page.goto(loaderUrl(loader, "?view=offline&wait=30000"));
      await page.locator("#card").waitFor({ state: "visible" });
      await page.keyboard.press("Tab");
      for (const key of ["Space", "Enter"]) {
        const probe = page.waitForRequest((r) => r.url() === `${base}/robots.txt`);
        await page.keyboard.press(key);
        await probe;
      }
      // The card stays, and the focus with it.
      assert.equal(await page.evaluate(() => document.activeElement.id), "action");
      assert.equal(new URL(page.url()).search, "?view=offline&wait=30000");
    } finally {
      await context.close();
    }
  });
});
