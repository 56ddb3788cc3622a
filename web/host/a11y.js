// The game for screen readers and the keyboard. The game draws everything into one canvas,
// so beside it the page keeps a mirror of what the game says its screen is: each control
// that takes taps as a button over the control's place, the board as a grid of 64 cells,
// the texts the pictures carry, the service alerts as alert dialogs; and what happens (a
// move, a pass, the result) said in a polite live region. The mirror draws nothing (it is
// transparent) and changes only when the game says its screen changed.
//
// Activating a mirrored control (a screen reader's double tap, Enter or Space, a click from
// script) is a tap on it through the game's own input. A finger or the mouse on the mirror
// goes on to the canvas as it came, so play by sight is the same with it there. Keys of
// keyboard play go to the game's focus ring, and the page's keyboard focus and the ring
// follow each other.
import { enc, running, str, withBytes } from "./state.js";

// The keys of keyboard play the game takes, by the browser's key value.
const NAV_KEYS = { ArrowUp: "up", ArrowDown: "down", ArrowLeft: "left", ArrowRight: "right", Enter: "return", " ": "space" };

export function navKeyOf(e) {
  if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return null;
  if (NAV_KEYS[e.key]) return NAV_KEYS[e.key];
  if (/^[a-hA-H]$/.test(e.key)) return e.key.toLowerCase();
  if (/^[1-8]$/.test(e.key)) return e.key;
  return null;
}

// A click that comes within this long of a finger's or the mouse's tap on the same element
// is that tap's own click, which the canvas has had already.
const OWN_CLICK_MS = 1000;
// What the live region keeps: the latest few, so a reader can go back over them.
const KEEP_SAID = 6;
// What `state.said` keeps for the tests: a whole game's lines, with room.
const KEEP_FOR_TESTS = 500;

const TAGS = { heading: "h1", text: "p", button: "button", group: "div", dialog: "div", grid: "div", cell: "div" };

