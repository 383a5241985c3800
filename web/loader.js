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
  // While the offline card shows, the page probes again by itself, waiting longer each time.
  const FIRST_PAUSE_MS = 2000;
  const LAST_PAUSE_MS = 30000;

  const VIEWS = Object.freeze({
    offline: Object.freeze({
      title: "You are offline.",
      detail:
        "Vellomar needs a connection to load your desk. It will try again when you are back online.",
      action: "Try again",
      path: null,
    }),
    waiting: Object.freeze({
      title: "Finish signing in\nin your browser.",
      detail: "Vellomar opens here once you are signed in.",
      action: "Back to sign-in",
      path: LOGIN_PATH,
    }),
    expired: Object.freeze({
      title: "That sign-in link\nhas expired.",
      detail: "Start again and the app picks up the new link.",
      action: "Sign in again",
      path: LOGIN_PATH,
    }),
    stopped: Object.freeze({
      title: "This page stopped.",
      detail: "Something went wrong while showing your desk. Vellomar can load it again.",
      action: "Try again",
      path: null,
    }),
  });

  // Only a missing object falls back; any other value is taken as given.
  const desktop = window.__VELLOMAR_DESKTOP__ ?? FALLBACK;

  const card = document.getElementById("card");
  const title = document.getElementById("title");
  const detail = document.getElementById("detail");
  const action = document.getElementById("action");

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
    card.hidden = false;
  }

  const params = new URLSearchParams(location.search);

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

  let pause = FIRST_PAUSE_MS;
  let retry = null;

  // One automatic probe at a time, each after a longer pause than the one before.
  function retryLater() {
    clearTimeout(retry);
    retry = setTimeout(() => {
      retry = null;
      load();
    }, pause);
    pause = Math.min(pause * 2, LAST_PAUSE_MS);
  }

  function showOffline() {
    show(VIEWS.offline);
    retryLater();
  }

  async function load() {
    let target;
    try {
      // "no-cors" gives an opaque answer from the other origin; that it arrived is all we need.
      await fetch(new URL(PROBE_PATH, desktop.base), { mode: "no-cors", cache: "no-store" });
      target = returnTarget() ?? new URL(desktop.start, desktop.base).href;
    } catch {
      showOffline();
      return;
    }
    clearTimeout(retry);
    retry = null;
    // On the way to the page: whatever the card said is settled.
    shown = null;
    // Replacing keeps the loader out of the back history.
    location.replace(target);
  }

  const requested = params.get("view");
  if (requested === "waiting" || requested === "expired") {
    show(VIEWS[requested]);
    return;
  }

  action.addEventListener("click", (event) => {
    event.preventDefault();
    load();
  });
  // The stopped card waits for the user: a page that keeps failing is not loaded again on its
  // own, whatever the network does.
  window.addEventListener("online", () => {
    if (shown !== VIEWS.stopped) {
      load();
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

  if (requested === "stopped") {
    show(VIEWS.stopped);
    return;
  }
  // The application shows the offline card after a load failed; the card tries once at once
  // (so a reload of the card asks again straight away), then with its pauses.
  if (requested === "offline") {
    show(VIEWS.offline);
  }
  load();
})();
