"""The terminal programs callers use, on a virtual X display of this host: Xvfb, a small window
manager (openbox) that gives the program the focus, xdotool that types on the keyboard, and
imagemagick's import that takes a picture of the whole screen.

    with XDisplay(d.path) as x:
        t = x.xterm(["telnet", "127.0.0.1", str(port)], d.path)   # or x.putty(port, d.path)
        x.type(t, "n")
        x.picture("/tmp/board.png")
        rows = t.screen_text()                                     # xterm: the screen as text

xterm takes synthetic key events only with its allowSendEvents resource; xdotool types here
through the XTEST extension into the focused window, which both programs take. xterm's screen
is read as text by its own print-immediate action (bound to F9), which writes the screen to a
file.
"""
import glob
import os
import shutil
import subprocess
import time

TOOLS = ("Xvfb", "xterm", "putty", "xdotool", "xwininfo", "import", "openbox")


def missing_tools():
    return [t for t in TOOLS if shutil.which(t) is None]


class XDisplay:
    """An Xvfb display of its own (a free number, chosen by Xvfb) with openbox on it."""

    def __init__(self, home):
        self.home = home
        self.procs = []
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"], pass_fds=(w,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        os.close(w)
        number = b""
        with os.fdopen(r, "rb") as f:
            number = f.readline().strip()
        if not number:
            self.xvfb.kill()
            self.xvfb.wait()
            raise AssertionError("Xvfb gave no display")
        self.display = ":" + number.decode()
        self.env = {"PATH": os.environ["PATH"], "HOME": home, "DISPLAY": self.display,
                    "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
        self.start(["openbox"])
        time.sleep(0.5)

    def start(self, argv, env=None):
        p = subprocess.Popen(argv, env={**self.env, **(env or {})}, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                             start_new_session=True)
        self.procs.append(p)
        return p

    def run(self, *argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check,
                              timeout=20)

    def window(self, pid, timeout=10.0):
        """The id of the first window of process pid, once it is mapped."""
        end = time.time() + timeout
        while time.time() < end:
            out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid),
                           check=False).stdout.split()
            if out:
                return out[0]
            time.sleep(0.1)
        raise AssertionError(f"process {pid} showed no window on {self.display}")

    def focus(self, window):
        self.run("xdotool", "windowactivate", "--sync", window, check=False)
        self.run("xdotool", "windowfocus", "--sync", window, check=False)

    def type(self, term, keys, pause=0.25):
        """Types keys into the program's window one at a time: a character, or an X key name
        in angle brackets ("<Return>", "<BackSpace>")."""
        self.focus(term.window)
        for key in keys:
            if key.startswith("<"):
                self.run("xdotool", "key", "--clearmodifiers", key[1:-1])
            else:
                self.run("xdotool", "type", "--clearmodifiers", key)
            time.sleep(pause)

    def picture(self, path):
        """A picture of the whole screen, as a PNG."""
        self.run("import", "-window", "root", path)

    def xterm(self, argv, workdir):
        return XTerm(self, argv, workdir)

    def putty(self, port, charset=None, rlogin_user=None):
        return Putty(self, port, charset, rlogin_user)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
            p.wait()
        self.xvfb.kill()
        self.xvfb.wait()


class XTerm:
    """Debian's xterm, UTF-8, 80 by 25, running argv; its screen as text on request."""

    def __init__(self, x, argv, workdir):
        self.x = x
        self.prints = os.path.join(workdir, "xterm-screen")
        resources = [
            "XTerm*allowSendEvents: true",
            f"XTerm*printFileImmediate: {self.prints}",
            "XTerm*printAttributes: 0",
            "XTerm*VT100.translations: #override <Key>F9: print-immediate()",
        ]
        # The misc-fixed font in its ISO 10646 encoding, which has the double box lines; the
        # "fixed" alias is its Latin-1 cut, for which xterm draws them as dotted placeholders.
        font = "-misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso10646-1"
        command = ["xterm", "-geometry", "80x25+0+0", "-u8", "-fa", "", "-fn", font,
                   "-bg", "black", "-fg", "gray"]
        for r in resources:
            command += ["-xrm", r]
        self.proc = x.start(command + ["-e", *argv], env={"TERM": "xterm"})
        self.window = x.window(self.proc.pid)

    def screen_text(self, timeout=5.0):
        """The rows that xterm shows now, as its print-immediate action writes them."""
        before = set(glob.glob(self.prints + "*"))
        self.x.focus(self.window)
        self.x.run("xdotool", "key", "F9")
        end = time.time() + timeout
        while time.time() < end:
            new = sorted(set(glob.glob(self.prints + "*")) - before)
            if new:
                time.sleep(0.2)  # written whole
                with open(new[-1], "rb") as f:
                    text = f.read().decode("utf-8", "replace")
                os.unlink(new[-1])
                return text.split("\n")
            time.sleep(0.05)
        raise AssertionError("xterm wrote no picture of its screen")


class Putty:
    """PuTTY connecting by telnet to the loopback port, with its default settings, or with its
    remote character set (the session's LineCodePage) set to charset; with rlogin_user, by
    rlogin as that user."""

    def __init__(self, x, port, charset=None, rlogin_user=None):
        self.x = x
        command = ["putty", "-telnet", "127.0.0.1", "-P", str(port)]
        if rlogin_user is not None:
            command = ["putty", "-rlogin", "-l", rlogin_user, "127.0.0.1", "-P", str(port)]
        if charset:
            sessions = os.path.join(x.home, ".putty", "sessions")
            os.makedirs(sessions, exist_ok=True)
            # PuTTY's own defaults but for the remote character set, in its key=value session
            # file. On X, PuTTY decodes UTF-8 whatever that setting says while the locale names
            # UTF-8 and "Override with UTF-8 if locale says so" is ticked (its default), so a
            # caller who chooses CP437 unticks that too (UTF8Override=0).
            with open(os.path.join(sessions, "Default%20Settings"), "w") as f:
                f.write(f"LineCodePage={charset}\nUTF8Override=0\n")
        self.proc = x.start(command)
        self.window = x.window(self.proc.pid)


def window_geometry(x, window):
    """The window's (left, top, width, height) on the screen, inside its frame."""
    out = x.run("xwininfo", "-id", window).stdout
    v = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]), int(v["Width"]),
            int(v["Height"]))


def pixels(path, box):
    """The picture's pixels inside box (left, top, width, height): rows of (r, g, b)."""
    left, top, width, height = box
    ppm = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{left}+{top}", "+repage",
                          "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    # P6, width, height, 255, then the bytes
    fields = ppm.split(maxsplit=4)
    w, h, data = int(fields[1]), int(fields[2]), fields[4]
    return [[tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3]) for x in range(w)]
            for y in range(h)]


def longest_thin_line(rows):
    """The length in pixels of the longest horizontal line of one colour other than the
    terminal's black, at most two pixels thick, against whatever is above and below it: a
    box's side drawn with line glyphs makes one across the box; filled blocks, shades and text
    do not."""
    best = 0
    for y in range(1, len(rows) - 2):
        run, colour = 0, None
        for x, c in enumerate(rows[y]):
            thin = c != (0, 0, 0) and rows[y - 1][x] != c and rows[y + 2][x] != c
            if thin and c == colour:
                run += 1
            elif thin:
                run, colour = 1, c
            else:
                run, colour = 0, None
            best = max(best, run)
    return best
