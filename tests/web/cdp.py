"""A small client of the Chrome DevTools protocol over --remote-debugging-pipe: the browser
reads commands on its file descriptor 3 and writes answers and events on 4, each message
one JSON text ended by a NUL byte. No WebSocket and no third-party package needed."""
import json
import os
import queue
import shutil
import subprocess
import threading
import time


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class CdpError(RuntimeError):
    pass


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
        self._next = 1
        self._lock = threading.Lock()
        self._answers = {}
        self._answered = threading.Condition(self._lock)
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
                with self._lock:
                    self._answers["closed"] = True
                    self._answered.notify_all()
                return
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                msg = json.loads(raw)
                if "id" in msg:
                    with self._lock:
                        self._answers[msg["id"]] = msg
                        self._answered.notify_all()
                else:
                    self.events.put(msg)

    def send(self, method, params=None, session=None, timeout=30):
        with self._lock:
            mid = self._next
            self._next += 1
        msg = {"id": mid, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self._to_browser, json.dumps(msg).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while mid not in self._answers:
                if self._answers.get("closed"):
                    raise CdpError("the browser went away during " + method)
                left = deadline - time.monotonic()
                if left <= 0:
                    raise CdpError(method + ": no answer in %ss" % timeout)
                self._answered.wait(left)
            answer = self._answers.pop(mid)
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


class Page:
    """One tab, attached with a flat session."""

    def __init__(self, browser, width=360, height=640, scale=3):
        self.b = browser
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.target = target
        self.cmd("Page.enable")
        self.cmd("Runtime.enable")
        # A phone: touch, portrait, 1080 x 1920 device pixels.
        self.cmd("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": True,
                  "screenOrientation": {"type": "portraitPrimary", "angle": 0}})
        self.cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def cmd(self, method, params=None, timeout=30):
        return self.b.send(method, params, session=self.session, timeout=timeout)

    def navigate(self, url):
        self.cmd("Page.navigate", {"url": url})

    def eval(self, expression, timeout=30):
        r = self.cmd("Runtime.evaluate", {"expression": expression, "returnByValue": True, "awaitPromise": True},
                     timeout=timeout)
        if "exceptionDetails" in r:
            raise CdpError("page: %s: %s" % (expression[:80], r["exceptionDetails"].get("exception", {}).get(
                "description", r["exceptionDetails"].get("text"))))
        return r.get("result", {}).get("value")

    def wait_for(self, expression, timeout=20, interval=0.05, what=None):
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

    def touch(self, points):
        """Taps, one after the other with no pause (a quick finger's burst): each point
        pressed and released before the next."""
        for x, y in points:
            self.cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
            self.cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def screenshot(self, path):
        import base64
        data = self.cmd("Page.captureScreenshot", {"format": "png", "fromSurface": True})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
