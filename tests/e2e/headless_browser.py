"""A browser caller: Debian's chromium, headless, on the page of browser_bridge.js (xterm.js on a
WebSocket to the door's listener), driven over chromium's DevTools protocol on a pipe (JSON
messages ended by NUL, on the browser's descriptors 3 and 4): keys typed as key events into the
page, the terminal's screen read as text from xterm.js, and pictures of the page.

    with BrowserCaller(door.port, workdir) as b:
        b.type(["n"])
        rows = b.rows()                          # the terminal's 25 rows as text
        b.picture("/tmp/board.png")              # the page as a PNG
"""
import base64
import fcntl
import json
import os
import select
import shutil
import signal
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NODE_PATH = "/usr/share/nodejs:/usr/lib/nodejs"
TOOLS = ("chromium", "node", "convert")


def missing():
    gone = [t for t in TOOLS if shutil.which(t) is None]
    for module in ("ws", "xterm"):
        if not any(os.path.isdir(os.path.join(p, module)) for p in NODE_PATH.split(":")):
            gone.append(f"node-{module}")
    return gone


# The key events of a key: the text it types, or an X-style name in angle brackets.
NAMED = {"<Return>": ("Enter", 13, "\r"), "<BackSpace>": ("Backspace", 8, None),
         "<Escape>": ("Escape", 27, None)}


def _high(fd):
    """fd moved to a descriptor above 9, out of the way of 3 and 4, which the browser takes."""
    high = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return high


class BrowserCaller:
    def __init__(self, door_port, workdir):
        self.procs = []
        env = {"PATH": os.environ["PATH"], "NODE_PATH": NODE_PATH, "HOME": workdir}
        self.bridge = subprocess.Popen(["node", os.path.join(HERE, "browser_bridge.js"),
                                        str(door_port)], env=env, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, start_new_session=True)
        self.procs.append(self.bridge)
        try:
            self.url = self.bridge.stdout.readline().decode().strip()
            if not self.url.startswith("http://"):
                raise AssertionError("the bridge gave no address")
            self._start_browser(workdir, env)
        except BaseException:
            self.close()
            raise

    def _start_browser(self, workdir, env):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        to_browser_r, from_browser_w = _high(to_browser_r), _high(from_browser_w)
        # The browser reads its commands on descriptor 3 and writes on 4.
        profile = os.path.join(workdir, "chromium-profile")
        argv = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-extensions", "--disable-background-networking",
                "--disable-dev-shm-usage", "--hide-scrollbars", "--force-device-scale-factor=1",
                "--window-size=900,600",
                f"--user-data-dir={profile}", "--remote-debugging-pipe", "about:blank"]
        wrapped = ["bash", "-c", f'exec 3<&{to_browser_r} 4>&{from_browser_w} '
                   f'{to_browser_r}<&- {from_browser_w}>&- "$@"', "bash", *argv]
        log = open(os.path.join(workdir, "chromium.log"), "wb")
        self.browser = subprocess.Popen(wrapped, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=log,
                                        pass_fds=(to_browser_r, from_browser_w),
                                        start_new_session=True)
        self.procs.append(self.browser)
        log.close()
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.pending = b""
        self.next_id = 0
        self.session = None
        page = next(t for t in self.call("Target.getTargets")["targetInfos"]
                    if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"],
                                 flatten=True, session=None)["sessionId"]
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=800, height=600,
                  deviceScaleFactor=1, mobile=False)
        self.call("Page.navigate", url=self.url)
        self.wait_until("window.term !== undefined && document.readyState === 'complete'")
        self.evaluate("term.focus()")

    def call(self, method, session="page", timeout=30.0, **params):
        """Sends one command and returns its result (events on the way are dropped)."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session == "page" and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        end = time.time() + timeout
        while time.time() < end:
            while b"\0" in self.pending:
                raw, self.pending = self.pending.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        raise AssertionError(f"{method}: {reply['error']}")
                    return reply["result"]
            ready, _, _ = select.select([self.from_browser], [], [], 1.0)
            if ready:
                data = os.read(self.from_browser, 1 << 20)
                if not data:
                    raise AssertionError("the browser closed its pipe")
                self.pending += data
        raise AssertionError(f"the browser did not answer {method}")

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise AssertionError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_until(self, expression, timeout=60.0):
        end = time.time() + timeout
        while time.time() < end:
            if self.evaluate(expression):
                return
            time.sleep(0.05)
        raise AssertionError(f"never true in the page: {expression}")

    def rows(self):
        """The terminal's rows as it shows them, without trailing blanks."""
        return self.evaluate("""(function () {
            var b = term._core.buffer, rows = [];
            for (var y = 0; y < term.rows; y++)
                rows.push(b.translateBufferLineToString(b.ydisp + y, true));
            return rows; })()""")

    def mark(self):
        """How many bytes the door has sent the page so far."""
        return self.evaluate("window.received")

    @property
    def ended(self):
        return bool(self.evaluate("window.lineClosed === true"))

    def cursor(self):
        """The cursor's cell (column, row), counted from 1."""
        x, y = self.evaluate("[term._core.buffer.x, term._core.buffer.y]")
        return x + 1, y + 1

    def screen_box(self):
        """Where the terminal's cells are on the page: (left, top) of the first cell and the
        cells' size, in pixels."""
        return self.evaluate("""(function () {
            var r = term._core.screenElement.getBoundingClientRect(),
                d = term._core.renderer.dimensions;
            return [[Math.round(r.left), Math.round(r.top)],
                    [d.actualCellWidth, d.actualCellHeight]]; })()""")

    def type(self, keys):
        """Types keys one at a time: a character, or a name in angle brackets."""
        for key in keys:
            if key in NAMED:
                name, code, text = NAMED[key]
                down = {"type": "keyDown" if text else "rawKeyDown", "key": name, "code": name,
                        "windowsVirtualKeyCode": code}
                if text:
                    down["text"] = text
            else:
                down = {"type": "keyDown", "key": key, "text": key,
                        "windowsVirtualKeyCode": ord(key.upper())}
            self.call("Input.dispatchKeyEvent", **down)
            self.call("Input.dispatchKeyEvent", type="keyUp", key=down["key"],
                      windowsVirtualKeyCode=down["windowsVirtualKeyCode"])

    def picture(self, path, quiet=0.4, timeout=30.0):
        """A picture of the page once two taken quiet seconds apart are the same (xterm.js has
        drawn all it was sent), kept at path as a PNG."""
        last = None
        end = time.time() + timeout
        while True:
            shot = base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])
            if shot == last:
                break
            if time.time() >= end:
                raise AssertionError(f"the page kept changing for {timeout} s ({path})")
            last = shot
            time.sleep(quiet)
        with open(path, "wb") as f:
            f.write(shot)

    def close(self):
        # Each runs in a process group of its own, with its helpers (the browser's renderers).
        for p in reversed(self.procs):
            try:
                os.killpg(p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            p.wait()
        if self.bridge.stdout:
            self.bridge.stdout.close()
        for fd in ("to_browser", "from_browser"):
            if hasattr(self, fd):
                os.close(getattr(self, fd))
                delattr(self, fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
