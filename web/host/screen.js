// The game's screen on the page. On a phone or tablet held upright the game covers the
// page's visible size inside the safe-area insets (notches, rounded corners, the home
// indicator), up to the 3:4 the game lays out for tablets; turned on its side, the upright
// game as large as it fits, with a hint in the margin to turn it back; in a wide desktop
// window, an upright 9:16 frame. Always at the device's own pixels: when the size changes the
// game is told its new screen, and until it has drawn at it the old picture is shown whole
// in the new place, never stretched.
import { running } from "./state.js";

export const WIDEST = 3 / 4;        // the game's tablet layout
export const DESKTOP = 9 / 16;      // the frame in a wide desktop window
const NARROWEST = 9 / 22;

// Where the game goes: `view` the visible page (CSS pixels), `insets` the safe-area ones,
// `dpr` device pixels per CSS pixel, `touch` a phone or tablet, `device` its screen's sides.
// Gives the stage's box in CSS pixels, the game's screen in device pixels, and whether to
// show the hint to turn the device upright.
export function layout({ view, insets = { top: 0, right: 0, bottom: 0, left: 0 }, dpr = 1, touch = false, device = null }) {
  const W = Math.max(1, view.width - insets.left - insets.right), H = Math.max(1, view.height - insets.top - insets.bottom);
  let w = W, hint = false;
  if (W <= H) {
    w = Math.min(W, H * WIDEST);
  } else if (touch) {
    const sides = device && device.width > 0 && device.height > 0 ? device : view;
    const upright = Math.min(sides.width, sides.height) / Math.max(sides.width, sides.height);
    w = Math.min(W, H * Math.min(WIDEST, Math.max(NARROWEST, upright)));
    hint = true;
  } else {
    w = Math.min(W, H * DESKTOP);
  }
  const pw = Math.max(1, Math.round(w * dpr)), ph = Math.max(1, Math.round(H * dpr));
  const cw = pw / dpr, ch = ph / dpr;
  return {
    box: { left: insets.left + (W - cw) / 2, top: insets.top + (H - ch) / 2, width: cw, height: ch },
    pixels: [pw, ph],
    hint,
  };
}

// The canvas's box inside the stage for a picture of w x h device pixels: 1:1 when that is
// the stage's size, else as large as it fits, its sides kept.
export function fit(w, h, box, dpr) {
  const k = Math.min(box.width / (w / dpr), box.height / (h / dpr));
  const cw = (w / dpr) * k, ch = (h / dpr) * k;
  return { left: (box.width - cw) / 2, top: (box.height - ch) / 2, width: cw, height: ch };
}

const px = (v) => v + "px";

// The hint beside the upright game, in the game's language.
export const TURN_BACK = { ja: "端末を縦向きに戻してください", en: "Turn your device back upright" };
const HINT_GAP = 12;

export function makeScreen({ state, stage, canvas, hintEl, probe, wake, onPlaced = () => {}, win = window }) {
  let current = null, queued = false, game = null;  // the layout now; the screen the game has

  function measure() {
    // A pinch zoom magnifies the page as it is: the game keeps its screen, the visible part
    // follows the fingers. Only the visible size at no zoom lays the game out.
    const vv = win.visualViewport;
    const zoomed = !!vv && vv.scale > 1.001;
    const root = win.document.documentElement;
    const view = zoomed ? { width: root.clientWidth, height: root.clientHeight }
      : vv ? { width: vv.width, height: vv.height } : { width: win.innerWidth, height: win.innerHeight };
    const s = win.getComputedStyle(probe);
    const insets = { top: parseFloat(s.paddingTop) || 0, right: parseFloat(s.paddingRight) || 0,
      bottom: parseFloat(s.paddingBottom) || 0, left: parseFloat(s.paddingLeft) || 0 };
    const touch = win.matchMedia("(pointer: coarse)").matches;
    const at = vv && !zoomed ? { x: vv.offsetLeft, y: vv.offsetTop } : { x: 0, y: 0 };
    return { l: layout({ view, insets, dpr: win.devicePixelRatio || 1, touch, device: win.screen }), at, view, insets };
  }

  // The canvas in the stage, at the size the game last drew.
  function placeCanvas() {
    if (!current) return;
    const f = fit(canvas.width, canvas.height, current.box, current.dpr);
    Object.assign(canvas.style, { left: px(f.left), top: px(f.top), width: px(f.width), height: px(f.height) });
    onPlaced();
  }

  function apply() {
    queued = false;
    const { l, at, view, insets } = measure();
    const dpr = win.devicePixelRatio || 1;
    const b = l.box;
    Object.assign(stage.style, { left: px(at.x + b.left), top: px(at.y + b.top), width: px(b.width), height: px(b.height) });
    // In the margin on the right of the game, half-way down.
    const right = b.left + b.width, room = view.width - insets.right - right - 2 * HINT_GAP;
    hintEl.hidden = !l.hint || room < 40;
    Object.assign(hintEl.style, { left: px(at.x + right + HINT_GAP), width: px(Math.max(0, room)), top: px(at.y + b.top + b.height / 2) });
    current = { ...l, dpr };
    placeCanvas();
    tell();
  }

  // The game learns its new screen; it lays itself out again and draws at it.
  function tell() {
    const [w, h] = current.pixels;
    if (!game || (game[0] === w && game[1] === h) || !running(state) || !state.exports.tr_web_screen) return;
    game = [w, h];
    wake();
    state.exports.tr_web_screen(w, h);
    // The canvas at the new size now, not at the next frame: a touch before that frame is
    // aimed at the screen the game has now.
    canvas.width = w, canvas.height = h;
    placeCanvas();
  }

  // Many resize events come in one turn of a phone: one layout for them, before the frame.
  function later() {
    if (queued) return;
    queued = true;
    win.requestAnimationFrame(apply);
  }

  function watchPixelRatio() {
    const q = win.matchMedia(`(resolution: ${win.devicePixelRatio || 1}dppx)`);
    q.addEventListener("change", () => { later(); watchPixelRatio(); }, { once: true });
  }

  function start() {
    apply();
    win.addEventListener("resize", later);
    win.addEventListener("orientationchange", later);
    if (win.visualViewport) win.visualViewport.addEventListener("resize", later);
    // The insets can change with no resize (a bar that comes or goes): the probe's padding is
    // them, so its size changes.
    if (win.ResizeObserver) new win.ResizeObserver(later).observe(probe, { box: "border-box" });
    watchPixelRatio();
  }

  function gameHas(size) {
    game = size;
    tell();
  }

  return { start, pixels: () => current.pixels, gameHas, placeCanvas };
}
