"""WebKitGTK driven through classic W3C WebDriver: WebKitWebDriver (Debian's
webkit2gtk-driver) starting MiniBrowser --automation on a private Xvfb, and a page object
with the same calls as devtools.Page (eval, wait_for, touch, navigate, reload, screenshot).

MiniBrowser takes no touch actions, so `touch` is the mouse: a press and a release at the
point, which the page sees as the same pointer events a finger gives (pointerType "mouse").

WebKit takes its language from the process's locale, so the driver runs under LANG set to
the language asked for, with a locale of that name made in a private folder (localedef,
from Debian's `locales` sources) when the system has none."""
import base64
import json
import os
import shutil
import socket
import subprocess
import time
import urllib.error
import urllib.request

from devtools import CdpError, PageCalls, stop_process


def find_minibrowser():
    for path in (os.environ.get("MINIBROWSER"), "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser",
                 "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser"):
        if path and os.access(path, os.X_OK):
            return path
    try:
        out = subprocess.run(["dpkg", "-L", "libwebkit2gtk-4.1-0"], capture_output=True, text=True).stdout
    except OSError:
        return None
    for line in out.splitlines():
        if line.endswith("/MiniBrowser") and os.access(line, os.X_OK):
            return line
    return None


def available():
    """Why WebKit cannot run here, or None when it can."""
    for tool in ("WebKitWebDriver", "Xvfb"):
        if not shutil.which(tool):
            return tool + " is not installed"
    if not find_minibrowser():
        return "MiniBrowser (libwebkit2gtk-4.1-0) is not installed"
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def locale_for(language, folder):
    """(LANG, extra environment) for a language tag such as "de-DE": the system's locale when
    it has one, else one made in `folder`."""
    name = language.replace("-", "_") + ".UTF-8"
    have = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    if name.lower().replace("utf-8", "utf8") in have or name.lower() in have:
        return name, {}
    os.makedirs(folder, exist_ok=True)
    made = subprocess.run(["localedef", "-i", language.replace("-", "_"), "-f", "UTF-8", os.path.join(folder, name)],
                          capture_output=True, text=True)
    # localedef warns and still makes the locale (status 1); without its sources it makes none.
    if not os.path.exists(os.path.join(folder, name, "LC_CTYPE")):
        raise CdpError("no %s locale for WebKit's language, and localedef could not make one (the locales "
                       "package has its sources): %s" % (name, made.stderr.strip()[-200:]))
    return name, {"LOCPATH": folder}


class Xvfb:
    """A private X display; the server picks a free number and says which."""

    def __init__(self, width=1280, height=1024):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (width, height),
                                      "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline:
                self.close()
                raise CdpError("Xvfb did not start")
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            self.close()
            raise CdpError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def close(self):
        stop_process(self.proc)


class WebKit:
    """WebKitWebDriver with one MiniBrowser session."""

    def __init__(self, work_dir, language="de-DE", width=360, height=640):
        os.makedirs(work_dir, exist_ok=True)
        self.width, self.height = width, height
        self.x = Xvfb()
        lang, extra = locale_for(language, os.path.join(work_dir, "locales"))
        env = dict(os.environ, DISPLAY=self.x.display, LANG=lang, LC_ALL=lang, LANGUAGE=language.replace("-", "_"),
                   **extra)
        # No accessibility bus on a private display: GTK would wait for one.
        env["NO_AT_BRIDGE"] = "1"
        env.pop("WAYLAND_DISPLAY", None)
        self.port = free_port()
        self.log_path = os.path.join(work_dir, "webkit.log")
        self.proc = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port], env=env,
                                     stdout=open(self.log_path, "wb"), stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        deadline = time.monotonic() + 30
        while True:
            try:
                self._call("GET", "/status", timeout=2)
                break
            except (CdpError, OSError):
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    self.close()
                    raise CdpError("WebKitWebDriver did not start; see " + self.log_path)
                time.sleep(0.1)
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "MiniBrowser",
            "webkitgtk:browserOptions": {"binary": find_minibrowser(), "args": ["--automation"]}}}}
        self.session = self._call("POST", "/session", caps, timeout=60)["sessionId"]

    def _call(self, method, path, body=None, timeout=30):
        data = json.dumps(body).encode() if body is not None else (b"{}" if method == "POST" else None)
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                answer = json.loads(r.read() or b"{}")
        except urllib.error.HTTPError as e:
            try:
                err = json.loads(e.read()).get("value", {})
            except ValueError:
                err = {}
            raise CdpError("%s %s: %s: %s" % (method, path, err.get("error", e.code), err.get("message", "")))
        except (urllib.error.URLError, TimeoutError, ConnectionError) as e:
            raise CdpError("%s %s: %s" % (method, path, e))
        return answer.get("value", answer)

    def call(self, method, path, body=None, timeout=30):
        return self._call(method, "/session/%s%s" % (self.session, path), body, timeout)

    def close(self):
        if getattr(self, "session", None):
            try:
                self._call("DELETE", "/session/" + self.session, timeout=10)
            except CdpError:
                pass
        if getattr(self, "proc", None):
            stop_process(self.proc)
        self.x.close()


class WebKitPage(PageCalls):
    """MiniBrowser's window, with devtools.Page's calls."""

    engine = "webkit"
    # The nearest real input MiniBrowser takes: the mouse.
    pointer = "mouse"

    def __init__(self, browser):
        self.b = browser
        self.resize(browser.width, browser.height)

    def resize(self, width, height, scale=None):
        """The window's inner size in CSS pixels (a phone turned, a window resized); the
        device's pixel ratio is the display's, 1 here."""
        # The window's frame and toolbar take some of it: grow it by what is missing, once the
        # page has seen the size before.
        outer = [width, height]
        for _ in range(4):
            self.b.call("POST", "/window/rect", {"width": outer[0], "height": outer[1]})
            inner = None
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                inner = self.eval("[innerWidth, innerHeight]")
                time.sleep(0.1)
                if inner == self.eval("[innerWidth, innerHeight]"):
                    break
            if inner == [width, height] or not inner:
                return
            outer = [outer[0] + width - inner[0], outer[1] + height - inner[1]]
        raise CdpError("MiniBrowser's page is %r, not %dx%d" % (inner, width, height))

    def navigate(self, url, timeout=30):
        self.b.call("POST", "/url", {"url": url}, timeout=timeout)

    def reload(self, timeout=30):
        self.b.call("POST", "/refresh", timeout=timeout)

    def eval(self, expression, timeout=30):
        script = ("const done = arguments[arguments.length - 1];"
                  "(async () => (%s))().then(v => done({ok: v === undefined ? null : JSON.stringify(v)}),"
                  " e => done({error: String(e && e.stack || e)}));") % expression
        r = self.b.call("POST", "/execute/async", {"script": script, "args": []}, timeout=timeout)
        if not isinstance(r, dict):
            return None
        if "error" in r:
            raise CdpError("page: %s: %s" % (expression[:80], r["error"]))
        return json.loads(r["ok"]) if r.get("ok") is not None else None

    def touch(self, points):
        actions = []
        for x, y in points:
            actions += [{"type": "pointerMove", "x": int(round(x)), "y": int(round(y)), "origin": "viewport"},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
        self.b.call("POST", "/actions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": actions}]})
        self.b.call("DELETE", "/actions")

    def screenshot(self, path):
        data = self.b.call("GET", "/screenshot")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
