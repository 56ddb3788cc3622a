// What leaves the game: the share sheet (Web Share, or the clipboard and the game's own
// notice), and addresses opened in a new tab.
import { running, str } from "./state.js";

export function makeShare({ state, wake, nav = navigator, win = window }) {
  async function share(message, link, imagePath) {
    const text = link ? (message ? message + "\n" + link : link) : message;
    const bytes = imagePath ? state.vfs.read(imagePath) : null;
    try {
      if (nav.share) {
        const data = { text: message, url: link || undefined };
        if (bytes && bytes.length) {
          const file = new File([bytes], imagePath.split("/").pop(), { type: "image/png" });
          if (nav.canShare && nav.canShare({ files: [file] })) data.files = [file];
        }
        await nav.share(data);
        return;
      }
    } catch (e) {
      if (e && e.name === "AbortError") return;  // the player closed the sheet
    }
    let copied = false;
    try { await nav.clipboard.writeText(text); copied = true; }
    catch (e) { console.warn("clipboard: " + e); }
    // The game says so on its screen, in its language, as on the desktop.
    if (running(state)) wake(), state.exports.tr_web_share_copied(copied ? 1 : 0);
  }

  const imports = {
    open_url(p, n) { win.open(str(state, p, n), "_blank", "noopener"); },
    share(mp, mn, lp, ln, ip, inn) { share(str(state, mp, mn), str(state, lp, ln), str(state, ip, inn)); },
  };
  return { imports, share };
}
