// Behaviour of the loader page in a real browser: the probe and the move to the start
// address, the offline card and its retries, the fixed views and the fallback values.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import {
  assetRoots,
  bootstrapScript,
  closedPort,
  launchBrowser,
  loaderUrl,
  newPage,
  openWindow,
  readCard,
  startService,
  startStatic,
  test,
} from "./support.mjs";

const OFFLINE = {
  title: "You are offline.",
  detail:
    "Vellomar needs a connection to load your desk. It will try again when you are back online.",
  action: "Try again",
};
const WAITING = {
  title: "Finish signing in\nin your browser.",
  detail: "Vellomar opens here once you are signed in.",
  action: "Back to sign-in",
};
const EXPIRED = {
  title: "That sign-in link\nhas expired.",
  detail: "Start again and the app picks up the new link.",
  action: "Sign in again",
};
const UNREACHABLE = {
  title: "Vellomar isn't answering.",
  detail: "Your connection works, but Vellomar did not answer. It will try again by itself.",
  action: "Try again",
};
function insecure(host) {
  return {
    title: "Can't connect securely.",
    detail:
      `Vellomar could not confirm that it is talking to ${host}. Someone may be trying to ` +
      "intercept your connection, or the network is not set up correctly.",
    action: "Try again",
  };
}
const STOPPED = {
  title: "This page stopped.",
  detail: "Something went wrong while showing your desk. Vellomar can load it again.",
  action: "Try again",
};

let browser;
let loader;

before(async () => {
  browser = await launchBrowser();
  loader = await startStatic();
});

after(async () => {
  await browser?.close();
  await loader?.close();
});

// The window was opened on the loader; once it replaced itself with `expected`, that is the
// window's only history entry and there is nothing to go back to.
async function assertLoaderReplaced(page, expected) {
  assert.equal(page.url(), expected);
  assert.equal(await page.evaluate(() => history.length), 1);
  assert.equal(await page.goBack(), null, "no loader entry in the back history");
  assert.equal(page.url(), expected);
}

// Resolves once the page has settled: no request in flight for a while.
async function settle(page) {
  await page.waitForLoadState("networkidle");
}

describe("reachable service", () => {
  const cases = [
    { name: "probe 200, base without a path", status: 200, basePath: "", start: "/app/inbox" },
    { name: "probe 404 still counts", status: 404, basePath: "/", start: "/app/inbox" },
    { name: "probe 500 still counts", status: 500, basePath: "", start: "/app/compose" },
    {
      name: "base with a path: start replaces it",
      status: 200,
      basePath: "/some/dir/",
      start: "/app/compose",
    },
    { name: "start with a query", status: 200, basePath: "", start: "/app/inbox?tab=drafts" },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const service = await startService({ probeStatus: c.status });
      const { context, page: opener } = await newPage(browser, {
        bootstrap: bootstrapScript(service.origin + c.basePath, c.start),
      });
      try {
        // Records on the test side whether the card was ever drawn before the page left.
        let cardShown = false;
        await context.exposeBinding("__cardShown", () => {
          cardShown = true;
        });
        await context.addInitScript(() => {
          new MutationObserver(() => {
            const card = document.getElementById("card");
            if (card && !card.hidden) {
              window.__cardShown();
            }
          }).observe(document, { subtree: true, childList: true, attributes: true });
        });

        const expected = new URL(c.start, service.origin + c.basePath).href;
        const page = await openWindow(opener, loaderUrl(loader));
        await page.waitForURL(expected);
        await page.waitForLoadState("load");

        assert.equal(cardShown, false, "the card stays hidden on the way to the service");
        await assertLoaderReplaced(page, expected);

        const probes = service.probes();
        assert.equal(probes.length, 1);
        assert.equal(probes[0].headers["sec-fetch-mode"], "no-cors");
        // Asked for past the HTTP cache, which marks the request so.
        assert.equal(probes[0].headers["cache-control"], "no-cache");
        assert.equal(probes[0].headers.pragma, "no-cache");
      } finally {
        await context.close();
        await service.close();
      }
    });
  }

  test("while the probe runs only the background shows", async () => {
    const service = await startService();
    service.holdProbe = true;
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript(service.origin),
    });
    try {
      const probing = page.waitForRequest(`${service.origin}/robots.txt`);
      await page.goto(loaderUrl(loader));
      await probing;
      await page.waitForFunction(() => document.readyState === "complete");
      assert.equal((await readCard(page)).visible, false);
      assert.equal(page.url(), loaderUrl(loader));

      service.releaseProbe();
      await page.waitForURL(`${service.origin}/app/inbox`);
    } finally {
      await context.close();
      await service.close();
    }
  });
});

