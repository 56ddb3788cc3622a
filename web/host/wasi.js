// The WASI preview1 calls the game's C library makes, over the Vfs: one preopened root "/",
// stdout and stderr as lines to the console (and to `lines` for the page's tests), the
// clocks and the browser's random source. What the game never calls answers ENOSYS.
import { normalize, parent } from "./vfs.js";

export const E = { SUCCESS: 0, BADF: 8, EXIST: 20, INVAL: 28, IO: 29, ISDIR: 31, NOENT: 44, NOSYS: 52, NOTDIR: 54, NOTEMPTY: 55, ROFS: 69 };
const FILETYPE = { CHAR: 2, DIR: 3, FILE: 4 };
const OFLAGS = { CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 };
const FDFLAGS_APPEND = 1;

export class Wasi {
  constructor(vfs, { args = [], onLine = () => {} } = {}) {
    this.vfs = vfs;
    this.args = args;
    this.onLine = onLine;
    this.memory = null;
    this.fds = new Map();
    this.nextFd = 4;
    this.partial = { 1: "", 2: "" };
    this.decoder = new TextDecoder();
  }

  setMemory(m) { this.memory = m; }
  view() { return new DataView(this.memory.buffer); }
  bytes() { return new Uint8Array(this.memory.buffer); }
  str(ptr, len) { return this.decoder.decode(this.bytes().subarray(ptr, ptr + len)); }

  writeStd(fd, data) {
    const text = this.partial[fd] + this.decoder.decode(data);
    const parts = text.split("\n");
    this.partial[fd] = parts.pop();
    for (const line of parts) this.onLine(line, fd);
  }

  commit(f) {
    if (!f.dirty) return true;
    f.dirty = false;
    return this.vfs.write(f.path, f.data.slice(0, f.size));
  }

