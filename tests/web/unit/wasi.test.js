// The WASI calls the game's C library makes, through a small C-library-like wrapper that
// lays its arguments out in a real wasm memory as the game's would be.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { STORE_PREFIX, Vfs } from "../../../web/host/vfs.js";
import { E, Wasi, WasiExit } from "../../../web/host/wasi.js";
import { MemoryStorage } from "./fixtures.js";

const O = { CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 };
const RIGHT_WRITE = 0x40n;
const APPEND = 1;
const enc = new TextEncoder(), dec = new TextDecoder();

function setUp({ args = [] } = {}) {
  const storage = new MemoryStorage();
  const bundle = { text: { "/config/app.json": "{}" }, heads: {}, sizes: { "/assets/art/board.png": 4096 } };
  const vfs = new Vfs(bundle, storage);
  const lines = [];
  const wasi = new Wasi(vfs, { args, onLine: (line, fd) => lines.push([fd, line]) });
  const memory = new WebAssembly.Memory({ initial: 4 });
  wasi.setMemory(memory);
  const w = wasi.imports();
  const view = () => new DataView(memory.buffer);
  let top = 64;
  const alloc = (n) => { const p = top; top += (n + 7) & ~7; return p; };
  const put = (bytes) => { const p = alloc(bytes.length); new Uint8Array(memory.buffer).set(bytes, p); return [p, bytes.length]; };
  const out = alloc(8);
  const c = {
    storage, vfs, lines, w, memory,
    // [errno, fd]
    open(path, oflags = 0, { write = false, fdflags = 0 } = {}) {
      const [p, n] = put(enc.encode(path));
      const rc = w.path_open(3, 0, p, n, oflags, write ? RIGHT_WRITE : 0n, 0n, fdflags, out);
      return [rc, view().getUint32(out, true)];
    },
    write(fd, ...chunks) {
      const iovs = alloc(8 * chunks.length);
      chunks.forEach((s, i) => {
        const [p, n] = put(typeof s === "string" ? enc.encode(s) : s);
        view().setUint32(iovs + 8 * i, p, true);
        view().setUint32(iovs + 8 * i + 4, n, true);
      });
      const rc = w.fd_write(fd, iovs, chunks.length, out);
      return [rc, view().getUint32(out, true)];
    },
    // [errno, text read]
    read(fd, len) {
      const buf = alloc(len), iov = alloc(8);
      view().setUint32(iov, buf, true);
      view().setUint32(iov + 4, len, true);
      const rc = w.fd_read(fd, iov, 1, out);
      return [rc, dec.decode(new Uint8Array(memory.buffer, buf, view().getUint32(out, true)))];
    },
    seek(fd, offset, whence) {
      const rc = w.fd_seek(fd, BigInt(offset), whence, out);
      return [rc, Number(view().getBigUint64(out, true))];
    },
    close: (fd) => w.fd_close(fd),
    path(name, ...paths) {
      const ptrs = paths.flatMap((s) => put(enc.encode(s)));
      if (name === "path_rename") return w.path_rename(3, ptrs[0], ptrs[1], 3, ptrs[2], ptrs[3]);
      return w[name](3, ptrs[0], ptrs[1]);
    },
    // [errno, filetype, size]
    stat(path) {
      const [p, n] = put(enc.encode(path));
      const buf = alloc(64);
      const rc = w.path_filestat_get(3, 0, p, n, buf);
      return [rc, view().getUint8(buf + 16), Number(view().getBigUint64(buf + 32, true))];
    },
    slurp(path) {
      const [rc, fd] = c.open(path);
      assert.equal(rc, E.SUCCESS, "open " + path);
      const [, t] = c.read(fd, 4096);
      c.close(fd);
      return t;
    },
  };
  return c;
}

