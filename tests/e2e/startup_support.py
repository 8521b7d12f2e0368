"""Helpers of the start-up, single-instance and update end-to-end tests, on top of support.py:
windows of one process, the text of a message box, who holds the lock file, a server that accepts
and never answers, and a stand-in for setsid that records what the client starts."""
import os
import re
import socket
import threading
import time
from pathlib import Path

import support

MESSAGE_BOX_TITLE = "Quillmere"  # the title a message box gets when its caller gives none
MAIN_WINDOW_TITLE = "Quillmere"
UPDATE_WINDOW_TITLE = "Quillmere升级了"
NOTICE_TITLE = "提示"


# ---------------------------------------------------------------------------------------------------
# A display that only this test can reach

class StartupTestCase(support.ClientTestCase):
    """ClientTestCase that can also point the client at another content address."""

    def start_client_at(self, content_base_url, env=None, **options):
        client = support.Client(self.scratch, self.display, content_base_url, env=env, **options)
        self.addCleanup(client.stop)
        return client


# ---------------------------------------------------------------------------------------------------
# Windows

def windows_of(display, pid, name=None):
    """Visible windows whose _NET_WM_PID is pid, optionally with a title matching name."""
    args = ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)]
    if name is not None:
        args += ["--name", name]
    return [line for line in display.run(*args).stdout.split() if line]


def is_main_window(display, window):
    """The main window is the 800 x 600 frame titled "Quillmere"; a message box shares the title."""
    _, _, width, height = display.window_geometry(window)
    return (display.window_title(window) == MAIN_WINDOW_TITLE and width is not None
            and width >= 700 and height >= 500)


def message_boxes_of(display, pid, title=MESSAGE_BOX_TITLE):
    return [w for w in windows_of(display, pid, "^%s$" % re.escape(title)) if not is_main_window(display, w)]


def main_windows_of(display, pid):
    return [w for w in windows_of(display, pid, "^%s$" % MAIN_WINDOW_TITLE) if is_main_window(display, w)]


# ---------------------------------------------------------------------------------------------------
# Message boxes

def wait_for_message_box(display, pid, title=MESSAGE_BOX_TITLE, timeout=support.DEFAULT_TIMEOUT, client=None):
    """The one message box of process pid titled title; with client, fails at once if it ends, and
    says what the client wrote last."""
    def shown():
        if client is not None and not client.running():
            raise AssertionError("the process ended (code %s) before its message box %r showed; its last output:\n%s"
                                 % (client.process.returncode, title, client.output_tail()))
        boxes = message_boxes_of(display, pid, title)
        return boxes[0] if boxes else None
    return support.wait_until(shown, timeout, "a message box titled %r of process %d" % (title, pid))


def press_key_in_box(display, box, key="Return"):
    """Presses and releases key in the message box window box. When the press closes the box (or
    ends the program), xdotool finds no window for the release and gives up before sending it: the
    key would stay down on the display, and its auto-repeat would answer the next box at once. So
    the key is released on the display afterwards in any case."""
    display.run("xdotool", "key", "--window", box, key)
    display.run("xdotool", "keyup", key)


def answer_message_box(display, pid, title=MESSAGE_BOX_TITLE, key="Return", timeout=support.DEFAULT_TIMEOUT):
    """Presses key in the message box of process pid titled title and waits until that box is gone.
    The box is looked up afresh at each try (Qt may give a top-level a new native window). xdotool's
    own result says little: when the key press ends the program at once, the key release that
    follows finds no window and xdotool reports an error although the box was answered."""
    deadline = time.monotonic() + timeout
    pressed = None
    while time.monotonic() < deadline:
        boxes = message_boxes_of(display, pid, title)
        if pressed is not None and pressed not in boxes:
            return
        if boxes:
            pressed = boxes[0]
            press_key_in_box(display, pressed, key)
        time.sleep(0.3)
    raise support.WaitTimeout("a message box titled %r of process %d was not answered within %.0f s"
                              % (title, pid, timeout))


def main_window_of(display, pid, timeout=support.DEFAULT_TIMEOUT):
    """The current native window of the main window of process pid."""
    return support.wait_until(lambda: (main_windows_of(display, pid) or [None])[0], timeout,
                              "the main window of process %d" % pid)


