"""A small DevTools-protocol client: headless Chromium driven over one WebSocket, and the page's
folder served from 127.0.0.1.

Only the standard library: the WebSocket handshake and framing are written here (RFC 6455,
client side: masked frames out, fragmented text frames, ping and close in), since the tests
must run where nothing but Debian's chromium and python3 is installed.

The browser is started with a fresh profile in a temporary folder and
--remote-debugging-port=0; it writes the port it chose and the browser endpoint's path into
DevToolsActivePort in that profile. One page target is made and attached in flat mode, so every
command for the page goes over the browser's socket with the session's id, and the page's
events (console calls, exceptions, log entries) arrive on it as they happen.

Every wait has a deadline, and the browser is killed (its process group) when the client
closes, whatever happened before.
"""
import base64
import ctypes
import functools
import hashlib
import http.server
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Failure, wait_until  # noqa: E402

CHROMIUM = "/usr/bin/chromium"

# What makes canvas.getContext("webgl2") succeed headless on a machine without a GPU, and keeps
# the pictures exact:
#  --use-angle=swiftshader --enable-unsafe-swiftshader
#      WebGL through ANGLE on SwiftShader's Vulkan, asked for rather than fallen back to.
#      Without the flags Chromium 156 still falls back to it where there is no GPU, but warns
#      on the console that the automatic fallback is deprecated, and without the first one
#      ANGLE also logs "GPU stall due to ReadPixels" warnings at each screenshot: warnings the
#      quiet-console case would rightly count against a page that has none of its own.
#  --force-color-profile=srgb --force-device-scale-factor=1
#      the screenshot's pixels are the canvas's pixels: no colour conversion, one device pixel
#      per CSS pixel, so D3DCOLOR_XRGB(0,0,255) reads back as (0,0,255).
#  --no-sandbox
#      Chromium refuses to start as root with its sandbox, and containers often lack the user
#      namespaces it needs; the page is our own, served from 127.0.0.1.
#  --disable-background-timer-throttling and the two after it
#      a headless page must keep its animation frames coming at the normal rate.
FLAGS = [
    "--headless=new",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--force-color-profile=srgb",
    "--force-device-scale-factor=1",
    "--no-sandbox",
    "--disable-background-timer-throttling",
    "--disable-backgrounding-occluded-windows",
    "--disable-renderer-backgrounding",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-extensions",
    "--disable-component-update",
    "--disable-background-networking",
    "--disable-sync",
    "--mute-audio",
    "--hide-scrollbars",
    "--window-size=800,600",
]


# -- serving the page ------------------------------------------------------------------------
class _Handler(http.server.SimpleHTTPRequestHandler):
    # The browser must compile the module as WebAssembly (streaming compilation checks the
    # type); Python before 3.11 does not know the extension.
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript",
                             ".x": "application/octet-stream"})

    def end_headers(self):
        # Each case serves its own folder; nothing may come from an earlier case's cache.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, *args):
        pass


