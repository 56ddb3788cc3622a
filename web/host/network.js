// The game's HTTP requests through fetch, answered with what the desktop's client says: the
// status and body, and "" on success, else the transport failure's text or the status line
// of an error answer, so the game's start-up checks read one failure the same everywhere.
import { enc, str, withBytes } from "./state.js";

export const TIMED_OUT = "Timeout was reached";
export const NO_CONNECTION = "Couldn't connect to server";

// What an answer that came says went wrong: "" for a 2xx, else its status line.
export function answerError(res) {
  return res.ok ? "" : `HTTP/1.1 ${res.status} ${res.statusText}`.trimEnd();
}

export function makeNetwork({
  state, wake, fetch = (...a) => globalThis.fetch(...a),
  setTimer = (f, ms) => setTimeout(f, ms), clearTimer = (t) => clearTimeout(t),
}) {
  function answer(id, status, text, error) {
    if (!state.exports) return;
    wake();
    const t = enc.encode(text), e = enc.encode(error);
    withBytes(state, [t, e], ([tp, ep]) => state.exports.tr_web_http_done(id, status, tp, t.length, ep, e.length));
  }

  const imports = {
    http_start(id, mp, mn, up, un, bp, bn, timeoutMs) {
      const method = str(state, mp, mn), url = str(state, up, un), body = bn ? str(state, bp, bn) : undefined;
      const opts = { method, cache: "no-store" };
      if (method === "POST") {
        opts.body = body ?? "";
        opts.headers = { "Content-Type": "application/x-www-form-urlencoded" };
      }
      let timedOut = false;
      const ctl = new AbortController();
      opts.signal = ctl.signal;
      const timer = timeoutMs > 0 ? setTimer(() => { timedOut = true; ctl.abort(); }, timeoutMs) : null;
      const done = (status, text, error) => {
        if (timer !== null) clearTimer(timer);
        answer(id, status, text, error);
      };
      fetch(url, opts).then(async (res) => {
        const text = await res.text();
        done(res.status, text, answerError(res));
      }).catch(() => done(0, "", timedOut ? TIMED_OUT : NO_CONNECTION));
    },
  };
  return { imports };
}
