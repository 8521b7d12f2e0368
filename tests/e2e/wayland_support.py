"""Helpers for the end-to-end tests under Wayland: a headless sway (wlroots' headless backend, the
pixman renderer) run as a throwaway account, since sway refuses to run as root; a session bus of
the test's own; waybar's tray as the StatusNotifierItem host and watcher; mako as the notification
service; the compositor's state from swaymsg. The client connects as a native Wayland program
(qt6-wayland), by the socket's full path.

One compositor serves a whole test class (WaylandTestCase.setUpClass): a test starts from an empty
workspace 1 and ends its own programs."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

import support

WAYLAND_TOOL_SOURCES = support.SOURCE_DIR / "tests" / "support" / "wayland"
WAYLAND_TOOL_DIR = support.BINARY_DIR / "e2e-tools"
XDG_ACTIVATION_XML = Path("/usr/share/wayland-protocols/staging/xdg-activation/xdg-activation-v1.xml")
APP_ID = "org.quillmere.Quillmere"
SWAY_CONFIG = """output HEADLESS-1 resolution 1280x1024
# What a desktop does with a request that carries the user's leave (a token given for the user's action): focus.
focus_on_window_activation focus
default_border normal
"""
WAYBAR_CONFIG = {"layer": "top", "position": "bottom", "height": 30, "modules-right": ["tray"],
                 "tray": {"icon-size": 20, "spacing": 4}}
# The colour of sway's empty output, as ImageMagick names a pixel of grim's picture.
BACKGROUND_PIXEL = "srgb(63,63,63)"
# The test account's user and group id: above the range Debian gives to any account.
TEST_ACCOUNT = 64321


def activation_token_tool():
    """tests/support/wayland/activation_token.c, compiled on first use with the protocol's code."""
    source = WAYLAND_TOOL_SOURCES / "activation_token.c"
    binary = WAYLAND_TOOL_DIR / "activation_token"
    if binary.exists() and binary.stat().st_mtime >= source.stat().st_mtime:
        return binary
    support.require_tools("cc", "wayland-scanner")
    WAYLAND_TOOL_DIR.mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="qm-wayland-tool-"))
    try:
        header, code = work / "xdg-activation-v1-client-protocol.h", work / "xdg-activation-v1-protocol.c"
        subprocess.run(["wayland-scanner", "client-header", str(XDG_ACTIVATION_XML), str(header)], check=True)
        subprocess.run(["wayland-scanner", "private-code", str(XDG_ACTIVATION_XML), str(code)], check=True)
        partial = work / "activation_token"
        result = subprocess.run(["cc", "-std=c11", "-Wall", "-Wextra", "-O1", "-I", str(work), "-o", str(partial),
                                 str(source), str(code), "-lwayland-client"], capture_output=True, text=True,
                                timeout=120)
        if result.returncode != 0:
            raise AssertionError("compiling %s failed (libwayland-dev, wayland-protocols installed?):\n%s"
                                 % (source, result.stderr))
        shutil.move(str(partial), str(binary.with_suffix(".partial")))
        binary.with_suffix(".partial").replace(binary)
    finally:
        shutil.rmtree(work, True)
    return binary


def desktop_program_env(scratch, sway, bus, name):
    """The environment of a desktop program of the session (the panel, the notification service):
    GTK's Wayland backend, a runtime folder of its own."""
    runtime = Path(scratch) / ("%s-runtime" % name)
    runtime.mkdir(mode=0o700, exist_ok=True)
    return dict(os.environ, **sway.env(), **bus.env(), GDK_BACKEND="wayland", XDG_RUNTIME_DIR=str(runtime))


def _start_logged(args, log_path, env, **options):
    with open(log_path, "wb") as log:
        return subprocess.Popen(args, env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                stdin=subprocess.DEVNULL, **options)


