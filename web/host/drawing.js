// Drawing the game's frames into the page's canvas.
// The canvas keeps its pixels: the game redraws only the rectangles that changed, each
// under a clip. Pictures are scaled (and tinted) once to the whole-pixel size they cover
// and drawn 1:1 from then on; set texts are kept as pictures too. So a part drawn again
// is the same pixels as that part of a whole redraw, and a frame costs little more than
// the copies it makes.
import { str } from "./state.js";

export const css = (r, g, b, a) => `rgba(${r},${g},${b},${a / 255})`;
const SIZES_PER_PICTURE = 6;  // more sizes than this (a scale animation) draw from the nearest
export const KEEP_FRAMES = 120;  // copies and texts unused for this many drawn frames go

export function surface(w, h) {
  const c = document.createElement("canvas");
  c.width = w, c.height = h;
  return c;
}

// The copies of one picture at one tint, by size (sizeKey). Most frames ask each picture
// for the tint they asked last: that one is kept at hand.
function copiesOf(e, r, g, b) {
  const key = (r << 16) | (g << 8) | b;
  if (e.lastTint === key) return e.lastCopies;
  let m = e.copies.get(key);
  if (!m) {
    e.copies.set(key, m = new Map());
    m.asks = new Map();  // size -> the last frame it was asked for without a copy
    m.last = null;       // the copy found last, asked again at once most of the time
  }
  e.lastTint = key, e.lastCopies = m;
  return m;
}

const sizeKey = (w, h) => w * 0x100000 + h;

function makeCopy(img, w, h, r, g, b) {
  const c = surface(w, h);
  const t = c.getContext("2d");
  t.imageSmoothingEnabled = true;
  t.imageSmoothingQuality = "high";
  t.drawImage(img, 0, 0, w, h);
  if (r !== 255 || g !== 255 || b !== 255) {
    // Multiply the colour in, then keep the picture's own alpha.
    t.globalCompositeOperation = "multiply";
    t.fillStyle = css(r, g, b, 255);
    t.fillRect(0, 0, w, h);
    t.globalCompositeOperation = "destination-in";
    t.drawImage(img, 0, 0, w, h);
  }
  return c;
}

function fullyOpaque(img) {
  const c = surface(img.naturalWidth, img.naturalHeight);
  const t = c.getContext("2d", { willReadFrequently: true });
  t.drawImage(img, 0, 0);
  const d = t.getImageData(0, 0, c.width, c.height).data;
  for (let i = 3; i < d.length; i += 4) if (d[i] !== 255) return false;
  return true;
}

