// The frame loop: a frame per animation frame while the game moves, asleep until the next
// timed wait otherwise, and the time slept passed to the game before what woke it.
import assert from "node:assert/strict";
import { test } from "node:test";
import { makeLoop, STEP } from "../../../web/host/loop.js";
import { newState } from "../../../web/host/state.js";
import { fakeClock, fakeGame } from "./fixtures.js";

function setUp({ speed = 1, due = Infinity } = {}) {
  const clock = fakeClock(), game = fakeGame(), state = newState();
  game.due = due;
  state.exports = game.exports;
  const loop = makeLoop({ state, speed, raf: clock.raf, setTimer: clock.setTimer, clearTimer: clock.clearTimer, now: clock.now });
  loop.start();
  const frames = () => game.named("frame").map(([, dt, slept]) => [+dt.toFixed(4), +slept.toFixed(4)]);
  return { clock, game, state, loop, frames };
}

test("while the game moves, a frame on each animation frame, with the time since the last", () => {
  const { clock, game, frames } = setUp({ due: 0 });
  clock.frame(16);
  clock.frame(20);
  clock.frame(16);
  assert.deepEqual(frames(), [[0.016, 0], [0.02, 0], [0.016, 0]]);
  assert.equal(clock.timers.size, 0);
  game.due = 0.01;  // sooner than a timer is worth
  clock.frame(16);
  assert.equal(clock.framesAsked(), 1);
  assert.equal(clock.timers.size, 0);
});

test("with a timed wait due, it sleeps until then, and the frame after counts the time slept", () => {
  const { clock, game, state, frames } = setUp({ due: 0 });
  clock.frame(16);
  game.due = 1.5;
  clock.frame(16);
  assert.equal(clock.framesAsked(), 0);
  assert.equal(clock.timers.size, 1);
  assert.equal(state.sleeps, 1);
  clock.advance(1499);
  assert.equal(clock.framesAsked(), 0);
  game.due = 0;
  clock.advance(1);
  assert.equal(clock.framesAsked(), 1);
  clock.frame(16);
  assert.deepEqual(frames().at(-1), [1.516, 1.5]);
});

test("input during a sleep: the time slept passes in a frame of its own first", () => {
  const { clock, game, loop, frames } = setUp({ due: 0 });
  clock.frame(16);
  game.due = 2;
  clock.frame(16);
  clock.advance(400);
  loop.wake();
  game.calls.push(["press"]);
  assert.deepEqual(frames().at(-1), [0.4, 0.4]);
  assert.deepEqual(game.calls.slice(-2).map((c) => c[0]), ["frame", "press"]);
  assert.equal(clock.timers.size, 0, "the timer of the sleep is cancelled");
  assert.equal(clock.framesAsked(), 1);
  clock.frame(16);
  assert.deepEqual(frames().at(-1), [0.016, 0], "the next frame counts from the catch-up, not from before the sleep");
});

test("a wake after what was due, its timer late, catches up a step short of it: the frame after runs it", () => {
  const { clock, game, loop, frames } = setUp({ due: 0 });
  clock.frame(16);
  game.due = 1;
  clock.frame(16);
  clock.jump(3000);  // past the timer, which has not fired yet
  loop.wake();
  assert.deepEqual(frames().at(-1), [+(1 - STEP).toFixed(4), +(1 - STEP).toFixed(4)]);
});

test("asleep with nothing due, only a wake brings the next frame; a second wake does nothing more", () => {
  const { clock, game, loop, frames } = setUp({ due: 0 });
  clock.frame(16);
  game.due = Infinity;
  clock.frame(16);
  assert.equal(clock.timers.size, 0);
  clock.advance(60000);
  assert.equal(clock.framesAsked(), 0);
  loop.wake();
  loop.wake();
  assert.deepEqual(frames().at(-1), [60, 60]);
  assert.equal(game.named("frame").length, 3);
  assert.equal(clock.framesAsked(), 1);
});

test("the game's clock runs on while the page sleeps", () => {
  const { clock, game, loop } = setUp({ due: 0 });
  clock.frame(16);
  game.time = 10;
  game.due = 2;
  clock.frame(16);
  clock.advance(500);
  assert.equal(loop.gameTime(), 10.5);
  clock.jump(5000);
  assert.ok(Math.abs(loop.gameTime() - (10 + 2 - STEP)) < 1e-9, "no further than what was due");
});

test("a faster clock for tests: the waits shorter, the frames' time longer", () => {
  const { clock, game, frames } = setUp({ due: 0, speed: 4 });
  clock.frame(16);
  game.due = 2;
  clock.frame(16);
  const [timer] = clock.timers.values();
  assert.equal(timer.at - clock.now(), 500);
  assert.deepEqual(frames()[0], [0.064, 0]);
});

test("a picture drawn from a copy of another size asks for the next frame at once", () => {
  const { clock, game, state } = setUp({ due: 5 });
  game.exports.tr_web_frame = () => { state.inexact = true; return 0; };
  clock.frame(16);
  assert.deepEqual(game.named("invalidate"), [["invalidate", 0]]);
  assert.equal(clock.framesAsked(), 1);
  assert.equal(clock.timers.size, 0);
});

test("once the game has quit, no frame comes again", () => {
  const { clock, game, state, loop } = setUp({ due: 0 });
  game.over = 1;
  clock.frame(16);
  assert.equal(clock.framesAsked(), 0);
  state.ended = true;
  loop.wake();
  clock.frame(16);
  assert.equal(game.named("frame").length, 1);
});