  imports() {
    const self = this;
    const wasi = {
      args_sizes_get(countPtr, sizePtr) {
        const enc = new TextEncoder();
        const v = self.view();
        v.setUint32(countPtr, self.args.length, true);
        v.setUint32(sizePtr, self.args.reduce((n, a) => n + enc.encode(a).length + 1, 0), true);
        return E.SUCCESS;
      },
      args_get(argvPtr, bufPtr) {
        const enc = new TextEncoder();
        const v = self.view();
        let at = bufPtr;
        self.args.forEach((a, i) => {
          v.setUint32(argvPtr + 4 * i, at, true);
          const b = enc.encode(a);
          self.bytes().set(b, at);
          self.bytes()[at + b.length] = 0;
          at += b.length + 1;
        });
        return E.SUCCESS;
      },
      environ_sizes_get(countPtr, sizePtr) {
        self.view().setUint32(countPtr, 0, true);
        self.view().setUint32(sizePtr, 0, true);
        return E.SUCCESS;
      },
      environ_get() { return E.SUCCESS; },
      clock_res_get(id, resPtr) {
        self.view().setBigUint64(resPtr, 1000n, true);
        return E.SUCCESS;
      },
      clock_time_get(id, precision, timePtr) {
        const ns = id === 0 ? BigInt(Date.now()) * 1000000n : BigInt(Math.round(performance.now() * 1e6));
        self.view().setBigUint64(timePtr, ns, true);
        return E.SUCCESS;
      },
      random_get(ptr, len) {
        for (let at = 0; at < len; at += 65536) crypto.getRandomValues(self.bytes().subarray(ptr + at, ptr + Math.min(len, at + 65536)));
        return E.SUCCESS;
      },
      proc_exit(code) { throw new WasiExit(code); },
      sched_yield() { return E.SUCCESS; },

      fd_prestat_get(fd, bufPtr) {
        if (fd !== 3) return E.BADF;
        const v = self.view();
        v.setUint8(bufPtr, 0);
        v.setUint32(bufPtr + 4, 1, true);
        return E.SUCCESS;
      },
      fd_prestat_dir_name(fd, pathPtr, len) {
        if (fd !== 3) return E.BADF;
        self.bytes()[pathPtr] = "/".charCodeAt(0);
        return E.SUCCESS;
      },
      fd_fdstat_get(fd, bufPtr) {
        const v = self.view();
        let type;
        if (fd <= 2) type = FILETYPE.CHAR;
        else if (fd === 3) type = FILETYPE.DIR;
        else if (self.fds.has(fd)) type = self.fds.get(fd).dir ? FILETYPE.DIR : FILETYPE.FILE;
        else return E.BADF;
        v.setUint8(bufPtr, type);
        v.setUint16(bufPtr + 2, 0, true);
        v.setBigUint64(bufPtr + 8, 0xffffffffffffffffn, true);
        v.setBigUint64(bufPtr + 16, 0xffffffffffffffffn, true);
        return E.SUCCESS;
      },
      fd_fdstat_set_flags() { return E.SUCCESS; },
      fd_filestat_get(fd, bufPtr) {
        if (fd <= 2) return self.filestat(bufPtr, FILETYPE.CHAR, 0);
        if (fd === 3) return self.filestat(bufPtr, FILETYPE.DIR, 0);
        const f = self.fds.get(fd);
        if (!f) return E.BADF;
        return self.filestat(bufPtr, f.dir ? FILETYPE.DIR : FILETYPE.FILE, f.dir ? 0 : f.size);
      },
      path_filestat_get(fd, flags, pathPtr, pathLen, bufPtr) {
        const p = normalize(self.str(pathPtr, pathLen));
        if (self.vfs.isDir(p)) return self.filestat(bufPtr, FILETYPE.DIR, 0);
        if (!self.vfs.exists(p)) return E.NOENT;
        return self.filestat(bufPtr, FILETYPE.FILE, self.vfs.size(p));
      },
      path_open(dirFd, dirFlags, pathPtr, pathLen, oflags, rightsBase, rightsInh, fdflags, fdPtr) {
        const p = normalize(self.str(pathPtr, pathLen));
        const isDir = self.vfs.isDir(p);
        if (oflags & OFLAGS.DIRECTORY) {
          if (!isDir) return self.vfs.exists(p) ? E.NOTDIR : E.NOENT;
        }
        let data, size;
        if (isDir) {
          data = new Uint8Array(0), size = 0;
        } else {
          const exists = self.vfs.exists(p);
          if (exists && (oflags & OFLAGS.EXCL) && (oflags & OFLAGS.CREAT)) return E.EXIST;
          if (!exists && !(oflags & OFLAGS.CREAT)) return E.NOENT;
          if (!exists && !self.vfs.isDir(parent(p))) return E.NOENT;
          const writes = (oflags & (OFLAGS.CREAT | OFLAGS.TRUNC)) !== 0 || (BigInt(rightsBase) & 0x40n) !== 0n;
          if (writes && self.vfs.isReadOnly(p)) return E.ROFS;
          const old = exists && !(oflags & OFLAGS.TRUNC) ? self.vfs.read(p) : new Uint8Array(0);
          data = new Uint8Array(old.length);
          data.set(old);
          size = old.length;
          if (!exists) self.vfs.write(p, new Uint8Array(0));
        }
        const fd = self.nextFd++;
        self.fds.set(fd, { path: p, dir: isDir, data, size, pos: 0, dirty: false, append: (fdflags & FDFLAGS_APPEND) !== 0 });
        self.view().setUint32(fdPtr, fd, true);
        return E.SUCCESS;
      },
      fd_close(fd) {
        const f = self.fds.get(fd);
        if (!f) return fd <= 3 ? E.SUCCESS : E.BADF;
        self.fds.delete(fd);
        return self.commit(f) ? E.SUCCESS : E.IO;
      },
      fd_sync(fd) {
        const f = self.fds.get(fd);
        if (!f) return fd <= 3 ? E.SUCCESS : E.BADF;
        return self.commit(f) ? E.SUCCESS : E.IO;
      },
      fd_datasync(fd) { return wasi.fd_sync(fd); },
      fd_seek(fd, offset, whence, newPtr) {
        const f = self.fds.get(fd);
        if (!f) return fd <= 2 ? E.INVAL : E.BADF;
        const off = Number(offset);
        const base = whence === 0 ? 0 : whence === 1 ? f.pos : f.size;
        if (base + off < 0) return E.INVAL;
        f.pos = base + off;
        self.view().setBigUint64(newPtr, BigInt(f.pos), true);
        return E.SUCCESS;
      },
      fd_tell(fd, newPtr) { return wasi.fd_seek(fd, 0n, 1, newPtr); },
      fd_read(fd, iovs, iovsLen, nreadPtr) {
        const f = self.fds.get(fd);
        const v = self.view();
        if (fd === 0) { v.setUint32(nreadPtr, 0, true); return E.SUCCESS; }
        if (!f) return E.BADF;
        if (f.dir) return E.ISDIR;
        let n = 0;
        for (let i = 0; i < iovsLen; i++) {
          const buf = v.getUint32(iovs + 8 * i, true), len = v.getUint32(iovs + 8 * i + 4, true);
          const take = Math.max(0, Math.min(len, f.size - f.pos));
          self.bytes().set(f.data.subarray(f.pos, f.pos + take), buf);
          f.pos += take;
          n += take;
          if (take < len) break;
        }
        v.setUint32(nreadPtr, n, true);
        return E.SUCCESS;
      },
      fd_write(fd, iovs, iovsLen, nwrittenPtr) {
        const v = self.view();
        let n = 0;
        const chunks = [];
        for (let i = 0; i < iovsLen; i++) {
          const buf = v.getUint32(iovs + 8 * i, true), len = v.getUint32(iovs + 8 * i + 4, true);
          chunks.push(self.bytes().slice(buf, buf + len));
          n += len;
        }
        if (fd === 1 || fd === 2) {
          for (const c of chunks) self.writeStd(fd, c);
        } else {
          const f = self.fds.get(fd);
          if (!f) return E.BADF;
          if (f.dir) return E.ISDIR;
          if (f.append) f.pos = f.size;
          for (const c of chunks) {
            const end = f.pos + c.length;
            if (end > f.data.length) {
              const grown = new Uint8Array(Math.max(end, f.data.length * 2, 256));
              grown.set(f.data.subarray(0, f.size));
              f.data = grown;
            }
            f.data.set(c, f.pos);
            f.pos = end;
            f.size = Math.max(f.size, end);
          }
          f.dirty = true;
        }
        self.view().setUint32(nwrittenPtr, n, true);
        return E.SUCCESS;
      },
      path_rename(fd, oldPtr, oldLen, newFd, newPtr, newLen) {
        const from = normalize(self.str(oldPtr, oldLen)), to = normalize(self.str(newPtr, newLen));
        if (!self.vfs.exists(from)) return E.NOENT;
        return self.vfs.rename(from, to) ? E.SUCCESS : E.IO;
      },
      path_unlink_file(fd, pathPtr, pathLen) {
        const p = normalize(self.str(pathPtr, pathLen));
        if (self.vfs.isDir(p)) return E.ISDIR;
        return self.vfs.remove(p) ? E.SUCCESS : E.NOENT;
      },
      path_create_directory(fd, pathPtr, pathLen) {
        const p = normalize(self.str(pathPtr, pathLen));
        return self.vfs.mkdir(p) ? E.SUCCESS : E.EXIST;
      },
      path_remove_directory() { return E.NOTEMPTY; },
      poll_oneoff() { return E.NOSYS; },
    };
    return new Proxy(wasi, { get: (t, k) => (k in t ? t[k] : () => E.NOSYS) });
  }

  filestat(ptr, type, size) {
    const v = this.view();
    for (let i = 0; i < 64; i += 8) v.setBigUint64(ptr + i, 0n, true);
    v.setUint8(ptr + 16, type);
    v.setBigUint64(ptr + 24, 1n, true);
    v.setBigUint64(ptr + 32, BigInt(size), true);
    return E.SUCCESS;
  }
}

export class WasiExit extends Error {
  constructor(code) { super("exit " + code); this.code = code; }
}

