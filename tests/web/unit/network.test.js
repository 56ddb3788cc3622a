// The game's HTTP through fetch: every answer and failure reaches the game with the text the
// desktop's client gives it, so a failed start-up check is seen as one.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { answerError, makeNetwork, NO_CONNECTION, TIMED_OUT } from "../../../web/host/network.js";
import { newState } from "../../../web/host/state.js";
import { fakeClock, fakeGame } from "./fixtures.js";

const settle = () => new Promise((r) => setTimeout(r, 0));

// A fetch that answers with `res` (an object like a Response), rejects with `error`, or
// waits until the request is aborted. Each call is kept in `asked`.
function setUp(answer) {
  const game = fakeGame(), state = newState(), clock = fakeClock();
  state.exports = game.exports;
  const asked = [];
  const fetch = (url, opts) => {
    asked.push({ url, ...opts });
    if (answer.res) return Promise.resolve({ ok: answer.res.status >= 200 && answer.res.status < 300, text: async () => answer.res.body ?? "", ...answer.res });
    if (answer.error) return Promise.reject(answer.error);
    return new Promise((_, reject) => opts.signal.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
  };
  const net = makeNetwork({ state, wake: () => game.calls.push(["wake"]), fetch, setTimer: clock.setTimer, clearTimer: clock.clearTimer });
  const start = (id, method, url, body = "", timeoutMs = 60000) => {
    const [mp, mn] = game.put(method), [up, un] = game.put(url), [bp, bn] = game.put(body);
    net.imports.http_start(id, mp, mn, up, un, bp, bn, timeoutMs);
  };
  return { game, clock, asked, start };
}

describe("the error text of an answer", () => {
  const cases = [
    [200, "OK", ""],
    [204, "No Content", ""],
    [404, "Not Found", "HTTP/1.1 404 Not Found"],
    [500, "Internal Server Error", "HTTP/1.1 500 Internal Server Error"],
    [503, "Service Unavailable", "HTTP/1.1 503 Service Unavailable"],
    [404, "", "HTTP/1.1 404"],  // HTTP/2 answers have no reason phrase
  ];
  for (const [status, statusText, error] of cases)
    test(`${status} ${statusText || "(no reason)"}`, () => {
      assert.equal(answerError({ ok: status >= 200 && status < 300, status, statusText }), error);
    });
});

describe("requests", () => {
  test("an error answer reaches the game as a failure, with its body and status", async () => {
    const { game, start } = setUp({ res: { status: 503, statusText: "Service Unavailable", body: "down" } });
    start(7, "GET", "http://127.0.0.1/appli/x");
    await settle();
    assert.deepEqual(game.named("http"), [["http", 7, 503, "down", "HTTP/1.1 503 Service Unavailable"]]);
  });

  test("a reply wakes the loop before it reaches the game", async () => {
    const { game, start } = setUp({ res: { status: 200, statusText: "OK", body: '{"a":"日本"}' } });
    start(1, "GET", "http://127.0.0.1/");
    await settle();
    assert.deepEqual(game.calls.map((c) => c[0]), ["wake", "http"]);
    assert.deepEqual(game.named("http")[0], ["http", 1, 200, '{"a":"日本"}', ""]);
  });

  test("no connection and a time-out are told apart", async () => {
    const refused = setUp({ error: new TypeError("Failed to fetch") });
    refused.start(1, "GET", "http://127.0.0.1:9/");
    await settle();
    assert.deepEqual(refused.game.named("http"), [["http", 1, 0, "", NO_CONNECTION]]);

    const stalled = setUp({});
    stalled.start(2, "GET", "http://127.0.0.1/slow", "", 5000);
    await settle();
    assert.equal(stalled.game.named("http").length, 0);
    stalled.clock.advance(5000);
    await settle();
    assert.deepEqual(stalled.game.named("http"), [["http", 2, 0, "", TIMED_OUT]]);
    assert.notEqual(TIMED_OUT, NO_CONNECTION);
  });

  test("an answer in time cancels its time-out", async () => {
    const { clock, start } = setUp({ res: { status: 200, statusText: "OK" } });
    start(1, "GET", "http://127.0.0.1/", "", 5000);
    assert.equal(clock.timers.size, 1);
    await settle();
    assert.equal(clock.timers.size, 0);
  });

  test("a POST sends its form; a GET sends no body; nothing comes from the HTTP cache", async () => {
    const { asked, start } = setUp({ res: { status: 200, statusText: "OK" } });
    start(1, "POST", "http://127.0.0.1/appli/api", "Mode=Property&Bundle=x");
    start(2, "GET", "http://127.0.0.1/country", "", 0);
    await settle();
    assert.equal(asked[0].method, "POST");
    assert.equal(asked[0].body, "Mode=Property&Bundle=x");
    assert.equal(asked[0].headers["Content-Type"], "application/x-www-form-urlencoded");
    assert.equal(asked[1].method, "GET");
    assert.equal(asked[1].body, undefined);
    assert.ok(asked.every((a) => a.cache === "no-store"));
  });
});