class SessionBus:
    """A session bus of the test's own (dbus-daemon with the session configuration)."""

    def __init__(self, scratch):
        support.require_tools("dbus-daemon")
        self.socket = Path(scratch) / "bus"
        self.address = "unix:path=%s" % self.socket
        self.process = _start_logged(["dbus-daemon", "--session", "--nofork", "--address=" + self.address],
                                     Path(scratch) / "dbus.log", dict(os.environ))
        support.wait_until(self.socket.exists, 20, "the session bus to listen")

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}

    def call(self, service, path, interface, method, signature="", *args, check=True):
        """A method call through busctl; its answer's values (a list), None when it failed and
        check is false."""
        command = ["busctl", "--address=" + self.address, "--json=short", "--", "call", service, path, interface, method]
        if signature:
            command += [signature] + [str(arg) for arg in args]
        result = subprocess.run(command, capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            if check:
                raise AssertionError("%s.%s failed: %s" % (interface, method, result.stderr.strip()))
            return None
        return json.loads(result.stdout)["data"] if result.stdout.strip() else []

    def property(self, service, path, interface, name):
        answer = self.call(service, path, "org.freedesktop.DBus.Properties",
                           "Get", "ss", interface, name)
        return answer[0]["data"]

    def owner(self, name):
        """The unique name that owns name on the bus, or "" when nobody does."""
        answer = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                           "s", name, check=False)
        return answer[0] if answer else ""

    def process_of(self, name):
        """The process id of the connection that owns name, None when nobody does."""
        answer = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", "s", name, check=False)
        return answer[0] if answer else None

    def stop(self):
        support.kill_tree(self.process)


class Sway:
    """A headless sway as the throwaway account TEST_ACCOUNT, its runtime folder in scratch."""

    def __init__(self, scratch, bus):
        support.require_tools("sway", "swaymsg", "setpriv")
        self.scratch = Path(scratch)
        self.runtime_dir = self.scratch / "sway-runtime"
        self.runtime_dir.mkdir(mode=0o700)
        os.chown(self.runtime_dir, TEST_ACCOUNT, TEST_ACCOUNT)
        # The account reaches its configuration through the scratch folder.
        os.chmod(self.scratch, 0o755)
        config = self.scratch / "sway.conf"
        config.write_text(SWAY_CONFIG)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.runtime_dir),
               "XDG_RUNTIME_DIR": str(self.runtime_dir), "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_HEADLESS_OUTPUTS": "1"}
        env.update(bus.env())
        self.log_path = self.scratch / "sway.log"
        self.process = _start_logged(["setpriv", "--reuid=%d" % TEST_ACCOUNT, "--regid=%d" % TEST_ACCOUNT,
                                      "--clear-groups", "sway", "-c", str(config)], self.log_path, env)

        def ready():
            if self.process.poll() is not None:
                raise AssertionError("sway ended at start: %s" % self.log_path.read_text(errors="replace"))
            sockets = list(self.runtime_dir.glob("sway-ipc.*.sock"))
            display = self.runtime_dir / "wayland-1"
            if not sockets or not display.exists():
                return None
            self.ipc_socket, self.display_socket = sockets[0], display
            return self.msg("-t", "get_outputs", check=False) is not None
        support.wait_until(ready, 30, "sway to start")

    def env(self):
        """What a program needs to reach this compositor as a native Wayland client."""
        return {"WAYLAND_DISPLAY": str(self.display_socket), "XDG_SESSION_TYPE": "wayland",
                "XDG_CURRENT_DESKTOP": "sway", "SWAYSOCK": str(self.ipc_socket), "DISPLAY": ""}

    def msg(self, *args, check=True):
        """swaymsg's JSON answer (None when it failed and check is false)."""
        result = subprocess.run(["swaymsg", "-s", str(self.ipc_socket), "-r"] + list(args), capture_output=True,
                                text=True, timeout=20)
        if result.returncode != 0:
            if check:
                raise AssertionError("swaymsg %s failed: %s %s" % (" ".join(args), result.stdout, result.stderr))
            return None
        return json.loads(result.stdout) if result.stdout.strip() else None

    def command(self, text):
        return self.msg(text)

    def views(self):
        """Every window sway manages, each with the workspace it is on ("" for the scratchpad)."""
        found = []

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node.get("name", "")
            if node.get("type") in ("con", "floating_con") and (node.get("app_id") or node.get("pid")):
                found.append(dict(node, workspace=workspace))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)
        walk(self.msg("-t", "get_tree"), "")
        return found

    def views_of(self, pid):
        return [view for view in self.views() if view.get("pid") == pid]

    def focused_workspace(self):
        return next((ws["name"] for ws in self.msg("-t", "get_workspaces") if ws.get("focused")), "")

    def screenshot(self, path):
        """A PNG of the output, taken with grim as the compositor's account sees it."""
        support.require_tools("grim")
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["grim", str(path)], env=dict(os.environ, **self.env()), check=True, timeout=60)
        return path

    def stop(self):
        support.kill_tree(self.process)


