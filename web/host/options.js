// The game's command line, made from the page's address and the browser's facts. Nothing in
// the address can stop the game from starting: a value the game would refuse is left out,
// with one warning on the console, and the game starts as it would without it.

// How much faster than real time the game's clock runs (?speed, for tests).
export function speedOf(params) {
  return Math.min(8, Math.max(0.1, Number(params.get("speed")) || 1));
}

const MAX_SEED = 2n ** 64n - 1n;
const LANGUAGE_TAG = /^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$/;
const PLATFORMS = ["android", "ios", "other"];
const MAX_TAG = 64, MAX_MODEL = 64, MAX_URL = 2048;
const LOOPBACK = ["127.0.0.1", "localhost", "[::1]"];

// The platform and model name the browser is on. iPadOS reports itself as a Mac, told
// apart by its touch screen. Android, and a desktop browser too, are the game's own
// default platform.
export function deviceOf(nav) {
  const ua = nav.userAgent || "";
  if (/iPhone|iPod/.test(ua)) return { platform: "ios", model: "iPhone" };
  if (/iPad/.test(ua) || (/Macintosh/.test(ua) && nav.maxTouchPoints > 1)) return { platform: "ios", model: "iPad" };
  return { platform: "android", model: "Browser" };
}

// Whether the game shows its Japanese texts for this language tag (every other is English).
export const japanese = (tag) => /^ja([-_.@]|$)/i.test(tag);

// The first language the browser asks for, as it is ("" leaves it to the game).
export function browserLanguage(nav) {
  const langs = nav.languages && nav.languages.length ? nav.languages : [nav.language || "en"];
  return langs[0] || "en";
}

function loopback(origin) {
  try { return LOOPBACK.includes(new URL(origin).hostname); } catch (e) { return false; }
}

// Each check says why a value is refused, or null for a good one.
const checks = {
  seed: (v) => /^\d{1,20}$/.test(v) && BigInt(v) <= MAX_SEED ? null : "not a whole number from 0 to " + MAX_SEED,
  language: (v) => v.length <= MAX_TAG && LANGUAGE_TAG.test(v) ? null : "not a language tag",
  platform: (v) => PLATFORMS.includes(v) ? null : "not one of " + PLATFORMS.join(", "),
  model: (v) => v.length > 0 && v.length <= MAX_MODEL && !/[\u0000-\u001f\u007f]/.test(v) ? null
    : "not a model name of 1 to " + MAX_MODEL + " printable characters",
  // The service gets the device's data and its replies open addresses: a link to the page
  // may not send them elsewhere. Another service is for a page served on this machine (tests).
  url: (v, origin) => {
    let u;
    try { u = new URL(v); } catch (e) { return "not an address"; }
    if (v.length > MAX_URL || (u.protocol !== "http:" && u.protocol !== "https:")) return "not a web address";
    return u.origin === origin || loopback(origin) ? null : "not this page's server";
  },
};

// What the page's address and the browser say, each value checked; `origin` is the page's,
// which is also the service's unless the address names another. `warn` gets one line per
// value left out.
export function pageOptions({ params, nav, origin, warn = (m) => console.warn(m) }) {
  const taken = (name, check) => {
    if (!params.has(name)) return null;
    const v = params.get(name), why = check(v, origin);
    if (why === null) return v;
    warn(`?${name} left out: ${why}: ${JSON.stringify(v.length > 40 ? v.slice(0, 40) + "…" : v)} (${v.length} characters)`);
    return null;
  };
  const device = deviceOf(nav);
  return {
    language: taken("language", checks.language) ?? browserLanguage(nav),
    platform: taken("platform", checks.platform) ?? device.platform,
    model: taken("model", checks.model) ?? device.model,
    service: taken("service", checks.url) ?? origin,
    site: taken("site", checks.url) ?? origin,
    seed: taken("seed", checks.seed),
  };
}

// The command line for those options on a screen of [width, height] device pixels.
export function commandLine(o, screen, date = new Date()) {
  const args = ["--data-dir", "/data", "--cache-dir", "/cache", "--assets", "/assets", "--config", "/config/app.json",
    "--screen", screen[0] + "x" + screen[1], "--language", o.language, "--platform", o.platform, "--model", o.model,
    "--local-hour", String(date.getHours()), "--utc-hour", String(date.getUTCHours()),
    "--service-url", o.service, "--site-url", o.site];
  if (o.seed !== null) args.push("--seed", o.seed);
  return args;
}
