// The page's host for the wasm game: starts it with a command line made from the page's
// address and the browser's facts, and wires its imports to the host's parts: drawing and
// texts into the canvas, HTTP, sound, sharing, web views and the frame loop. Host, on the
// window, is what the page's tests and benchmarks see.
import { makeAccess } from "./a11y.js";
import { makeSound, soundImports } from "./audio.js";
import { makeDrawing } from "./drawing.js";
import { listen } from "./input.js";
import { makeLoop } from "./loop.js";
import { makeNetwork } from "./network.js";
import { commandLine, japanese, pageOptions, speedOf } from "./options.js";
import { makeScreen, TURN_BACK } from "./screen.js";
import { makeShare } from "./share.js";
import { enc, newState, withBytes } from "./state.js";
import { openStorage, ownStorage, releaseStorage, whenStorageFree } from "./storage.js";
import { makeText } from "./text.js";
import { Wasi } from "./wasi.js";
import { makeWebViews } from "./webviews.js";

const canvas = document.getElementById("game");
const stage = document.getElementById("stage");
const ctx = canvas.getContext("2d", { alpha: false });
const params = new URLSearchParams(location.search);
const state = newState();

// Input, replies and pictures wake the frame loop (they come only once it is made).
const wake = () => loop.wake();
const text = makeText({ state, wake });
const loading = document.getElementById("loading");
const drawing = makeDrawing({ state, canvas, ctx, wake,
  onFirstFrame: () => { loading.hidden = true; text.loadFontLater(); },
  onResized: () => display.placeCanvas() });
const sound = makeSound();
const share = makeShare({ state, wake });
let input = null;  // listening once the storage is ours
const webViews = makeWebViews({ state, canvas, stage, onFrameWindow: (w) => input && input.keysOf(w) });
const access = makeAccess({ state, canvas, stage, liveEl: document.getElementById("said"), wake });
const display = makeScreen({ state, stage, canvas, wake, hintEl: document.getElementById("turn"),
  probe: document.getElementById("insets"), onPlaced: () => { webViews.placeAll(); access.placeAll(); } });
const loop = makeLoop({ state, speed: speedOf(params), drawCheck: params.has("drawcheck") ? drawing.partialDrawDiffers : null });

const imports = {
  ...drawing.imports, ...text.imports, ...makeNetwork({ state, wake }).imports, ...soundImports(state, sound),
  ...share.imports, ...webViews.imports, ...access.imports,
  quit() { state.ended = true; releaseStorage(); showRestart(); },
};

function showPage(id) {
  document.getElementById(id).hidden = false;
  loading.hidden = true;
  canvas.hidden = true;
}

function showRestart() {
  showPage("restart");
  webViews.removeAll();
}

// Started again after a quit: a newer build kept by the service worker takes over first
// (this page runs nothing more that it could mix up), and the page comes again, of it.
async function startAgain() {
  const reg = navigator.serviceWorker && (await navigator.serviceWorker.getRegistration().catch(() => null));
  const next = reg && reg.waiting;
  if (next) {
    await new Promise((resolve) => {
      next.addEventListener("statechange", () => { if (next.state === "activated") resolve(); });
      next.postMessage("take-over");
      setTimeout(resolve, 3000);
    });
  }
  location.reload();
}
document.getElementById("restart-button").addEventListener("click", startAgain);

function showFailure(reason) {
  loading.hidden = true;
  document.getElementById("failed").hidden = false;
  document.getElementById("failed-reason").textContent = reason;
}

async function boot() {
  const options = pageOptions({ params, nav: navigator, origin: location.origin });
  // Read aloud in the game's language from the start (the game says it again with its screen).
  document.documentElement.lang = japanese(options.language) ? "ja" : "en";
  document.getElementById("turn-text").textContent = TURN_BACK[japanese(options.language) ? "ja" : "en"];
  display.start();
  if (!(await ownStorage())) {
    state.otherTab = true;
    showPage("other-tab");
    whenStorageFree(() => location.reload());
    return;
  }
  input = listen({ state, wake, canvas, onPress: sound.unlock });
  const [bundle, wasm] = await Promise.all([
    fetch("bundle.json").then((r) => r.json()),
    fetch("tamble-reversi.wasm").then((r) => r.arrayBuffer()),
  ]);
  state.vfs = openStorage(bundle, window.localStorage, (path, e) => console.error("storage: cannot write " + path + ": " + e));
  state.wasi = new Wasi(state.vfs, {
    onLine: (line, fd) => { state.lines.push(line); (fd === 2 ? console.warn : console.log)(line); },
  });
  const { instance } = await WebAssembly.instantiate(wasm, { wasi_snapshot_preview1: state.wasi.imports(), tr: imports });
  state.exports = instance.exports;
  state.wasi.setMemory(instance.exports.memory);
  instance.exports._initialize();
  // The screen as it is now: the page may have turned while the game came.
  const size = display.pixels();
  const packed = enc.encode(commandLine(options, size).map((a) => a + "\0").join(""));
  const rc = withBytes(state, [packed], ([p]) => instance.exports.tr_web_boot(p, packed.length));
  if (rc !== 0) {
    showFailure(state.lines.slice(-3).join("\n"));
    return;
  }
  display.gameHas(size);
  state.booted = true;
  loop.start();
}

boot().catch((e) => {
  console.error(e);
  showFailure(String(e));
});

// For the page's tests: where an object is, what the game logged, what it drew.
const stateOf = (name) => {
  const b = enc.encode(name);
  return withBytes(state, [b], ([p]) => state.exports.tr_web_state_of(p, b.length));
};
window.Host = {
  state,
  build: document.querySelector('meta[name="tr-build"]').content,
  time: () => loop.gameTime(),
  imagesReady: () => state.pendingImages === 0 && state.fontReady === true,
  // Taps in canvas pixels straight into the game's input queue, all in the next frame
  // (the script runner's bursts); the browser tests go through real touches instead.
  tapAt(points) {
    wake();
    for (const [x, y] of points) { state.exports.tr_web_press(x, y); state.exports.tr_web_release(x, y); }
  },
  partialDrawDiffers: drawing.partialDrawDiffers,
  active: (name) => stateOf(name) > 0,
  tappable: (name) => stateOf(name) === 2,
  pointOf(name) {
    const b = enc.encode(name);
    const out = state.exports.tr_web_alloc(8);
    try {
      const ok = withBytes(state, [b], ([p]) => state.exports.tr_web_point_of(p, b.length, out));
      if (!ok) return null;
      const f = new Float32Array(state.exports.memory.buffer, out, 2);
      const r = canvas.getBoundingClientRect();
      const k = r.width / canvas.width;
      return { x: f[0], y: f[1], cssX: r.left + f[0] * k, cssY: r.top + f[1] * k };
    } finally { state.exports.tr_web_free(out); }
  },
};
