"""Headless Chromium driven through the DevTools protocol, for the browser tests, the
browser benchmark and the browser screenshots: one small client over
--remote-debugging-pipe (the browser reads commands on its file descriptor 3 and writes
answers and events on 4, each message one JSON text ended by a NUL byte; no WebSocket and
no third-party package needed), and the game's page as those three see it: the server that
serves it, the game through the host's test hooks, and the native build given the same taps."""
import argparse
import base64
import json
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SEED = 7
PREFS_KEY = "tamble-reversi:/data/prefs.json"


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class CdpError(RuntimeError):
    pass


class Answers:
    """Numbered requests to a browser and their answers, which a reader thread hands in as
    they come; `who` names the browser in errors."""

    def __init__(self, who):
        self.who = who
        self._next = 1
        self._lock = threading.Lock()
        self._answered = threading.Condition(self._lock)
        self._answers = {}
        self._closed = False

    def number(self):
        with self._lock:
            mid = self._next
            self._next += 1
            return mid

    def put(self, mid, msg):
        with self._lock:
            self._answers[mid] = msg
            self._answered.notify_all()

    def close(self):
        with self._lock:
            self._closed = True
            self._answered.notify_all()

    def wait(self, mid, method, timeout):
        deadline = time.monotonic() + timeout
        with self._lock:
            while mid not in self._answers:
                if self._closed:
                    raise CdpError("%s went away during %s" % (self.who, method))
                left = deadline - time.monotonic()
                if left <= 0:
                    raise CdpError(method + ": no answer in %ss" % timeout)
                self._answered.wait(left)
            return self._answers.pop(mid)


class Browser:
    def __init__(self, profile_dir, extra_args=()):
        exe = find_chromium()
        if not exe:
            raise FileNotFoundError("chromium")
        os.makedirs(profile_dir, exist_ok=True)
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [exe, "--headless=new", "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                "--disable-gpu", "--disable-extensions", "--disable-background-networking", "--mute-audio",
                "--disable-features=Translate,MediaRouter", "--user-data-dir=" + profile_dir,
                "--autoplay-policy=user-gesture-required"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        args += list(extra_args)

        def wire_fds():
            # Copies first: a pipe end may already sit on 3 or 4, and dup2 onto itself would
            # keep its close-on-exec flag.
            r, w = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.proc = subprocess.Popen(args + ["about:blank"], preexec_fn=wire_fds,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(profile_dir, "chromium.log"), "wb"), close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._answers = Answers("the browser")
        self.events = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        buf = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                self._answers.close()
                return
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                if "id" in msg:
                    self._answers.put(msg["id"], msg)
                else:
                    self.events.put(msg)

    def send(self, method, params=None, session=None, timeout=30):
        mid = self._answers.number()
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self._to_browser, json.dumps(msg).encode() + b"\0")
        answer = self._answers.wait(mid, method, timeout)
        if "error" in answer:
            raise CdpError("%s: %s" % (method, answer["error"].get("message")))
        return answer.get("result", {})

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except CdpError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass


