// How the cards are drawn: line breaks of the titles, the card's width and place at
// different window sizes, the two colour schemes, keyboard focus and the local assets.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";

import {
  bootstrapScript,
  launchBrowser,
  loaderUrl,
  locateAsset,
  newPage,
  startStatic,
  test,
} from "./support.mjs";

// A base nobody listens on; the fixed views never contact it.
const BASE = "http://127.0.0.1:9";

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

async function openView(view, options = {}) {
  const opened = await newPage(browser, { bootstrap: bootstrapScript(BASE), ...options });
  await opened.page.goto(loaderUrl(loader, `?view=${view}`));
  await opened.page.evaluate(() => document.fonts.ready);
  return opened;
}

// The title's text as it is laid out: one string per rendered line.
function renderedTitleLines(page) {
  return page.evaluate(() => {
    const text = document.getElementById("title").firstChild;
    const range = document.createRange();
    const rows = new Map();
    for (let i = 0; i < text.length; i++) {
      range.setStart(text, i);
      range.setEnd(text, i + 1);
      const rect = range.getBoundingClientRect();
      if (rect.width === 0) {
        continue; // a line break or a collapsed space
      }
      const top = Math.round(rect.top);
      rows.set(top, (rows.get(top) ?? "") + text.data[i]);
    }
    return [...rows.entries()].sort((a, b) => a[0] - b[0]).map(([, line]) => line.trim());
  });
}

describe("two-line titles", () => {
  const cases = [
    { view: "waiting", lines: ["Finish signing in", "in your browser."] },
    { view: "expired", lines: ["That sign-in link", "has expired."] },
  ];
  const sizes = [
    { width: 1280, height: 840 },
    { width: 380, height: 480 },
  ];

  for (const c of cases) {
    for (const viewport of sizes) {
      test(`${c.view} at ${viewport.width}x${viewport.height}`, async () => {
        const { context, page } = await openView(c.view, { viewport });
        try {
          const text = await page.textContent("#title");
          assert.equal(text, c.lines.join("\n"));
          assert.deepEqual(await renderedTitleLines(page), c.lines);
        } finally {
          await context.close();
        }
      });
    }
  }
});

describe("card size and place", () => {
  // The body keeps 24 px free on each side, so below 428 px the card narrows with the window.
  const sizes = [
    { width: 1280, height: 840, card: 380 },
    { width: 429, height: 800, card: 380 },
    { width: 428, height: 800, card: 380 },
    { width: 427, height: 800, card: 379 },
    { width: 380, height: 480, card: 332 },
    { width: 320, height: 640, card: 272 },
    { width: 240, height: 400, card: 192 },
  ];

  for (const s of sizes) {
    test(`${s.width}x${s.height}`, async () => {
      const { context, page } = await openView("offline", {
        viewport: { width: s.width, height: s.height },
      });
      try {
        const box = await page.locator("#card").boundingBox();
        const scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.equal(box.width, s.card);
        assert.ok(Math.abs(box.x + box.width / 2 - s.width / 2) <= 0.5, "centred across");
        assert.equal(scrollWidth, s.width, "nothing sticks out sideways");
        if (box.height <= s.height - 48) {
          assert.ok(Math.abs(box.y + box.height / 2 - s.height / 2) <= 0.5, "centred down");
        }
      } finally {
        await context.close();
      }
    });
  }

  test("logo and action keep their size on the narrowest card", async () => {
    const { context, page } = await openView("waiting", {
      viewport: { width: 240, height: 400 },
    });
    try {
      const logo = await page.locator("#card img").boundingBox();
      const action = await page.locator("#action").boundingBox();
      const card = await page.locator("#card").boundingBox();
      assert.deepEqual([logo.width, logo.height], [64, 64]);
      assert.ok(Math.abs(logo.x + 32 - (card.x + card.width / 2)) <= 0.5, "logo centred");
      assert.ok(action.height >= 44, "action is a comfortable target");
      assert.equal(action.width, card.width - 56, "action spans the card's content box");
    } finally {
      await context.close();
    }
  });
});

describe("colour schemes", () => {
  const hex = (h) => {
    const n = Number.parseInt(h.slice(1), 16);
    return `rgb(${n >> 16}, ${(n >> 8) & 255}, ${n & 255})`;
  };
  const schemes = [
    {
      scheme: "light",
      page: "#eee8dc",
      card: "#fffdf8",
      text: "#1c1a16",
      muted: "#514b41",
      fill: "#1c1a16",
      onFill: "#fffdf8",
    },
    {
      scheme: "dark",
      page: "#141310",
      card: "#1e1c18",
      text: "#f3efe6",
      muted: "#b7af9f",
      fill: "#f3efe6",
      onFill: "#141310",
    },
  ];

  for (const s of schemes) {
    test(s.scheme, async () => {
      const { context, page } = await openView("expired", { colorScheme: s.scheme });
      try {
        const seen = await page.evaluate(() => {
          const style = (id) => getComputedStyle(document.getElementById(id));
          return {
            page: getComputedStyle(document.body).backgroundColor,
            card: style("card").backgroundColor,
            title: style("title").color,
            muted: style("detail").color,
            fill: style("action").backgroundColor,
            onFill: style("action").color,
          };
        });
        assert.deepEqual(seen, {
          page: hex(s.page),
          card: hex(s.card),
          title: hex(s.text),
          muted: hex(s.muted),
          fill: hex(s.fill),
          onFill: hex(s.onFill),
        });

        // Keyboard focus on the action draws an outline in the text colour, set off from it.
        await page.keyboard.press("Tab");
        const focus = await page.evaluate(() => {
          const action = document.getElementById("action");
          const style = getComputedStyle(action);
          return {
            focused: document.activeElement === action,
            outline: `${style.outlineWidth} ${style.outlineStyle} ${style.outlineColor}`,
            offset: style.outlineOffset,
          };
        });
        assert.deepEqual(focus, {
          focused: true,
          outline: `2px solid ${hex(s.text)}`,
          offset: "3px",
        });
      } finally {
        await context.close();
      }
    });
  }
});

describe("local assets", () => {
  // Both are build outputs; see VELLOMAR_ASSET_DIR in support.mjs.
  const font = locateAsset("newsreader-600.ttf");
  const logo = locateAsset("vello.png");

  test("the headline font loads from the page's own origin", {
    skip: font === null && "newsreader-600.ttf has not been built",
  }, async () => {
    const { context, page } = await openView("waiting");
    try {
      const faces = await page.evaluate(() =>
        [...document.fonts].map((f) => ({ family: f.family, weight: f.weight, status: f.status })),
      );
      assert.deepEqual(faces, [{ family: "Newsreader", weight: "600", status: "loaded" }]);
      assert.equal(await page.evaluate(() => document.fonts.check('600 28px "Newsreader"')), true);
    } finally {
      await context.close();
    }
  });

  test("the logo is drawn at 64 px", {
    skip: logo === null && "vello.png has not been built",
  }, async () => {
    const { context, page } = await openView("waiting");
    try {
      const img = await page.evaluate(() => {
        const el = document.querySelector("#card img");
        return { complete: el.complete, natural: [el.naturalWidth, el.naturalHeight] };
      });
      assert.deepEqual(img, { complete: true, natural: [160, 160] });
    } finally {
      await context.close();
    }
  });
});
