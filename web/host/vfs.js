// The file system the wasm module sees through WASI. Three kinds of files:
//   /assets/..., /config/app.json  read-only, from bundle.json (templates and settings whole,
//                                  pictures as their header, every file's size);
//   /data/...                      the game's data folder, kept in localStorage, one key a
//                                  file, text as it is (prefs.json stays readable JSON);
//                                  pictures and temporary files only in memory;
//   anything else (/cache, ...)    in memory for this page's life.
// A rename is one storage write, so the game's write-aside-then-rename stays atomic.
export const STORE_PREFIX = "tamble-reversi:";
const BINARY_MARK = "\u0000base64:";

export class Vfs {
  constructor(bundle, storage) {
    this.storage = storage;
    this.readOnly = new Map();     // path -> Uint8Array (may be only the head)
    this.sizes = new Map();        // path -> real size of read-only files
    this.memory = new Map();       // path -> Uint8Array
    this.dirs = new Set(["/", "/assets", "/config", "/data", "/cache"]);
    this.onStorageError = null;
    const enc = new TextEncoder();
    for (const [p, t] of Object.entries(bundle.text)) this.readOnly.set(p, enc.encode(t));
    for (const [p, b] of Object.entries(bundle.heads)) this.readOnly.set(p, Uint8Array.from(atob(b), (c) => c.charCodeAt(0)));
    for (const [p, n] of Object.entries(bundle.sizes)) {
      this.sizes.set(p, n);
      if (!this.readOnly.has(p)) this.readOnly.set(p, new Uint8Array(0));
      for (let d = parent(p); d !== "/"; d = parent(d)) this.dirs.add(d);
    }
  }

  persistent(path) {
    return path.startsWith("/data/") && !/\.(png|tmp)$/.test(path);
  }

  isDir(path) {
    if (this.dirs.has(path)) return true;
    return false;
  }

  exists(path) {
    return this.isDir(path) || this.readOnly.has(path) || this.memory.has(path) ||
      (this.persistent(path) && this.storage.getItem(STORE_PREFIX + path) !== null);
  }

  isReadOnly(path) {
    return this.readOnly.has(path);
  }

  size(path) {
    if (this.sizes.has(path)) return this.sizes.get(path);
    const d = this.read(path);
    return d ? d.length : 0;
  }

  read(path) {
    if (this.readOnly.has(path)) return this.readOnly.get(path);
    if (this.memory.has(path)) return this.memory.get(path);
    if (!this.persistent(path)) return null;
    const v = this.storage.getItem(STORE_PREFIX + path);
    if (v === null) return null;
    if (v.startsWith(BINARY_MARK)) return Uint8Array.from(atob(v.slice(BINARY_MARK.length)), (c) => c.charCodeAt(0));
    return new TextEncoder().encode(v);
  }

  // False when the storage refused (full, or off).
  write(path, bytes) {
    if (this.readOnly.has(path)) return false;
    if (!this.persistent(path)) {
      this.memory.set(path, bytes);
      return true;
    }
    let value;
    try {
      value = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
      if (value.startsWith("\u0000")) throw new Error("looks binary");
    } catch (e) {
      let s = "";
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      value = BINARY_MARK + btoa(s);
    }
    try {
      this.storage.setItem(STORE_PREFIX + path, value);
      return true;
    } catch (e) {
      if (this.onStorageError) this.onStorageError(path, e);
      return false;
    }
  }

  remove(path) {
    if (this.readOnly.has(path)) return false;
    const had = this.exists(path);
    this.memory.delete(path);
    if (this.persistent(path)) this.storage.removeItem(STORE_PREFIX + path);
    return had;
  }

  rename(from, to) {
    const data = this.read(from);
    if (data === null || this.readOnly.has(from)) return false;
    if (!this.write(to, data)) return false;
    this.remove(from);
    return true;
  }

  mkdir(path) {
    if (this.exists(path)) return false;
    this.dirs.add(path);
    return true;
  }
}

export function parent(p) {
  const i = p.lastIndexOf("/");
  return i <= 0 ? "/" : p.slice(0, i);
}

// Joins a path relative to the root preopen and folds "." and "..".
export function normalize(rel) {
  const out = [];
  for (const part of rel.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") out.pop();
    else out.push(part);
  }
  return "/" + out.join("/");
}