def stop_process(proc):
    """Asks a process to end, and ends it if it has not within 10 s."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class PageCalls:
    """What every engine's page does the same way on top of its own eval."""

    def wait_for(self, expression, timeout=20, interval=0.05, what=None):
        """The expression's value once it is true; CdpError after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                v = self.eval(expression)
            except CdpError:
                v = None
            if v:
                return v
            if time.monotonic() > deadline:
                raise CdpError("timed out waiting for " + (what or expression))
            time.sleep(interval)


class Page(PageCalls):
    """One tab, attached with a flat session. The other engines' pages (bidi.FirefoxPage,
    webdriver.WebKitPage) have the same calls, so the game's helpers below drive any."""

    engine = "chromium"
    pointer = "touch"  # what taps are made of

    def __init__(self, browser, width=360, height=640, scale=3):
        self.b = browser
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.target = target
        self.cmd("Page.enable")
        self.cmd("Runtime.enable")
        # A phone: touch, portrait, 1080 x 1920 device pixels.
        self.scale = scale
        self.resize(width, height, scale)
        self.cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def resize(self, width, height, scale=None):
        """The page's size in CSS pixels: a phone turned (wider than tall is landscape), a
        window resized, another device's pixel ratio."""
        self.scale = scale or self.scale
        landscape = width > height
        self.cmd("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": self.scale, "mobile": True,
                  "screenWidth": width, "screenHeight": height,
                  "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                        "angle": 90 if landscape else 0}})

    def cmd(self, method, params=None, timeout=30):
        return self.b.send(method, params, session=self.session, timeout=timeout)

    def _leaving(self):
        # A mark on the document now shown: the next one has none. Until it has taken over,
        # every evaluation would still answer from the old page.
        try:
            self.eval("document.__trLeaving = true")
        except CdpError:
            pass  # no document yet, or one already on its way out

    def navigate(self, url, timeout=30):
        """Goes to the address; returns once its document has replaced the one before."""
        self._leaving()
        self.cmd("Page.navigate", {"url": url})
        self.wait_for("!document.__trLeaving", timeout, what="the page at " + url)

    def reload(self, timeout=30):
        self._leaving()
        self.cmd("Page.reload")
        self.wait_for("!document.__trLeaving", timeout, what="the reloaded page")

    def eval(self, expression, timeout=30):
        r = self.cmd("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                     timeout=timeout)
        if "exceptionDetails" in r:
            raise CdpError("page: %s: %s" % (expression[:80], r["exceptionDetails"].get("exception", {}).get(
                "description", r["exceptionDetails"].get("text"))))
        return r.get("result", {}).get("value")

    def touch(self, points):
        """Taps, one after the other with no pause (a quick finger's burst): each point
        pressed and released before the next."""
        for x, y in points:
            self.cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
            self.cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def screenshot(self, path):
        data = self.cmd("Page.captureScreenshot", {"format": "png", "fromSurface": True})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


class Server:
    """halvern-server on a loopback port of its own choosing, serving the web build."""

    def __init__(self, exe, www, work, port=0):
        self.out = open(os.path.join(work, "server.out"), "w+")
        self.proc = subprocess.Popen([exe, "serve", "--host", "127.0.0.1", "--port", str(port), "--db",
                                      os.path.join(work, "server.db"), "--web-root", www],
                                     stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while True:
            self.out.seek(0)
            m = re.search(r"^listening on (\S+)", self.out.read(), re.M)
            if m:
                self.url = "http://" + m.group(1)
                return
            check(self.proc.poll() is None, "halvern-server did not start")
            check(time.monotonic() < deadline, "halvern-server did not say where it listens")
            time.sleep(0.05)

    def stop(self):
        stop_process(self.proc)


def report_failure(page, work):
    """After a failed check: the page's last log lines and a screenshot in `work`."""
    if not page:
        return
    try:
        page.screenshot(os.path.join(work, "failure.png"))
        print("page log:\n" + "\n".join(page.eval("Host.state.lines.slice(-30)") or []))
        print("screenshot: " + os.path.join(work, "failure.png"))
    except Exception:
        pass  # the page itself may be what failed


def game_args(description):
    """The command line of a script that drives the built game: --www, --server, --game.
    Exits 77 (skipped) when Chromium is not installed."""
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("--www", required=True, help="the browser build's www folder")
    ap.add_argument("--server", required=True, help="halvern-server")
    ap.add_argument("--game", required=True, help="the native tamble-reversi")
    a = ap.parse_args()
    if not find_chromium():
        print("chromium is not installed: skipped")
        sys.exit(77)
    check(os.path.exists(os.path.join(a.www, "tamble-reversi.wasm")), "no browser build in " + a.www)
    return a


class Session:
    """A private work folder, the server and one browser, all gone at the end (the folder
    is kept when TR_KEEP_WORK is set)."""

    def __init__(self, args, prefix):
        self.work = tempfile.mkdtemp(prefix=prefix)
        self.server = self.browser = None
        try:
            self.server = Server(args.server, args.www, self.work)
            self.browser = Browser(os.path.join(self.work, "profile"))
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        if self.browser:
            self.browser.close()
        if self.server:
            self.server.stop()
        if os.environ.get("TR_KEEP_WORK") is None:
            shutil.rmtree(self.work, ignore_errors=True)


class Game:
    """The game in the page, seen through the host's test hooks. `speed` is the page's
    ?speed: how much faster than real time its game clock runs."""

    def __init__(self, page, speed):
        self.p = page
        self.speed = speed
        self.taps = []  # what was tapped, in order, for the native run

    def booted(self, timeout=30):
        self.p.wait_for("typeof Host !== 'undefined' && Host.state.booted", timeout, what="the game to start")

    def active(self, name):
        return self.p.eval("Host.active(%s)" % json.dumps(name))

    def wait_active(self, name, timeout=20):
        self.p.wait_for("Host.active(%s)" % json.dumps(name), timeout, what=name)

    def now(self):
        return self.p.eval("Host.time()")

    def wait(self, seconds):
        """Game seconds, as the script mode's `wait`."""
        end = self.now() + seconds
        self.p.wait_for("Host.time() >= %f" % end, seconds / self.speed + 10, interval=0.02, what="game time")

    def tap(self, name, record=True):
        pt = self.p.eval("JSON.stringify(Host.pointOf(%s))" % json.dumps(name))
        check(pt and pt != "null", "nothing to tap: " + name)
        pt = json.loads(pt)
        self.p.touch([(pt["cssX"], pt["cssY"])])
        if record:
            self.taps.append((name, self.now()))

    def stored(self):
        text = self.p.eval("localStorage.getItem(%s)" % json.dumps(PREFS_KEY))
        check(text, "the page stored no preferences")
        return json.loads(text)

    def to_stage_select(self, strength, on_start_menu=None):
        """From the title through the settings to the stage select; `on_start_menu(game)`,
        when given, runs once the start menu is up."""
        self.wait_active("StartButton", 30)
        self.wait(0.5)
        self.tap("StartButton")
        self.wait(3)
        if on_start_menu:
            on_start_menu(self)
        self.tap("SettingBtn")
        self.wait(0.5)
        self.tap("LvBtn%d" % strength)
        self.wait(0.3)
        # Every finished game opens squares, won or not, so both builds have progress to compare.
        self.tap("SetBtn0_0")
        self.wait(0.3)
        self.tap("BackBtn")
        self.wait(0.5)
        self.tap("StartBtn")
        self.wait(1)
        self.wait_active("SelectScene")

    def play_to_result(self, before_move=None):
        """The first cell the player may take, each turn, until the result screen;
        `before_move(game, n)`, when given, runs on the player's turn before move n (0, 1, ...)."""
        self.tap("Stage0")
        self.wait(2)
        for n in range(64):
            self.p.wait_for("Host.active('ResultScene') || [...Array(64).keys()].some(n => Host.tappable('Box' + n))",
                            60, interval=0.02, what="the player's turn or the result")
            if self.active("ResultScene"):
                break
            if before_move:
                before_move(self, n)
            cell = self.p.eval("[...Array(64).keys()].find(n => Host.tappable('Box' + n))")
            self.tap("Box%d" % cell)
            # The move is taken; the cells take no taps until the player's next turn.
            self.wait(1)
        self.wait_active("ResultScene", 60)
        self.wait(1)


def progress_of(prefs):
    """What a game decides: the records and counters (the settings are compared too)."""
    return {kind: dict(sorted(prefs.get(kind, {}).items())) for kind in ("int", "float", "string")}


def native_run(game_exe, service_url, taps, work, tag, language="ja"):
    """The native headless build given the same seed and the same taps (and the page's
    language): its stored preferences and the CPU seconds the run took."""
    data = os.path.join(work, "native-" + tag)
    os.makedirs(data, exist_ok=True)
    # Each tap lands no earlier in the game than it did in the page (later is as good: the
    # screens wait for the player).
    lines = ["wait %.3f" % (taps[0][1] + 1)]
    for i, (name, at) in enumerate(taps):
        lines.append("tap " + name)
        if i + 1 < len(taps):
            lines.append("wait %.3f" % (taps[i + 1][1] - at + 0.5))
    lines.append("wait 10")
    script = os.path.join(work, "native-%s.txt" % tag)
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    proc = subprocess.Popen([game_exe, "--headless", "--seed", str(SEED), "--language", language, "--platform", "android",
                             "--data-dir", data, "--cache-dir", os.path.join(data, "cache"), "--service-url",
                             service_url, "--site-url", service_url, "--screen", "1080x1920", "--script", script],
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "native-%s.err" % tag), "w"))
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    check(proc.returncode == 0, "native run failed, see native-%s.err" % tag)
    with open(os.path.join(data, "prefs.json")) as f:
        return json.load(f), usage.ru_utime + usage.ru_stime
