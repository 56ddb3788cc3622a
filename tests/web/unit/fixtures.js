// Stand-ins for what the host's parts talk to: the game's exports over a real wasm memory,
// the page's storage, and a clock whose animation frames and timers the test moves on.

// localStorage as a Map; `refuse` makes every write throw, as a full or disabled one does.
export class MemoryStorage {
  constructor() { this.items = new Map(); this.refuse = false; }
  getItem(k) { return this.items.has(k) ? this.items.get(k) : null; }
  setItem(k, v) {
    if (this.refuse) throw new Error("QuotaExceededError");
    this.items.set(k, String(v));
  }
  removeItem(k) { this.items.delete(k); }
}

const dec = new TextDecoder();

// The game's exports as the host calls them: each call recorded in `calls` as
// [name, ...arguments], strings decoded. tr_web_due answers `due`, tr_web_frame `over`.
export function fakeGame() {
  const memory = new WebAssembly.Memory({ initial: 2 });
  let top = 1024;
  const game = { calls: [], due: Infinity, over: 0, time: 0, memory };
  const text = (p, n) => dec.decode(new Uint8Array(memory.buffer, p, n));
  const record = (name) => (...args) => { game.calls.push([name, ...args]); };
  game.exports = {
    memory,
    tr_web_alloc(n) { const p = top; top += (n + 8) & ~7; return p; },
    tr_web_free() {},
    tr_web_frame(dt, slept) { game.calls.push(["frame", dt, slept]); return game.over; },
    tr_web_due() { return game.due; },
    tr_web_time() { return game.time; },
    tr_web_invalidate: record("invalidate"),
    tr_web_press: record("press"),
    tr_web_release: record("release"),
    tr_web_back: record("back"),
    tr_web_suspend: record("suspend"),
    tr_web_share_copied: record("copied"),
    tr_web_http_done(id, status, bp, bn, ep, en) { game.calls.push(["http", id, status, text(bp, bn), text(ep, en)]); },
  };
  // Puts a string into the game's memory, as the game hands one to an import.
  game.put = (s) => {
    const b = new TextEncoder().encode(s);
    const p = game.exports.tr_web_alloc(b.length);
    new Uint8Array(memory.buffer, p, b.length).set(b);
    return [p, b.length];
  };
  game.named = (name) => game.calls.filter((c) => c[0] === name);
  return game;
}

// requestAnimationFrame, setTimeout and performance.now on a clock of the test's own.
export function fakeClock() {
  let now = 0, nextId = 1, frames = [];
  const timers = new Map();
  const clock = {
    now: () => now,
    raf: (f) => { frames.push(f); return nextId++; },
    setTimer: (f, ms) => { const id = nextId++; timers.set(id, { at: now + ms, f }); return id; },
    clearTimer: (id) => { timers.delete(id); },
    timers,
    framesAsked: () => frames.length,
    // Time moves on by ms; the timers due in it fire, each at its own time.
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const [id, t] of timers) if (t.at <= end && (!next || t.at < next[1].at)) next = [id, t];
        if (!next) break;
        timers.delete(next[0]);
        now = next[1].at;
        next[1].f();
      }
      now = end;
    },
    // Time moves on with no timer firing yet: a page frozen in the background, whose timers
    // then run late.
    jump(ms) { now += ms; },
    // The next animation frame, ms from now: runs the callbacks asked for before it.
    frame(ms = 1000 / 60) {
      clock.advance(ms);
      const due = frames;
      frames = [];
      due.forEach((f) => f(now));
      return due.length;
    },
  };
  return clock;
}
