#!/usr/bin/env python3
"""The browser build as a screen reader has it, in headless Chromium: the page's
accessibility tree (Accessibility.getFullAXTree) and nothing else, no coordinates.

  - a whole game played through the tree alone, in Japanese and in English: from the title's
    start button through the settings (every finished game opens its squares), the stage
    select and the board's grid, each move made by activating a cell said to be playable, to
    the result; the live region says each of the player's moves, the result's text is the
    last board's count, and the stored record is the last board's white cells;
  - the keyboard: Tab reaches the mirrored controls and the game's focus ring follows, Enter
    taps, a column letter and a row digit make a move;
  - the no-network alert as an alert dialog with its text, its button focused; the web page
    panel's frame named by its title, its close button reachable;
  - the mirror draws nothing (the page's picture with and without it is the same), the page
    may be zoomed and the game keeps its screen, and with reduced motion the page's spinner
    rests.

TR_A11Y_LANGUAGES=en runs the English half alone (both by default).

usage: a11y_test.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI
Exits 77 (skipped) only when Chromium is not installed."""
import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import SEED, CdpError, Failure, Game, Page, Session, check, game_args  # noqa: E402

SPEED = 8

# The words of each language the test looks for.
WORDS = {
    "ja": {"start": "スタート", "settings": "せってい", "save_group": "負けてもマスを開ける", "on": "オン",
           "back": "もどる", "play": "ゲームスタート", "stage1": r"ステージ 1、(\d+)/64 マス ひらいた",
           "playable": "ここに おけます", "white": "しろ（あなた）", "black": "くろ（あいて）",
           "move": "あなた：%s、", "result": r"^(あなたの かち！|ざんねん…まけ|ひきわけ) あなた (\d+)、あいて (\d+)$",
           "result_heading": "けっか", "to_stages": "ステージへ", "privacy": "プライバシーポリシー", "close": "とじる",
           "turn": "あなたの ばんです", "board": "ばんめん"},
    "en": {"start": "Start", "settings": "Settings", "save_group": "Open squares even after a loss", "on": "On",
           "back": "Back", "play": "Start a game", "stage1": r"Stage 1, (\d+) of 64 squares opened",
           "playable": "you can play here", "white": "white (yours)", "black": "black (the computer's)",
           "move": "You: %s, ", "result": r"^(You won!|You lost|A draw) You (\d+), computer (\d+)$",
           "result_heading": "Result", "to_stages": "To the stages", "privacy": "Privacy policy", "close": "Close",
           "turn": "Your turn", "board": "Board"},
}


class Tree:
    """The page's accessibility tree, and activating what it holds through the DOM."""

    def __init__(self, page):
        self.p = page
        page.cmd("Accessibility.enable")
        page.cmd("DOM.enable")

    def nodes(self):
        all_nodes = self.p.cmd("Accessibility.getFullAXTree")["nodes"]
        self.by_id = {n["nodeId"]: n for n in all_nodes}
        return [n for n in all_nodes if not n.get("ignored")]

    @staticmethod
    def role(n):
        return n.get("role", {}).get("value")

    @staticmethod
    def name(n):
        return n.get("name", {}).get("value", "")

    @staticmethod
    def prop(n, key):
        for p in n.get("properties", []):
            if p["name"] == key:
                return p["value"].get("value")
        return None

    def find(self, role, name=None, match=None, nodes=None):
        for n in nodes if nodes is not None else self.nodes():
            if self.role(n) == role and (name is None or self.name(n) == name) and (
                    match is None or re.search(match, self.name(n))):
                return n
        return None

    def wait(self, role, name=None, match=None, timeout=30, what=None):
        deadline = time.monotonic() + timeout
        while True:
            n = self.find(role, name, match)
            if n:
                return n
            if time.monotonic() > deadline:
                raise Failure("no %s %r in the accessibility tree" % (role, what or name or match))
            time.sleep(0.05)

    def activate(self, n):
        """What a screen reader's activation does: a click on the element, no pointer."""
        obj = self.p.cmd("DOM.resolveNode", {"backendNodeId": n["backendDOMNodeId"]})["object"]
        self.p.cmd("Runtime.callFunctionOn", {"objectId": obj["objectId"],
                                              "functionDeclaration": "function () { this.click(); }"})

    def texts(self, n):
        """The text under a node, in order (a live region's lines)."""
        out = []
        for cid in n.get("childIds", []):
            c = self.by_id.get(cid)
            if not c:
                continue
            if self.role(c) == "StaticText":
                out.append(self.name(c))
            else:
                out += self.texts(c)
        return out

    def said(self):
        nodes = self.nodes()
        live = next((n for n in nodes if self.role(n) == "status"), None)
        check(live is not None, "no live region")
        return self.texts(live)

    def cells(self, nodes):
        return [n for n in nodes if self.role(n) == "gridcell"]


def tap(tree, role, name, timeout=30):
    tree.activate(tree.wait(role, name, timeout=timeout))


