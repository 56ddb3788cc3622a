// Keeps the game for starts without a network, one build at a time. Each build's files are
// kept in a cache named for the build (its id is made from its files when it is built) and
// answered from there first, so a start needs no network and never mixes two builds. The
// page itself is asked of the network first, for a few seconds, and kept when it is of this
// build; a page of another build means a new build is served: the browser installs its
// worker, which keeps that build beside this one and takes over when no page of this one is
// open (the next start of the game), or when the page that quit is started again. The
// service's requests are never answered from here, so with no network the game's start-up
// checks fail and show their alert, as on a phone.
"use strict";

const BUILD = "dev";  // the build stamps its id here
const FILES = [];     // and the files it keeps, "./" (the page) first
const PREFIX = "tamble-reversi";
const CACHE = PREFIX + "-" + BUILD;
const PAGE_WAIT_MS = 3000;

const scope = () => new URL(self.registration.scope);
const pageKey = () => scope().href;

// The files of the build, fresh from the server (never from the browser's HTTP cache, which
// may still hold the build before).
self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES.map((f) => new Request(new URL(f, scope()).href, { cache: "reload" })));
    // The first build takes over at once; a later one waits for the next start.
    if (!self.registration.active) await self.skipWaiting();
  })());
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    let earlier = false;
    for (const name of await caches.keys())
      if ((name === PREFIX || name.startsWith(PREFIX + "-")) && name !== CACHE) {
        earlier = true;
        await caches.delete(name);
      }
    // Only the first build takes over the pages already open. A later one comes in when no
    // page of the build before is open; a page still loading then (its tab opened as the last
    // one closed) must not get the rest of its files from this build.
    if (!earlier) await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "take-over") self.skipWaiting();
});

// The build a page is of, from its tr-build meta.
const buildOf = (html) => (/<meta name="tr-build" content="([^"]*)">/.exec(html) || [])[1];

function timeout(ms) {
  return new Promise((_, reject) => setTimeout(() => reject(new Error("no answer in " + ms + " ms")), ms));
}

// A start with a newer build kept and no page of this one open: the newer takes over now.
// Its page is asked for again once it has (by a page of no build that loads nothing else),
// so that no page loads files of two builds.
const SWITCHING = `<!doctype html><meta name="viewport" content="width=device-width"><body style="background:#000">
<script>
  const again = () => location.reload();
  const look = () => navigator.serviceWorker.getRegistration().then((r) =>
    r && !r.waiting && r.active && r.active.state === "activated" ? again() : setTimeout(look, 50));
  look();
  setTimeout(again, 3000);
</script>`;

async function takeOver() {
  const next = self.registration.waiting;
  if (!next || (await self.clients.matchAll({ type: "window", includeUncontrolled: true })).length > 0) return false;
  next.postMessage("take-over");
  return true;
}

async function page(req) {
  if (await takeOver()) return new Response(SWITCHING, { headers: { "Content-Type": "text/html; charset=utf-8" } });
  const cache = await caches.open(CACHE);
  const kept = await cache.match(pageKey());
  try {
    // (A navigation's own request may not be given other options: its address, fresh.)
    const res = await Promise.race([fetch(req.url, { cache: "no-cache" }), timeout(PAGE_WAIT_MS)]);
    if (!res.ok) return kept || res;
    const html = await res.clone().text();
    if (buildOf(html) === BUILD) {
      await cache.put(pageKey(), res.clone());
      return res;
    }
    // Another build is served: this start stays on this one; the browser fetches the new
    // worker as it does at every start, and this asks it to look again.
    self.registration.update().catch(() => {});
    return kept || res;
  } catch (e) {
    if (kept) return kept;
    throw e;
  }
}

async function file(req) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(req, { ignoreSearch: true });
  if (kept) return kept;
  const res = await fetch(req);
  if (res.ok) await cache.put(new URL(req.url).origin + new URL(req.url).pathname, res.clone());
  return res;
}

self.addEventListener("fetch", (event) => {
  const req = event.request;
  const url = new URL(req.url);
  const s = scope();
  if (req.method !== "GET" || url.origin !== s.origin || !url.pathname.startsWith(s.pathname)) return;
  const isPage = url.pathname === s.pathname || url.pathname === s.pathname + "index.html";
  event.respondWith(isPage ? page(req) : file(req));
});