# ---------------------------------------------------------------------------------------------------
# The lock file

def lock_holders(path):
    """Pids that hold a lock on the file now at path (from /proc/locks), or [] when there is none."""
    try:
        info = os.stat(path)
    except FileNotFoundError:
        return []
    wanted = "%02x:%02x:%d" % (os.major(info.st_dev), os.minor(info.st_dev), info.st_ino)
    holders = []
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            # "1: FLOCK  ADVISORY  WRITE 1234 00:2f:5678 0 EOF" (blocked waiters carry "->").
            if "->" in fields:
                continue
            if len(fields) >= 6 and fields[5] == wanted:
                holders.append(int(fields[4]))
    return holders


# ---------------------------------------------------------------------------------------------------
# Servers

class SilentServer:
    """Accepts connections on a loopback port, reads nothing and never answers."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.base_url = "http://127.0.0.1:%d" % self.port
        self.accepted = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    def _accept(self):
        self.socket.settimeout(0.2)
        while not self._stop.is_set():
            try:
                connection, _ = self.socket.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.accepted.append((time.monotonic(), connection))  # kept open, never read or answered

    def stop(self):
        self._stop.set()
        self._thread.join(2)
        for _, connection in self.accepted:
            connection.close()
        self.socket.close()


# ---------------------------------------------------------------------------------------------------
# Starting the installer

SETSID_RECORDER = r"""#!/bin/sh
# Stands in for setsid on PATH: records what the replacement script starts (a Windows installer
# through the Wine stand-in beside it) and how the directory looks at that moment. A program this machine can run (ELF or #!) is then started for real; a
# Windows installer cannot run here (glibc would hand it to /bin/sh as a script), so it is not.
log="$QM_START_LOG"
{
  echo "cwd=$(pwd)"
  echo "args=$*"
  for arg in "$@"; do
    case "$arg" in -*|wine) continue ;; esac
    if [ -f "$arg" ]; then
      echo "sha256=$(sha256sum < "$arg" | cut -d' ' -f1)"
      echo "executable=$([ -x "$arg" ] && echo yes || echo no)"
    fi
    break
  done
  echo "listing=$(ls -A | tr '\n' ' ')"
} >> "$log"
for arg in "$@"; do
  case "$arg" in -*|wine) continue ;; esac
  magic=$(head -c 4 "$arg" 2>/dev/null | od -An -c | tr -d ' ')
  case "$magic" in
    177ELF|\#!*) exec /usr/bin/setsid "$@" ;;
  esac
  echo "started=no (not a program of this machine: $magic)" >> "$log"
  exit 126