class Server:
    """The folder served over HTTP from 127.0.0.1 on a port the system picks, from a thread."""

    def __init__(self, folder):
        handler = functools.partial(_Handler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.httpd.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join(timeout=5)
        return False


# -- the WebSocket -------------------------------------------------------------------------
_GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


class WebSocket:
    """A client WebSocket carrying text messages; binary frames are not used by the protocol."""

    def __init__(self, host, port, path, timeout=10):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16))
        request = (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key.decode()}\r\n"
                   "Sec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        self.buffer = b""
        head = self._read_until(b"\r\n\r\n").decode("latin-1")
        status = head.split("\r\n", 1)[0]
        if " 101 " not in status + " ":
            raise Failure(f"the browser refused the WebSocket upgrade: {status}")
        accept = base64.b64encode(hashlib.sha1(key + _GUID).digest()).decode()
        headers = {k.strip().lower(): v.strip() for k, _, v in
                   (line.partition(":") for line in head.split("\r\n")[1:])}
        if headers.get("sec-websocket-accept") != accept:
            raise Failure("the browser's WebSocket accept key is wrong")
        self.send_lock = threading.Lock()
        self.closed = False

    def _read_until(self, marker):
        while marker not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Failure("the browser closed the connection during the handshake")
            self.buffer += chunk
        head, _, self.buffer = self.buffer.partition(marker)
        return head

    def _read_exactly(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(max(65536, n - len(self.buffer)))
            if not chunk:
                raise EOFError("connection closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 1 << 16:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        mask = os.urandom(4)
        # Client frames are masked (the server must drop unmasked ones); XOR a whole int at once.
        padded = payload + b"\0" * (-n % 4)
        key = int.from_bytes(mask * (len(padded) // 4), "little") if padded else 0
        masked = (int.from_bytes(padded, "little") ^ key).to_bytes(len(padded), "little")[:n]
        with self.send_lock:
            self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self):
        """The next whole text message, or None once the connection is closed."""
        message = b""
        while True:
            try:
                first, second = self._read_exactly(2)
            except (EOFError, OSError):
                return None
            opcode, final = first & 0x0F, first & 0x80
            n = second & 0x7F
            if n == 126:
                n = struct.unpack(">H", self._read_exactly(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read_exactly(8))[0]
            if second & 0x80:  # a server never masks, but read it right if one did
                mask = self._read_exactly(4)
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(self._read_exactly(n)))
            else:
                payload = self._read_exactly(n)
            if opcode == 0x8:
                self.closed = True
                return None
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            message += payload  # 0x1 starts a message, 0x0 continues it
            if final:
                return message.decode()

    def close(self):
        try:
            if not self.closed:
                self._send_frame(0x8, struct.pack(">H", 1000))
        except OSError:
            pass
        try:
            self.sock.close()
        except OSError:
            pass


# -- the browser -----------------------------------------------------------------------------
def _die_with_parent():
    """In the child before exec: SIGKILL when the process that started it ends (Linux's
    PR_SET_PDEATHSIG, kept across the wrapper script's exec of the browser)."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)
    except (OSError, AttributeError):
        pass  # not Linux: the process group is still killed on leaving



class Browser:
    """Headless Chromium with one page, driven through the DevTools protocol.

    Use as a context manager: the browser is killed on leaving, the profile removed.
    """

    def __init__(self, chromium=CHROMIUM, extra_flags=(), timeout=30):
        self.chromium = chromium
        self.extra_flags = list(extra_flags)
        self.timeout = timeout
        self.process = None
        self.profile = None
        self.socket = None
        self.next_id = 0
        self.replies = {}
        self.events = []          # (method, params) of the page's session, in arrival order
        self.condition = threading.Condition()
        self.reader = None
        self.session = None
        self.log = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        self.profile = tempfile.mkdtemp(prefix="varnelle-chromium-")
        self.log = tempfile.TemporaryFile()
        args = [self.chromium] + FLAGS + self.extra_flags + [
            f"--user-data-dir={self.profile}", "--remote-debugging-port=0", "about:blank"]
        # A process group of its own: the wrapper script, the browser and its helpers are all
        # ended together, and nothing else is. Should this process die without cleaning up
        # (killed at a timeout), the kernel ends the browser too.
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True,
                                        preexec_fn=_die_with_parent)
        active = os.path.join(self.profile, "DevToolsActivePort")

        def port_written():
            if self.process.poll() is not None:
                raise Failure(f"chromium ended with status {self.process.returncode} before "
                              f"it listened: {self.browser_output()[-2000:]}")
            try:
                with open(active) as f:
                    lines = f.read().split("\n")
            except OSError:
                return None
            return lines if len(lines) >= 2 and lines[1] else None
        port, path = wait_until("chromium's DevToolsActivePort", port_written, self.timeout)[:2]
        self.socket = WebSocket("127.0.0.1", int(port), path)
        self.socket.sock.settimeout(None)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.send(f"{domain}.enable")

    def browser_output(self):
        if self.log is None:
            return ""
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def _read(self):
        while True:
            text = self.socket.receive()
            with self.condition:
                if text is None:
                    self.replies[None] = "closed"
                    self.condition.notify_all()
                    return
                message = json.loads(text)
                if "id" in message:
                    self.replies[message["id"]] = message
                elif message.get("sessionId") == self.session:
                    self.events.append((message["method"], message.get("params", {})))
                self.condition.notify_all()

    def __exit__(self, *exc):
        if self.socket is not None:
            self.socket.close()
        if self.process is not None and self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process is not None:
            self.process.wait(timeout=10)
        if self.reader is not None:
            self.reader.join(timeout=5)
        if self.profile is not None:
            shutil.rmtree(self.profile, ignore_errors=True)
        if self.log is not None:
            self.log.close()
        return False

    # -- commands ------------------------------------------------------------------------
    def call(self, method, params=None, session=None, timeout=None):
        """Sends one command and returns its result; a protocol error fails."""
        with self.condition:
            self.next_id += 1
            ident = self.next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        limit = time.monotonic() + (timeout or self.timeout)
        with self.condition:
            while ident not in self.replies:
                if None in self.replies:
                    raise Failure(f"the browser closed the connection during {method}")
                left = limit - time.monotonic()
                if left <= 0:
                    raise Failure(f"no reply to {method} within {timeout or self.timeout} s")
                self.condition.wait(left)
            reply = self.replies.pop(ident)
        if "error" in reply:
            raise Failure(f"{method} failed: {reply['error'].get('message')}")
        return reply.get("result", {})

    def send(self, method, params=None, timeout=None):
        """A command for the page."""
        return self.call(method, params, self.session, timeout)

    def navigate(self, url, timeout=None):
        """Opens url and waits for its load event."""
        with self.condition:
            seen = len(self.events)
        result = self.send("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise Failure(f"navigating to {url} failed: {result['errorText']}")
        self.wait_for_event("Page.loadEventFired", after=seen, timeout=timeout)

    def wait_for_event(self, method, after=0, timeout=None):
        limit = time.monotonic() + (timeout or self.timeout)
        with self.condition:
            while True:
                for name, params in self.events[after:]:
                    if name == method:
                        return params
                left = limit - time.monotonic()
                if left <= 0:
                    raise Failure(f"no {method} within {timeout or self.timeout} s")
                self.condition.wait(left)

    def evaluate(self, expression, timeout=None):
        """The value of a JavaScript expression in the page (promises awaited); a thrown
        exception fails with its description."""
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise Failure(f"evaluating {expression!r} threw: {text}")
        return result["result"].get("value")

    def wait_for(self, what, expression, timeout):
        """Waits until the expression is true in the page and returns its value."""
        return wait_until(what, lambda: self.evaluate(expression), timeout, interval=0.02)

    def screenshot(self, clip):
        """The page's pixels in clip = (x, y, width, height), CSS pixels, as composited: what a
        user sees. Returns (width, height, RGB bytes)."""
        x, y, w, h = clip
        data = self.send("Page.captureScreenshot", {
            "format": "png", "fromSurface": True,
            "clip": {"x": x, "y": y, "width": w, "height": h, "scale": 1}})["data"]
        return read_png(base64.b64decode(data))

    def click(self, x, y):
        """A left click at (x, y) in CSS pixels, as the mouse would make it."""
        for kind, buttons in (("mouseMoved", 0), ("mousePressed", 1), ("mouseReleased", 0)):
            params = {"type": kind, "x": x, "y": y, "button": "none" if kind == "mouseMoved"
                      else "left", "buttons": buttons}
            if kind != "mouseMoved":
                params["clickCount"] = 1
            self.send("Input.dispatchMouseEvent", params)

    # -- what the page said ----------------------------------------------------------------
    def messages(self):
        """Every console call, uncaught exception and log entry so far, as
        (kind, level, text): kind is console, exception or log."""
        found = []
        with self.condition:
            events = list(self.events)
        for method, params in events:
            if method == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", a.get("description", "")))
                                for a in params.get("args", []))
                found.append(("console", params.get("type"), text))
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                text = details.get("exception", {}).get("description") or details.get("text")
                found.append(("exception", "error", text))
            elif method == "Log.entryAdded":
                entry = params.get("entry", {})
                text = entry.get("text", "")
                if entry.get("url"):
                    text += f" ({entry['url']})"
                found.append(("log", entry.get("level"), text))
        return found


# -- PNG -------------------------------------------------------------------------------------
def read_png(data):
    """(width, height, RGB bytes) of an 8-bit, non-interlaced RGB or RGBA PNG, what
    captureScreenshot writes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure("the screenshot is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + n
    if header is None:
        raise Failure("the screenshot has no PNG header")
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise Failure(f"the screenshot's PNG has depth {depth}, colour type {colour}, "
                      f"interlace {interlace}: not read here")
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rgb = bytearray()
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 0xFF
        elif kind != 0:
            raise Failure(f"the screenshot's PNG has filter {kind} in row {row}")
        previous = line
        if channels == 3:
            rgb += line
        else:
            for i in range(0, stride, 4):
                rgb += line[i:i + 3]
    return width, height, bytes(rgb)