export function makeAccess({ state, canvas, stage, liveEl, wake, doc = document, win = window, now = () => performance.now() }) {
  const layer = doc.createElement("div");
  layer.className = "mirror";
  stage.insertBefore(layer, canvas.nextSibling);  // before the web pages' frames: read first
  canvas.setAttribute("aria-hidden", "true");     // the mirror says what it shows

  let view = null;
  const els = new Map();  // key -> element
  const seen = new Set(); // the elements the view being built has
  let byKey = false;      // the latest input was a key (not a finger or the mouse)
  let ownTap = null;      // { el, at }: the latest tap that went on to the canvas
  state.said = state.said || [];

  const call = (name, s, ...rest) => {
    if (!running(state) || !state.exports[name]) return 0;
    const b = enc.encode(s);
    wake();
    return withBytes(state, [b], ([p]) => state.exports[name](p, b.length, ...rest));
  };

  // --- the mirror --------------------------------------------------------------------

  function scale() {
    if (!view) return 1;
    const w = parseFloat(canvas.style.width) || canvas.getBoundingClientRect().width;
    return w / view.size[0];
  }

  function place(el, r, parent, k) {
    const [x, y, w, h] = r, [px, py] = parent || [0, 0];
    Object.assign(el.style, { left: (x - px) * k + "px", top: (y - py) * k + "px", width: w * k + "px", height: h * k + "px" });
  }

  function placeLayer() {
    Object.assign(layer.style, { left: canvas.style.left, top: canvas.style.top, width: canvas.style.width,
      height: canvas.style.height });
  }

  // An element for the item, kept for as long as its key and kind stay (a focused cell
  // keeps the focus while its stone changes).
  function elementFor(item, tag) {
    let el = els.get(item.key);
    if (!el || el.dataset.kind !== item.k) {
      el = doc.createElement(tag);
      el.dataset.kind = item.k;
      el.dataset.key = item.key;
      if (tag === "button") el.type = "button";
      els.set(item.key, el);
    }
    seen.add(el);
    return el;
  }

  // Puts `kids` in `parent` in this order, moving only what is out of place (moving the
  // focused element would drop the focus).
  function order(parent, kids) {
    kids.forEach((kid, i) => { if (parent.children[i] !== kid) parent.insertBefore(kid, parent.children[i] || null); });
    while (parent.children.length > kids.length) parent.lastElementChild.remove();
  }

  function setText(el, text) { if (el.textContent !== text) el.textContent = text; }
  function attr(el, name, value) {
    if (value === null || value === undefined) el.removeAttribute(name);
    else if (el.getAttribute(name) !== String(value)) el.setAttribute(name, value);
  }

  function control(item, parentRect, k) {
    const el = elementFor(item, item.k === "cell" ? "div" : "button");
    setText(el, item.label);
    attr(el, "aria-pressed", item.pressed === undefined ? null : item.pressed);
    // A cell says itself whether it can be played; the others say they take no tap now.
    attr(el, "aria-disabled", item.on || item.k === "cell" ? null : "true");
    if (item.k === "cell") {
      attr(el, "role", "gridcell");
      attr(el, "aria-colindex", item.col + 1);
    }
    place(el, item.r, parentRect, k);
    return el;
  }

  function grid(item, k) {
    const el = elementFor(item, "div");
    attr(el, "role", "grid");
    attr(el, "aria-label", item.label);
    attr(el, "aria-rowcount", 8);
    attr(el, "aria-colcount", 8);
    place(el, item.r, null, k);
    const rows = [];
    for (const cell of item.items) (rows[cell.row] = rows[cell.row] || []).push(cell);
    // One of the cells is reached by Tab: the one with the ring, else where the player can
    // play, else the first.
    const tabCell = (view.focus && item.items.find((c) => c.key === view.focus)) || item.items.find((c) => c.on) ||
      item.items[0];
    const rowEls = rows.map((cells, i) => {
      const row = elementFor({ k: "row", key: item.key + "/row" + i }, "div");
      attr(row, "role", "row");
      attr(row, "aria-rowindex", i + 1);
      const r = cells.reduce((a, c) => [Math.min(a[0], c.r[0]), Math.min(a[1], c.r[1]),
        Math.max(a[2], c.r[0] + c.r[2]), Math.max(a[3], c.r[1] + c.r[3])], [Infinity, Infinity, -Infinity, -Infinity]);
      const rowRect = [r[0], r[1], r[2] - r[0], r[3] - r[1]];
      place(row, rowRect, item.r, k);
      order(row, cells.map((c) => {
        const cellEl = control(c, rowRect, k);
        cellEl.tabIndex = c === tabCell ? 0 : -1;
        return cellEl;
      }));
      return row;
    });
    order(el, rowEls);
    return el;
  }

  function box(item, k) {
    const el = elementFor(item, "div");
    const kids = [];
    if (item.k === "dialog") {
      attr(el, "role", "alertdialog");
      attr(el, "aria-modal", "true");
      const title = elementFor({ k: "title", key: item.key + "/title" }, "h2");
      const desc = elementFor({ k: "desc", key: item.key + "/desc" }, "p");
      title.id = "mirror-" + item.key.replace(/[^A-Za-z0-9]/g, "-") + "-title";
      desc.id = title.id.replace(/-title$/, "-desc");
      setText(title, item.label);
      setText(desc, item.desc || "");
      const [x, y, w, h] = item.r;
      place(title, [x, y, w, h / 4], item.r, k);
      place(desc, [x, y + h / 4, w, h / 2], item.r, k);
      attr(el, "aria-labelledby", title.id);
      attr(el, "aria-describedby", item.desc ? desc.id : null);
      kids.push(title);
      if (item.desc) kids.push(desc);
    } else {
      attr(el, "role", "group");
      attr(el, "aria-label", item.label);
    }
    place(el, item.r, null, k);
    for (const c of item.items || []) kids.push(control(c, item.r, k));
    order(el, kids);
    return el;
  }

  function build() {
    const k = scale();
    seen.clear();
    const top = [];
    for (const item of view.items) {
      let el;
      if (item.k === "grid") el = grid(item, k);
      else if (item.k === "group" || item.k === "dialog") el = box(item, k);
      else if (item.k === "button") el = control(item, null, k);
      else if (item.k === "frame") { labelFrames(item.label); continue; }
      else {
        // A new heading is a new element: focused, it is read out (focusing the element
        // that already has the focus says nothing).
        el = elementFor(item.k === "heading" ? { ...item, key: "heading:" + item.label } : item, TAGS[item.k] || "p");
        setText(el, item.label);
        if (item.k === "heading") el.tabIndex = -1;
        place(el, item.r, null, k);
      }
      top.push(el);
    }
    order(layer, top);
    for (const [key, el] of els) if (!seen.has(el)) els.delete(key);
  }

  // The web page panel's frame is named by the panel's title, also when the frame comes
  // after the view that has it.
  function labelFrames(title) {
    for (const f of stage.querySelectorAll("iframe")) if (f.title !== title) f.title = title;
  }
  new win.MutationObserver(() => {
    const frame = view && view.items.find((i) => i.k === "frame");
    if (frame) labelFrames(frame.label);
  }).observe(stage, { childList: true });

  // Where the keyboard focus goes when the screen changes or its element went: a dialog's
  // first control, else the screen's heading.
  function focusScreen() {
    const dialog = layer.querySelector('[role="alertdialog"]');
    const target = (dialog && dialog.querySelector('button:not([aria-disabled])')) || layer.querySelector("h1");
    if (target) target.focus({ preventScroll: true });
  }

  function update(json) {
    const before = view;
    view = JSON.parse(json);
    const active = doc.activeElement;
    const focusHere = active && layer.contains(active);
    const onNothing = !active || active === doc.body;
    if (doc.documentElement.lang !== view.lang) doc.documentElement.lang = view.lang;
    placeLayer();
    build();
    // Another screen, another page of it, or an alert that came or went.
    const heading = (v) => (v.items.find((i) => i.k === "heading") || {}).label;
    const screenChanged = !before || before.screen !== view.screen || heading(before) !== heading(view) ||
      (!!before.items.find((i) => i.k === "dialog")) !== (!!view.items.find((i) => i.k === "dialog"));
    const lost = focusHere && !layer.contains(doc.activeElement);
    if ((screenChanged && (focusHere || onNothing)) || lost) focusScreen();
    // The ring moved by a key: the page's focus goes with it, so a reader says where it is.
    if (byKey && view.focus && (!before || before.focus !== view.focus)) {
      const el = els.get(view.focus);
      if (el && doc.activeElement !== el) el.focus({ preventScroll: true });
    }
  }

  // --- what happens, said --------------------------------------------------------------

  function say(text) {
    state.said.push(text);
    if (state.said.length > KEEP_FOR_TESTS) state.said.splice(0, state.said.length - KEEP_FOR_TESTS);
    const p = doc.createElement("p");
    p.textContent = text;
    liveEl.appendChild(p);
    while (liveEl.children.length > KEEP_SAID) liveEl.firstElementChild.remove();
  }

  // --- input -------------------------------------------------------------------------

  // The mirror's control an event came to, or null.
  const controlOf = (el) => {
    const c = el && el.closest && el.closest("[data-key]");
    return c && (c.dataset.kind === "button" || c.dataset.kind === "cell") ? c : null;
  };

  function activate(el, viaKey) {
    if (!el || el.getAttribute("aria-disabled") === "true") return;
    call("tr_web_a11y_tap", el.dataset.key, viaKey ? 1 : 0);
  }

  // A finger or the mouse on the mirror is for the canvas under it, as if the mirror were
  // not there.
  for (const type of ["pointerdown", "pointerup", "pointercancel"])
    layer.addEventListener(type, (e) => {
      if (type === "pointerup") ownTap = { el: controlOf(e.target), at: now() };
      canvas.dispatchEvent(new PointerEvent(type, e));
      e.preventDefault();
    });
  layer.addEventListener("click", (e) => {
    const el = controlOf(e.target);
    const own = ownTap && ownTap.el === el && now() - ownTap.at < OWN_CLICK_MS;
    ownTap = null;
    if (!own) activate(el, byKey);
  });
  layer.addEventListener("focusin", (e) => {
    const el = controlOf(e.target);
    if (el && byKey) call("tr_web_a11y_focus", el.dataset.key);
  });
  layer.addEventListener("keydown", (e) => {
    const name = navKeyOf(e);
    const el = controlOf(e.target);
    if ((name === "return" || name === "space") && el) {
      e.preventDefault();
      e.stopPropagation();
      activate(el, true);
    }
  });

  win.addEventListener("pointerdown", () => {
    byKey = false;
    if (running(state) && state.exports.tr_web_pointer) state.exports.tr_web_pointer();
  }, true);
  win.addEventListener("keydown", () => { byKey = true; }, true);
  win.addEventListener("keydown", (e) => {
    const name = navKeyOf(e);
    if (!name || e.defaultPrevented || !running(state)) return;
    if (call("tr_web_key", name)) e.preventDefault();
  });

  return {
    imports: {
      a11y_update(p, n) { update(str(state, p, n)); },
      a11y_say(p, n) { say(str(state, p, n)); },
    },
    // The canvas moved or changed its size.
    placeAll() { if (view) { placeLayer(); build(); } },
  };
}
