"""Firefox ESR driven through WebDriver BiDi, the protocol Firefox serves itself at
--remote-debugging-port (no geckodriver): a small WebSocket client of our own (the Python
library has none, and the protocol needs only text frames) and a page object with the same
calls as devtools.Page (eval, wait_for, touch, navigate, reload, screenshot), so the
game's helpers in devtools.py drive either browser."""
import base64
import json
import os
import queue
import re
import shutil
import socket
import struct
import subprocess
import threading
import time

from devtools import Answers, CdpError, PageCalls, stop_process


def find_firefox():
    for name in (os.environ.get("FIREFOX"), "firefox-esr", "firefox"):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


class WebSocket:
    """A client of one ws:// connection: text messages in and out (RFC 6455)."""

    def __init__(self, host, port, path, timeout=30):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET %s HTTP/1.1\r\nHost: %s:%d\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % (path, host, port, key)).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise CdpError("the browser closed the WebSocket during its handshake")
            head += chunk
        head, self._buf = head.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise CdpError("no WebSocket at ws://%s:%d%s: %s" % (host, port, path, head.split(b"\r\n", 1)[0].decode()))
        self.sock.settimeout(None)
        self._send_lock = threading.Lock()

    def _frame(self, opcode, payload):
        # Frames a client sends are masked.
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        if n < 126:
            head += bytes([0x80 | n])
        elif n < 1 << 16:
            head += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        with self._send_lock:
            self.sock.sendall(head + mask + masked)

    def send(self, text):
        self._frame(0x1, text.encode())

    def _read(self, n):
        while len(self._buf) < n:
            chunk = self.sock.recv(1 << 16)
            if not chunk:
                raise EOFError
            self._buf += chunk
        out, self._buf = self._buf[:n], self._buf[n:]
        return out

    def recv(self):
        """The next text message; EOFError once the connection is gone."""
        message = b""
        while True:
            b0, b1 = self._read(2)
            opcode, n = b0 & 0x0F, b1 & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            mask = self._read(4) if b1 & 0x80 else None
            payload = self._read(n)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:
                raise EOFError
            if opcode == 0x9:
                self._frame(0xA, payload)  # pong
                continue
            if opcode in (0x1, 0x2, 0x0):
                message += payload
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        try:
            self._frame(0x8, b"")
        except OSError:
            pass
        try:
            self.sock.close()
        except OSError:
            pass


# Quiet and fast: no first-run pages, no updates or reports; the language the test asks for.
PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.aboutwelcome.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.disabledForTesting": True,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "network.captive-portal-service.enabled": False,
    "dom.w3c_touch_events.enabled": 1,
    "media.autoplay.default": 0,
}


class Firefox:
    """One headless Firefox ESR with a profile of its own and a BiDi session."""

    def __init__(self, profile_dir, language="fr-FR", width=360, height=640, scale=3):
        exe = find_firefox()
        if not exe:
            raise FileNotFoundError("firefox-esr")
        os.makedirs(profile_dir, exist_ok=True)
        prefs = dict(PREFS)
        prefs["intl.accept_languages"] = language
        self.width, self.height, self.scale = width, height, scale
        with open(os.path.join(profile_dir, "user.js"), "w") as f:
            for k, v in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(k), json.dumps(v)))
        self.log_path = os.path.join(profile_dir, "firefox.log")
        log = open(self.log_path, "wb")
        env = dict(os.environ, MOZ_HEADLESS="1")
        # A window larger than the page's viewport, which each tab sets (BiDi's setViewport).
        self.proc = subprocess.Popen([exe, "--headless", "--no-remote", "--profile", profile_dir,
                                      "--remote-debugging-port", "0", "--width", str(max(width, height) + 100),
                                      "--height", str(max(width, height) + 200), "about:blank"],
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env)
        port = None
        deadline = time.monotonic() + 60
        while port is None:
            with open(self.log_path, "rb") as f:
                m = re.search(rb"WebDriver BiDi listening on ws://127\.0\.0\.1:(\d+)", f.read())
            if m:
                port = int(m.group(1))
            elif self.proc.poll() is not None or time.monotonic() > deadline:
                self.kill()
                raise CdpError("firefox-esr did not serve WebDriver BiDi; see " + self.log_path)
            else:
                time.sleep(0.1)
        try:
            self.ws = WebSocket("127.0.0.1", port, "/session")
        except (OSError, CdpError):
            self.kill()
            raise
        self._answers = Answers("firefox")
        self.events = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.send("session.new", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})

    def _read(self):
        while True:
            try:
                msg = json.loads(self.ws.recv())
            except (EOFError, OSError, ValueError):
                self._answers.close()
                return
            if "id" in msg and msg.get("type") != "event":
                self._answers.put(msg["id"], msg)
            else:
                self.events.put(msg)

    def send(self, method, params=None, timeout=30):
        mid = self._answers.number()
        self.ws.send(json.dumps({"id": mid, "method": method, "params": params or {}}))
        answer = self._answers.wait(mid, method, timeout)
        if answer.get("type") == "error" or "error" in answer:
            raise CdpError("%s: %s: %s" % (method, answer.get("error"), answer.get("message", "")))
        return answer.get("result", {})

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def close(self):
        try:
            self.send("session.end", timeout=5)
        except CdpError:
            pass
        self.ws.close()
        stop_process(self.proc)


class FirefoxPage(PageCalls):
    """The browser's first tab, with devtools.Page's calls."""

    engine = "firefox"
    # Real touch: BiDi's pointer actions of type "touch".
    pointer = "touch"

    def __init__(self, browser):
        self.b = browser
        tree = browser.send("browsingContext.getTree", {"maxDepth": 0})
        self.context = tree["contexts"][0]["context"]
        self.resize(browser.width, browser.height, browser.scale)

    def resize(self, width, height, scale=None):
        """The page's viewport in CSS pixels (a phone turned, a window resized)."""
        self.b.send("browsingContext.setViewport", {"context": self.context,
                                                    "viewport": {"width": width, "height": height},
                                                    "devicePixelRatio": scale or self.b.scale})

    def navigate(self, url, timeout=30):
        self.b.send("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"},
                    timeout=timeout)

    def reload(self, timeout=30):
        self.b.send("browsingContext.reload", {"context": self.context, "wait": "complete"}, timeout=timeout)

    def eval(self, expression, timeout=30):
        # The page hands back JSON text, so the answer is a plain value as in the other engines.
        wrapped = "(async () => { const v = await (%s); return v === undefined ? null : JSON.stringify(v); })()" % (
            expression)
        r = self.b.send("script.evaluate", {"expression": wrapped, "target": {"context": self.context},
                                            "awaitPromise": True, "resultOwnership": "none"}, timeout=timeout)
        if r.get("type") == "exception":
            details = r.get("exceptionDetails", {})
            raise CdpError("page: %s: %s" % (expression[:80], details.get("text")))
        value = r.get("result", {})
        if value.get("type") != "string":
            return None
        return json.loads(value["value"])

    def touch(self, points):
        actions = []
        for x, y in points:
            actions += [{"type": "pointerMove", "x": int(round(x)), "y": int(round(y))},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
        self.b.send("input.performActions", {"context": self.context, "actions": [
            {"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"}, "actions": actions}]})

    def screenshot(self, path):
        data = self.b.send("browsingContext.captureScreenshot", {"context": self.context})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