done
"""


def install_setsid_recorder(directory, log_path):
    """Writes a setsid stand-in into directory; returns the env entries that put it first on PATH."""
    directory = Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    recorder = directory / "setsid"
    recorder.write_text(SETSID_RECORDER)
    recorder.chmod(0o755)
    # A Windows installer must never be started, through Wine least of all: this stand-in, found
    # before any Wine installed on the machine, records every start as the recorder does.
    wine = directory / "wine"
    wine.write_text('#!/bin/sh\n{ echo "cwd=$(pwd)"; echo "args=wine $*"; } >> "$QM_START_LOG"\nexit 0\n')
    wine.chmod(0o755)
    return {"PATH": "%s:%s" % (directory, os.environ.get("PATH", "/usr/bin:/bin")), "QM_START_LOG": str(log_path)}


def read_start_log(log_path):
    """The records of the setsid stand-in: a list of dicts, one per start."""
    records, current = [], None
    try:
        lines = Path(log_path).read_text(errors="replace").splitlines()
    except FileNotFoundError:
        return []
    for line in lines:
        key, _, value = line.partition("=")
        if key == "cwd":
            current = {}
            records.append(current)
        if current is not None:
            current[key] = value
    return records


# ---------------------------------------------------------------------------------------------------
# Pixels: pictures taken as binary PPM (import writes the format its file name ends in), read here

class Picture:
    """An RGB picture read from a binary PPM (P6, 8 bits)."""

    def __init__(self, path):
        data = Path(path).read_bytes()
        fields, position = [], 0
        while len(fields) < 4:  # magic, width, height, maximum value; comments start with '#'
            match = re.compile(rb"\s*(#[^\n]*\n\s*)*([^\s#]+)").match(data, position)
            if not match:
                raise AssertionError("%s is not a PPM picture" % path)
            fields.append(match.group(2))
            position = match.end()
        if fields[0] != b"P6" or int(fields[3]) not in (255, 65535):
            raise AssertionError("%s: only P6 pictures of 8 or 16 bits are read" % path)
        self.width, self.height = int(fields[1]), int(fields[2])
        samples = 3 * self.width * self.height
        if int(fields[3]) == 255:
            self.pixels = data[position + 1:position + 1 + samples]
        else:  # 16 bits, big-endian: keep the high byte of each sample
            self.pixels = data[position + 1:position + 1 + 2 * samples:2]

    def at(self, x, y):
        offset = 3 * (y * self.width + x)
        return tuple(self.pixels[offset:offset + 3])

    def row(self, y, x0, x1):
        return [self.at(x, y) for x in range(x0, x1)]


def grab(display, path, window="root"):
    """A PPM picture of a window (or of the screen), as a Picture."""
    return Picture(display.screenshot(Path(path).with_suffix(".ppm"), window))


def close_to(colour, expected, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def colour_area(picture, expected, width, height, tolerance=24):
    """Where a solid area of about width x height pixels of the colour expected lies: (left, top,
    width, height) over the columns that hold at least height / 2 such pixels and the rows that
    hold at least width / 2 (stray pixels of that colour elsewhere do not count), or None."""
    er, eg, eb = expected
    data, picture_width = picture.pixels, picture.width
    columns = [0] * picture_width
    rows = [0] * picture.height
    for y in range(picture.height):
        row = data[3 * picture_width * y:3 * picture_width * (y + 1)]
        for x in range(picture_width):
            if (abs(row[3 * x] - er) <= tolerance and abs(row[3 * x + 1] - eg) <= tolerance
                    and abs(row[3 * x + 2] - eb) <= tolerance):
                columns[x] += 1
                rows[y] += 1
    xs = [x for x, count in enumerate(columns) if count >= height / 2]
    ys = [y for y, count in enumerate(rows) if count >= width / 2]
    if not xs or not ys:
        return None
    return xs[0], ys[0], len(xs), len(ys)


def wait_for_colour_areas(display, client, expected, picture_path, timeout=60):
    """Waits until the client's main window shows a solid area for each entry of expected
    ({name: (colour, width, height)}) and returns {name: (left, top, width, height)}."""
    found = {}

    def everything_shown():
        client.check_running("showing %s" % ", ".join(expected))
        picture = grab(display, picture_path, main_window_of(display, client.pid))
        for name, (colour, width, height) in expected.items():
            found[name] = colour_area(picture, colour, width, height)
        return all(area is not None for area in found.values())
    support.wait_until(everything_shown, timeout, " and ".join(expected), interval=1.0)
    return found


# ---------------------------------------------------------------------------------------------------
# Site content with known colours

def solid_swf(width_px, height_px, rgb):
    """A one-frame SWF (version 10, 24 fps) of the given stage size whose background is rgb."""
    bits = "{:05b}".format(16)
    for value in (0, width_px * 20, 0, height_px * 20):  # twips
        bits += format(value & 0xFFFF, "016b")
    bits += "0" * (-len(bits) % 8)
    rect = int(bits, 2).to_bytes(len(bits) // 8, "big")
    tags = bytes([0x43, 0x02]) + bytes(rgb) + bytes([0x40, 0x00]) + bytes([0x00, 0x00])
    body = rect + bytes([0x00, 24]) + (1).to_bytes(2, "little") + tags
    return b"FWS" + bytes([10]) + (8 + len(body)).to_bytes(4, "little") + body


def solid_page(rgb):
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>home</title></head>"
            "<body style='margin:0;background:#%02x%02x%02x'></body></html>" % tuple(rgb)).encode()