// The canvas imports of the game, and the ?drawcheck comparison. `wake` gives the game a
// frame (a picture arrived); `onFirstFrame` runs once the first frame is drawn, `onResized`
// when the game draws at another size.
export function makeDrawing({ state, canvas, ctx, wake, onFirstFrame, onResized = () => {} }) {
  // Pictures asked for since the last frame drawn that had not come then: one still not
  // there when a frame is drawn is a picture missing from the screen (counted for tests).
  const waitedFor = new Set();

  // The copy to draw for w x h: that size, made now if there is room; else the nearest kept.
  // With every place taken (a scale animation passing through sizes), a size asked for two
  // frames running is one the picture rests at: it gets a copy, in the place of the one used
  // longest ago where one is free. A frame that drew from the nearest copy asks for the next
  // one (state.inexact), so a picture that comes to rest is drawn from its own copy then.
  function copyFor(e, w, h, r, g, b, make) {
    const m = copiesOf(e, r, g, b);
    let c = m.last;
    if (c && c.w === w && c.h === h) {
      c.used = state.frames;
      return c;
    }
    const k = sizeKey(w, h);
    c = m.get(k);
    // Frozen (the whole redraw ?drawcheck compares with), a picture still gets its first copy:
    // otherwise one the parts never drew would be missing from the whole too.
    if (!c && make && (!state.frozen || m.size === 0)) {
      const resting = m.asks.get(k) === state.frames - 1;
      m.asks.set(k, state.frames);
      if (m.size >= SIZES_PER_PICTURE && resting) {
        let oldest = null;
        for (const [kk, cc] of m) if (cc.used < state.frames && (!oldest || cc.used < m.get(oldest).used)) oldest = kk;
        if (oldest !== null) {
          if (m.last === m.get(oldest)) m.last = null;
          m.delete(oldest);
        }
      }
      if (m.size < SIZES_PER_PICTURE || resting) {
        m.asks.delete(k);
        const t0 = performance.now();
        m.set(k, c = { canvas: makeCopy(e.img, w, h, r, g, b), w, h, used: 0, id: state.nextCopy++, exact: true });
        state.cpu.prepare += performance.now() - t0;
      }
    }
    if (!c) {
      let best = null;
      for (const cc of m.values())
        if (!best || Math.abs(cc.w * cc.h - w * h) < Math.abs(best.w * best.h - w * h)) best = cc;
      if (!best) return null;
      best.used = state.frames;
      state.inexact = true;
      return { canvas: best.canvas, exact: false, id: best.id };
    }
    c.used = state.frames;
    m.last = c;
    return c;
  }

  function forgetUnused() {
    if (state.frames % KEEP_FRAMES) return;
    for (const [k, t] of state.texts) if (state.frames - t.used > KEEP_FRAMES) { state.texts.delete(k); state.textIds.delete(t.id); }
    for (const e of state.images.values())
      for (const m of e.copies.values()) {
        for (const [k, c] of m) if (state.frames - c.used > KEEP_FRAMES) m.delete(k);
        m.asks.clear();
        m.last = null;
      }
  }

  // Pixels where the canvas, as the frames drawn part by part left it, differs from the
  // same frame drawn whole, or from it drawn command by command with nothing left out as
  // hidden (which it then shows).
  function partialDrawDiffers() {
    const grab = () => new Uint32Array(ctx.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    state.exports.tr_web_draw_now(0);
    const part = grab();
    // With the copies the parts were drawn from, not ones made for the frame after.
    state.frozen = true;
    let whole, every;
    try {
      state.exports.tr_web_draw_now(1);
      whole = grab();
      state.exports.tr_web_draw_now(2);
      every = grab();
    } finally { state.frozen = false; }
    let n = 0;
    for (let i = 0; i < part.length; i++) if (part[i] !== whole[i] || part[i] !== every[i]) n++;
    return n;
  }

  const imports = {
    canvas_begin(w, h) {
      state.drawStart = performance.now();
      if (canvas.width !== w || canvas.height !== h) canvas.width = w, canvas.height = h, onResized();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = "source-over";
      ctx.imageSmoothingEnabled = false;  // every copy is drawn at its own size
    },
    canvas_end() {
      ctx.globalAlpha = 1;
      for (const id of waitedFor) {
        const e = state.images.get(id);
        if (e && !e.ready && !e.failed) { state.missingPictureFrames++; break; }
      }
      waitedFor.clear();
      state.frames++;
      forgetUnused();
      state.cpu.draw += performance.now() - state.drawStart;
      if (state.firstFrameMs === null) {
        state.firstFrameMs = performance.now();
        onFirstFrame();
      }
    },
    canvas_clip(x, y, w, h) {
      if (state.partialAt !== state.frames) state.partialAt = state.frames, state.partialFrames++;
      ctx.save();
      ctx.beginPath();
      ctx.rect(x, y, w, h);
      ctx.clip();
    },
    canvas_unclip() { ctx.restore(); },
    image_register(id, p, n) {
      const path = str(state, p, n);
      const img = new Image();
      const entry = { img, ready: false, failed: false, opaque: false, copies: new Map() };
      state.images.set(id, entry);
      state.pendingImages++;
      img.onload = () => {
        entry.opaque = fullyOpaque(img);
        entry.ready = true;
        state.pendingImages--;
        wake();
        state.exports.tr_web_invalidate(0);
      };
      img.onerror = () => { entry.failed = true; state.pendingImages--; console.error("cannot load " + path); };
      img.src = path.replace(/^\//, "");
    },
    images_ready() { return state.pendingImages === 0 ? 1 : 0; },
    image_prepare(id, w, h, r, g, b) {
      const e = state.images.get(id);
      if (e && !e.ready && !e.failed) waitedFor.add(id);
      if (!e || !e.ready || w <= 0 || h <= 0) return 0;
      const c = copyFor(e, w, h, r, g, b, true);
      return c ? 1 | (e.opaque ? 2 : 0) | (c.exact ? 4 : 0) | (c.id << 3) : 0;
    },
    draw_image(id, x, y, w, h, flip, r, g, b, a) {
      const e = state.images.get(id);
      const c = e && e.ready ? copyFor(e, w, h, r, g, b, false) : null;
      if (!c) return;
      ctx.globalAlpha = a / 255;
      ctx.imageSmoothingEnabled = !c.exact;
      if (flip) {
        ctx.save();
        ctx.translate(x + (flip & 1 ? w : 0), y + (flip & 2 ? h : 0));
        ctx.scale(flip & 1 ? -1 : 1, flip & 2 ? -1 : 1);
        ctx.drawImage(c.canvas, 0, 0, w, h);
        ctx.restore();
      } else if (c.exact) {
        ctx.drawImage(c.canvas, x, y);
      } else {
        ctx.drawImage(c.canvas, x, y, w, h);
      }
    },
    fill_rect(x, y, w, h, r, g, b, a) {
      ctx.globalAlpha = 1;
      ctx.fillStyle = css(r, g, b, a);
      ctx.fillRect(x, y, w, h);
    },
    draw_text(id, x, y, a) {
      const t = state.textIds.get(id);
      if (!t) return;
      ctx.globalAlpha = a / 255;
      ctx.drawImage(t.canvas, x, y);
    },
    screenshot(p, n) {
      const path = str(state, p, n);
      // The bytes land in the file system at once (the game may read or delete the file);
      // the PNG itself is encoded from the canvas now.
      const url = canvas.toDataURL("image/png");
      const bin = atob(url.slice(url.indexOf(",") + 1));
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      state.shots.set(path, bytes);
      return state.vfs.write(path, bytes) ? 1 : 0;
    },
  };

  return { imports, partialDrawDiffers };
}
