"use strict";

(() => {
  // Used when the page is opened outside the application, where no bootstrap object exists.
  const FALLBACK = Object.freeze({ base: "https://vellomar.app", start: "/app/inbox" });

  const LOGIN_PATH = "/auth/login";
  // A small, always-present file of the service: any answer at all proves it can be reached.
  const PROBE_PATH = "/robots.txt";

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

  function show(view) {
    title.textContent = view.title;
    detail.textContent = view.detail;
    action.textContent = view.action;
    action.setAttribute("href", linkTarget(view.path));
    card.hidden = false;
  }

  async function load() {
    let target;
    try {
      // "no-cors" gives an opaque answer from the other origin; that it arrived is all we need.
      await fetch(new URL(PROBE_PATH, desktop.base), { mode: "no-cors", cache: "no-store" });
      target = new URL(desktop.start, desktop.base).href;
    } catch {
      show(VIEWS.offline);
      return;
    }
    // Replacing keeps the loader out of the back history.
    location.replace(target);
  }

  const requested = new URLSearchParams(location.search).get("view");
  if (requested && Object.hasOwn(VIEWS, requested)) {
    show(VIEWS[requested]);
    return;
  }

  action.addEventListener("click", (event) => {
    event.preventDefault();
    load();
  });
  window.addEventListener("online", () => {
    load();
  });
  load();
})();