describe("files", () => {
  test("a file written is stored when it is closed, not before", () => {
    const c = setUp();
    const [rc, fd] = c.open("/data/prefs.json", O.CREAT | O.TRUNC, { write: true });
    assert.equal(rc, E.SUCCESS);
    assert.deepEqual(c.write(fd, '{"a":', "1}"), [E.SUCCESS, 7]);
    assert.notEqual(c.storage.getItem(STORE_PREFIX + "/data/prefs.json"), '{"a":1}');
    assert.equal(c.close(fd), E.SUCCESS);
    assert.equal(c.storage.getItem(STORE_PREFIX + "/data/prefs.json"), '{"a":1}');
    assert.equal(c.slurp("/data/prefs.json"), '{"a":1}');
  });

  test("a save the storage refuses fails at close, so the game knows it is not kept", () => {
    const c = setUp();
    const [, fd] = c.open("/data/prefs.json.tmp", O.CREAT, { write: true });
    c.write(fd, "{}");
    assert.equal(c.close(fd), E.SUCCESS);  // aside copies live in memory
    const [, fd2] = c.open("/data/prefs.json", O.CREAT, { write: true });
    c.write(fd2, "{}");
    c.storage.refuse = true;
    assert.equal(c.close(fd2), E.IO);
    assert.equal(c.path("path_rename", "/data/prefs.json.tmp", "/data/prefs.json"), E.IO);
  });

  test("append, seek and a read past the end", () => {
    const c = setUp();
    const [, fd] = c.open("/data/analytics.log", O.CREAT, { write: true });
    c.write(fd, "one\n");
    c.close(fd);
    const [, fa] = c.open("/data/analytics.log", 0, { write: true, fdflags: APPEND });
    c.seek(fa, 0, 0);
    c.write(fa, "two\n");  // at the end, wherever the position was
    c.close(fa);
    assert.equal(c.slurp("/data/analytics.log"), "one\ntwo\n");
    const [, fr] = c.open("/data/analytics.log");
    assert.deepEqual(c.seek(fr, 0, 2), [E.SUCCESS, 8]);
    assert.deepEqual(c.read(fr, 10), [E.SUCCESS, ""]);
    assert.deepEqual(c.seek(fr, -4, 1), [E.SUCCESS, 4]);
    assert.deepEqual(c.read(fr, 10), [E.SUCCESS, "two\n"]);
    assert.deepEqual(c.seek(fr, -1, 0)[0], E.INVAL);
  });

  test("truncating open starts empty; a plain one keeps what was there", () => {
    const c = setUp();
    c.vfs.write("/data/a.txt", enc.encode("abcdef"));
    const [, fd] = c.open("/data/a.txt", 0, { write: true });
    c.write(fd, "XY");
    c.close(fd);
    assert.equal(c.slurp("/data/a.txt"), "XYcdef");
    const [, ft] = c.open("/data/a.txt", O.TRUNC, { write: true });
    c.write(ft, "z");
    c.close(ft);
    assert.equal(c.slurp("/data/a.txt"), "z");
  });

  test("creating a file that exists, not exclusively, opens it as it is", () => {
    const c = setUp();
    c.vfs.write("/data/a.txt", enc.encode("kept"));
    const [rc, fd] = c.open("/data/a.txt", O.CREAT, { write: true });
    assert.equal(rc, E.SUCCESS);
    c.close(fd);
    assert.equal(c.slurp("/data/a.txt"), "kept");
  });

  test("rename and unlink", () => {
    const c = setUp();
    c.vfs.write("/data/prefs.json.tmp", enc.encode("new"));
    assert.equal(c.path("path_rename", "/data/prefs.json.tmp", "/data/prefs.json"), E.SUCCESS);
    assert.equal(c.slurp("/data/prefs.json"), "new");
    assert.equal(c.stat("/data/prefs.json.tmp")[0], E.NOENT);
    assert.equal(c.path("path_unlink_file", "/data/prefs.json"), E.SUCCESS);
    assert.equal(c.storage.getItem(STORE_PREFIX + "/data/prefs.json"), null);
  });

  test("sizes: a bundle picture at its real size, a folder as a folder", () => {
    const c = setUp();
    assert.deepEqual(c.stat("/assets/art/board.png"), [E.SUCCESS, 4, 4096]);
    assert.deepEqual(c.stat("assets/art")[0], E.SUCCESS);
    assert.equal(c.stat("assets/art")[1], 3);
  });
});

describe("errors", () => {
  const cases = [
    ["open a missing file", (c) => c.open("/data/none.json")[0], E.NOENT],
    ["create one that exists, exclusively", (c) => c.open("/config/app.json", O.CREAT | O.EXCL)[0], E.EXIST],
    ["create in a missing folder", (c) => c.open("/data/no/such.json", O.CREAT)[0], E.NOENT],
    ["write over a bundle file", (c) => c.open("/config/app.json", O.TRUNC)[0], E.ROFS],
    ["open for writing a bundle file", (c) => c.open("/config/app.json", 0, { write: true })[0], E.ROFS],
    ["open a file as a folder", (c) => c.open("/config/app.json", O.DIRECTORY)[0], E.NOTDIR],
    ["open a missing folder", (c) => c.open("/nowhere", O.DIRECTORY)[0], E.NOENT],
    ["read a folder", (c) => c.read(c.open("/data", O.DIRECTORY)[1], 4)[0], E.ISDIR],
    ["read a closed descriptor", (c) => c.read(99, 4)[0], E.BADF],
    ["write a closed descriptor", (c) => c.write(99, "x")[0], E.BADF],
    ["close it", (c) => c.close(99), E.BADF],
    ["rename a missing file", (c) => c.path("path_rename", "/data/a", "/data/b"), E.NOENT],
    ["unlink a missing file", (c) => c.path("path_unlink_file", "/data/none"), E.NOENT],
    ["unlink a folder", (c) => c.path("path_unlink_file", "/data"), E.ISDIR],
    ["make a folder that exists", (c) => c.path("path_create_directory", "/data"), E.EXIST],
    ["a call the game never makes", (c) => c.w.sock_accept(3, 0, 0), E.NOSYS],
  ];
  for (const [what, call, errno] of cases) test(what, () => assert.equal(call(setUp()), errno));

  test("exit is thrown with its code", () => {
    assert.throws(() => setUp().w.proc_exit(3), (e) => e instanceof WasiExit && e.code === 3);
  });
});

test("stdout and stderr come out as whole lines, each on its own stream", () => {
  const c = setUp();
  c.write(1, "ab", "c\nd");
  c.write(2, "warn\n");
  c.write(1, "e\n\n");
  assert.deepEqual(c.lines, [[1, "abc"], [2, "warn"], [1, "de"], [1, ""]]);
});

test("the command line, as argc/argv", () => {
  const args = ["--screen", "1080x1920", "ゲーム"];
  const c = setUp({ args });
  const v = new DataView(c.memory.buffer);
  assert.equal(c.w.args_sizes_get(8, 12), E.SUCCESS);
  assert.equal(v.getUint32(8, true), 3);
  const size = v.getUint32(12, true);
  assert.equal(size, args.reduce((n, a) => n + enc.encode(a).length + 1, 0));
  assert.equal(c.w.args_get(1000, 2000), E.SUCCESS);
  const got = [0, 1, 2].map((i) => {
    const p = v.getUint32(1000 + 4 * i, true);
    const bytes = new Uint8Array(c.memory.buffer, p);
    return dec.decode(bytes.subarray(0, bytes.indexOf(0)));
  });
  assert.deepEqual(got, args);
});