describe("unreachable service", () => {
  test("offline card; 'Try again' probes in place, then moves on", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const { context, page: opener } = await newPage(browser, {
      bootstrap: bootstrapScript(base),
    });
    let service;
    try {
      const failed = [];
      context.on("requestfailed", (r) => {
        if (r.url().startsWith(base)) {
          failed.push(r.url());
        }
      });

      const page = await openWindow(opener, loaderUrl(loader));
      await page.waitForFunction(() => !document.getElementById("card").hidden);
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });
      assert.deepEqual(failed, [`${base}/robots.txt`]);

      // A retry that fails again probes once more and changes nothing on screen.
      const retried = page.waitForEvent(
        "requestfailed",
        (r) => r.url() === `${base}/robots.txt`,
      );
      await page.click("#action");
      await retried;
      await settle(page);
      assert.equal(page.url(), loaderUrl(loader), "the '#' link is not followed");
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });
      assert.deepEqual(failed, [`${base}/robots.txt`, `${base}/robots.txt`]);

      service = await startService({ port });
      // The keyboard reaches the same handler as the pointer.
      await page.focus("#action");
      await page.keyboard.press("Enter");
      await page.waitForURL(`${base}/app/inbox`);
      assert.equal(service.probes().length, 1);
      await assertLoaderReplaced(page, `${base}/app/inbox`);
    } finally {
      await context.close();
      await service?.close();
    }
  });

  test("coming back online probes without a click", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const { context, page: opener } = await newPage(browser, {
      bootstrap: bootstrapScript(base),
    });
    let service;
    try {
      const page = await openWindow(opener, loaderUrl(loader));
      await page.waitForFunction(() => !document.getElementById("card").hidden);

      await context.setOffline(true);
      service = await startService({ port });
      await settle(page).catch(() => {});
      assert.equal(service.requests.length, 0, "going offline starts no probe");

      await context.setOffline(false);
      await page.waitForURL(`${base}/app/inbox`);
      assert.equal(service.probes().length, 1);
      await assertLoaderReplaced(page, `${base}/app/inbox`);
    } finally {
      await context.close();
      await service?.close();
    }
  });
});

// The page's timers stand still until the test moves them on.
async function stopTheClock(context) {
  await context.clock.install({ time: 0 });
  await context.clock.pauseAt(1000);
}