def whole_game(page, tree, lang):
    """Title to result through the tree alone; returns the last board (64 stone codes)."""
    w = WORDS[lang]
    g = Game(page, SPEED)
    g.booted()
    tree.wait("heading", timeout=30, what="the title's heading")
    tap(tree, "button", w["start"])
    tap(tree, "button", w["settings"])
    group = tree.wait("group", w["save_group"])
    on = next(n for n in tree.nodes() if tree.role(n) == "button" and tree.name(n) == w["on"]
              and n.get("parentId") == group["nodeId"])
    check(tree.prop(on, "pressed") == "false", "the option starts off")
    tree.activate(on)
    deadline = time.monotonic() + 10
    while tree.prop(next((n for n in tree.nodes() if n.get("backendDOMNodeId") == on["backendDOMNodeId"]), on),
                    "pressed") != "true":
        check(time.monotonic() < deadline, "the option did not turn on")
        time.sleep(0.05)
    tap(tree, "button", w["back"])
    tap(tree, "button", w["play"])
    tile = tree.wait("button", match=w["stage1"])
    opened_before = int(re.search(w["stage1"], tree.name(tile)).group(1))
    tree.activate(tile)
    tree.wait("grid", w["board"])

    board, moves, said = None, [], []
    deadline = time.monotonic() + 240
    while True:
        check(time.monotonic() < deadline, "the game did not end")
        nodes = tree.nodes()
        if tree.find("heading", w["result_heading"], nodes=nodes):
            break
        cells = tree.cells(nodes)
        if len(cells) == 64:
            board = [1 if w["white"] in tree.name(c) else 2 if w["black"] in tree.name(c) else 0 for c in cells]
            playable = [c for c in cells if tree.name(c).endswith(w["playable"])]
            if playable:
                cell = playable[0]
                name = tree.name(cell).split(",")[0].split("、")[0]
                tree.activate(cell)
                moves.append(name)
                # The move is made: the cell has its stone, and the live region says so.
                step = time.monotonic() + 20
                while not any(s.startswith(w["move"] % name) for s in tree.said()):
                    check(time.monotonic() < step, "the move on %s was not said (%s)" % (name, tree.said()))
                    time.sleep(0.05)
                continue
        time.sleep(0.05)
    check(board is not None and len(moves) > 4, "too short a game: %s" % moves)

    nodes = tree.nodes()
    text = next((t for t in (tree.name(n) for n in nodes if tree.role(n) == "StaticText") if re.match(w["result"], t)),
                None)
    check(text, "no result text in %s" % [tree.name(n) for n in nodes if tree.role(n) == "StaticText"])
    m = re.match(w["result"], text)
    white, black = int(m.group(2)), int(m.group(3))
    check((white, black) == (board.count(1), board.count(2)),
          "the result says %d to %d, the last board had %d to %d" % (white, black, board.count(1), board.count(2)))
    check(any(re.match(w["result"], s) for s in tree.said()), "the result was not said")

    # What the game stored is the last board's white squares.
    prefs = g.stored()
    flags = [int(f) for f in prefs["string"]["recOpenPoint0"].split(",")]
    check(flags == [1 if s == 1 else 0 for s in board], "the stored record %s is not the last board %s" % (flags, board))
    check(prefs["int"]["recOpenCnt0"] == white, "stored count %s, %d white" % (prefs["int"]["recOpenCnt0"], white))
    check(opened_before == 0, "a fresh page had opened squares")
    tap(tree, "button", w["to_stages"])
    tile = tree.wait("button", match=w["stage1"])
    shown = int(re.search(w["stage1"], tree.name(tile)).group(1))
    check(shown == white, "the tile says %d opened, %d stored" % (shown, white))
    print("%s: %d moves through the accessibility tree, %d to %d; record stored and said on the tile"
          % (lang, len(moves), white, black))
    return g


def key(page, name, code=None, text=None):
    """A key pressed and let go, as the keyboard sends it."""
    base = {"key": name, "code": code or name, "windowsVirtualKeyCode": {"Tab": 9, "Enter": 13}.get(name, ord(
        name.upper()[0]) if len(name) == 1 else 0)}
    page.cmd("Input.dispatchKeyEvent", dict(base, type="keyDown", **({"text": text} if text else {})))
    page.cmd("Input.dispatchKeyEvent", dict(base, type="keyUp"))


def keyboard(page, tree, g):
    """From the stage select: Tab to a tile (the ring follows), Enter starts it, d and 6 play d6."""
    w = WORDS["en"]
    key(page, "Tab")
    page.wait_for("document.activeElement && document.activeElement.tagName === 'BUTTON'", 10,
                  what="Tab to reach a mirrored control")
    focused = page.eval("document.activeElement.textContent")
    check(re.match(w["stage1"], focused), "Tab went to %r first, not the first stage" % focused)
    g.wait_active("FocusRing", 10)
    key(page, "Enter")
    tree.wait("grid", w["board"])
    for k in ("d", "6"):
        key(page, k, "Key" + k.upper() if k.isalpha() else "Digit" + k, k)
    deadline = time.monotonic() + 20
    while not any(s.startswith(w["move"] % "d6") for s in tree.said()):
        check(time.monotonic() < deadline, "d and 6 did not play d6: %s" % tree.said())
        time.sleep(0.05)
    print("keyboard: Tab reaches the controls with the ring, Enter taps, d 6 plays d6")


