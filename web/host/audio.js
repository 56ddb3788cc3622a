// The game's sounds through Web Audio. Browsers let sound start only from a gesture: the
// first tap opens the context and starts the loops asked for before it.
import { str } from "./state.js";

export function makeSound({ AudioContext = globalThis.AudioContext, fetch = (...a) => globalThis.fetch(...a) } = {}) {
  let ac = null, gainAll = null, allowed = false, nextVoice = 1;
  const buffers = new Map(), voices = new Map();

  function load(path) {
    if (!buffers.has(path))
      buffers.set(path, fetch(path.replace(/^\//, "")).then((r) => r.arrayBuffer()).then((b) => ac.decodeAudioData(b)).catch(() => null));
    return buffers.get(path);
  }

  function start(v) {
    if (!ac || v.node || !v.wanted) return;
    load(v.path).then((buf) => {
      if (!buf || !v.wanted || v.node) return;
      const src = ac.createBufferSource();
      src.buffer = buf;
      src.loop = v.loop;
      v.gain = ac.createGain();
      v.gain.gain.value = v.vol;
      src.connect(v.gain).connect(gainAll);
      src.onended = () => { if (!v.loop) v.wanted = false; };
      src.start();
      v.node = src;
    });
  }

  const sound = {
    unlock() {
      if (allowed) return;
      allowed = true;
      try {
        // The desktop's 46 ms buffers: the browser's default of 10 ms wakes its audio threads
        // four times as often (a tenth of a move's CPU, and most of the board's at rest).
        ac = new AudioContext({ latencyHint: 0.046 });
        gainAll = ac.createGain();
        gainAll.connect(ac.destination);
        ac.resume();
        for (const v of voices.values()) if (v.loop) start(v);
      } catch (e) { console.error("no Web Audio: " + e); }
    },
    play(path, vol, loop) {
      const id = nextVoice++;
      const v = { path, vol, loop, wanted: true, node: null, gain: null };
      voices.set(id, v);
      if (ac) start(v);
      else if (!loop) v.wanted = false;  // a click before the first tap is not kept for later
      return id;
    },
    stop(id) {
      const v = voices.get(id);
      if (!v) return;
      v.wanted = false;
      if (v.node) try { v.node.stop(); } catch (e) {}
      voices.delete(id);
    },
    playing(id) { const v = voices.get(id); return !!v && v.wanted; },
    volume(id, vol) { const v = voices.get(id); if (!v) return; v.vol = vol; if (v.gain) v.gain.gain.value = vol; },
  };
  return sound;
}

export function soundImports(state, sound) {
  return {
    audio_play(p, n, volume, loop) { return sound.play(str(state, p, n), volume, !!loop); },
    audio_stop(v) { sound.stop(v); },
    audio_playing(v) { return sound.playing(v) ? 1 : 0; },
    audio_volume(v, vol) { sound.volume(v, vol); },
  };
}
