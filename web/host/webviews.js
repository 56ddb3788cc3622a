// The game's web views: iframes over the panel's rectangle (given in canvas pixels).
import { str } from "./state.js";

// A frame whose page is ours to reach (same origin), or null.
function reachable(f) {
  try {
    const w = f.contentWindow;
    return w && w.document && w.document.documentElement ? w : null;
  } catch (e) {
    return null;
  }
}

// `onFrameWindow(window)` gets each page the frames show that the page may reach, so its
// keys can be the game's too.
export function makeWebViews({ state, canvas, stage, onFrameWindow = () => {}, win = window }) {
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
    f.addEventListener("load", () => {
      const w = reachable(f);
      if (!w) return;
      onFrameWindow(w);
      // A link followed in the panel takes the place of its page: the browser's Back stays
      // the game's back key rather than going back inside the panel.
      w.document.addEventListener("click", (e) => {
        const a = e.target.closest && e.target.closest("a[href]");
        if (!a || (a.target && a.target !== "_self") || e.defaultPrevented) return;
        e.preventDefault();
        w.location.replace(a.href);
      });
    });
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

  // A page of another origin keeps its keys: the focus comes back to the game's page once a
  // touch has put it there, so Escape still reaches the game.
  win.addEventListener("blur", () => setTimeout(() => {
    const a = win.document.activeElement;
    if (a && a.classList && a.classList.contains("webview") && !reachable(a)) a.blur();
  }, 0));

  // The game is gone: so are its pages.
  function removeAll() { for (const v of state.webviews.values()) v.f.remove(); }
  // The canvas moved or changed its size.
  function placeAll() { for (const v of state.webviews.values()) place(v); }

  return { imports, removeAll, placeAll };
}
