// The player's input: touches in canvas pixels, Escape and the browser's Back as the back
// key (every time, not only the first), and what the page does when it goes to the background.
import assert from "node:assert/strict";
import { test } from "node:test";
import { listen } from "../../../web/host/input.js";
import { newState } from "../../../web/host/state.js";
import { fakeGame } from "./fixtures.js";

// The browser's session history as far as the page sees it: Back goes to the entry before,
// firing popstate on the page; from the page's first entry it leaves the page.
class FakeHistory {
  constructor(win) { this.win = win; this.entries = [null]; this.at = 0; this.left = false; }
  pushState(s) { this.entries.splice(this.at + 1, Infinity, s); this.at++; }
  back() {
    if (this.at === 0) { this.left = true; return; }
    this.at--;
    this.win.dispatchEvent(new Event("popstate"));
  }
}

function setUp() {
  const game = fakeGame(), state = newState();
  state.exports = game.exports;
  const win = new EventTarget(), doc = new EventTarget(), canvas = new EventTarget();
  const history = new FakeHistory(win);
  doc.hidden = false;
  // 1080 x 1920 pixels shown at 360 x 640 CSS pixels, 20 from the left.
  Object.assign(canvas, { width: 1080, height: 1920, getBoundingClientRect: () => ({ left: 20, top: 0, width: 360, height: 640 }) });
  let presses = 0;
  listen({ state, wake: () => game.calls.push(["wake"]), canvas, win, doc, history, onPress: () => presses++ });
  const event = (type, props) => Object.assign(new Event(type, { cancelable: true }), props);
  return { game, state, win, doc, canvas, history, event, presses: () => presses };
}

test("Back, again and again, is the back key and never leaves the page while the game runs", () => {
  const { game, history } = setUp();
  for (let i = 0; i < 3; i++) history.back();
  assert.equal(history.left, false);
  assert.equal(game.named("back").length, 3);
});

test("once the game has quit, Back is no longer caught: past the page's own entry it leaves", () => {
  const { game, state, history } = setUp();
  history.back();
  state.ended = true;
  history.back();
  history.back();
  assert.equal(history.left, true);
  assert.equal(game.named("back").length, 1);
});

test("Escape is the back key; other keys are not", () => {
  const { game, win, event } = setUp();
  win.dispatchEvent(event("keydown", { key: "Enter" }));
  win.dispatchEvent(event("keydown", { key: "Escape" }));
  assert.deepEqual(game.calls.map((c) => c[0]), ["wake", "back"]);
});

test("the page hidden saves what is stored; shown again, nothing", () => {
  const { game, doc, state } = setUp();
  const flip = (hidden) => { doc.hidden = hidden; doc.dispatchEvent(new Event("visibilitychange")); };
  flip(false);
  assert.equal(game.named("suspend").length, 0);
  flip(true);
  assert.equal(game.named("suspend").length, 1);
  flip(false);
  assert.equal(game.named("suspend").length, 1);
  state.ended = true;
  flip(true);
  assert.equal(game.named("suspend").length, 1);
});

test("a touch lands in the canvas's own pixels, after a wake; the first opens the sound", () => {
  const { game, state, canvas, event, presses } = setUp();
  state.exports = null;  // not started yet: the press only opens the sound
  canvas.dispatchEvent(event("pointerdown", { clientX: 20, clientY: 0 }));
  assert.equal(presses(), 1);
  assert.equal(game.calls.length, 0);
  state.exports = game.exports;
  const down = event("pointerdown", { clientX: 200, clientY: 320 });
  canvas.dispatchEvent(down);
  canvas.dispatchEvent(event("pointerup", { clientX: 380, clientY: 640 }));
  assert.deepEqual(game.calls, [["wake"], ["press", 540, 960], ["wake"], ["release", 1080, 1920]]);
  assert.ok(down.defaultPrevented, "the browser makes no gesture of it");
});
