// Texts: each one set once into a picture of its own (drawing.js draws it), in the web font
// once it has come.
import { css, surface } from "./drawing.js";
import { str } from "./state.js";

export const FONT = '"IPAPGothic", sans-serif';
const FONT_AFTER_MS = 1500;  // after the first frame: the font is larger than the whole first screen

// Lines that fit the width: broken at spaces, and between characters where a word (or
// Japanese, which has no spaces) is wider than the line. `t` measures (a 2D context).
export function wrapLines(t, text, width) {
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

export function makeText({ state, wake }) {
  const measure = surface(1, 1).getContext("2d");

  // A text set into a picture: lines aligned inside the block, glyphs allowed a margin
  // beyond it.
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

  // The IPA font, cut down to JIS X 0208 and the game's own texts, is still 1.8 MB: it
  // comes once the game is up, and texts drawn before it (or a character it lacks) use the
  // browser's own Japanese font.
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

  const imports = {
    text_prepare(p, n, size, bold, alignH, wrap, r, g, b, boxPtr) {
      const text = str(state, p, n);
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
  };

  return { imports, loadFontLater: () => setTimeout(loadFont, FONT_AFTER_MS) };
}
