"use strict";

(() => {
  // Used when the page is opened outside the application, where no bootstrap object exists.
  const FALLBACK = Object.freeze({ base: "https://vellomar.app", start: "/app/inbox" });

  const LOGIN_PATH = "/auth/login";
  // A small, always-present file of the service: any answer at all proves it can be reached.
  const PROBE_PATH = "/robots.txt";
  // The address to go back to after a failed load or a crash of the page, as the second query
  // pair of the page's own address; only an address of the service is taken.
  const RETURN_KEY = "return";
  // The pause the window asks for before the first automatic try: the window keeps one
  // backoff across the loader documents it shows, so a page that keeps failing is not asked
  // for again at once each time.
  const WAIT_KEY = "wait";
  // The host the "insecure" card names.
  const HOST_KEY = "host";
  // While a card shows, the page probes again by itself, waiting longer each time.
  const FIRST_PAUSE_MS = 2000;
  const LAST_PAUSE_MS = 30000;
  // The cards the window asks for after a failed load.
  const FAILURE_VIEWS = Object.freeze(["offline", "unreachable", "insecure"]);

  // Only a missing object falls back; any other value is taken as given.
  const desktop = window.__VELLOMAR_DESKTOP__ ?? FALLBACK;
  const params = new URLSearchParams(location.search);
  const requested = params.get("view");
  const wait = requestedWait();

  // The probe as a request on its way. Building its address throws for a base that is not an
  // absolute URL; that counts as a failed probe.
  function probe() {
    try {
      return fetch(new URL(PROBE_PATH, desktop.base), { mode: "no-cors", cache: "no-store" });
    } catch (error) {
      return Promise.reject(error);
    }
  }

  // Whether the page probes as soon as it starts: not for the sign-in cards and the stopped
  // card, which wait for the user, nor for a failure card the window gave a pause, unless the
  // user reloaded it.
  function probesAtOnce() {
    if (requested === "waiting" || requested === "expired" || requested === "stopped") {
      return false;
    }
    return !(FAILURE_VIEWS.includes(requested) && wait !== null && !reloaded());
  }

  // The first probe leaves before the rest of the page is set up: the service's answer is
  // what the window waits for, and nothing below needs it to have left later.
  const firstProbe = probesAtOnce() ? probe() : null;

  // The program serves the page's texts in the user's language, ahead of this script; outside
  // it, or for a text its table lacks, the page speaks English.
  const TEXTS = window.__VELLOMAR_TEXTS__ ?? null;
  function text(english) {
    const translated = TEXTS?.texts?.[english];
    return typeof translated === "string" ? translated : english;
  }
  if (TEXTS !== null && typeof TEXTS.lang === "string" && TEXTS.lang !== "") {
    document.documentElement.lang = TEXTS.lang;
  }
  if (TEXTS !== null && (TEXTS.dir === "rtl" || TEXTS.dir === "ltr")) {
    document.documentElement.dir = TEXTS.dir;
  }

  const VIEWS = Object.freeze({
    offline: Object.freeze({
      title: text("You are offline."),
      detail: text(
        "Vellomar needs a connection to load your desk. It will try again when you are back online.",
      ),
      action: text("Try again"),
      path: null,
    }),
    unreachable: Object.freeze({
      title: text("Vellomar isn't answering."),
      detail: text(
        "Your connection works, but Vellomar did not answer. It will try again by itself.",
      ),
      action: text("Try again"),
      path: null,
    }),
    waiting: Object.freeze({
      title: text("Finish signing in\nin your browser."),
      detail: text("Vellomar opens here once you are signed in."),
      action: text("Back to sign-in"),
      path: LOGIN_PATH,
    }),
    expired: Object.freeze({
      title: text("That sign-in link\nhas expired."),
      detail: text("Start again and the app picks up the new link."),
      action: text("Sign in again"),
      path: LOGIN_PATH,
    }),
    stopped: Object.freeze({
      title: text("This page stopped."),
      detail: text("Something went wrong while showing your desk. Vellomar can load it again."),
      action: text("Try again"),
      path: null,
    }),
  });

  // What the status line says while a try the user asked for runs, when the network came
  // back, and when such a try failed; automatic tries leave it as it is.
  const STATUS = Object.freeze({
    probing: text("Trying to reach Vellomar\u2026"),
    online: text("Back online. Trying to reach Vellomar\u2026"),
    failed: text("Still not connected. Vellomar will try again by itself."),
  });

  function insecureView(host) {
    return Object.freeze({
      title: text("Can't connect securely."),
      // The host goes in after the lookup, so the table's text is the one with the placeholder.
      detail: text(
        "Vellomar could not confirm that it is talking to {host}. Someone may be trying to " +
          "intercept your connection, or the network is not set up correctly.",
      ).replace("{host}", () => host),
      action: text("Try again"),
      path: null,
    });
  }

  const card = document.getElementById("card");
  const title = document.getElementById("title");
  const detail = document.getElementById("detail");
  const action = document.getElementById("action");
  const status = document.getElementById("status");

  function linkTarget(path) {
    if (path === null) {
      return "#";
    }
    try {
      return new URL(path, desktop.base).href;
    } catch {
      // A base that is not an absolute URL leaves the action pointing nowhere.
      return "#";
    }
  }

  let shown = null;

  function show(view) {
    shown = view;
    title.textContent = view.title;
    detail.textContent = view.detail;
    action.textContent = view.action;
    action.setAttribute("href", linkTarget(view.path));
    // An action that acts in place is a button to assistive technology; one that leads to
    // the sign-in page stays a link.
    if (view.path === null) {
      action.setAttribute("role", "button");
    } else {
      action.removeAttribute("role");
    }
    card.hidden = false;
  }

  // This document came from a reload: the user asked for the page again.
  function reloaded() {
    const [entry] = performance.getEntriesByType("navigation");
    return entry !== undefined && entry.type === "reload";
  }

  // The page's return address when it names a page of the service; otherwise null.
  function returnTarget() {
    const value = params.get(RETURN_KEY);
    if (!value) {
      return null;
    }
    try {
      const service = new URL(desktop.base).origin;
      const target = new URL(value);
      return service !== "null" && target.origin === service ? target.href : null;
    } catch {
      return null;
    }
  }

  // The window's pause, when it gave one: a whole number of milliseconds.
  function requestedWait() {
    const value = params.get(WAIT_KEY);
    if (value === null || !/^\d{1,9}$/.test(value)) {
      return null;
    }
    return Math.min(Number(value), LAST_PAUSE_MS);
  }

  const host = params.get(HOST_KEY) || "";
  let pause = wait ?? FIRST_PAUSE_MS;
  let retry = null;

  // One automatic probe at a time, each after a longer pause than the one before.
  function retryLater() {
    clearTimeout(retry);
    retry = setTimeout(() => {
      retry = null;
      load();
    }, pause);
    pause = Math.min(Math.max(pause * 2, FIRST_PAUSE_MS), LAST_PAUSE_MS);
  }

  // The card for a failed try. A refused certificate stays named until a try works. Otherwise
  // the application says what the system's network monitor reports: with full connectivity
  // it is the service that does not answer, not the network.
  function failureView() {
    if (requested === "insecure") {
      return insecureView(host);
    }
    const network = window.__VELLOMAR_NETWORK__;
    if (network === "full") {
      return VIEWS.unreachable;
    }
    if (network === undefined && requested === "unreachable") {
      return VIEWS.unreachable;
    }
    return VIEWS.offline;
  }

  function isFailureView(view) {
    return view !== null && view.path === null && view !== VIEWS.stopped;
  }

  function showOffline() {
    show(failureView());
    retryLater();
  }

  // `announce`, when given, is the status line's text for this try; a failure then says so.
  // `request` is a probe already on its way; without one the try sends its own.
  async function load(announce, request = null) {
    if (announce !== undefined) {
      status.textContent = announce;
    }
    let target;
    try {
      // "no-cors" gives an opaque answer from the other origin; that it arrived is all we need.
      await (request ?? probe());
      target = returnTarget() ?? new URL(desktop.start, desktop.base).href;
    } catch {
      showOffline();
      if (announce !== undefined) {
        status.textContent = STATUS.failed;
      }
      return;
    }
    clearTimeout(retry);
    retry = null;
    // On the way to the page: whatever the card said is settled.
    shown = null;
    // Replacing keeps the loader out of the back history.
    location.replace(target);
  }

  if (requested === "waiting" || requested === "expired") {
    show(VIEWS[requested]);
    return;
  }

  action.addEventListener("click", (event) => {
    event.preventDefault();
    load(STATUS.probing);
  });
  // Space presses a button, as Enter does.
  action.addEventListener("keydown", (event) => {
    if (event.key === " " && action.getAttribute("role") === "button") {
      event.preventDefault();
      action.click();
    }
  });
  // The stopped card waits for the user: a page that keeps failing is not loaded again on its
  // own, whatever the network does.
  window.addEventListener("online", () => {
    if (shown !== VIEWS.stopped) {
      load(shown === null ? undefined : STATUS.online);
    }
  });
  // The application says so when the page the loader moved on to could not be shown (a load
  // that failed, or one that was refused) and the loader is still here; the network going
  // away says so too.
  window.addEventListener("offline", () => {
    if (shown !== VIEWS.stopped) {
      showOffline();
    }
  });
  // The application tells what the network monitor says; a card already shown follows it.
  window.addEventListener("vellomarnetwork", () => {
    if (isFailureView(shown)) {
      show(failureView());
    }
  });

  if (requested === "stopped") {
    show(VIEWS.stopped);
    return;
  }
  // The application shows a card after a load failed. With the window's pause the card waits
  // that long before its first try; a reload of the card (the user asking) tries at once.
  if (FAILURE_VIEWS.includes(requested)) {
    show(requested === "insecure" ? insecureView(host) : VIEWS[requested]);
    if (firstProbe === null) {
      retryLater();
      return;
    }
  }
  load(undefined, firstProbe);
})();