// Waits until `count()` reaches `n`, then checks that it stays there a moment.
async function expectCount(page, count, n, what) {
  const deadline = Date.now() + 5000;
  while (count() < n && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  await new Promise((resolve) => setTimeout(resolve, 150));
  assert.equal(count(), n, what);
}

describe("after a failure", () => {
  test("the offline card probes by itself, one request after each longer pause", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const { context, page: opener } = await newPage(browser, {
      bootstrap: bootstrapScript(base),
    });
    let service;
    try {
      await stopTheClock(context);
      let probes = 0;
      context.on("request", (r) => {
        if (r.url() === `${base}/robots.txt`) {
          probes += 1;
        }
      });
      const page = await openWindow(opener, loaderUrl(loader));
      await page.waitForFunction(() => !document.getElementById("card").hidden);
      await expectCount(page, () => probes, 1, "the first probe");

      let expected = 1;
      for (const pause of [2000, 4000, 8000, 16000, 30000, 30000]) {
        await page.clock.runFor(pause - 50);
        await expectCount(page, () => probes, expected, `nothing before ${pause} ms`);
        await page.clock.runFor(50);
        expected += 1;
        await expectCount(page, () => probes, expected, `one probe after ${pause} ms`);
      }
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });

      // A service that came back while the machine stayed online is found without a click.
      service = await startService({ port });
      await page.clock.runFor(30000);
      await page.waitForURL(`${base}/app/inbox`);
      assert.equal(service.probes().length, 1);
      await assertLoaderReplaced(page, `${base}/app/inbox`);
    } finally {
      await context.close();
      await service?.close();
    }
  });

  test("asked for by the application, the offline card probes, then returns", async () => {
    const service = await startService();
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript(service.origin),
    });
    try {
      await stopTheClock(context);
      const target = `${service.origin}/app/discover?tab=a%20b#part`;
      const query = `?view=offline&return=${encodeURIComponent(target)}`;
      service.holdProbe = true;
      const probing = page.waitForRequest(`${service.origin}/robots.txt`);
      await page.goto(loaderUrl(loader, query));
      await probing;
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });

      service.releaseProbe();
      await page.waitForURL(target);
      assert.deepEqual(
        service.requests.map((r) => r.path).filter((p) => p !== "/favicon.ico"),
        ["/robots.txt", "/app/discover?tab=a%20b"],
      );
    } finally {
      await context.close();
      await service.close();
    }
  });

  // Only an address of the service is a place to return to; anything else gives the start.
  const returns = [
    { name: "a service page with a query", value: (o) => `${o}/app/calendar?d=1`, back: true },
    { name: "the service's root", value: (o) => `${o}/`, back: true },
    { name: "another port", value: (o) => `${o.replace(/:\d+$/, ":9")}/app/calendar` },
    { name: "another host", value: () => "http://localhost:9/app/calendar" },
    { name: "another scheme", value: (o) => o.replace("http:", "https:") + "/app/calendar" },
    { name: "a relative path", value: () => "/app/calendar" },
    { name: "a script", value: () => "javascript:alert(1)" },
    { name: "empty", value: () => "" },
    { name: "not a URL", value: () => "http://[::1" },
  ];

  for (const c of returns) {
    test(`return to ${c.name}`, async () => {
      const service = await startService();
      const { context, page: opener } = await newPage(browser, {
        bootstrap: bootstrapScript(service.origin, "/app/compose"),
      });
      try {
        const value = c.value(service.origin);
        const page = await openWindow(
          opener,
          loaderUrl(loader, `?return=${encodeURIComponent(value)}`),
        );
        const expected = c.back ? value : `${service.origin}/app/compose`;
        await page.waitForURL(expected);
        assert.equal(service.probes().length, 1);
        await assertLoaderReplaced(page, expected);
      } finally {
        await context.close();
        await service.close();
      }
    });
  }

  test("told that its page could not be shown, the loader shows the offline card", async () => {
    const service = await startService();
    service.holdProbe = true;
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript(service.origin),
    });
    try {
      await stopTheClock(context);
      const probing = page.waitForRequest(`${service.origin}/robots.txt`);
      await page.goto(loaderUrl(loader));
      await probing;
      await page.evaluate(() => window.dispatchEvent(new Event("offline")));
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });
      assert.equal(service.probes().length, 1);

      service.holdProbe = false;
      await page.clock.runFor(2000);
      await page.waitForURL(`${service.origin}/app/inbox`);
      assert.equal(service.probes().length, 2);
    } finally {
      await context.close();
      await service.close();
    }
  });

  test("the stopped card waits for 'Try again', which loads the address again", async () => {
    const service = await startService();
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript(service.origin),
    });
    try {
      await stopTheClock(context);
      const target = `${service.origin}/app/settings`;
      await page.goto(loaderUrl(loader, `?view=stopped&return=${encodeURIComponent(target)}`));
      assert.deepEqual(await readCard(page), { visible: true, ...STOPPED, href: "#" });

      // Neither time nor the network coming back loads a page that keeps failing.
      await context.setOffline(true);
      await context.setOffline(false);
      await page.clock.runFor(60000);
      await settle(page);
      assert.deepEqual(service.requests, []);
      assert.equal(page.url(), loaderUrl(loader, `?view=stopped&return=${encodeURIComponent(target)}`));

      await page.click("#action");
      await page.waitForURL(target);
      assert.equal(service.probes().length, 1);
    } finally {
      await context.close();
      await service.close();
    }
  });
});

