// One tab owns the game's storage at a time, and lets it go as soon as its game quits.
import assert from "node:assert/strict";
import { test } from "node:test";
import { ownStorage, releaseStorage, whenStorageFree } from "../../../web/host/storage.js";

// Web Locks for one lock name: a request waits while it is held, unless it asks only if
// available; a lock is held until its callback's promise settles.
class FakeLocks {
  constructor() { this.held = false; this.queue = []; }
  request(name, opts, cb) {
    if (typeof opts === "function") cb = opts, opts = {};
    if (this.held && opts.ifAvailable) { Promise.resolve(cb(null)); return; }
    if (this.held) { this.queue.push(cb); return; }
    this.grant(cb);
  }
  grant(cb) {
    this.held = true;
    Promise.resolve(cb({ name: "lock" })).then(() => {
      this.held = false;
      const next = this.queue.shift();
      if (next) this.grant(next);
    });
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0));

test("a second tab does not own the storage, and starts once the first has quit", async () => {
  const locks = new FakeLocks();
  assert.equal(await ownStorage(locks), true);
  assert.equal(await ownStorage(locks), false);
  let started = false;
  whenStorageFree(() => { started = true; }, locks);
  await settle();
  assert.equal(started, false, "not while the first tab's game runs");
  releaseStorage();
  await settle();
  assert.equal(started, true);
  releaseStorage();  // a second quit has nothing more to let go
});

test("without Web Locks the page owns the storage", async () => {
  assert.equal(await ownStorage(null), true);
});
