// Shared fixtures of the loader page tests: a static server for web/, a stand-in for the
// service, and a headless Chromium from the system. Everything listens on 127.0.0.1 only.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { test as nodeTest } from "node:test";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

// A hung browser fails its test after a minute instead of stalling the run. Each test carries
// the bound itself (options it gives win): Debian 12's Node.js 18 has no --test-timeout.
const TEST_TIMEOUT_MS = 60000;

export function test(name, options, fn) {
  if (typeof options === "function") {
    return nodeTest(name, { timeout: TEST_TIMEOUT_MS }, options);
  }
  return nodeTest(name, { timeout: TEST_TIMEOUT_MS, ...options }, fn);
}

const here = path.dirname(fileURLToPath(import.meta.url));

export const repoRoot = path.resolve(here, "..", "..");
export const webRoot = path.join(repoRoot, "web");

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".ttf": "font/ttf",
  ".txt": "text/plain; charset=utf-8",
};

function listen(server, port = 0) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      server.off("error", reject);
      resolve(server.address().port);
    });
  });
}

function closeServer(server) {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

// The logo and the font are produced by the build into its own web folder. Setting
// VELLOMAR_ASSET_DIR to that folder (relative to the repository root, or absolute) lets the
// tests serve them; the page's own files always come from web/ in the source tree.
export const assetRoots = [webRoot];
if (process.env.VELLOMAR_ASSET_DIR) {
  assetRoots.push(path.resolve(repoRoot, process.env.VELLOMAR_ASSET_DIR));
}

// The first folder of `roots` that holds `name`, or null.
export function locateAsset(name, roots = assetRoots) {
  for (const root of roots) {
    const file = path.join(root, name);
    if (file.startsWith(root + path.sep) && existsSync(file)) {
      return file;
    }
  }
  return null;
}

// The policy the shell serves the local pages with, `connect` standing for the service's
// origin (the program names exactly one).
export function loaderPolicy(connect) {
  return (
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; " +
    `font-src 'self'; connect-src ${connect}`
  );
}

// Any stand-in service of these tests: they start one on a fresh port per test.
export const ANY_LOOPBACK_SERVICE = "http://127.0.0.1:*";

// Serves the page's files as the shell's local origin does, every answer under the loader's
// policy with `connect` as the service. A file that is not there (an asset that has not been
// built) is a plain 404, so the page still loads.
export async function startStatic(roots = assetRoots, { connect = ANY_LOOPBACK_SERVICE } = {}) {
  const policy = loaderPolicy(connect);
  const server = http.createServer(async (req, res) => {
    try {
      const { pathname } = new URL(req.url, "http://127.0.0.1");
      const name = path.normalize(decodeURIComponent(pathname)).replace(/^([/\\])+/, "");
      const file = locateAsset(name, roots);
      if (file === null) {
        res.writeHead(404, { "content-security-policy": policy }).end();
        return;
      }
      const body = await readFile(file);
      const type = CONTENT_TYPES[path.extname(file)] ?? "application/octet-stream";
      res
        .writeHead(200, {
          "content-type": type,
          "cache-control": "no-store",
          "content-security-policy": policy,
        })
        .end(body);
    } catch {
      res.writeHead(404, { "content-security-policy": policy }).end();
    }
  });
  const port = await listen(server);
  return { origin: `http://127.0.0.1:${port}`, close: () => closeServer(server) };
}

// A stand-in for the hosted service. It answers the probe with `probeStatus`, or holds the
// answer while `holdProbe` is set until `releaseProbe()`, and answers every other
// path with a small page. Each request is recorded with its path and headers.
export async function startService({ port = 0, probeStatus = 200 } = {}) {
  const service = {
    probeStatus,
    holdProbe: false,
    requests: [],
    held: [],
    origin: "",
    releaseProbe() {
      service.holdProbe = false;
      for (const res of service.held.splice(0)) {
        res.writeHead(service.probeStatus, { "content-type": "text/plain" }).end("");
      }
    },
    close: null,
  };
  const server = http.createServer((req, res) => {
    const { pathname } = new URL(req.url, "http://127.0.0.1");
    service.requests.push({ path: req.url, headers: req.headers });
    if (pathname === "/robots.txt") {
      if (service.holdProbe) {
        service.held.push(res);
        return;
      }
      res.writeHead(service.probeStatus, { "content-type": "text/plain" }).end("");
      return;
    }
    res
      .writeHead(200, { "content-type": "text/html; charset=utf-8" })
      .end("<!doctype html><title>service</title><p>service page</p>");
  });
  const bound = await listen(server, port);
  service.origin = `http://127.0.0.1:${bound}`;
  service.probes = () => service.requests.filter((r) => r.path === "/robots.txt");
  service.close = () => closeServer(server);
  return service;
}

// A loopback port on which nothing listens (until a test starts a server there).
export async function closedPort() {
  const server = http.createServer();
  const port = await listen(server);
  await closeServer(server);
  return port;
}

// The one-line script the application installs at document start in every window.
export function bootstrapScript(base, start = "/app/inbox") {
  const lit = (value) => JSON.stringify(value);
  return (
    `window.__VELLOMAR_DESKTOP__ = Object.freeze({ base: ${lit(base)}, start: ${lit(start)}, ` +
    `version: ${lit("0.1.0")}, platform: ${lit("linux")} });`
  );
}

function findChromium() {
  const fromEnv = process.env.VELLOMAR_CHROMIUM;
  if (fromEnv) {
    return fromEnv;
  }
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("chromium was not found on PATH (scripts/install-deps installs it)");
  }
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// Opens a fresh context and page, with the bootstrap object installed when `bootstrap` is a
// script text. With `fence`, requests that would leave the machine are refused, for tests
// that point the page at a real host. It is off by default because intercepting requests
// turns off the browser's HTTP cache, which would hide how the page asks for its probe.
export async function newPage(
  browser,
  { bootstrap, viewport, colorScheme = "light", fence = false } = {},
) {
  const context = await browser.newContext({
    viewport: viewport ?? { width: 1280, height: 840 },
    colorScheme,
  });
  context.setDefaultTimeout(10_000);
  if (fence) {
    await context.route(
      (url) => url.hostname !== "127.0.0.1",
      (route) => route.abort("internetdisconnected"),
    );
  }
  if (bootstrap !== undefined) {
    await context.addInitScript({ content: bootstrap });
  }
  const page = await context.newPage();
  return { context, page };
}

// Opens `url` as the first document of a new top-level window, as a window's web view loads
// the loader: the new window's history then starts with that page alone. `opener` is any
// page of the context; it is only used to ask for the window.
export async function openWindow(opener, url) {
  const [page] = await Promise.all([
    opener.context().waitForEvent("page"),
    opener.evaluate((address) => {
      window.open(address, "_blank", "noopener");
    }, url),
  ]);
  return page;
}

export function loaderUrl(loader, query = "") {
  return `${loader.origin}/index.html${query}`;
}

// What a user sees of the card: whether it is drawn, its texts and the action's target.
export function readCard(page) {
  return page.evaluate(() => {
    const card = document.getElementById("card");
    const action = document.getElementById("action");
    return {
      visible: getComputedStyle(card).display !== "none" && card.getClientRects().length > 0,
      title: document.getElementById("title").textContent,
      detail: document.getElementById("detail").textContent,
      action: action.textContent,
      href: action.getAttribute("href"),
    };
  });
}