describe("the window's pause and its cards", () => {
  // Counts the probes of `base` the page's context sends.
  function countProbes(context, base) {
    let probes = 0;
    context.on("request", (r) => {
      if (r.url() === `${base}/robots.txt`) {
        probes += 1;
      }
    });
    return () => probes;
  }

  test("given the window's pause, the card waits it out, then doubles it", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const { context, page } = await newPage(browser, { bootstrap: bootstrapScript(base) });
    try {
      await stopTheClock(context);
      const probes = countProbes(context, base);
      const target = `${base}/app/settings`;
      await page.goto(
        loaderUrl(loader, `?view=offline&return=${encodeURIComponent(target)}&wait=8000`),
      );
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });
      await expectCount(page, probes, 0, "no probe at once");
      let expected = 0;
      for (const pause of [8000, 16000, 30000, 30000]) {
        await page.clock.runFor(pause - 50);
        await expectCount(page, probes, expected, `nothing before ${pause} ms`);
        await page.clock.runFor(50);
        expected += 1;
        await expectCount(page, probes, expected, `one probe after ${pause} ms`);
      }
    } finally {
      await context.close();
    }
  });

  test("a reload of the card, or 'Try again', probes at once", async () => {
    const service = await startService();
    service.holdProbe = true;
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript(service.origin),
    });
    try {
      // On the real clock: the page's navigation timing tells it that it was reloaded.
      const probes = countProbes(context, service.origin);
      await page.goto(loaderUrl(loader, "?view=unreachable&wait=30000"));
      assert.deepEqual(await readCard(page), { visible: true, ...UNREACHABLE, href: "#" });
      await expectCount(page, probes, 0, "the window's pause first");
      await page.click("#action");
      await expectCount(page, probes, 1, "'Try again' does not wait");
      await page.reload();
      await expectCount(page, probes, 2, "a reload does not wait");
      service.releaseProbe();
      await page.waitForURL(`${service.origin}/app/inbox`);
    } finally {
      await context.close();
      await service.close();
    }
  });

  const cards = [
    { name: "unreachable", query: "?view=unreachable&wait=2000", card: UNREACHABLE },
    {
      name: "insecure, naming the host",
      query: "?view=insecure&wait=2000&host=vellomar.example",
      card: insecure("vellomar.example"),
    },
    {
      name: "insecure, a host that looks like markup stays text",
      query: `?view=insecure&wait=2000&host=${encodeURIComponent("<b>x</b>")}`,
      card: insecure("<b>x</b>"),
    },
    { name: "a pause that is not a number probes at once", query: "?view=offline&wait=x", card: OFFLINE, atOnce: true },
  ];
  for (const c of cards) {
    test(c.name, async () => {
      const port = await closedPort();
      const base = `http://127.0.0.1:${port}`;
      const { context, page } = await newPage(browser, { bootstrap: bootstrapScript(base) });
      try {
        await stopTheClock(context);
        const probes = countProbes(context, base);
        await page.goto(loaderUrl(loader, c.query));
        assert.deepEqual(await readCard(page), { visible: true, ...c.card, href: "#" });
        assert.equal(await page.locator("#detail b").count(), 0);
        await expectCount(page, probes, c.atOnce ? 1 : 0, "the first probe");
        // The probe fails again: the same card stays.
        await page.clock.runFor(2000);
        await expectCount(page, probes, c.atOnce ? 2 : 1, "the next probe");
        assert.deepEqual(await readCard(page), { visible: true, ...c.card, href: "#" });
      } finally {
        await context.close();
      }
    });
  }

  test("the card follows what the application says of the network", async () => {
    const port = await closedPort();
    const base = `http://127.0.0.1:${port}`;
    const { context, page: opener } = await newPage(browser, {
      bootstrap: bootstrapScript(base),
    });
    try {
      const page = await openWindow(opener, loaderUrl(loader));
      await page.waitForFunction(() => !document.getElementById("card").hidden);
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });
      const tell = (value) =>
        page.evaluate((v) => {
          window.__VELLOMAR_NETWORK__ = v;
          window.dispatchEvent(new Event("vellomarnetwork"));
        }, value);
      await tell("full");
      assert.deepEqual(await readCard(page), { visible: true, ...UNREACHABLE, href: "#" });
      await tell("other");
      assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });
    } finally {
      await context.close();
    }
  });

  test("told of the network, a sign-in view stays as it is", async () => {
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript("http://127.0.0.1:9"),
    });
    try {
      await page.goto(loaderUrl(loader, "?view=expired"));
      await page.evaluate(() => {
        window.__VELLOMAR_NETWORK__ = "full";
        window.dispatchEvent(new Event("vellomarnetwork"));
      });
      assert.deepEqual(await readCard(page), {
        visible: true,
        ...EXPIRED,
        href: "http://127.0.0.1:9/auth/login",
      });
    } finally {
      await context.close();
    }
  });
});

