// The game's command line, made from the page's address and the browser's facts.

// How much faster than real time the game's clock runs (?speed, for tests).
export function speedOf(params) {
  return Math.min(8, Math.max(0.1, Number(params.get("speed")) || 1));
}

// `screen` is [width, height] in device pixels; `origin` the page's, which is also the
// service's unless the address names another.
export function commandLine({ params, nav, screen, origin, date = new Date() }) {
  const [w, h] = screen;
  const langs = nav.languages && nav.languages.length ? nav.languages : [nav.language || "en"];
  const lang = params.get("language") || (langs[0] || "en").slice(0, 2).toLowerCase();
  const args = ["--data-dir", "/data", "--cache-dir", "/cache", "--assets", "/assets", "--config", "/config/app.json",
    "--screen", w + "x" + h, "--language", lang, "--platform", params.get("platform") || "android",
    "--model", params.get("model") || "Browser", "--local-hour", String(date.getHours()),
    "--utc-hour", String(date.getUTCHours())];
  args.push("--service-url", params.get("service") || origin, "--site-url", params.get("site") || origin);
  if (params.has("seed")) args.push("--seed", params.get("seed"));
  return args;
}
