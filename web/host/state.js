// What the host's parts share: the game's exports once it runs, the counters the page's
// tests and benchmarks read, and strings across the boundary.

export const enc = new TextEncoder();
const dec = new TextDecoder();

export function newState() {
  return {
    exports: null, wasi: null, vfs: null, ended: false, booted: false, lines: [], frames: 0,
    firstFrameMs: null, images: new Map(), pendingImages: 0, partialFrames: 0, partialAt: -1,
    texts: new Map(), textIds: new Map(), nextText: 1, nextCopy: 1,
    webviews: new Map(), nextWebview: 1, shots: new Map(),
    // Milliseconds spent in the game's frames, the part of them spent drawing, and the part
    // spent scaling pictures and setting texts for it.
    cpu: { frame: 0, draw: 0, prepare: 0 },
    sleeps: 0,  // times the loop slept (nothing due)
    missingPictureFrames: 0,  // frames drawn while a picture they show had not come
    drawCheck: { frames: 0, differing: 0 },  // ?drawcheck
  };
}

// The game takes calls: it is up and has not quit.
export const running = (state) => !!state.exports && !state.ended;

// Text at p, n bytes of the game's memory (UTF-8).
export const str = (state, p, n) => dec.decode(new Uint8Array(state.exports.memory.buffer, p, n));

// Byte arrays copied into the game's memory for as long as fn(pointers) runs.
export function withBytes(state, list, fn) {
  const ex = state.exports;
  const ptrs = list.map((b) => {
    const p = ex.tr_web_alloc(b.length);
    new Uint8Array(ex.memory.buffer, p, b.length).set(b);
    return p;
  });
  try { return fn(ptrs); } finally { ptrs.forEach((p) => ex.tr_web_free(p)); }
}
