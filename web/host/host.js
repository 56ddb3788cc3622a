// The page's host for the wasm game: starts it with a command line made from the page's
// address and the browser's facts, runs one frame per animation frame, draws its commands
// into the canvas, turns pointer events and the back key into its input, and does its
// HTTP, sound, sharing, web views and screenshots with the browser's own means.
"use strict";

const Host = (() => {
  const canvas = document.getElementById("game");
  const ctx = canvas.getContext("2d", { alpha: false });
  const FONT = '"IPAPGothic", sans-serif';
  const params = new URLSearchParams(location.search);
  const state = {
    exports: null, wasi: null, vfs: null, ended: false, booted: false, lines: [], frames: 0,
    firstFrameMs: null, images: new Map(), pendingImages: 0, partialFrames: 0, partialAt: -1,
    texts: new Map(), textIds: new Map(), nextText: 1, nextCopy: 1,
    webviews: new Map(), nextWebview: 1, shots: new Map(),
    // Milliseconds spent in the game's frames, the part of them spent drawing, and the part
    // spent scaling pictures and setting texts for it.
    cpu: { frame: 0, draw: 0, prepare: 0 },
    sleeps: 0,  // times the loop slept (nothing due)
    drawCheck: { frames: 0, differing: 0 },  // ?drawcheck
  };

  // --- strings across the boundary ---------------------------------------------------
  const dec = new TextDecoder(), enc = new TextEncoder();
  const str = (p, n) => dec.decode(new Uint8Array(state.exports.memory.buffer, p, n));
  function withBytes(list, fn) {
    const ptrs = list.map((b) => {
      const p = state.exports.tr_web_alloc(b.length);
      new Uint8Array(state.exports.memory.buffer, p, b.length).set(b);
      return p;
    });
    try { return fn(ptrs); } finally { ptrs.forEach((p) => state.exports.tr_web_free(p)); }
  }

  // --- drawing ---------------------------------------------------------------------
  // The canvas keeps its pixels: the game redraws only the rectangles that changed, each
  // under a clip. Pictures are scaled (and tinted) once to the whole-pixel size they cover
  // and drawn 1:1 from then on; set texts are kept as pictures too. So a part drawn again
  // is the same pixels as that part of a whole redraw, and a frame costs little more than
  // the copies it makes.
  const css = (r, g, b, a) => `rgba(${r},${g},${b},${a / 255})`;
  const SIZES_PER_PICTURE = 6;  // more sizes than this (a scale animation) draw from the nearest
  const KEEP_FRAMES = 120;      // copies and texts unused for this many drawn frames go

  function surface(w, h) {
    const c = document.createElement("canvas");
    c.width = w, c.height = h;
    return c;
  }

  // The copies of one picture at one tint, by size.
  function copiesOf(e, r, g, b) {
    const key = (r << 16) | (g << 8) | b;
    let m = e.copies.get(key);
    if (!m) {
      e.copies.set(key, m = new Map());
      m.asks = new Map();  // size -> the last frame it was asked for without a copy
    }
    return m;
  }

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

  // The copy to draw for w x h: that size, made now if there is room; else the nearest kept.
  // With every place taken (a scale animation passing through sizes), a size asked for two
  // frames running is one the picture rests at: it gets a copy, in the place of the one used
  // longest ago where one is free. A frame that drew from the nearest copy asks for the next
  // one (state.inexact), so a picture that comes to rest is drawn from its own copy then.
  function copyFor(e, w, h, r, g, b, make) {
    const m = copiesOf(e, r, g, b);
    const k = w + "x" + h;
    let c = m.get(k);
    if (!c && make && !state.frozen) {
      const resting = m.asks.get(k) === state.frames - 1;
      m.asks.set(k, state.frames);
      if (m.size >= SIZES_PER_PICTURE && resting) {
        let oldest = null;
        for (const [kk, cc] of m) if (cc.used < state.frames && (!oldest || cc.used < m.get(oldest).used)) oldest = kk;
        if (oldest) m.delete(oldest);
      }
      if (m.size < SIZES_PER_PICTURE || resting) {
        m.asks.delete(k);
        const t0 = performance.now();
        m.set(k, c = { canvas: makeCopy(e.img, w, h, r, g, b), w, h, used: 0, id: state.nextCopy++ });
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
    return { canvas: c.canvas, exact: true, id: c.id };
  }

  function fullyOpaque(img) {
    const c = surface(img.naturalWidth, img.naturalHeight);
    const t = c.getContext("2d", { willReadFrequently: true });
    t.drawImage(img, 0, 0);
    const d = t.getImageData(0, 0, c.width, c.height).data;
    for (let i = 3; i < d.length; i += 4) if (d[i] !== 255) return false;
    return true;
  }

  // Lines that fit the width: broken at spaces, and between characters where a word (or
  // Japanese, which has no spaces) is wider than the line.
  function wrapLines(t, text, width) {
    const fits = (s) => t.measureText(s.trimEnd()).width <= width;
    const out = [];
    for (const para of text.split("\n")) {
      let line = "";
      for (const tok of para.match(/\S+\s*|\s+/gu) || []) {
        if (fits(line + tok)) { line += tok; continue; }
        if (line !== "") { out.push(line.trimEnd()); line = ""; }
        if (fits(tok)) { line = tok; continue; }
        for (const ch of tok) {
          if (line !== "" && !fits(line + ch)) { out.push(line.trimEnd()); line = ""; }
          line += ch;
        }
      }
      out.push(line.trimEnd());
    }
    return out;
  }

  // A text set once into a picture of its own: lines aligned inside the block, glyphs
  // allowed a margin beyond it.
  const measure = surface(1, 1).getContext("2d");
  function setText(text, size, bold, alignH, wrap, r, g, b) {
    const font = (bold ? "bold " : "") + size + "px " + FONT;
    measure.font = font;
    const lines = wrapLines(measure, text, Math.max(1, wrap));
    const m = measure.measureText("Mg");
    const ascent = m.fontBoundingBoxAscent ?? size * 0.88, lineH = ascent + (m.fontBoundingBoxDescent ?? size * 0.12);
    const widths = lines.map((l) => measure.measureText(l).width);
    const w = Math.max(1, ...widths), h = lines.length * lineH;
    const margin = Math.ceil(size / 4) + 1;
    const c = surface(Math.ceil(w) + 2 * margin, Math.ceil(h) + 2 * margin);
    const t = c.getContext("2d");
    t.font = font;
    t.fillStyle = css(r, g, b, 255);
    t.textBaseline = "alphabetic";
    lines.forEach((line, i) => {
      const lx = alignH === 0 ? 0 : alignH === 2 ? w - widths[i] : (w - widths[i]) / 2;
      t.fillText(line, margin + Math.round(lx), margin + i * lineH + ascent);
    });
    return { canvas: c, w, h, margin, used: state.frames };
  }

  function forgetUnused() {
    for (const [k, t] of state.texts) if (state.frames - t.used > KEEP_FRAMES) { state.texts.delete(k); state.textIds.delete(t.id); }
    if (state.frames % KEEP_FRAMES) return;
    for (const e of state.images.values())
      for (const m of e.copies.values()) {
        for (const [k, c] of m) if (state.frames - c.used > KEEP_FRAMES) m.delete(k);
        m.asks.clear();
      }
  }

  const imports = {
    canvas_begin(w, h) {
      state.drawStart = performance.now();
      if (canvas.width !== w || canvas.height !== h) canvas.width = w, canvas.height = h;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = "source-over";
      ctx.imageSmoothingEnabled = false;  // every copy is drawn at its own size
    },
    canvas_end() {
      ctx.globalAlpha = 1;
      state.frames++;
      forgetUnused();
      state.cpu.draw += performance.now() - state.drawStart;
      if (state.firstFrameMs === null) {
        state.firstFrameMs = performance.now();
        setTimeout(loadFont, 1500);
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
      const path = str(p, n);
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
    text_prepare(p, n, size, bold, alignH, wrap, r, g, b, boxPtr) {
      const text = str(p, n);
      const key = text + "\u0000" + [size, bold, alignH, wrap, r, g, b].join(",");
      let t = state.texts.get(key);
      if (!t) {
        const t0 = performance.now();
        t = setText(text, size, bold, alignH, wrap, r, g, b);
        state.cpu.prepare += performance.now() - t0;
        t.id = state.nextText++;
        state.texts.set(key, t);
        state.textIds.set(t.id, t);
      }
      t.used = state.frames;
      const box = new Float32Array(state.exports.memory.buffer, boxPtr, 3);
      box[0] = t.w, box[1] = t.h, box[2] = t.margin;
      return t.id;
    },
    draw_text(id, x, y, a) {
      const t = state.textIds.get(id);
      if (!t) return;
      ctx.globalAlpha = a / 255;
      ctx.drawImage(t.canvas, x, y);
    },

    http_start(id, mp, mn, up, un, bp, bn, timeoutMs) {
      const method = str(mp, mn), url = str(up, un), body = bn ? str(bp, bn) : undefined;
      const opts = { method, cache: "no-store" };
      if (method === "POST") {
        opts.body = body ?? "";
        opts.headers = { "Content-Type": "application/x-www-form-urlencoded" };
      }
      let timedOut = false;
      const ctl = new AbortController();
      opts.signal = ctl.signal;
      const timer = timeoutMs > 0 ? setTimeout(() => { timedOut = true; ctl.abort(); }, timeoutMs) : null;
      const done = (status, text, error) => {
        if (timer) clearTimeout(timer);
        if (!state.exports) return;
        wake();
        withBytes([enc.encode(text), enc.encode(error)], ([tp, ep]) =>
          state.exports.tr_web_http_done(id, status, tp, enc.encode(text).length, ep, enc.encode(error).length));
      };
      fetch(url, opts).then(async (res) => {
        const text = await res.text();
        done(res.status, text, res.ok ? "" : `HTTP/1.1 ${res.status} ${res.statusText}`.trimEnd());
      }).catch(() => done(0, "", timedOut ? "Timeout was reached" : "Couldn't connect to server"));
    },

    audio_play(p, n, volume, loop) { return Sound.play(str(p, n), volume, !!loop); },
    audio_stop(v) { Sound.stop(v); },
    audio_playing(v) { return Sound.playing(v) ? 1 : 0; },
    audio_volume(v, vol) { Sound.volume(v, vol); },

    open_url(p, n) { window.open(str(p, n), "_blank", "noopener"); },
    share(mp, mn, lp, ln, ip, inn) { Share.share(str(mp, mn), str(lp, ln), str(ip, inn)); },
    webview_create() { const id = state.nextWebview++; state.webviews.set(id, WebViews.create()); return id; },
    webview_frame(id, x, y, w, h) { WebViews.frame(state.webviews.get(id), x, y, w, h); },
    webview_load(id, p, n) { WebViews.load(state.webviews.get(id), str(p, n)); },
    webview_show(id, spinner) { WebViews.show(state.webviews.get(id)); },
    webview_hide(id) { WebViews.hide(state.webviews.get(id)); },
    webview_destroy(id) { WebViews.destroy(state.webviews.get(id)); state.webviews.delete(id); },
    screenshot(p, n) {
      const path = str(p, n);
      // The bytes land in the file system at once (the game may read or delete the file);
      // the PNG itself is encoded from the canvas now.
      const url = canvas.toDataURL("image/png");
      const bin = atob(url.slice(url.indexOf(",") + 1));
      const bytes = new Uint8Array(bin.length);
      for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      state.shots.set(path, bytes);
      return state.vfs.write(path, bytes) ? 1 : 0;
    },
    quit() { state.ended = true; showRestart(); },
  };

  // The IPA font, cut down to JIS X 0208 and the game's own texts, is still 1.8 MB, more
  // than the whole first screen: it comes once the game is up, and texts drawn before it
  // (or a character it lacks) use the browser's own Japanese font.
  function loadFont() {
    if (state.fontReady !== undefined) return;
    state.fontReady = false;
    const face = new FontFace("IPAPGothic", "url(fonts/ipagp.woff2) format('woff2')");
    face.load().then((f) => {
      document.fonts.add(f);
      state.fontReady = true;
      // Every text set so far is in the fallback font: set them again, draw everything.
      state.texts.clear(), state.textIds.clear();
      wake();
      state.exports.tr_web_invalidate(1);
    }).catch((e) => console.warn("no web font: " + e));
  }

  // --- sound -------------------------------------------------------------------------
  const Sound = (() => {
    let ac = null, gainAll = null, allowed = false, nextVoice = 1;
    const buffers = new Map(), voices = new Map();
    function load(path) {
      if (!buffers.has(path))
        buffers.set(path, fetch(path.replace(/^\//, "")).then((r) => r.arrayBuffer()).then((b) => ac.decodeAudioData(b)).catch(() => null));
      return buffers.get(path);
    }
    function start(v) {
      if (!ac || v.node || !v.wanted) return;
      load(v.path).then((buf) => {
        if (!buf || !v.wanted || v.node) return;
        const src = ac.createBufferSource();
        src.buffer = buf;
        src.loop = v.loop;
        v.gain = ac.createGain();
        v.gain.gain.value = v.vol;
        src.connect(v.gain).connect(gainAll);
        src.onended = () => { if (!v.loop) v.wanted = false; };
        src.start();
        v.node = src;
      });
    }
    return {
      // Browsers let sound start only from a gesture: the first tap opens the context and
      // starts the loops asked for before it.
      unlock() {
        if (allowed) return;
        allowed = true;
        try {
          ac = new AudioContext();
          gainAll = ac.createGain();
          gainAll.connect(ac.destination);
          ac.resume();
          for (const v of voices.values()) if (v.loop) start(v);
        } catch (e) { console.error("no Web Audio: " + e); }
      },
      play(path, vol, loop) {
        const id = nextVoice++;
        const v = { path, vol, loop, wanted: true, node: null, gain: null };
        voices.set(id, v);
        if (ac) start(v);
        else if (!loop) v.wanted = false;  // a click before the first tap is not kept for later
        return id;
      },
      stop(id) {
        const v = voices.get(id);
        if (!v) return;
        v.wanted = false;
        if (v.node) try { v.node.stop(); } catch (e) {}
        voices.delete(id);
      },
      playing(id) { const v = voices.get(id); return !!v && v.wanted; },
      volume(id, vol) { const v = voices.get(id); if (!v) return; v.vol = vol; if (v.gain) v.gain.gain.value = vol; },
    };
  })();

  // --- sharing -----------------------------------------------------------------------
  const Share = {
    async share(message, link, imagePath) {
      const text = link ? (message ? message + "\n" + link : link) : message;
      const bytes = imagePath ? state.vfs.read(imagePath) : null;
      try {
        if (navigator.share) {
          const data = { text: message, url: link || undefined };
          if (bytes && bytes.length) {
            const file = new File([bytes], imagePath.split("/").pop(), { type: "image/png" });
            if (navigator.canShare && navigator.canShare({ files: [file] })) data.files = [file];
          }
          await navigator.share(data);
          return;
        }
      } catch (e) {
        if (e && e.name === "AbortError") return;  // the player closed the sheet
      }
      let copied = false;
      try { await navigator.clipboard.writeText(text); copied = true; }
      catch (e) { console.warn("clipboard: " + e); }
      // The game says so on its screen, in its language, as on the desktop.
      if (state.exports && !state.ended) wake(), state.exports.tr_web_share_copied(copied ? 1 : 0);
    },
  };

  // --- web views: iframes over the panel's rectangle (canvas pixels) -----------------
  const WebViews = {
    create() {
      const f = document.createElement("iframe");
      f.className = "webview";
      f.hidden = true;
      f.setAttribute("sandbox", "allow-same-origin allow-popups allow-popups-to-escape-sandbox");
      document.getElementById("stage").appendChild(f);
      return { f, rect: [0, 0, 0, 0] };
    },
    frame(v, x, y, w, h) { v.rect = [x, y, w, h]; place(v); },
    load(v, url) { v.f.src = url; },
    show(v) { v.f.hidden = false; place(v); },
    hide(v) { v.f.hidden = true; },
    destroy(v) { if (v) v.f.remove(); },
  };
  function place(v) {
    const k = canvas.getBoundingClientRect().width / canvas.width;
    const [x, y, w, h] = v.rect;
    Object.assign(v.f.style, { left: x * k + "px", top: y * k + "px", width: w * k + "px", height: h * k + "px" });
  }

  // --- input -------------------------------------------------------------------------
  function toCanvas(e) {
    const r = canvas.getBoundingClientRect();
    return [(e.clientX - r.left) * (canvas.width / r.width), (e.clientY - r.top) * (canvas.height / r.height)];
  }
  function listen() {
    canvas.addEventListener("pointerdown", (e) => {
      Sound.unlock();
      if (!state.exports || state.ended) return;
      const [x, y] = toCanvas(e);
      wake();
      state.exports.tr_web_press(x, y);
      e.preventDefault();
    });
    canvas.addEventListener("pointerup", (e) => {
      if (!state.exports || state.ended) return;
      const [x, y] = toCanvas(e);
      wake();
      state.exports.tr_web_release(x, y);
      e.preventDefault();
    });
    window.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && state.exports && !state.ended) wake(), state.exports.tr_web_back();
    });
    // The browser's Back is the phone's back key: one history entry is kept to catch it.
    history.pushState({ game: true }, "");
    window.addEventListener("popstate", () => {
      if (state.exports && !state.ended) {
        wake();
        state.exports.tr_web_back();
        history.pushState({ game: true }, "");
      }
    });
    document.addEventListener("visibilitychange", () => {
      if (document.hidden && state.exports && !state.ended) state.exports.tr_web_suspend();
    });
  }

  function showRestart() {
    document.getElementById("restart").hidden = false;
    canvas.hidden = true;
    for (const v of state.webviews.values()) v.f.remove();
  }

  // --- start -------------------------------------------------------------------------
  function screenSize() {
    const dpr = window.devicePixelRatio || 1;
    const r = document.getElementById("stage").getBoundingClientRect();
    return [Math.round(r.width * dpr), Math.round(r.height * dpr)];
  }

  function commandLine() {
    const [w, h] = screenSize();
    const langs = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"];
    const lang = params.get("language") || (langs[0] || "en").slice(0, 2).toLowerCase();
    const args = ["--data-dir", "/data", "--cache-dir", "/cache", "--assets", "/assets", "--config", "/config/app.json",
      "--screen", w + "x" + h, "--language", lang, "--platform", params.get("platform") || "android",
      "--model", params.get("model") || "Browser", "--local-hour", String(new Date().getHours()),
      "--utc-hour", String(new Date().getUTCHours())];
    // The service is the server that serves the page, unless the address says otherwise.
    const origin = location.origin;
    args.push("--service-url", params.get("service") || origin, "--site-url", params.get("site") || origin);
    if (params.has("seed")) args.push("--seed", params.get("seed"));
    return args;
  }

  // One tab owns the game's storage at a time, as one copy owns a data folder on the
  // desktop: a second tab says so and starts once the first is gone.
  function ownStorage() {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise((resolve) => {
      navigator.locks.request("tamble-reversi-storage", { ifAvailable: true }, (lock) => {
        resolve(!!lock);
        return lock ? new Promise(() => {}) : undefined;  // held for the page's life
      });
    });
  }

  async function boot() {
    if (!(await ownStorage())) {
      state.otherTab = true;
      document.getElementById("other-tab").hidden = false;
      canvas.hidden = true;
      navigator.locks.request("tamble-reversi-storage", () => location.reload());
      return;
    }
    listen();
    const [bundle, wasm] = await Promise.all([
      fetch("bundle.json").then((r) => r.json()),
      fetch("tamble-reversi.wasm").then((r) => r.arrayBuffer()),
    ]);
    state.vfs = new Vfs(bundle, window.localStorage);
    state.vfs.onStorageError = (path, e) => console.error("storage: cannot write " + path + ": " + e);
    state.wasi = new Wasi(state.vfs, {
      onLine: (line, fd) => { state.lines.push(line); (fd === 2 ? console.warn : console.log)(line); },
    });
    const { instance } = await WebAssembly.instantiate(wasm, { wasi_snapshot_preview1: state.wasi.imports(), tr: imports });
    state.exports = instance.exports;
    state.wasi.setMemory(instance.exports.memory);
    instance.exports._initialize();
    const args = commandLine();
    const packed = enc.encode(args.map((a) => a + "\0").join(""));
    const rc = withBytes([packed], ([p]) => instance.exports.tr_web_boot(p, packed.length));
    if (rc !== 0) {
      document.getElementById("failed").hidden = false;
      document.getElementById("failed-reason").textContent = state.lines.slice(-3).join("\n");
      return;
    }
    state.booted = true;
    loop.last = performance.now();
    loop.raf = requestAnimationFrame(step);
  }

  // --- the frame loop ----------------------------------------------------------------
  // One frame per animation frame while something moves; otherwise the page sleeps until
  // the game's next timed wait (a timer) or until input, a reply or an image wakes it, with
  // no work in between. The time slept passes in one frame of its own when the game wakes,
  // before the input that woke it, so a fade started by a tap begins at its start and the
  // game's clock keeps up with the page's.
  // Tests may run the game's clock faster (?speed=4); the game's outcome does not depend on
  // it, only how long a test waits.
  const speed = Math.min(8, Math.max(0.1, Number(params.get("speed")) || 1));
  const STEP = 1 / 60;
  const drawCheck = params.has("drawcheck");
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

  function step(now) {
    loop.raf = 0;
    if (state.ended) return;
    const dt = Math.max(0, (now - loop.last) / 1000) * speed;
    loop.last = now;
    const slept = loop.slept;
    loop.slept = 0;
    const drawnBefore = state.frames;
    if (runFrame(dt, slept)) return;
    // ?drawcheck (tests): now and then, what the parts drawn left against a whole redraw.
    if (drawCheck && state.frames > drawnBefore && state.frames % 7 === 0) {
      state.drawCheck.frames++;
      if (partialDrawDiffers()) state.drawCheck.differing++;
    }
    schedule(state.inexact ? 0 : state.exports.tr_web_due());
  }

  function schedule(due) {
    const ms = due * 1000 / speed;
    if (!(ms > 20)) { loop.raf = requestAnimationFrame(step); return; }
    state.sleeps++;
    loop.sleeping = true;
    loop.planned = due;
    if (Number.isFinite(due))
      loop.timer = setTimeout(() => {
        loop.timer = 0;
        loop.sleeping = false;
        loop.slept = due;
        loop.raf = requestAnimationFrame(step);
      }, ms);
  }

  // Something from outside (input, a reply, an image) needs a frame: the time slept so far
  // passes first, up to a step before whatever was due.
  function wake() {
    if (!loop.sleeping || state.ended || !state.exports) return;
    clearTimeout(loop.timer);
    loop.timer = 0;
    loop.sleeping = false;
    const now = performance.now();
    const passed = Math.min((now - loop.last) / 1000 * speed, loop.planned - STEP);
    if (passed > 0) {
      loop.last = now;
      if (runFrame(passed, passed)) return;
    }
    loop.raf = requestAnimationFrame(step);
  }

  // Pixels where the canvas, as the frames drawn part by part left it, differs from the
  // same frame drawn whole (which it then shows).
  function partialDrawDiffers() {
    const grab = () => new Uint32Array(ctx.getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    state.exports.tr_web_draw_now(0);
    const part = grab();
    // With the copies the parts were drawn from, not ones made for the frame after.
    state.frozen = true;
    try { state.exports.tr_web_draw_now(1); } finally { state.frozen = false; }
    const whole = grab();
    let n = 0;
    for (let i = 0; i < part.length; i++) if (part[i] !== whole[i]) n++;
    return n;
  }

  // The game's clock now: while the page sleeps, it runs on as the frame after will count it.
  function gameTime() {
    const t = state.exports.tr_web_time();
    if (!loop.sleeping) return t;
    return t + Math.max(0, Math.min((performance.now() - loop.last) / 1000 * speed, loop.planned - STEP));
  }

  boot().catch((e) => {
    console.error(e);
    document.getElementById("failed").hidden = false;
    document.getElementById("failed-reason").textContent = String(e);
  });

  // For the page's tests: where an object is, what the game logged, what it drew.
  const stateOf = (name) => {
    const b = enc.encode(name);
    return withBytes([b], ([p]) => state.exports.tr_web_state_of(p, b.length));
  };
  return {
    state,
    time: gameTime,
    imagesReady: () => state.pendingImages === 0 && state.fontReady === true,
    // Taps in canvas pixels straight into the game's input queue, all in the next frame
    // (the script runner's bursts); the browser tests go through real touches instead.
    tapAt(points) {
      wake();
      for (const [x, y] of points) { state.exports.tr_web_press(x, y); state.exports.tr_web_release(x, y); }
    },
    partialDrawDiffers,
    active: (name) => stateOf(name) > 0,
    tappable: (name) => stateOf(name) === 2,
    pointOf(name) {
      const b = enc.encode(name);
      const out = state.exports.tr_web_alloc(8);
      try {
        const ok = withBytes([b], ([p]) => state.exports.tr_web_point_of(p, b.length, out));
        if (!ok) return null;
        const f = new Float32Array(state.exports.memory.buffer, out, 2);
        const k = canvas.getBoundingClientRect().width / canvas.width;
        const r = canvas.getBoundingClientRect();
        return { x: f[0], y: f[1], cssX: r.left + f[0] * k, cssY: r.top + f[1] * k };
      } finally { state.exports.tr_web_free(out); }
    },
  };
})();