class Weston:
    """A headless weston (pixman renderer) as the throwaway account: a compositor that draws no
    title bars (no xdg-decoration), as GNOME's does not. --debug lets weston-screenshooter in."""

    def __init__(self, scratch):
        support.require_tools("weston", "weston-screenshooter", "setpriv")
        self.runtime_dir = Path(scratch) / "weston-runtime"
        self.runtime_dir.mkdir(mode=0o700)
        os.chown(self.runtime_dir, TEST_ACCOUNT, TEST_ACCOUNT)
        os.chmod(scratch, 0o755)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.runtime_dir),
               "XDG_RUNTIME_DIR": str(self.runtime_dir)}
        self.log_path = Path(scratch) / "weston.log"
        self.process = _start_logged(["setpriv", "--reuid=%d" % TEST_ACCOUNT, "--regid=%d" % TEST_ACCOUNT,
                                      "--clear-groups", "weston"] + self.headless_pixman_options() +
                                     ["--width=1280", "--height=1024", "--socket=wayland-1", "--debug",
                                      "--idle-time=0"], self.log_path, env)
        self.display_socket = self.runtime_dir / "wayland-1"

        def ready():
            if self.process.poll() is not None:
                raise AssertionError("weston ended at start: %s" % self.log_path.read_text(errors="replace"))
            return self.display_socket.exists() and "launching" in self.log_path.read_text(errors="replace")
        support.wait_until(ready, 30, "weston to start")

    @staticmethod
    def headless_pixman_options():
        """The headless backend with the pixman renderer, as this weston names them (weston 12
        renamed both; Debian 12 has weston 10, Debian 13 weston 14)."""
        version = subprocess.run(["weston", "--version"], capture_output=True, text=True, timeout=20).stdout
        match = re.match(r"weston (\d+)\.", version)
        if match and int(match.group(1)) >= 12:
            return ["--backend=headless", "--renderer=pixman"]
        return ["--backend=headless-backend.so", "--use-pixman"]

    def env(self):
        return {"WAYLAND_DISPLAY": str(self.display_socket), "XDG_SESSION_TYPE": "wayland", "DISPLAY": ""}

    def screenshot(self, path):
        """A PNG of the output through weston's screenshooter (which names its own file)."""
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        work = Path(tempfile.mkdtemp(prefix="qm-weston-shot-"))
        try:
            subprocess.run(["weston-screenshooter"], cwd=work, env=dict(os.environ, **self.env()), check=True,
                           timeout=60, capture_output=True)
            shot = next(work.glob("*.png"))
            shutil.move(str(shot), str(path))
        finally:
            shutil.rmtree(work, True)
        return path

    def stop(self):
        support.kill_tree(self.process)


class Waybar:
    """waybar with only its tray: the StatusNotifierWatcher and a StatusNotifierItem host."""

    def __init__(self, scratch, sway, bus):
        support.require_tools("waybar")
        self.bus = bus
        config = Path(scratch) / "waybar.json"
        config.write_text(json.dumps(WAYBAR_CONFIG))
        style = Path(scratch) / "waybar.css"
        style.write_text("* { font-size: 12px; }\n")
        env = desktop_program_env(scratch, sway, bus, "waybar")
        self.process = _start_logged(["waybar", "-c", str(config), "-s", str(style)], Path(scratch) / "waybar.log",
                                     env)
        support.wait_until(lambda: self._check() and self._host_registered(), 30,
                           "waybar's tray to be the StatusNotifierWatcher with its host registered")

    def _check(self):
        if self.process.poll() is not None:
            raise AssertionError("waybar ended at start")
        return True

    def _host_registered(self):
        # What a client asks before it puts an icon there.
        if not self.bus.owner("org.kde.StatusNotifierWatcher"):
            return False
        return self.bus.property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered")

    def items(self):
        """The StatusNotifierItems registered with the watcher ("service/path" each)."""
        return self.bus.property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")

    def stop(self):
        support.kill_tree(self.process)


