"""Helpers for the end-to-end tests: the built client, started as a user would, against the fixture
content site (tests/support/fixture_server.py) on a virtual X display of its own.

A test usually derives from ClientTestCase, which gives every test a scratch directory, a fresh Xvfb
display and a copy of the fixture site served on a free port, and stops all of them at the end:

    class StartTest(support.ClientTestCase):
        def test_home_page(self):
            client = self.start_client()
            client.wait_for_window("Quillmere")
            self.site.wait_for_request("/Index1.asp")

Environment (set by CTest, see tests/CMakeLists.txt):
    QM_CLIENT      the client executable
    QM_SOURCE_DIR  the source tree (default: two levels above this file)
    QM_BINARY_DIR  the build tree (screenshots go to its e2e-screenshots/)
    QM_KEEP_SCRATCH=1  keep the scratch directories for a look after the run
    QM_USE_CURRENT_DISPLAY=1  use $DISPLAY instead of a fresh Xvfb (for watching a test)
"""
import json
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SOURCE_DIR = Path(os.environ.get("QM_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY_DIR = Path(os.environ.get("QM_BINARY_DIR", SOURCE_DIR / "build"))
FIXTURE_SERVER = SOURCE_DIR / "tests" / "support" / "fixture_server.py"
FIXTURE_SITE = SOURCE_DIR / "tests" / "support" / "site"
SCREENSHOT_DIR = BINARY_DIR / "e2e-screenshots"

DEFAULT_TIMEOUT = 30.0
CLIENT_START_TIMEOUT = 90.0  # a first WebEngine start on a busy machine is slow


class WaitTimeout(AssertionError):
    """A wait ran out of time; the message says what was awaited."""


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, what="a condition", interval=0.2):
    """Calls predicate until it returns a true value and returns that value. Raises WaitTimeout
    after timeout seconds. The predicate may raise to end the wait early (a process that died)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def require_tools(*names):
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        raise AssertionError("missing tools: %s (scripts/bootstrap.sh installs them)" % ", ".join(missing))


# ---------------------------------------------------------------------------------------------------
# Processes

def _children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                # The command name may hold blanks and parentheses: the fields follow the last ')'.
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def process_tree(pid):
    """pid and all its descendants that are alive now."""
    children = _children_map()
    tree, pending = [], [pid]
    while pending:
        current = pending.pop()
        tree.append(current)
        pending.extend(children.get(current, []))
    return tree


def kill_tree(process, grace=3.0):
    """Ends a subprocess.Popen started with start_new_session=True and everything it started: asks
    it to end, waits grace seconds, then kills what is left of its tree and of its process group."""
    if process.poll() is None:
        tree = process_tree(process.pid)
        try:
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=grace)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
        for pid in tree:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass


# ---------------------------------------------------------------------------------------------------
# X display

class Display:
    """A fresh Xvfb display (or the current one with QM_USE_CURRENT_DISPLAY=1).

    The server runs on a random high display number that admits only clients with its own random
    cookie. Xvfb -displayfd alone takes the lowest free number and, on this kind of machine, writes
    no lock file: displays of other tests come and go under the same low numbers, and a server that
    is still shutting down can remove the socket file of a new one under its number (seen here: a
    client that "could not connect" to its display). A number from a large range and a cookie keep
    every other program out.

    -noreset: by default an X server resets itself whenever its last client disconnects, and a
    client that connects during that reset is dropped before it is accepted. Between two starts of
    the client, or between an xdotool call and the client's start, that happened: the client ended
    at once with "could not connect to display" (Qt then aborts)."""

    def __init__(self, size="1280x1024x24", attempts=8):
        self.process = None
        self.auth_dir = None
        if os.environ.get("QM_USE_CURRENT_DISPLAY") and os.environ.get("DISPLAY"):
            self.name = os.environ["DISPLAY"]
            return
        require_tools("Xvfb")
        self.auth_dir = Path(tempfile.mkdtemp(prefix="qm-xauth-"))
        self.auth_file = self.auth_dir / "Xauthority"

        def field(data):
            return len(data).to_bytes(2, "big") + data
        # One entry for any address and any display number (family FamilyWild, empty number).
        self.auth_file.write_bytes((0xFFFF).to_bytes(2, "big") + field(b"") + field(b"")
                                   + field(b"MIT-MAGIC-COOKIE-1") + field(os.urandom(16)))
        for _ in range(attempts):
            if self._start(":%d" % random.randrange(1000, 30000), size):
                return
        self.stop()
        raise AssertionError("Xvfb did not start on any of %d display numbers" % attempts)

    def _start(self, name, size):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", name, "-displayfd", str(write_end), "-auth", str(self.auth_file), "-screen", "0", size,
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            # Xvfb writes the number once it accepts clients and closes the pipe on failure.
            ready, _, _ = select.select([pipe], [], [], 15)
            reported = pipe.readline().strip() if ready else ""
        self.name = name
        if reported and self.run("xdotool", "getdisplaygeometry").returncode == 0:
            return True
        if self.process is not None:
            kill_tree(self.process)
            self.process = None
        return False

    def env(self):
        """What a program needs to reach this display."""
        if self.auth_dir is None:
            return {"DISPLAY": self.name}
        return {"DISPLAY": self.name, "XAUTHORITY": str(self.auth_file)}

    def run(self, *args, timeout=DEFAULT_TIMEOUT, check=False):
        """Runs an X tool (xdotool, import, ...) on this display; returns the CompletedProcess."""
        env = dict(os.environ, **self.env())
        return subprocess.run(list(args), env=env, capture_output=True, text=True, timeout=timeout, check=check)

    def find_windows(self, name, visible_only=True):
        """Ids of the windows whose title matches the regular expression name."""
        require_tools("xdotool")
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--name", name]
        result = self.run(*args)
        return [line for line in result.stdout.split() if line]

    def window_title(self, window):
        return self.run("xdotool", "getwindowname", window).stdout.strip()

    def window_geometry(self, window):
        """(x, y, width, height) of a window."""
        values = {}
        for line in self.run("xdotool", "getwindowgeometry", "--shell", window).stdout.splitlines():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values.get("X"), values.get("Y"), values.get("WIDTH"), values.get("HEIGHT")

    def key(self, window, *keys):
        """Sends keys (xdotool names: Return, Escape, alt+F4, ...) to a window."""
        self.run("xdotool", "key", "--window", window, *keys, check=True)

    def click(self, x, y, button=1):
        self.run("xdotool", "mousemove", str(x), str(y), "click", str(button), check=True)

    def screenshot(self, path, window="root"):
        """Saves a PNG of the screen area of one window (an xdotool id), with whatever lies over it,
        or of the whole screen. The picture is cut from the root window: given a window id, import
        looks the window up itself and, when that fails while windows come and go, falls back to
        waiting for a mouse click, which would never come."""
        require_tools("import")
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        args = ["import", "-silent", "-window", "root"]
        if str(window) != "root":
            x, y, width, height = self.window_geometry(window)
            if None in (x, y, width, height):
                raise AssertionError("window %s has no geometry (gone?)" % window)
            args += ["-crop", "%dx%d+%d+%d" % (width, height, max(x, 0), max(y, 0)), "+repage"]
        try:
            result = self.run(*args, str(path), timeout=60)
        except subprocess.TimeoutExpired:
            raise AssertionError("screenshot of %s did not finish within 60 s" % window) from None
        if result.returncode != 0 or not path.exists():
            raise AssertionError("screenshot of %s failed: %s" % (window, result.stderr.strip()))
        return path

    def stop(self):
        if self.process is not None:
            kill_tree(self.process)
            self.process = None
        if self.auth_dir is not None:
            shutil.rmtree(self.auth_dir, True)
            self.auth_dir = None


# ---------------------------------------------------------------------------------------------------
# Content site

def copy_fixture_site(destination):
    """A copy of tests/support/site that a test may change (up.txt, movies, pages)."""
    destination = Path(destination)
    shutil.copytree(FIXTURE_SITE, destination)
    return destination


def write_update_info(site_root, internet="1", version="1.5", raw=None):
    """Writes the site's up.txt as the server publishes it: GBK, CR LF lines. raw (bytes) replaces
    the whole file, for broken or unusual files."""
    if raw is None:
        lines = ["[网络连接]", "Internet=%s" % internet, "[当前版本]", "Version=%s" % version]
        raw = ("\r\n".join(lines) + "\r\n").encode("gbk")
    path = Path(site_root) / "up.txt"
    path.write_bytes(raw)
    return path


class FixtureSite:
    """The fixture content site on a free loopback port, with its JSON-lines request log. faults maps
    a site path to the faults its requests get (see fixture_server.py), for addresses the client
    builds itself."""

    def __init__(self, root, log_path, delay_ms=0, faults=None):
        self.root = Path(root)
        self.log_path = Path(log_path)
        port_file = self.log_path.with_suffix(".port")
        stderr_path = self.log_path.with_suffix(".stderr")
        for stale in (self.log_path, port_file):
            stale.unlink(missing_ok=True)
        args = self.server_command() + ["--port", "0", "--port-file", str(port_file), "--log", str(self.log_path)]
        if delay_ms:
            args += ["--delay-ms", str(delay_ms)]
        for path, path_faults in (faults or {}).items():
            args += ["--fault", "%s=%s" % (path, path_faults)]
        with open(stderr_path, "wb") as stderr:
            self.process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=stderr, start_new_session=True)

        def started():
            if self.process.poll() is not None:
                raise AssertionError("the fixture site ended at start: %s" % stderr_path.read_text(errors="replace"))
            return port_file.exists() and port_file.read_text().strip()

        self.port = int(wait_until(started, 15, "the fixture site to listen"))
        self.base_url = "http://127.0.0.1:%d" % self.port

    def server_command(self):
        """The server's command line before its port and log options."""
        return [sys.executable, str(FIXTURE_SERVER), "--root", str(self.root)]

    def url(self, path):
        return self.base_url + path

    def requests(self):
        """Every request so far, in order, as dicts: method, path, time, and range/cookie/
        user-agent when sent; "served" holds the real path of a /__fault/ request."""
        if not self.log_path.exists():
            return []
        entries = []
        for line in self.log_path.read_text(encoding="utf-8").splitlines():
            if line.strip():
                entries.append(json.loads(line))
        return entries

    def paths(self):
        """The requested paths in order (a /__fault/ request counts under its real path)."""
        return [entry.get("served", entry["path"]) for entry in self.requests()]

    def wait_for_request(self, path, timeout=DEFAULT_TIMEOUT, client=None):
        """Waits until path has been requested; with client, fails at once if the client ends."""
        def seen():
            if client is not None:
                client.check_running("waiting for a request of %s" % path)
            return path in self.paths()
        return wait_until(seen, timeout, "a request of %s (requests so far: %s)" % (path, self.paths()))

    def stop(self):
        kill_tree(self.process)


# ---------------------------------------------------------------------------------------------------
# The client

class Client:
    """The client started from a scratch copy of its program directory, so that the files it writes
    next to its executable (up.ini, the banners) land in the scratch directory. Its working directory
    (installer and replacement script) is scratch/work, and "windir" points at scratch/windir, so
    the lock file is scratch/windir/Temp/test.tmp and tests do not see each other's copies."""

    def __init__(self, scratch, display, content_base_url, env=None, executable=None, program_dir=None,
                 windir=None, args=(), wrapper=()):
        executable = Path(executable or os.environ.get("QM_CLIENT", ""))
        if not executable.name or not executable.is_file():
            raise AssertionError("client executable not found (QM_CLIENT=%r); build the target quillmere"
                                 % os.environ.get("QM_CLIENT"))
        self.scratch = Path(scratch)
        self.display = display
        self.program_dir = Path(program_dir) if program_dir else self.scratch / "program"
        if not self.program_dir.exists():
            self._copy_program_dir(executable.parent, executable.name)
        self.executable = self.program_dir / executable.name
        self.work_dir = self.scratch / "work"
        self.work_dir.mkdir(parents=True, exist_ok=True)
        self.windir = Path(windir) if windir else self.scratch / "windir"
        (self.windir / "Temp").mkdir(parents=True, exist_ok=True)
        home = self.scratch / "home"
        for sub in ("config", "data", "cache", "runtime", "tmp"):
            (home / sub).mkdir(parents=True, exist_ok=True)
        os.chmod(home / "runtime", 0o700)
        self.output_path = self.scratch / ("client-%d.log" % time.monotonic_ns())

        full_env = dict(os.environ)
        full_env.update(display.env())
        full_env.update({
            "QUILLMERE_CONTENT_BASE_URL": content_base_url,
            # The client's log (kept for a failing test) shows warnings and what the user was told.
            "QUILLMERE_LOG": "info",
            "windir": str(self.windir),
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / "config"),
            "XDG_DATA_HOME": str(home / "data"),
            "XDG_CACHE_HOME": str(home / "cache"),
            "XDG_RUNTIME_DIR": str(home / "runtime"),
            # The engine's temporary files (a download's staging file, for one) stay in this home.
            "TMPDIR": str(home / "tmp"),
        })
        if os.geteuid() == 0:
            full_env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        full_env.update(env or {})
        with open(self.output_path, "wb") as output:
            # wrapper: a command that ends by executing the client in its own process (the pid stays
            # the client's); args: words after the program name, which the client must ignore.
            self.process = subprocess.Popen(list(wrapper) + [str(self.executable)] + list(args), cwd=self.work_dir,
                                            env=full_env,
                                            stdout=output, stderr=subprocess.STDOUT, start_new_session=True)

    # What the client itself writes next to its executable: never carried over from the build tree.
    RUNTIME_FILES = {"up.ini", "top.swf", "top1.swf"}

    def _copy_program_dir(self, source, executable_name):
        # The executable and small files are copied (the program finds its directory through its own
        # path); directories such as the Flash player bundle are linked.
        self.program_dir.mkdir(parents=True)
        for entry in Path(source).iterdir():
            target = self.program_dir / entry.name
            if entry.name in self.RUNTIME_FILES:
                continue
            if entry.is_dir():
                target.symlink_to(entry.resolve(), target_is_directory=True)
            elif entry.name == executable_name or entry.stat().st_size < 16 * 1024 * 1024:
                shutil.copy2(entry, target)

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def output(self):
        try:
            return self.output_path.read_text(errors="replace")
        except OSError:
            return ""

    def output_tail(self, lines=25):
        return "\n".join(self.output().splitlines()[-lines:])

    def check_running(self, doing="waiting"):
        """Raises, with the end of the client's output, when the client has ended."""
        if not self.running():
            raise AssertionError("the client ended with exit code %s while %s; its last output:\n%s"
                                 % (self.process.returncode, doing, self.output_tail()))

    def wait_for_window(self, name="Quillmere", timeout=CLIENT_START_TIMEOUT):
        """The id of the client's visible window titled exactly name (a regular expression is
        anchored at both ends). Fails at once if the client ends meanwhile."""
        pattern = name if name.startswith("^") else "^%s$" % name

        def shown():
            self.check_running("waiting for the window %r" % name)
            windows = self.display.find_windows(pattern)
            return windows[0] if windows else None
        return wait_until(shown, timeout, "the window %r" % name)

    def answer_message_box(self, name, key="Return", timeout=DEFAULT_TIMEOUT):
        """Waits for a dialog titled name (regular expression) and presses key in it."""
        window = wait_until(lambda: (self.display.find_windows(name) or [None])[0], timeout,
                            "a dialog titled %r" % name)
        self.display.key(window, key)
        return window

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit code once the client has ended."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise WaitTimeout("the client did not end within %.0f s" % timeout) from None

    def program_file(self, name):
        """A file next to the executable (up.ini, top.swf, ...)."""
        return self.program_dir / name

    def stop(self):
        kill_tree(self.process)


# ---------------------------------------------------------------------------------------------------
# Test base

class ClientTestCase(unittest.TestCase):
    """Per test: a scratch directory, a fresh display, a copy of the fixture site served on a free port.
    self.site_root may be changed before start_client(); everything is stopped at the end."""

    def setUp(self):
        require_tools("xdotool", "import")
        self.scratch = Path(tempfile.mkdtemp(prefix="qm-e2e-"))
        if not os.environ.get("QM_KEEP_SCRATCH"):
            self.addCleanup(shutil.rmtree, self.scratch, True)
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.site = self.start_site()
        self.addCleanup(self.site.stop)

    def start_site(self):
        """The content site of the test: a copy of the fixture site (self.site_root)."""
        self.site_root = copy_fixture_site(self.scratch / "site")
        return FixtureSite(self.site_root, self.scratch / "site-requests.jsonl")

    def start_client(self, env=None, **options):
        client = Client(self.scratch, self.display, self.site.base_url, env=env, **options)
        self.addCleanup(client.stop)
        return client

    def save_screenshot(self, name, window="root"):
        """Saves $QM_BINARY_DIR/e2e-screenshots/<name>.png and returns its path."""
        return self.display.screenshot(SCREENSHOT_DIR / ("%s.png" % name), window)
