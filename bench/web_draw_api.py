#!/usr/bin/env python3
"""Canvas 2D against WebGL for the page's kind of frame, in headless Chromium as a
1080 x 1920 phone: an opaque full-screen picture, a board, 64 cells, 20 stones and four
set texts, every picture at the size it is drawn (as the page's host keeps them).

Three cases, 240 animation frames each: the whole frame drawn every frame; one stone's
square drawn again every frame on a canvas that keeps its pixels (2D: a clip; WebGL: a
scissor on a preserved drawing buffer; and the same square on a canvas of its own size laid
over the big one); and, for scale, animation frames that draw nothing. Per frame: the CPU
time of all of Chromium's processes (the GPU process does WebGL's work, SwiftShader on a
machine without a GPU) and the script's own time.

usage: web_draw_api.py"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from devtools import Browser, Page, find_chromium  # noqa: E402
from web_bench import tree_cpu  # noqa: E402

PAGE = r"""<!doctype html><meta name="viewport" content="width=device-width">
<style>html,body{margin:0;background:#000}canvas{width:100vw;height:100vh;display:block}</style>
<canvas id="c" width="1080" height="1920"></canvas>
<canvas id="s" width="120" height="120" style="position:fixed;left:0;top:0;width:40px;height:40px"></canvas>
<script>
"use strict";
function picture(w, h, hue, opaque) {
  const c = document.createElement("canvas");
  c.width = w, c.height = h;
  const t = c.getContext("2d");
  const g = t.createLinearGradient(0, 0, w, h);
  g.addColorStop(0, `hsl(${hue},60%,70%)`), g.addColorStop(1, `hsl(${hue + 40},60%,40%)`);
  t.fillStyle = g;
  if (opaque) t.fillRect(0, 0, w, h);
  else { t.beginPath(); t.ellipse(w / 2, h / 2, w / 2 - 1, h / 2 - 1, 0, 0, 7); t.fill(); }
  return c;
}
// What one frame draws: [picture, x, y]
const bg = picture(1080, 1920, 100, true), board = picture(1000, 1000, 30, false);
const cell = picture(118, 118, 90, false), stone = picture(110, 110, 0, false), label = picture(400, 80, 200, false);
const items = [[bg, 0, 0], [board, 40, 460]];
for (let i = 0; i < 64; i++) items.push([cell, 64 + (i % 8) * 120, 484 + Math.floor(i / 8) * 120]);
for (let i = 0; i < 20; i++) items.push([stone, 68 + (i % 8) * 120, 488 + Math.floor(i / 8) * 240]);
for (let i = 0; i < 4; i++) items.push([label, 40 + (i % 2) * 600, 120 + Math.floor(i / 2) * 120]);
const SPOT = [64 + 3 * 120, 484 + 3 * 120, 120, 120];  // the square that changes in the partial case
const hit = (it, r) => it[1] < r[0] + r[2] && r[0] < it[1] + it[0].width && it[2] < r[1] + r[3] && r[1] < it[2] + it[0].height;

function twoD(desynchronized) {
  const cv = document.getElementById("c"), ctx = cv.getContext("2d", { alpha: false, desynchronized });
  return (mode, n) => {
    if (mode === "nothing") return;
    if (mode === "partial") {
      ctx.save(); ctx.beginPath(); ctx.rect(...SPOT); ctx.clip();
      for (const it of items) if (hit(it, SPOT)) ctx.drawImage(it[0], it[1], it[2]);
      ctx.globalAlpha = (n % 30) / 30;
      ctx.drawImage(stone, SPOT[0] + 5, SPOT[1] + 5);
      ctx.globalAlpha = 1;
      ctx.restore();
    } else {
      for (const it of items) ctx.drawImage(it[0], it[1], it[2]);
    }
  };
}

// The partial case on a canvas of the square's own size laid over the big one: whether
// Chromium's cost per frame goes with the pixels changed or with the frame.
function smallCanvas() {
  const ctx = document.getElementById("s").getContext("2d", { alpha: false });
  const whole = document.getElementById("c").getContext("2d", { alpha: false });
  return (mode, n) => {
    if (mode === "nothing") return;
    if (mode !== "partial") {
      for (const it of items) whole.drawImage(it[0], it[1], it[2]);
      return;
    }
    ctx.save(); ctx.translate(-SPOT[0], -SPOT[1]);
    for (const it of items) if (hit(it, SPOT)) ctx.drawImage(it[0], it[1], it[2]);
    ctx.globalAlpha = (n % 30) / 30;
    ctx.drawImage(stone, SPOT[0] + 5, SPOT[1] + 5);
    ctx.restore();
  };
}

function webgl() {
  const cv = document.getElementById("c");
  const gl = cv.getContext("webgl2", { alpha: false, antialias: false, preserveDrawingBuffer: true });
  const vs = `#version 300 es
    in vec2 p; uniform vec4 r; out vec2 uv;
    void main() { uv = p; vec2 q = (r.xy + p * r.zw) / vec2(1080.0, 1920.0) * 2.0 - 1.0; gl_Position = vec4(q.x, -q.y, 0, 1); }`;
  const fs = `#version 300 es
    precision mediump float; in vec2 uv; uniform sampler2D t; uniform float a; out vec4 o;
    void main() { vec4 c = texture(t, uv); o = vec4(c.rgb, c.a * a); }`;
  const prog = gl.createProgram();
  for (const [type, src] of [[gl.VERTEX_SHADER, vs], [gl.FRAGMENT_SHADER, fs]]) {
    const s = gl.createShader(type); gl.shaderSource(s, src); gl.compileShader(s); gl.attachShader(prog, s);
  }
  gl.linkProgram(prog); gl.useProgram(prog);
  const buf = gl.createBuffer(); gl.bindBuffer(gl.ARRAY_BUFFER, buf);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
  const loc = gl.getAttribLocation(prog, "p"); gl.enableVertexAttribArray(loc); gl.vertexAttribPointer(loc, 2, gl.FLOAT, false, 0, 0);
  const uR = gl.getUniformLocation(prog, "r"), uA = gl.getUniformLocation(prog, "a");
  const textures = new Map();
  for (const c of [bg, board, cell, stone, label]) {
    const t = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, t);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, c);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST); gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    textures.set(c, t);
  }
  gl.enable(gl.BLEND); gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  const quad = (c, x, y, a) => {
    gl.bindTexture(gl.TEXTURE_2D, textures.get(c)); gl.uniform4f(uR, x, y, c.width, c.height); gl.uniform1f(uA, a);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  };
  return (mode, n) => {
    if (mode === "nothing") return;
    if (mode === "partial") {
      gl.enable(gl.SCISSOR_TEST); gl.scissor(SPOT[0], 1920 - SPOT[1] - SPOT[3], SPOT[2], SPOT[3]);
      for (const it of items) if (hit(it, SPOT)) quad(it[0], it[1], it[2], 1);
      quad(stone, SPOT[0] + 5, SPOT[1] + 5, (n % 30) / 30);
      gl.disable(gl.SCISSOR_TEST);
    } else {
      for (const it of items) quad(it[0], it[1], it[2], 1);
    }
  };
}

