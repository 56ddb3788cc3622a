// The game's storage: its data folder in the page's localStorage (vfs.js), owned by one
// tab at a time, as one copy owns a data folder on the desktop. A second tab says so and
// starts once the first is gone.
import { Vfs } from "./vfs.js";

export const LOCK = "tamble-reversi-storage";
let release = () => {};

// True when this page now owns the storage (until it lets it go, or goes); false when
// another tab does. Without Web Locks there is no other tab to ask: it owns it.
export function ownStorage(locks = navigator.locks) {
  if (!locks) return Promise.resolve(true);
  return new Promise((resolve) => {
    locks.request(LOCK, { ifAvailable: true }, (lock) => {
      resolve(!!lock);
      return lock ? new Promise((done) => { release = done; }) : undefined;
    });
  });
}

// The game has quit and stored all it had: a tab waiting for the storage may start now.
export function releaseStorage() {
  release();
  release = () => {};
}

// Runs `then` once the tab that owns the storage is gone.
export function whenStorageFree(then, locks = navigator.locks) {
  locks.request(LOCK, () => then());
}

export function openStorage(bundle, localStorage, onError) {
  const vfs = new Vfs(bundle, localStorage);
  vfs.onStorageError = onError;
  return vfs;
}