describe("fixed views", () => {
  const cases = [
    { name: "waiting", query: "?view=waiting", card: WAITING },
    { name: "expired", query: "?view=expired", card: EXPIRED },
    { name: "percent-encoded name", query: "?view=wait%69ng", card: WAITING },
    { name: "first of two view keys", query: "?view=expired&view=x", card: EXPIRED },
    {
      name: "base with a path: the login path replaces it",
      query: "?view=waiting",
      basePath: "/some/dir/",
      card: WAITING,
    },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const service = await startService();
      const base = service.origin + (c.basePath ?? "");
      const { context, page } = await newPage(browser, { bootstrap: bootstrapScript(base) });
      try {
        const requested = [];
        page.on("request", (r) => requested.push(new URL(r.url()).origin));

        await page.goto(loaderUrl(loader, c.query));
        assert.deepEqual(await readCard(page), {
          visible: true,
          ...c.card,
          href: `${service.origin}/auth/login`,
        });

        await settle(page);
        assert.deepEqual(service.requests, [], "no request reaches the service");
        assert.deepEqual(
          [...new Set(requested)],
          [loader.origin],
          "everything comes from the local origin",
        );
      } finally {
        await context.close();
        await service.close();
      }
    });
  }

  test("the action of the waiting view is a plain link to the sign-in page", async () => {
    const service = await startService();
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript(service.origin),
    });
    try {
      await page.goto(loaderUrl(loader, "?view=waiting"));
      await page.click("#action");
      await page.waitForURL(`${service.origin}/auth/login`);
      // The browser may also ask the service page for its icon; that is not the loader's doing.
      assert.deepEqual(
        service.requests.map((r) => r.path).filter((p) => p !== "/favicon.ico"),
        ["/auth/login"],
      );
    } finally {
      await context.close();
      await service.close();
    }
  });
});

describe("view values that name no view are ignored", () => {
  const queries = [
    "?view=",
    "?view",
    "?view=bogus",
    "?view=Waiting",
    "?view=waiting+",
    "?View=waiting",
    "?other=waiting",
    "?view=constructor",
    "?view=__proto__",
    "?view=toString",
    "?view=hasOwnProperty",
    "?view=bogus&view=waiting",
  ];

  for (const query of queries) {
    test(query, async () => {
      const service = await startService();
      const { context, page } = await newPage(browser, {
        bootstrap: bootstrapScript(service.origin),
      });
      try {
        await page.goto(loaderUrl(loader, query));
        await page.waitForURL(`${service.origin}/app/inbox`);
        assert.equal(service.probes().length, 1);
      } finally {
        await context.close();
        await service.close();
      }
    });
  }
});

