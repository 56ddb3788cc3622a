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
    firstFrameMs: null, images: new Map(), tinted: new Map(), pendingImages: 0,
    webviews: new Map(), nextWebview: 1, shots: new Map(), notices: [],
    // Milliseconds spent in the game's frames, and the part of them spent drawing.
    cpu: { frame: 0, draw: 0 },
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
  const css = (r, g, b, a) => `rgba(${Math.round(r * 255)},${Math.round(g * 255)},${Math.round(b * 255)},${a})`;

  function tintedImage(img, id, r, g, b) {
    const key = id + ":" + Math.round(r * 255) + "," + Math.round(g * 255) + "," + Math.round(b * 255);
    let c = state.tinted.get(key);
    if (c) return c;
    c = document.createElement("canvas");
    c.width = img.naturalWidth, c.height = img.naturalHeight;
    const t = c.getContext("2d");
    t.drawImage(img, 0, 0);
    // Multiply the colour in, then keep the picture's own alpha.
    t.globalCompositeOperation = "multiply";
    t.fillStyle = css(r, g, b, 1);
    t.fillRect(0, 0, c.width, c.height);
    t.globalCompositeOperation = "destination-in";
    t.drawImage(img, 0, 0);
    state.tinted.set(key, c);
    return c;
  }

  // Lines that fit the width: broken at spaces, and between characters where a word (or
  // Japanese, which has no spaces) is wider than the line.
  function wrapLines(text, width) {
    const fits = (t) => ctx.measureText(t.trimEnd()).width <= width;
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

  const imports = {
    canvas_begin(w, h, r, g, b) {
      state.drawStart = performance.now();
      if (canvas.width !== w || canvas.height !== h) canvas.width = w, canvas.height = h;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = "high";
      ctx.fillStyle = css(r, g, b, 1);
      ctx.fillRect(0, 0, w, h);
    },
    canvas_end() {
      ctx.globalAlpha = 1;
      state.frames++;
      state.cpu.draw += performance.now() - state.drawStart;
      if (state.firstFrameMs === null) {
        state.firstFrameMs = performance.now();
        setTimeout(loadFont, 1500);
      }
    },
    image_register(id, p, n) {
      const path = str(p, n);
      const img = new Image();
      const entry = { img, ready: false, failed: false };
      state.images.set(id, entry);
      state.pendingImages++;
      img.onload = () => { entry.ready = true; state.pendingImages--; state.exports.tr_web_invalidate(); };
      img.onerror = () => { entry.failed = true; state.pendingImages--; console.error("cannot load " + path); };
      img.src = path.replace(/^\//, "");
    },
    images_ready() { return state.pendingImages === 0 ? 1 : 0; },
    draw_image(id, x, y, w, h, flip, r, g, b, a) {
      const e = state.images.get(id);
      if (!e || !e.ready) return;
      const src = r >= 0.999 && g >= 0.999 && b >= 0.999 ? e.img : tintedImage(e.img, id, r, g, b);
      ctx.globalAlpha = Math.max(0, Math.min(1, a));
      if (flip) {
        ctx.save();
        ctx.translate(x + (flip & 1 ? w : 0), y + (flip & 2 ? h : 0));
        ctx.scale(flip & 1 ? -1 : 1, flip & 2 ? -1 : 1);
        ctx.drawImage(src, 0, 0, w, h);
        ctx.restore();
      } else {
        ctx.drawImage(src, x, y, w, h);
      }
    },
    fill_rect(x, y, w, h, r, g, b, a) {
      ctx.globalAlpha = 1;
      ctx.fillStyle = css(r, g, b, a);
      ctx.fillRect(x, y, w, h);
    },
    draw_text(p, n, size, bold, alignH, alignV, x, y, w, h, r, g, b, a) {
      const text = str(p, n);
      ctx.font = (bold ? "bold " : "") + size + "px " + FONT;
      ctx.globalAlpha = 1;
      ctx.fillStyle = css(r, g, b, a);
      ctx.textBaseline = "alphabetic";
      const lines = wrapLines(text, Math.max(1, w));
      const m = ctx.measureText("Mg");
      const ascent = m.fontBoundingBoxAscent ?? size * 0.88, lineH = ascent + (m.fontBoundingBoxDescent ?? size * 0.12);
      const blockH = lines.length * lineH;
      let top = alignV === 0 ? y : alignV === 2 ? y + h - blockH : y + (h - blockH) / 2;
      top = Math.round(top);
      lines.forEach((line, i) => {
        const lw = ctx.measureText(line).width;
        const lx = alignH === 0 ? x : alignH === 2 ? x + w - lw : x + (w - lw) / 2;
        ctx.fillText(line, Math.round(lx), top + i * lineH + ascent);
      });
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

  // The IPA font is 4 MB over the wire, more than the whole first screen: it comes once the
  // game is up, and texts drawn before it use the browser's own Japanese font.
  function loadFont() {
    if (state.fontReady !== undefined) return;
    state.fontReady = false;
    const face = new FontFace("IPAPGothic", "url(fonts/ipagp.ttf)");
    face.load().then((f) => {
      document.fonts.add(f);
      state.fontReady = true;
      state.exports.tr_web_invalidate();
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
      try { await navigator.clipboard.writeText(text); notice("Copied to the clipboard: " + text); }
      catch (e) { notice("Share: " + text); }
    },
  };

  function notice(text) {
    const el = document.getElementById("notice");
    el.textContent = text;
    el.hidden = false;
    state.notices.push(text);
    clearTimeout(notice.timer);
    notice.timer = setTimeout(() => { el.hidden = true; }, 4000);
  }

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
      state.exports.tr_web_press(x, y);
      e.preventDefault();
    });
    canvas.addEventListener("pointerup", (e) => {
      if (!state.exports || state.ended) return;
      const [x, y] = toCanvas(e);
      state.exports.tr_web_release(x, y);
      e.preventDefault();
    });
    window.addEventListener("keydown", (e) => {
      if (e.key === "Escape" && state.exports && !state.ended) state.exports.tr_web_back();
    });
    // The browser's Back is the phone's back key: one history entry is kept to catch it.
    history.pushState({ game: true }, "");
    window.addEventListener("popstate", () => {
      if (state.exports && !state.ended) {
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
    // Tests may run the game's clock faster (?speed=4); the game's outcome does not
    // depend on it, only how long a test waits.
    const speed = Math.min(8, Math.max(0.1, Number(params.get("speed")) || 1));
    let last = performance.now();
    const step = (now) => {
      if (state.ended) return;
      const dt = Math.max(0, (now - last) / 1000) * speed;
      last = now;
      const t0 = performance.now();
      const over = state.exports.tr_web_frame(dt);
      state.cpu.frame += performance.now() - t0;
      if (over) return;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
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
    time: () => state.exports.tr_web_time(),
    imagesReady: () => state.pendingImages === 0 && state.fontReady === true,
    // Taps in canvas pixels straight into the game's input queue, all in the next frame
    // (the script runner's bursts); the browser tests go through real touches instead.
    tapAt(points) {
      for (const [x, y] of points) { state.exports.tr_web_press(x, y); state.exports.tr_web_release(x, y); }
    },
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
