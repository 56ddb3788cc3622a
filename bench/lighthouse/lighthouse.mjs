// Lighthouse's accessibility audits of the game's page in headless Chromium, as a phone has
// it: the title in a page load (Lighthouse's navigation, which loads the page itself), and
// the title and the board as they are once shown (snapshots of a page brought there through
// its mirrored controls, as a screen reader would). Prints one line per page with the score
// and any failing audit; writes each report's JSON into --out.
//
// usage: node lighthouse.mjs --url http://127.0.0.1:PORT/play/ --chromium PATH --out DIR [--language ja]
import fs from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import lighthouse, { snapshot } from "lighthouse";
import puppeteer from "puppeteer-core";

const { values: opt } = parseArgs({ options: {
  url: { type: "string" }, chromium: { type: "string" }, out: { type: "string" }, language: { type: "string", default: "ja" },
} });

// Lighthouse's own phone (its mobile defaults), for the snapshots too.
const PHONE = { width: 412, height: 823, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true };
const CONFIG = { extends: "lighthouse:default", settings: { onlyCategories: ["accessibility"] } };

function summary(name, lhr) {
  const cat = lhr.categories.accessibility;
  const failing = cat.auditRefs.filter((r) => r.weight > 0 && lhr.audits[r.id].score !== null && lhr.audits[r.id].score < 1)
    .map((r) => r.id + ": " + lhr.audits[r.id].title);
  return { name, score: Math.round(cat.score * 100), failing };
}

async function until(page, test, timeout = 30000, ...args) {
  await page.waitForFunction(test, { timeout, polling: 50 }, ...args);
}

// The mirror's control with this text, clicked as a screen reader activates it.
async function activate(page, text) {
  await until(page, (t) => [...document.querySelectorAll(".mirror button")].some((b) => b.textContent.startsWith(t)), 30000, text);
  await page.evaluate((t) => [...document.querySelectorAll(".mirror button")].find((b) => b.textContent.startsWith(t)).click(), text);
}

const WORDS = { ja: { start: "スタート", play: "ゲームスタート", stage: "ステージ 1、" },
                en: { start: "Start", play: "Start a game", stage: "Stage 1, " } };

const browser = await puppeteer.launch({ executablePath: opt.chromium, headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--mute-audio", "--no-first-run", "--disable-extensions"] });
const results = [];
try {
  const game = `${opt.url}?seed=7&speed=8&language=${opt.language}`;
  const words = WORDS[opt.language.startsWith("ja") ? "ja" : "en"];

  let page = await browser.newPage();
  const nav = await lighthouse(game, { logLevel: "error", output: "json" }, CONFIG, page);
  results.push(summary("title, page load", nav.lhr));
  await page.close();

  page = await browser.newPage();
  await page.emulate({ viewport: PHONE, userAgent: await browser.userAgent() });
  await page.goto(game);
  await until(page, () => typeof Host !== "undefined" && Host.state.booted && Host.active("StartButton"));
  await until(page, () => document.querySelector(".mirror button"));
  const title = await snapshot(page, { config: CONFIG, flags: { logLevel: "error" } });
  results.push(summary("title, shown", title.lhr));

  await activate(page, words.start);
  await activate(page, words.play);
  await activate(page, words.stage);
  await until(page, () => document.querySelectorAll('.mirror [role="gridcell"]').length === 64);
  const board = await snapshot(page, { config: CONFIG, flags: { logLevel: "error" } });
  results.push(summary("board, shown", board.lhr));

  if (opt.out) {
    fs.mkdirSync(opt.out, { recursive: true });
    for (const [name, r] of [["title-load", nav], ["title", title], ["board", board]])
      fs.writeFileSync(path.join(opt.out, `lighthouse-${opt.language}-${name}.json`), JSON.stringify(r.lhr, null, 1));
  }
} finally {
  await browser.close();
}
for (const r of results) console.log(JSON.stringify(r));