describe("without the bootstrap object", () => {
  const DEFAULT_ORIGIN = "https://vellomar.app";
  // A build for the default service names it in the page's policy.
  let loader;

  before(async () => {
    loader = await startStatic(assetRoots, { connect: DEFAULT_ORIGIN });
  });

  after(async () => {
    await loader?.close();
  });

  // The default service is answered inside the browser, so nothing leaves the machine.
  async function answerDefaultService(context) {
    const seen = [];
    await context.route(`${DEFAULT_ORIGIN}/**`, (route) => {
      const url = new URL(route.request().url());
      seen.push(url.pathname);
      if (url.pathname === "/robots.txt") {
        return route.fulfill({ status: 200, contentType: "text/plain", body: "" });
      }
      return route.fulfill({
        status: 200,
        contentType: "text/html",
        body: "<!doctype html><title>service</title>",
      });
    });
    return seen;
  }

  const missing = [
    { name: "no object at all", bootstrap: undefined },
    { name: "undefined", bootstrap: "window.__VELLOMAR_DESKTOP__ = undefined;" },
    { name: "null", bootstrap: "window.__VELLOMAR_DESKTOP__ = null;" },
  ];

  for (const c of missing) {
    test(`${c.name}: the default service and start path`, async () => {
      const { context, page: opener } = await newPage(browser, {
        bootstrap: c.bootstrap,
        fence: true,
      });
      try {
        const seen = await answerDefaultService(context);
        const page = await openWindow(opener, loaderUrl(loader));
        await page.waitForURL(`${DEFAULT_ORIGIN}/app/inbox`);
        assert.deepEqual(seen, ["/robots.txt", "/app/inbox"]);
        await assertLoaderReplaced(page, `${DEFAULT_ORIGIN}/app/inbox`);
      } finally {
        await context.close();
      }
    });
  }

  test("the waiting view links to the default service's sign-in page", async () => {
    const { context, page } = await newPage(browser, { fence: true });
    try {
      const seen = await answerDefaultService(context);
      await page.goto(loaderUrl(loader, "?view=waiting"));
      assert.equal((await readCard(page)).href, `${DEFAULT_ORIGIN}/auth/login`);
      assert.deepEqual(seen, []);
    } finally {
      await context.close();
    }
  });

  // Only a nullish value falls back. Anything else is used as given, and a value without a
  // usable base cannot be probed, which the page reports as being offline.
  const unusable = [
    { name: "false", bootstrap: "window.__VELLOMAR_DESKTOP__ = false;" },
    { name: "an empty object", bootstrap: "window.__VELLOMAR_DESKTOP__ = {};" },
    {
      name: "a base that is not absolute",
      bootstrap: bootstrapScript("vellomar.app", "/app/inbox"),
    },
  ];

  for (const c of unusable) {
    test(`${c.name}: offline card, no request`, async () => {
      const { context, page } = await newPage(browser, { bootstrap: c.bootstrap, fence: true });
      try {
        const seen = await answerDefaultService(context);
        const requested = [];
        page.on("request", (r) => requested.push(new URL(r.url()).origin));
        await page.goto(loaderUrl(loader));
        await page.waitForFunction(() => !document.getElementById("card").hidden);
        assert.deepEqual(await readCard(page), { visible: true, ...OFFLINE, href: "#" });
        await settle(page);
        assert.deepEqual(seen, []);
        assert.deepEqual([...new Set(requested)], [loader.origin]);
      } finally {
        await context.close();
      }
    });
  }

  test("a base that is not absolute leaves the sign-in link at '#'", async () => {
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript("vellomar.app"),
      fence: true,
    });
    try {
      await page.goto(loaderUrl(loader, "?view=expired"));
      assert.deepEqual(await readCard(page), { visible: true, ...EXPIRED, href: "#" });
    } finally {
      await context.close();
    }
  });
});

describe("page shell", () => {
  test("the script defines no globals; the document's head and card", async () => {
    const { context, page } = await newPage(browser, {
      bootstrap: bootstrapScript("http://127.0.0.1:9"),
    });
    try {
      await page.goto(loaderUrl(loader, "?view=waiting"));
      const shell = await page.evaluate(() => {
        const frame = document.createElement("iframe");
        document.body.append(frame);
        const clean = new Set(Object.getOwnPropertyNames(frame.contentWindow));
        const extra = Object.getOwnPropertyNames(window).filter(
          (name) => !clean.has(name) && !/^\d+$/.test(name),
        );
        frame.remove();
        const viewport = document.querySelector('meta[name="viewport"]');
        const card = document.getElementById("card");
        return {
          extra,
          lang: document.documentElement.lang,
          charset: document.characterSet,
          title: document.title,
          viewport: viewport?.getAttribute("content"),
          ariaLive: card.getAttribute("aria-live"),
          order: [...card.children].map((e) => e.id || e.tagName.toLowerCase()),
          logo: card.querySelector("img").getAttribute("alt"),
          lastScript: document.body.lastElementChild.getAttribute("src"),
        };
      });
      // The test's init script runs in the fresh frame too, so the bootstrap global is on
      // both sides and anything left over was added by the page's own script.
      assert.deepEqual(shell, {
        extra: [],
        lang: "en",
        charset: "UTF-8",
        title: "Vellomar",
        viewport: "width=device-width, initial-scale=1",
        ariaLive: "polite",
        order: ["img", "title", "detail", "action", "status"],
        logo: "",
        lastScript: "loader.js",
      });
    } finally {
      await context.close();
    }
  });
});
