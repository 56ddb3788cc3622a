// Keeps the game for starts without a network. Every file of the page is fetched from the
// network first (a new build shows at once) and kept; with no network the kept copy
// answers. The service's requests are never answered from here, so with no network the
// game's start-up checks fail and show their alert, as on a phone.
"use strict";

const CACHE = "tamble-reversi";
const CORE = ["./", "index.html", "manifest.webmanifest", "icon-192.png", "icon-512.png", "precache.json",
  "tamble-reversi.wasm", "bundle.json",
  "host/boot.js", "host/state.js", "host/loop.js", "host/drawing.js", "host/text.js", "host/input.js",
  "host/network.js", "host/audio.js", "host/share.js", "host/webviews.js", "host/storage.js", "host/options.js", "host/screen.js",
  "host/vfs.js", "host/wasi.js"];

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(CORE);
    const rest = await (await fetch("precache.json", { cache: "no-store" })).json();
    await cache.addAll(rest);
    await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));

self.addEventListener("fetch", (event) => {
  const req = event.request;
  const scope = new URL(self.registration.scope);
  const url = new URL(req.url);
  if (req.method !== "GET" || url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const res = await fetch(req, { cache: "no-cache" });
      if (res.ok) cache.put(req, res.clone());
      return res;
    } catch (e) {
      const kept = await cache.match(req, { ignoreSearch: true });
      if (kept) return kept;
      throw e;
    }
  })());
});
