// The game's web views: iframes over the panel's rectangle (given in canvas pixels).
import { str } from "./state.js";

export function makeWebViews({ state, canvas, stage }) {
  // Over the canvas, which sits in the stage at its own offset.
  function place(v) {
    const k = canvas.getBoundingClientRect().width / canvas.width;
    const ox = parseFloat(canvas.style.left) || 0, oy = parseFloat(canvas.style.top) || 0;
    const [x, y, w, h] = v.rect;
    Object.assign(v.f.style, { left: ox + x * k + "px", top: oy + y * k + "px", width: w * k + "px", height: h * k + "px" });
  }

  function create() {
    const f = document.createElement("iframe");
    f.className = "webview";
    f.hidden = true;
    f.setAttribute("sandbox", "allow-same-origin allow-popups allow-popups-to-escape-sandbox");
    stage.appendChild(f);
    return { f, rect: [0, 0, 0, 0] };
  }

  const imports = {
    webview_create() { const id = state.nextWebview++; state.webviews.set(id, create()); return id; },
    webview_frame(id, x, y, w, h) { const v = state.webviews.get(id); v.rect = [x, y, w, h]; place(v); },
    webview_load(id, p, n) { state.webviews.get(id).f.src = str(state, p, n); },
    webview_show(id, spinner) { const v = state.webviews.get(id); v.f.hidden = false; place(v); },
    webview_hide(id) { state.webviews.get(id).f.hidden = true; },
    webview_destroy(id) { const v = state.webviews.get(id); if (v) v.f.remove(); state.webviews.delete(id); },
  };

  // The game is gone: so are its pages.
  function removeAll() { for (const v of state.webviews.values()) v.f.remove(); }
  // The canvas moved or changed its size.
  function placeAll() { for (const v of state.webviews.values()) place(v); }

  return { imports, removeAll, placeAll };
}
