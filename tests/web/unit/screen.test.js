// Where the game goes on the page, at what size in device pixels, and the canvas in it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { fit, layout } from "../../../web/host/screen.js";

const none = { top: 0, right: 0, bottom: 0, left: 0 };
const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-6, `${what}: ${a} is not ${b}`);

describe("the game's place", () => {
  const cases = [
    // what, view, insets, dpr, touch, device sides, [expected width, height in device pixels], hint
    ["a phone upright: all of it", [360, 640], none, 3, true, [360, 640], [1080, 1920], false],
    ["a 20:9 phone: inside its insets", [412, 915], { top: 32, right: 0, bottom: 24, left: 0 }, 2.625, true, [412, 915], [1082, 2255], false],
    ["a tablet upright: edge to edge at 3:4", [768, 1024], none, 2, true, [768, 1024], [1536, 2048], false],
    ["a phone on its side: the upright game at full height", [640, 360], none, 3, true, [640, 360], [608, 1080], true],
    ["a tablet on its side: 3:4 at full height", [1024, 768], none, 2, true, [768, 1024], [1152, 1536], true],
    ["a phone on its side with a notch on the left", [844, 390], { top: 0, right: 0, bottom: 21, left: 47 }, 3, true, [390, 844], [512, 1107], true],
    ["a wide desktop window: a 9:16 frame, no hint", [1920, 1080], none, 1, false, [1920, 1080], [608, 1080], false],
    ["an upright window wider than 3:4: 3:4", [900, 1000], none, 1, false, [1920, 1080], [750, 1000], false],
    ["a narrow window: all of it", [500, 1000], none, 1.25, false, [1920, 1080], [625, 1250], false],
  ];
  for (const [what, [vw, vh], insets, dpr, touch, [dw, dh], pixels, hint] of cases)
    test(what, () => {
      const l = layout({ view: { width: vw, height: vh }, insets, dpr, touch, device: { width: dw, height: dh } });
      assert.deepEqual(l.pixels, pixels);
      assert.equal(l.hint, hint);
      // At the device's own pixels: the box is the game's screen over the pixel ratio.
      close(l.box.width * dpr, pixels[0], "width");
      close(l.box.height * dpr, pixels[1], "height");
      // Inside the insets, and centred between them.
      assert.ok(l.box.left >= insets.left - 0.5 / dpr && l.box.top >= insets.top - 0.5 / dpr);
      assert.ok(l.box.left + l.box.width <= vw - insets.right + 0.5 / dpr);
      assert.ok(l.box.top + l.box.height <= vh - insets.bottom + 0.5 / dpr);
      close(l.box.left - insets.left, vw - insets.right - l.box.left - l.box.width, "left and right margins");
    });
});

describe("the canvas in the stage", () => {
  const box = { width: 360, height: 640 };
  test("the game's screen at the stage's size fills it, 1:1", () => {
    assert.deepEqual(fit(1080, 1920, box, 3), { left: 0, top: 0, width: 360, height: 640 });
  });
  test("a picture of another shape, until the game has drawn at the new size: whole, centred, not stretched", () => {
    const f = fit(1080, 1920, { width: 640, height: 360 }, 3);
    close(f.width / f.height, 1080 / 1920, "sides");
    close(f.height, 360, "height");
    close(f.left, (640 - f.width) / 2, "left");
  });
});