def alert_and_panel(page, tree, server_url):
    # No service: the no-network alert, a dialog with its text and its one button focused.
    page.navigate("%s/play/?seed=%d&speed=%d&language=ja&service=http://127.0.0.1:9" % (server_url, SEED, SPEED))
    d = tree.wait("alertdialog", "通信エラー", timeout=40)
    check("サーバーに接続できませんでした" in (d.get("description", {}).get("value", "")),
          "the alert's text is not its description: %s" % d.get("description"))
    page.wait_for("document.activeElement && document.activeElement.textContent === '再試行'", 10,
                  what="the alert's button to have the focus")
    print("no network: an alert dialog with its text, its button focused")

    page.navigate("%s/play/?seed=%d&speed=%d&language=en" % (server_url, SEED, SPEED))
    tap(tree, "button", WORDS["en"]["privacy"])
    frame = tree.wait("Iframe", "PRIVACY POLICY", timeout=20)
    check(frame, "no named frame")
    tree.wait("heading", "PRIVACY POLICY")
    tap(tree, "button", WORDS["en"]["close"])
    tree.wait("button", WORDS["en"]["start"], timeout=20)
    print("web page panel: the frame named by its title, closed by its button")


def draws_nothing(page, work):
    """The page's picture is the same with the mirror and without it."""
    a = os.path.join(work, "with.png")
    b = os.path.join(work, "without.png")
    c = os.path.join(work, "with-again.png")
    # Only a picture that held still between the two shots with the mirror says anything: on
    # a loaded machine a screen may still be settling.
    for _ in range(10):
        page.screenshot(a)
        page.eval("document.querySelector('.mirror').style.display = 'none'")
        page.screenshot(b)
        page.eval("document.querySelector('.mirror').style.display = ''")
        page.screenshot(c)
        if open(a, "rb").read() == open(c, "rb").read():
            break
        time.sleep(0.5)
    else:
        raise Failure("the page never held still for three shots (%s, %s)" % (a, c))
    check(open(a, "rb").read() == open(b, "rb").read(), "the mirror shows in the picture (%s, %s)" % (a, b))
    print("the mirror draws nothing")


def zoom_and_motion(page, server_url):
    page.navigate("%s/play/?seed=%d&speed=%d&language=en" % (server_url, SEED, SPEED))
    Game(page, SPEED).booted()
    viewport = page.eval("document.querySelector('meta[name=viewport]').content")
    check("user-scalable=no" not in viewport and "maximum-scale" not in viewport, "zoom is forbidden: " + viewport)
    size = page.eval("[document.getElementById('game').width, document.getElementById('game').height]")
    # The page zoomed as a pinch zooms it (headless Chromium takes no synthesized pinch on a
    # page laid out at the device's width).
    page.cmd("Emulation.setPageScaleFactor", {"pageScaleFactor": 2})
    scale = page.wait_for("visualViewport.scale > 1.5 && visualViewport.scale", 10, what="the page to zoom")
    time.sleep(0.5)
    after = page.eval("[document.getElementById('game').width, document.getElementById('game').height]")
    check(after == size, "zooming changed the game's screen from %s to %s" % (size, after))
    page.cmd("Emulation.setPageScaleFactor", {"pageScaleFactor": 1})
    page.cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
    rest = page.eval("getComputedStyle(document.querySelector('#loading div')).animationName")
    check(rest == "none", "with reduced motion the spinner still turns (%s)" % rest)
    page.cmd("Emulation.setEmulatedMedia", {"features": []})
    print("zoomed %.1fx, the game's screen stays %dx%d; reduced motion rests the spinner" % (
        scale, size[0], size[1]))


def main():
    a = game_args(__doc__)
    started = time.monotonic()
    for lang in os.environ.get("TR_A11Y_LANGUAGES", "ja en").split():
        with Session(a, "tr-a11y-") as session:
            page = Page(session.browser)
            try:
                tree = Tree(page)
                page.navigate("%s/play/?seed=%d&speed=%d&language=%s" % (session.server.url, SEED, SPEED, lang))
                g = whole_game(page, tree, lang)
                if lang == "en":
                    draws_nothing(page, session.work)  # the stage select, at rest
                    keyboard(page, tree, g)
                    alert_and_panel(page, tree, session.server.url)
                    zoom_and_motion(page, session.server.url)
            except (Failure, CdpError) as e:
                print("FAILED (%s): %s" % (lang, e))
                try:
                    page.screenshot(os.path.join(session.work, "failure.png"))
                    print("page log:\n" + "\n".join(page.eval("Host.state.lines.slice(-20)") or []))
                    print("said: " + json.dumps(page.eval("Host.state.said"), ensure_ascii=False))
                except Exception:
                    pass
                return 1
    print("accessibility tests took %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
