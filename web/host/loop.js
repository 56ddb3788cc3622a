// The frame loop. One frame per animation frame while something moves; otherwise the page
// sleeps until the game's next timed wait (a timer) or until input, a reply or an image
// wakes it, with no work in between. The time slept passes in one frame of its own when
// the game wakes, before the input that woke it, so a fade started by a tap begins at its
// start and the game's clock keeps up with the page's.
// `speed` runs the game's clock faster for tests (?speed=4); the game's outcome does not
// depend on it, only how long a test waits.

export const STEP = 1 / 60;
export const SHORTEST_SLEEP_MS = 20;  // a shorter wait is not worth a timer: the next frame comes as soon
export const DRAW_CHECK_EVERY = 7;    // frames between two ?drawcheck comparisons

export function makeLoop({
  state, speed = 1, drawCheck = null,
  raf = (f) => requestAnimationFrame(f), setTimer = (f, ms) => setTimeout(f, ms),
  clearTimer = (t) => clearTimeout(t), now = () => performance.now(),
}) {
  const loop = { last: 0, raf: 0, timer: 0, sleeping: false, planned: 0, slept: 0 };

  function runFrame(dt, slept) {
    const t0 = performance.now();
    state.inexact = false;
    const over = state.exports.tr_web_frame(dt, slept);
    // A picture drawn from a copy of another size: the next frame looks again.
    if (state.inexact) state.exports.tr_web_invalidate(0);
    state.cpu.frame += performance.now() - t0;
    return over;
  }

  function step(t) {
    loop.raf = 0;
    if (state.ended) return;
    const dt = Math.max(0, (t - loop.last) / 1000) * speed;
    loop.last = t;
    const slept = loop.slept;
    loop.slept = 0;
    const drawnBefore = state.frames;
    if (runFrame(dt, slept)) return;
    // ?drawcheck (tests): now and then, what the parts drawn left against a whole redraw.
    if (drawCheck && state.frames > drawnBefore && state.frames % DRAW_CHECK_EVERY === 0) {
      state.drawCheck.frames++;
      if (drawCheck()) state.drawCheck.differing++;
    }
    schedule(state.inexact ? 0 : state.exports.tr_web_due());
  }

  function schedule(due) {
    const ms = due * 1000 / speed;
    if (!(ms > SHORTEST_SLEEP_MS)) { loop.raf = raf(step); return; }
    state.sleeps++;
    loop.sleeping = true;
    loop.planned = due;
    if (Number.isFinite(due))
      loop.timer = setTimer(() => {
        loop.timer = 0;
        loop.sleeping = false;
        loop.slept = due;
        loop.raf = raf(step);
      }, ms);
  }

  // Something from outside (input, a reply, an image) needs a frame: the time slept so far
  // passes first, up to a step before whatever was due.
  function wake() {
    if (!loop.sleeping || state.ended || !state.exports) return;
    clearTimer(loop.timer);
    loop.timer = 0;
    loop.sleeping = false;
    const t = now();
    const passed = Math.min((t - loop.last) / 1000 * speed, loop.planned - STEP);
    if (passed > 0) {
      loop.last = t;
      if (runFrame(passed, passed)) return;
    }
    loop.raf = raf(step);
  }

  // The game's clock now: while the page sleeps, it runs on as the frame after will count it.
  function gameTime() {
    const t = state.exports.tr_web_time();
    if (!loop.sleeping) return t;
    return t + Math.max(0, Math.min((now() - loop.last) / 1000 * speed, loop.planned - STEP));
  }

  function start() {
    loop.last = now();
    loop.raf = raf(step);
  }

  return { loop, start, wake, gameTime };
}
