// The command line from the page's address and the browser: a value the game would refuse
// is left out with one warning, so the game always starts; the platform from the browser.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { commandLine, deviceOf, japanese, pageOptions } from "../../../web/host/options.js";

const ORIGIN = "https://play.example.org";
const PHONE = { userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 8) Chrome/126.0 Mobile", languages: ["fr-FR", "en"] };

function run(query, { nav = PHONE, origin = ORIGIN } = {}) {
  const warnings = [];
  const options = pageOptions({ params: new URLSearchParams(query), nav, origin, warn: (m) => warnings.push(m) });
  const args = commandLine(options, [1080, 1920], new Date(2024, 0, 1, 9));
  const opt = (name) => { const i = args.indexOf(name); return i < 0 ? undefined : args[i + 1]; };
  return { args, warnings, opt };
}

describe("a value the game would refuse is left out, with one warning", () => {
  const huge = "9".repeat(200 * 1024);
  const cases = [
    ["seed=abc", "--seed", undefined],
    ["seed=", "--seed", undefined],
    ["seed=-1", "--seed", undefined],
    ["seed=1.5", "--seed", undefined],
    ["seed=18446744073709551616", "--seed", undefined],
    [`seed=${huge}`, "--seed", undefined],
    ["language=", "--language", "fr-FR"],
    ["language=%3Cscript%3E", "--language", "fr-FR"],
    ["language=en%20US", "--language", "fr-FR"],
    [`language=${"a".repeat(200 * 1024)}`, "--language", "fr-FR"],
    ["platform=windows", "--platform", "android"],
    ["platform=", "--platform", "android"],
    ["platform=IOS", "--platform", "android"],
    ["model=", "--model", "Browser"],
    ["model=a%0Ab", "--model", "Browser"],
    [`model=${"x".repeat(200 * 1024)}`, "--model", "Browser"],
    ["service=", "--service-url", ORIGIN],
    ["service=javascript:alert(1)", "--service-url", ORIGIN],
    ["service=file:///etc/passwd", "--service-url", ORIGIN],
    ["service=https://elsewhere.example.com", "--service-url", ORIGIN],
    [`service=https://play.example.org/${"a".repeat(200 * 1024)}`, "--service-url", ORIGIN],
    ["site=ftp://play.example.org/", "--site-url", ORIGIN],
  ];
  for (const [query, option, value] of cases)
    test(query.length > 60 ? query.slice(0, 40) + `… (${query.length} characters)` : query, () => {
      const { opt, warnings } = run(query);
      assert.equal(opt(option), value);
      assert.equal(warnings.length, 1);
      assert.ok(warnings[0].length < 200, "the warning quotes the value cut short");
    });

  test("several bad values: one warning each, and the rest is taken", () => {
    const { opt, warnings } = run("seed=x&platform=y&language=ja-JP&model=Pixel%207");
    assert.equal(warnings.length, 2);
    assert.equal(opt("--language"), "ja-JP");
    assert.equal(opt("--model"), "Pixel 7");
    assert.equal(opt("--seed"), undefined);
  });
});

describe("good values are taken as they are", () => {
  const cases = [
    ["seed=7", "--seed", "7"],
    ["seed=18446744073709551615", "--seed", "18446744073709551615"],
    ["language=ja", "--language", "ja"],
    ["language=zh-Hant-TW", "--language", "zh-Hant-TW"],
    ["platform=ios", "--platform", "ios"],
    ["platform=other", "--platform", "other"],
    ["service=https://play.example.org/api", "--service-url", "https://play.example.org/api"],
    ["site=https://play.example.org", "--site-url", "https://play.example.org"],
  ];
  for (const [query, option, value] of cases)
    test(query, () => {
      const { opt, warnings } = run(query);
      assert.equal(opt(option), value);
      assert.deepEqual(warnings, []);
    });

  test("a page served on this machine may name another service (the tests' dead one)", () => {
    const { opt, warnings } = run("service=http://127.0.0.1:9&site=http://127.0.0.1:9", { origin: "http://127.0.0.1:8766" });
    assert.equal(opt("--service-url"), "http://127.0.0.1:9");
    assert.equal(opt("--site-url"), "http://127.0.0.1:9");
    assert.deepEqual(warnings, []);
  });
});

test("with nothing in the address: the browser's first language whole, the service the page's own server", () => {
  const { opt, warnings } = run("");
  assert.deepEqual(warnings, []);
  assert.equal(opt("--language"), "fr-FR");
  assert.equal(opt("--service-url"), ORIGIN);
  assert.equal(opt("--site-url"), ORIGIN);
  assert.equal(opt("--screen"), "1080x1920");
  assert.equal(opt("--local-hour"), "9");
  assert.equal(opt("--seed"), undefined);
  const bare = run("", { nav: { userAgent: "", languages: [] } });
  assert.equal(bare.opt("--language"), "en");
});

describe("the platform from the browser", () => {
  const cases = [
    ["an iPhone", { userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148", maxTouchPoints: 5 }, "ios", "iPhone"],
    ["an old iPad", { userAgent: "Mozilla/5.0 (iPad; CPU OS 12_5 like Mac OS X) AppleWebKit/605.1.15", maxTouchPoints: 5 }, "ios", "iPad"],
    ["an iPad on iPadOS, which says it is a Mac", { userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/17.5 Safari/605.1.15", maxTouchPoints: 5 }, "ios", "iPad"],
    ["a Mac", { userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 Version/17.5 Safari/605.1.15", maxTouchPoints: 0 }, "android", "Browser"],
    ["an Android phone", PHONE, "android", "Browser"],
    ["a desktop browser", { userAgent: "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", maxTouchPoints: 0 }, "android", "Browser"],
  ];
  for (const [what, nav, platform, model] of cases)
    test(what, () => {
      assert.deepEqual(deviceOf(nav), { platform, model });
      const { opt } = run("", { nav });
      assert.equal(opt("--platform"), platform);
      assert.equal(opt("--model"), model);
    });

  test("?platform and ?model win over the browser", () => {
    const { opt } = run("platform=android&model=Pixel", { nav: cases[0][1] });
    assert.equal(opt("--platform"), "android");
    assert.equal(opt("--model"), "Pixel");
  });
});

test("Japanese texts for every Japanese tag, English for the rest", () => {
  for (const tag of ["ja", "ja-JP", "JA-jp", "ja_JP.UTF-8"]) assert.ok(japanese(tag), tag);
  for (const tag of ["jam", "en", "fr-FR", "", "x-ja"]) assert.ok(!japanese(tag), tag);
});
