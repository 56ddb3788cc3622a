// The game's file system in the page: what reaches the page's storage, and the
// write-aside-then-rename that keeps a save whole.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { normalize, STORE_PREFIX, Vfs } from "../../../web/host/vfs.js";
import { MemoryStorage } from "./fixtures.js";

const bytes = (s) => new TextEncoder().encode(s);
const text = (b) => new TextDecoder().decode(b);
const PNG_HEAD = [0x89, 0x50, 0x4e, 0x47];
const bundle = () => ({
  text: { "/config/app.json": '{"a":1}' },
  heads: { "/assets/art/stone.png": btoa(String.fromCharCode(...PNG_HEAD)) },
  sizes: { "/assets/art/stone.png": 5000, "/assets/sound/click.wav": 300 },
});
const fresh = () => { const storage = new MemoryStorage(); return { storage, vfs: new Vfs(bundle(), storage) }; };
const stored = (storage, path) => storage.getItem(STORE_PREFIX + path);

describe("what is kept across a reload", () => {
  const cases = [
    ["/data/prefs.json", true],
    ["/data/analytics.log", true],
    ["/data/prefs.json.tmp", false],  // the half of a save that a rename finishes
    ["/data/screenshotR.png", false],
    ["/cache/screenshotR.png", false],
    ["/cache/notes.json", false],
  ];
  for (const [path, kept] of cases)
    test(`${path} ${kept ? "is" : "is not"} kept`, () => {
      const { storage, vfs } = fresh();
      assert.ok(vfs.write(path, bytes("x")));
      assert.equal(stored(storage, path) !== null, kept);
      assert.equal(new Vfs(bundle(), storage).exists(path), kept);
      assert.equal(text(vfs.read(path)), "x");  // this page reads it either way
    });
});

describe("rename", () => {
  test("a save written aside replaces the file in one write, and its aside copy is gone", () => {
    const { storage, vfs } = fresh();
    vfs.write("/data/prefs.json", bytes('{"old":1}'));
    vfs.write("/data/prefs.json.tmp", bytes('{"new":1}'));
    assert.ok(vfs.rename("/data/prefs.json.tmp", "/data/prefs.json"));
    assert.equal(stored(storage, "/data/prefs.json"), '{"new":1}');
    assert.equal(vfs.exists("/data/prefs.json.tmp"), false);
    assert.equal(vfs.read("/data/prefs.json.tmp"), null);
  });

  test("a kept file renamed to another leaves no copy under its old name", () => {
    const { storage, vfs } = fresh();
    vfs.write("/data/a.log", bytes("line"));
    assert.ok(vfs.rename("/data/a.log", "/data/b.log"));
    assert.equal(stored(storage, "/data/a.log"), null);
    assert.equal(stored(storage, "/data/b.log"), "line");
    assert.equal(new Vfs(bundle(), storage).exists("/data/a.log"), false);
  });

  test("a storage that refuses the write keeps the old file and the new one aside, and says so", () => {
    const { storage, vfs } = fresh();
    vfs.write("/data/prefs.json", bytes("old"));
    vfs.write("/data/prefs.json.tmp", bytes("new"));
    const errors = [];
    vfs.onStorageError = (path) => errors.push(path);
    storage.refuse = true;
    assert.equal(vfs.rename("/data/prefs.json.tmp", "/data/prefs.json"), false);
    assert.deepEqual(errors, ["/data/prefs.json"]);
    assert.equal(stored(storage, "/data/prefs.json"), "old");
    assert.equal(text(vfs.read("/data/prefs.json.tmp")), "new");
  });

  test("a missing or read-only source is not renamed", () => {
    const { vfs } = fresh();
    assert.equal(vfs.rename("/data/none.json", "/data/x.json"), false);
    assert.equal(vfs.rename("/config/app.json", "/data/app.json"), false);
    assert.ok(vfs.exists("/config/app.json"));
    assert.equal(vfs.exists("/data/app.json"), false);
  });
});

describe("stored form", () => {
  test("text is stored as it is, so prefs.json stays readable JSON", () => {
    const { storage, vfs } = fresh();
    vfs.write("/data/prefs.json", bytes('{"int":{"setBgmFlag":0},"s":"ゲーム"}'));
    assert.deepEqual(JSON.parse(stored(storage, "/data/prefs.json")), { int: { setBgmFlag: 0 }, s: "ゲーム" });
  });

  const binaries = [
    ["bytes that are not UTF-8", [0xff, 0xfe, 0x00, 0x41]],
    ["text that begins with a NUL byte", [0x00, 0x62, 0x61]],
    ["a block larger than one conversion chunk", Array.from({ length: 70000 }, (_, i) => (i * 7) & 0xff)],
  ];
  for (const [what, data] of binaries)
    test(`${what} come back byte for byte after a reload`, () => {
      const { storage, vfs } = fresh();
      assert.ok(vfs.write("/data/blob.bin", Uint8Array.from(data)));
      assert.deepEqual(Array.from(new Vfs(bundle(), storage).read("/data/blob.bin")), data);
    });

  test("removing a kept file removes it from the storage", () => {
    const { storage, vfs } = fresh();
    vfs.write("/data/prefs.json", bytes("{}"));
    assert.ok(vfs.remove("/data/prefs.json"));
    assert.equal(stored(storage, "/data/prefs.json"), null);
    assert.equal(vfs.remove("/data/prefs.json"), false);
  });
});

describe("the bundle's files", () => {
  test("read-only: not written, removed or renamed over", () => {
    const { vfs } = fresh();
    assert.ok(vfs.isReadOnly("/config/app.json"));
    assert.equal(vfs.write("/config/app.json", bytes("{}")), false);
    assert.equal(vfs.remove("/config/app.json"), false);
    assert.equal(text(vfs.read("/config/app.json")), '{"a":1}');
  });

  test("a picture reads as its header, at its real size; a sound only has a size", () => {
    const { vfs } = fresh();
    assert.deepEqual(Array.from(vfs.read("/assets/art/stone.png")), PNG_HEAD);
    assert.equal(vfs.size("/assets/art/stone.png"), 5000);
    assert.equal(vfs.size("/assets/sound/click.wav"), 300);
    assert.equal(vfs.read("/assets/sound/click.wav").length, 0);
  });

  test("their folders exist", () => {
    const { vfs } = fresh();
    for (const d of ["/", "/assets", "/assets/art", "/assets/sound", "/config", "/data", "/cache"]) assert.ok(vfs.isDir(d), d);
    assert.equal(vfs.isDir("/assets/art/stone.png"), false);
    assert.equal(vfs.mkdir("/assets/art"), false);
    assert.ok(vfs.mkdir("/cache/shots"));
    assert.ok(vfs.isDir("/cache/shots"));
  });
});

test("paths fold . and .. and never climb above the root", () => {
  const cases = [["data/prefs.json", "/data/prefs.json"], ["./data/./x/../prefs.json", "/data/prefs.json"],
    ["../../etc/passwd", "/etc/passwd"], ["//data//", "/data"], ["", "/"]];
  for (const [rel, abs] of cases) assert.equal(normalize(rel), abs, rel);
});