class Mako:
    """mako, the notification service; what it shows is read back over the bus."""

    def __init__(self, scratch, sway, bus):
        support.require_tools("mako")
        self.bus = bus
        env = desktop_program_env(scratch, sway, bus, "mako")
        self.process = _start_logged(["mako"], Path(scratch) / "mako.log", env)
        support.wait_until(lambda: bus.owner("org.freedesktop.Notifications"), 30,
                           "mako to own org.freedesktop.Notifications")

    def notifications(self):
        """(summary, body) of each notification shown now."""
        shown = self.bus.call("org.freedesktop.Notifications", "/fr/emersion/Mako", "fr.emersion.Mako",
                              "ListNotifications")[0]
        return [(n["summary"]["data"], n["body"]["data"]) for n in shown]

    def stop(self):
        support.kill_tree(self.process)


class WaylandTestCase(unittest.TestCase):
    """One headless sway and one session bus for the class; per test a scratch folder and a copy of
    the fixture site, and workspace 1 to start on."""

    @classmethod
    def setUpClass(cls):
        support.require_tools("sway", "swaymsg", "dbus-daemon")
        cls.session_scratch = Path(tempfile.mkdtemp(prefix="qm-wayland-"))
        cls.bus = SessionBus(cls.session_scratch)
        try:
            cls.sway = Sway(cls.session_scratch, cls.bus)
        except BaseException:
            cls.bus.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.sway.stop()
        cls.bus.stop()
        if not os.environ.get("QM_KEEP_SCRATCH"):
            shutil.rmtree(cls.session_scratch, True)

    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="qm-e2e-"))
        if not os.environ.get("QM_KEEP_SCRATCH"):
            self.addCleanup(shutil.rmtree, self.scratch, True)
        self.site_root = support.copy_fixture_site(self.scratch / "site")
        self.site = support.FixtureSite(self.site_root, self.scratch / "site-requests.jsonl")
        self.addCleanup(self.site.stop)
        self.sway.command("workspace 1")

    def env(self):
        return dict(self.sway.env(), **self.bus.env())

    def start_client(self, env=None, scratch=None):
        client = support.Client(scratch or self.scratch, self, self.site.base_url, env=dict(self.env(), **(env or {})))
        self.addCleanup(client.stop)
        return client

    def wait_for_view(self, client, title="Quillmere", timeout=support.CLIENT_START_TIMEOUT):
        """The client's window titled title as sway has it, once it is shown."""
        def shown():
            client.check_running("waiting for the window %r" % title)
            return next((v for v in self.sway.views_of(client.pid) if v.get("name") == title), None)
        return support.wait_until(shown, timeout, "the window %r under sway" % title)

    def view(self, client, con_id):
        return next((v for v in self.sway.views_of(client.pid) if v["id"] == con_id), None)

    def save_screenshot(self, name, view=None):
        """A picture of the output; with view (a window of sway's tree), once that window has drawn
        its first frame where it lies (its centre no longer the background's colour)."""
        path = support.SCREENSHOT_DIR / ("%s.png" % name)
        if view is None:
            return self.sway.screenshot(path)
        rect = view["rect"]
        centre = (rect["x"] + rect["width"] // 2, rect["y"] + rect["height"] // 2)

        def drawn():
            self.sway.screenshot(path)
            pixel = subprocess.run(["convert", str(path), "-format", "%%[pixel:p{%d,%d}]" % centre, "info:"],
                                   capture_output=True, text=True, timeout=60).stdout.strip()
            return path if pixel and pixel != BACKGROUND_PIXEL else None
        return support.wait_until(drawn, support.DEFAULT_TIMEOUT, "the window %r to be drawn" % view.get("name"))
