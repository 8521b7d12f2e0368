"""Helpers for the tray, closing and session-end tests, on top of support.py: the small X11 tools in
tests/support/x11 (compiled on first use into $QM_BINARY_DIR/e2e-tools), a real notification area
(trayer) in the test's display, a close request as a window manager sends it, the client's windows
as X sees them, and a minimal X session manager.
"""
import os
import re
import subprocess
import time
from pathlib import Path

import support

X11_TOOL_SOURCES = support.SOURCE_DIR / "tests" / "support" / "x11"
X11_TOOL_DIR = support.BINARY_DIR / "e2e-tools"
X11_TOOL_LIBRARIES = {
    "send_close_request": ["-lX11"],
    "selection_owner": ["-lX11"],
    "xsmp_manager": ["-lSM", "-lICE"],
    "server_time": ["-lX11"],
}


def x11_tool(name):
    """The path of a tool from tests/support/x11, compiled with cc when missing or out of date."""
    source = X11_TOOL_SOURCES / (name + ".c")
    binary = X11_TOOL_DIR / name
    if binary.exists() and binary.stat().st_mtime >= source.stat().st_mtime:
        return binary
    support.require_tools("cc")
    X11_TOOL_DIR.mkdir(parents=True, exist_ok=True)
    # Compiled to a temporary name first: tests running side by side never see half a binary.
    partial = binary.with_name("%s.%d.partial" % (name, time.monotonic_ns()))
    result = subprocess.run(["cc", "-std=c11", "-D_DEFAULT_SOURCE", "-Wall", "-Wextra", "-O1", "-o", str(partial),
                             str(source)] + X11_TOOL_LIBRARIES[name], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("compiling %s failed (libx11-dev, libsm-dev, libice-dev installed?):\n%s"
                             % (source, result.stderr))
    partial.replace(binary)
    return binary


# ---------------------------------------------------------------------------------------------------
# Windows as X sees them

_TREE_LINE = re.compile(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$")


def descendants(display, window):
    """(id, x, y, width, height) of every window below window, positions on the screen."""
    result = display.run("xwininfo", "-tree", "-id", str(window))
    found = []
    for line in result.stdout.splitlines():
        match = _TREE_LINE.match(line)
        if match:
            ident, width, height, x, y = match.groups()
            found.append((int(ident, 16), int(x), int(y), int(width), int(height)))
    return found


def is_viewable(display, window):
    """True when the window is mapped and all its ancestors are (what a user could see)."""
    result = display.run("xwininfo", "-id", str(window))
    return result.returncode == 0 and "Map State: IsViewable" in result.stdout


def windows_of(display, pid, visible_only=True):
    """Ids (as ints) of the windows that carry the process id pid."""
    args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--pid", str(pid)]
    return {int(line) for line in display.run(*args).stdout.split() if line.strip().isdigit()}


def window_property(display, window, name):
    """xprop's text for one property of a window ("" when absent)."""
    result = display.run("xprop", "-id", str(window), name)
    text = result.stdout.strip()
    return "" if "not found" in text or "no such atom" in text else text


def settled_window(client, site, title="Quillmere", timeout=support.CLIENT_START_TIMEOUT):
    """The id of the client's window titled title once it has stopped changing. The main window's
    native X window is replaced early in the start (when the web views join it, Qt creates it anew
    for OpenGL), so an id taken at the first sight may already be gone. Waits for the home page
    request, then for the same id on two looks two seconds apart."""
    site.wait_for_request("/Index1.asp", timeout=timeout, client=client)
    previous = []

    def settled():
        current = client.wait_for_window(title, timeout=timeout)
        same = bool(previous) and previous[-1] == current
        previous.append(current)
        return int(current) if same else None
    return support.wait_until(settled, timeout, "the window %r to settle" % title, interval=2)


def wm_hints_initial_state(display, window):
    """The state a window asks its window manager for in WM_HINTS: "Normal", "Iconic", "Withdrawn",
    or "" when the hint is absent. Qt marks a minimised window Iconic here even with no window
    manager running (it sends no WM_CHANGE_STATE then)."""
    match = re.search(r"Initial state is (\w+) State", window_property(display, window, "WM_HINTS"))
    return match.group(1) if match else ""


def send_close_request(display, window):
    """Asks window to close as a window manager does for a click on the close box (WM_DELETE_WINDOW)."""
    result = display.run(str(x11_tool("send_close_request")), str(window))
    if result.returncode != 0:
        raise AssertionError("close request to %s failed: %s" % (window, result.stderr.strip()))


# ---------------------------------------------------------------------------------------------------
# The notification area

def tray_selection_owner(display, screen=0):
    """The window owning the system tray selection of a screen (0 when no notification area runs)."""
    result = display.run(str(x11_tool("selection_owner")), "_NET_SYSTEM_TRAY_S%d" % screen)
    return int(result.stdout.strip() or "0", 16)


def popup_of(display, client, known):
    """A newly mapped window of the client that is not in known (a pop-up menu)."""
    def appeared():
        client.check_running("waiting for a pop-up menu")
        fresh = windows_of(display, client.pid) - known
        return min(fresh) if fresh else None
    return support.wait_until(appeared, support.DEFAULT_TIMEOUT, "a pop-up menu")


def wait_for_docked_icon(trayer, client):
    """The client's docked icon once its place has settled: the panel grows to take it in and lays
    its contents out again, so the first place seen may not be the icon's last."""
    seen = []

    def docked():
        client.check_running("waiting for the tray icon")
        icon = trayer.icon_of(client.pid)
        settled = icon is not None and bool(seen) and seen[-1] == icon
        seen.append(icon)
        return icon if settled else None
    return support.wait_until(docked, support.DEFAULT_TIMEOUT, "the client's icon in the notification area",
                              interval=1)


def open_tray_menu(display, client, icon):
    """Right click on the tray icon; returns the pop-up menu's window once it has the keyboard."""
    known = windows_of(display, client.pid)
    _, x, y, width, height = icon
    display.click(x + width // 2, y + height // 2, button=3)
    menu = popup_of(display, client, known)
    time.sleep(0.5)  # the menu takes the keyboard once it is shown
    return menu


def choose_from_menu(display, menu, downs):
    """Down downs times and Return in an open pop-up menu; returns once it has closed."""
    display.run("xdotool", "key", "--delay", "150", *(["Down"] * downs), "Return", check=True)
    support.wait_until(lambda: not is_viewable(display, menu), support.DEFAULT_TIMEOUT, "the tray menu to close")


class _TrayerEnded(Exception):
    pass


class Trayer:
    """trayer, a real X11 notification area (system tray host), docked at the bottom right."""

    def __init__(self, display, log_path, attempts=3):
        support.require_tools("trayer", "xwininfo")
        self.display = display
        self.log_path = Path(log_path)
        # A display that has just been started (right after another one on the same number ended)
        # sometimes refuses GTK's first connection: trayer then ends at once and is started again.
        for attempt in range(attempts):
            self.process = self._start()
            try:
                self.panel = support.wait_until(self._panel, 20, "trayer's panel window")
                break
            except _TrayerEnded:
                if attempt + 1 == attempts:
                    raise AssertionError("trayer ended at start: %s" % self.log_path.read_text(errors="replace"))
                time.sleep(1)
        support.wait_until(lambda: tray_selection_owner(display) != 0, 20, "trayer to own the tray selection")

    def _start(self):
        env = dict(os.environ, **self.display.env())
        with open(self.log_path, "wb") as log:
            return subprocess.Popen(
                ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32",
                 "--transparent", "false"],
                env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)

    def _panel(self):
        if self.process.poll() is not None:
            raise _TrayerEnded()
        found = self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                                 "--name", "^panel$").stdout.split()
        return int(found[0]) if found else None

    def icon_of(self, pid):
        """(window, x, y, width, height) of pid's icon docked in the panel and viewable, or None."""
        own = windows_of(self.display, pid, visible_only=False)
        for window, x, y, width, height in descendants(self.display, self.panel):
            if window in own and width > 1 and height > 1 and is_viewable(self.display, window):
                return window, x, y, width, height
        return None

    def stop(self):
        support.kill_tree(self.process)


# ---------------------------------------------------------------------------------------------------
# Session management

class SessionManager:
    """tests/support/x11/xsmp_manager.c: an X session manager that clients reach through
    SESSION_MANAGER. Commands: shutdown, cancel, complete, die; events are read from its output."""

    def __init__(self, log_path):
        self.log_path = Path(log_path)
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen([str(x11_tool("xsmp_manager"))], stdin=subprocess.PIPE, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)

        def address():
            if self.process.poll() is not None:
                raise AssertionError("the session manager ended at start: %s" % self.log_path.read_text())
            match = re.search(r"^listening (\S+)$", self.log_path.read_text(), re.MULTILINE)
            return match.group(1) if match else None
        self.address = support.wait_until(address, 10, "the session manager to listen")

    def env(self):
        return {"SESSION_MANAGER": self.address}

    def events(self):
        return self.log_path.read_text().splitlines()[1:]

    def wait_for_event(self, prefix, timeout=support.DEFAULT_TIMEOUT, client=None):
        """The first event line that starts with prefix; with client, fails at once if it ends."""
        def seen():
            if client is not None:
                client.check_running("waiting for the session manager's %r" % prefix)
            return next((event for event in self.events() if event.startswith(prefix)), None)
        return support.wait_until(seen, timeout, "the session event %r (events so far: %s)" % (prefix, self.events()))

    def command(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
                self.process.wait(timeout=5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                pass
        if self.process.stdin:
            self.process.stdin.close()
        support.kill_tree(self.process)


# ---------------------------------------------------------------------------------------------------
# A window manager

class WindowManager:
    """openbox in the test's display: frames, title bars and _NET_FRAME_EXTENTS as on a desktop."""

    def __init__(self, display, log_path):
        support.require_tools("openbox")
        self.display = display
        env = dict(os.environ, **display.env())
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log,
                                            stderr=subprocess.STDOUT, start_new_session=True)

        def running():
            if self.process.poll() is not None:
                raise AssertionError("openbox ended at start: %s" % Path(log_path).read_text(errors="replace"))
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in display.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout
        support.wait_until(running, 20, "openbox to manage the display")

    def outer_size(self, window):
        """(width, height) of window with the frame the window manager draws around it, or None
        while the frame is not known yet."""
        extents = window_property(self.display, window, "_NET_FRAME_EXTENTS")
        numbers = [int(n) for n in re.findall(r"\d+", extents.partition("=")[2])]
        _, _, width, height = self.display.window_geometry(str(window))
        if len(numbers) != 4 or width is None:
            return None
        left, right, top, bottom = numbers
        return width + left + right, height + top + bottom

    def stop(self):
        support.kill_tree(self.process)
