// The loader page under the Content-Security-Policy the program serves it with: the page
// and its files work, and what the policy does not list (inline script and style, other
// origins, data: images) is refused.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import {
  assetRoots,
  bootstrapScript,
  closedPort,
  launchBrowser,
  loaderUrl,
  locateAsset,
  newPage,
  openWindow,
  readCard,
  startService,
  startStatic,
  test,
} from "./support.mjs";

let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
});

// Every violation the page reports, as "directive blocked", collected on the test side so
// that the ones reported just before the page leaves are kept too.
async function recordViolations(context) {
  const violations = [];
  await context.exposeBinding("__violation", (_source, text) => {
    violations.push(text);
  });
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      window.__violation(`${event.effectiveDirective} ${event.blockedURI}`);
    });
  });
  return violations;
}

describe("the page under the program's policy", () => {
  test("probes the one service origin and moves on, with nothing refused", async () => {
    const service = await startService();
    const loader = await startStatic(assetRoots, { connect: service.origin });
    const { context, page: opener } = await newPage(browser, {
      bootstrap: bootstrapScript(service.origin),
    });
    try {
      const violations = await recordViolations(context);
      const page = await openWindow(opener, loaderUrl(loader));
      await page.waitForURL(`${service.origin}/app/inbox`);
      assert.equal(service.probes().length, 1);
      assert.deepEqual(violations, []);
    } finally {
      await context.close();
      await loader.close();
      await service.close();
    }
  });

  test("draws the card with its own stylesheet, logo and font", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const loader = await startStatic(assetRoots, { connect: base });
    const { context, page } = await newPage(browser, { bootstrap: bootstrapScript(base) });
    try {
      const violations = await recordViolations(context);
      await page.goto(loaderUrl(loader));
      await page.waitForFunction(() => !document.getElementById("card").hidden);
      assert.equal((await readCard(page)).title, "You are offline.");
      const drawn = await page.evaluate(async () => {
        await document.fonts.ready;
        const logo = document.querySelector("img");
        return {
          body: getComputedStyle(document.body).display,
          card: getComputedStyle(document.getElementById("card")).borderTopLeftRadius,
          logo: logo.complete && logo.naturalWidth > 0,
          font: document.fonts.check('600 28px "Newsreader"'),
        };
      });
      assert.equal(drawn.body, "grid");
      assert.equal(drawn.card, "24px");
      // The logo and the font are built; without a build's web folder they are not there.
      if (locateAsset("vello.png") !== null) {
        assert.equal(drawn.logo, true, "the logo loads");
      }
      if (locateAsset("newsreader-600.ttf") !== null) {
        assert.equal(drawn.font, true, "the font loads");
      }
      assert.deepEqual(violations, []);
    } finally {
      await context.close();
      await loader.close();
    }
  });
});

describe("what the policy refuses", () => {
  let loader;
  let service;
  let other;

  before(async () => {
    service = await startService();
    // A second origin on this machine that the policy does not name.
    other = await startService();
    loader = await startStatic(assetRoots, { connect: service.origin });
  });

  after(async () => {
    await loader?.close();
    await service?.close();
    await other?.close();
  });

  // Each attempt runs in the waiting view (which makes no request of its own) and resolves
  // with what it achieved; the violation it causes is recorded separately.
  const cases = [
    {
      name: "an inline script",
      directive: "script-src-elem inline",
      attempt: () => {
        const script = document.createElement("script");
        script.textContent = "window.__ran = true;";
        document.body.append(script);
        return window.__ran === true;
      },
    },
    {
      name: "an inline event handler",
      directive: "script-src-attr inline",
      attempt: () => {
        const button = document.createElement("button");
        button.setAttribute("onclick", "window.__ran = true;");
        document.body.append(button);
        button.click();
        return window.__ran === true;
      },
    },
    {
      name: "a script of another origin",
      directive: "script-src-elem {other}/x.js",
      attempt: (other) =>
        new Promise((resolve) => {
          const script = document.createElement("script");
          script.src = `${other}/x.js`;
          script.onload = () => resolve(true);
          script.onerror = () => resolve(false);
          document.body.append(script);
        }),
    },
    {
      name: "an inline style element",
      directive: "style-src-elem inline",
      attempt: () => {
        const style = document.createElement("style");
        style.textContent = "body { display: block; }";
        document.head.append(style);
        return getComputedStyle(document.body).display === "block";
      },
    },
    {
      name: "a style attribute",
      directive: "style-src-attr inline",
      attempt: () => {
        document.body.setAttribute("style", "display: block");
        return getComputedStyle(document.body).display === "block";
      },
    },
    {
      name: "a data: image",
      directive: "img-src data",
      attempt: () =>
        new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(true);
          img.onerror = () => resolve(false);
          img.src =
            "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
        }),
    },
    {
      name: "a request to another origin",
      directive: "connect-src {other}/robots.txt",
      attempt: (other) =>
        fetch(`${other}/robots.txt`, { mode: "no-cors" }).then(
          () => true,
          () => false,
        ),
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const { context, page } = await newPage(browser, {
        bootstrap: bootstrapScript(service.origin),
      });
      try {
        const violations = await recordViolations(context);
        await page.goto(loaderUrl(loader, "?view=waiting"));
        await page.waitForFunction(() => !document.getElementById("card").hidden);
        const before = other.requests.length;
        const achieved = await page.evaluate(c.attempt, other.origin);
        assert.equal(achieved, false, "refused");
        const expected = c.directive.replace("{other}", other.origin);
        await waitFor(() => violations.length > 0);
        assert.deepEqual(violations, [expected]);
        assert.equal(other.requests.length, before, "nothing reached the other origin");
      } finally {
        await context.close();
      }
    });
  }
});

// Polls a condition of the test side (a binding's call arrives after the page's event).
async function waitFor(condition, timeout = 5000) {
  const limit = Date.now() + timeout;
  while (!condition()) {
    if (Date.now() > limit) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