// Runs `frames` animation frames; resolves with the script's milliseconds and the wall time.
window.run = (api, mode, frames) => new Promise((done) => {
  const draw = api === "webgl" ? webgl() : api === "2d-small-canvas" ? smallCanvas() : twoD(api === "2d-desynchronized");
  draw("whole", 0);
  let n = 0, script = 0;
  const t0 = performance.now();
  const step = () => {
    const s = performance.now();
    draw(mode, n);
    script += performance.now() - s;
    if (++n < frames) requestAnimationFrame(step);
    else done({ script, wall: performance.now() - t0 });
  };
  requestAnimationFrame(step);
});
</script>"""

FRAMES = 240


def main():
    if not find_chromium():
        print("chromium is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="tr-web-draw-api-")
    page_file = os.path.join(work, "draw.html")
    with open(page_file, "w") as f:
        f.write(PAGE)
    try:
        cases = [(mode, api) for mode in ("whole", "partial") for api in ("2d", "2d-desynchronized", "webgl")]
        for mode, api in cases + [("partial", "2d-small-canvas"), ("nothing", "2d")]:
            # A browser of its own for each, so one's caches and threads do not count for the other.
            browser = Browser(os.path.join(work, "profile-%s-%s" % (api, mode)))
            try:
                page = Page(browser)
                page.navigate("file://" + page_file)
                page.wait_for("typeof run === 'function'", 20)
                page.eval("run(%r, %r, 30)" % (api, mode), timeout=60)  # warm up
                c0 = tree_cpu(browser.proc.pid)
                r = page.eval("run(%r, %r, %d)" % (api, mode, FRAMES), timeout=120)
                cpu = tree_cpu(browser.proc.pid) - c0
                print("%-7s %-17s: %.2f ms of Chromium's CPU per frame (script %.2f ms), %.0f frames/s" % (
                    mode, api, 1000 * cpu / FRAMES, r["script"] / FRAMES, FRAMES / (r["wall"] / 1000)))
            finally:
                browser.close()
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
