// The player's input to the game: pointer presses and releases in canvas pixels, Escape and
// the browser's Back as the phone's back key, and the page going to the background.
import { running } from "./state.js";

// Where a pointer event lands in the canvas's own pixels.
export function toCanvas(canvas, e) {
  const r = canvas.getBoundingClientRect();
  return [(e.clientX - r.left) * (canvas.width / r.width), (e.clientY - r.top) * (canvas.height / r.height)];
}

// `onPress` runs on every press, before the game sees it (sound may start only from one).
export function listen({ state, wake, canvas, win = window, doc = document, history = win.history, onPress = () => {} }) {
  canvas.addEventListener("pointerdown", (e) => {
    onPress();
    if (!running(state)) return;
    const [x, y] = toCanvas(canvas, e);
    wake();
    state.exports.tr_web_press(x, y);
    e.preventDefault();
  });
  canvas.addEventListener("pointerup", (e) => {
    if (!running(state)) return;
    const [x, y] = toCanvas(canvas, e);
    wake();
    state.exports.tr_web_release(x, y);
    e.preventDefault();
  });
  const onKey = (e) => {
    if (e.key === "Escape" && running(state)) wake(), state.exports.tr_web_back();
  };
  win.addEventListener("keydown", onKey);
  // The browser's Back is the phone's back key: one history entry is kept to catch it, and
  // put back each time, so the next Back is caught too.
  history.pushState({ game: true }, "");
  win.addEventListener("popstate", () => {
    if (running(state)) {
      wake();
      state.exports.tr_web_back();
      history.pushState({ game: true }, "");
    }
  });
  // What is stored reaches the storage before the page may be thrown away.
  doc.addEventListener("visibilitychange", () => {
    if (doc.hidden && running(state)) state.exports.tr_web_suspend();
  });
  // Escape in another window of ours (a web page's frame, which keeps its keys) is the back
  // key too.
  return { keysOf: (w) => w.addEventListener("keydown", onKey) };
}
