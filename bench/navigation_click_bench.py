#!/usr/bin/env python3
"""Time from a real toolbar click to the page request arriving at the content site.

Starts the fixture content site (a copy of tests/support/site) and the built client on an Xvfb display of its
own, waits for the home page, then clicks two toolbar buttons that navigate the main browser in
turn (" 发表文章 " -> /Publish1.asp, "休闲游戏" -> /Game.htm), so that every click is a real
navigation. For each click it takes time.time() just before handing the click to xdotool and the
"time" field of the request in the site's log (the server writes time.time() when the request line
arrives: the same clock).

xdotool is driven two ways: as one long-running session that reads its commands from standard input
(a click costs well under a millisecond there), and as one process per click, the way the
end-to-end tests click (a process start costs tens to hundreds of milliseconds on a busy machine).
Both take "click --delay 0": a plain "click" sleeps another 100 ms after the button is up. For each
way the script also times xdotool alone: the same click on an empty spot of the screen.

    bench/navigation_click_bench.py [CLIENT] [--clicks N] [--overhead-calls N] [--mode session|spawn|both]
                                    [--smoke]

--smoke: a few clicks each way, to show that the benchmark works (the test suite runs it); its
figures mean nothing.

CLIENT defaults to build/bin/quillmere; the script builds nothing. Needs Xvfb, xdotool and
ImageMagick (import, convert), as the end-to-end tests do.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
import navigation_support as nav  # noqa: E402
import support  # noqa: E402

BUTTONS = [(" 发表文章 ", "/Publish1.asp"), ("休闲游戏", "/Game.htm")]
REQUEST_TIMEOUT = 30.0
SETTLE_SECONDS = 0.4   # after each request: the page and its icon load before the next click


class LogTail:
    """Reads the site's JSON-lines request log incrementally (a full re-read per poll would cost
    more than the latencies measured)."""

    def __init__(self, path):
        self.path = Path(path)
        self.offset = 0
        self.pending = b""

    def new_entries(self):
        try:
            with open(self.path, "rb") as log:
                log.seek(self.offset)
                chunk = log.read()
        except FileNotFoundError:
            return []
        self.offset += len(chunk)
        data = self.pending + chunk
        lines = data.split(b"\n")
        self.pending = lines.pop()  # an unfinished last line waits for the next read
        return [json.loads(line) for line in lines if line.strip()]

    def wait_for(self, path, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for entry in self.new_entries():
                if entry.get("path") == path:
                    return entry
            time.sleep(0.001)
        raise support.WaitTimeout("no request of %s within %.0f s" % (path, timeout))


CLICK = "click --delay 0 1"  # xdotool's click otherwise sleeps 100 ms after the button goes up


class SpawnedClicker:
    """One xdotool process per click, the way the end-to-end tests click."""
    name = "one xdotool process per click"

    def __init__(self, display):
        self.env = dict(os.environ, **display.env())  # the private display admits its cookie only

    def click(self, point):
        """Clicks at point; returns (time.time() just before, duration of the xdotool call in ms)."""
        args = ["xdotool", "mousemove", str(point[0]), str(point[1])] + CLICK.split()
        start = time.time()
        result = subprocess.run(args, env=self.env, capture_output=True)
        duration = (time.time() - start) * 1000.0
        if result.returncode != 0:
            raise AssertionError("xdotool failed: %s" % result.stderr.decode(errors="replace"))
        return start, duration

    def close(self):
        pass


class SessionClicker:
    """One long-running xdotool reading commands from its standard input, so that a click costs no
    process start. The duration of a click is the round trip of the click and a position query."""
    name = "one xdotool session for all clicks"

    def __init__(self, display):
        self.process = subprocess.Popen(["xdotool", "-"], env=dict(os.environ, **display.env()),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def click(self, point):
        command = "mousemove %d %d %s\n" % (point[0], point[1], CLICK)
        start = time.time()
        self.process.stdin.write(command + "getmouselocation\n")
        self.process.stdin.flush()
        if not self.process.stdout.readline():
            raise AssertionError("the xdotool session ended")
        return start, (time.time() - start) * 1000.0

    def close(self):
        self.process.stdin.close()
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def summary(values_ms):
    ordered = sorted(values_ms)
    p90 = ordered[min(len(ordered) - 1, int(round(0.9 * (len(ordered) - 1))))]
    return "%7.1f %7.1f %7.1f %7.1f  (n=%d)" % (
        ordered[0], statistics.median(ordered), p90, ordered[-1], len(ordered))


def measure(clicker, points, tail, client, options):
    def one_click(index):
        point, path = points[index % len(points)]
        start, call = clicker.click(point)
        entry = tail.wait_for(path, REQUEST_TIMEOUT)
        time.sleep(SETTLE_SECONDS)
        tail.new_entries()  # the page's icon and anything else it loaded
        return (entry["time"] - start) * 1000.0, call

    for index in range(2):  # the first load of each page in this mode: not measured
        one_click(index)
    latencies, calls = [], []
    for index in range(options.clicks):
        latency, call = one_click(index)
        latencies.append(latency)
        calls.append(call)
        client.check_running("the benchmark")

    overhead = []
    for _ in range(options.overhead_calls):
        overhead.append(clicker.click(nav.EMPTY_SPOT)[1])
        time.sleep(0.05)
    time.sleep(SETTLE_SECONDS)
    if tail.new_entries():
        print("note: requests arrived after the empty-spot clicks", file=sys.stderr)

    print("\n%s:" % clicker.name)
    print("  toolbar click -> request at the site   %s" % summary(latencies))
    print("  xdotool call of those clicks           %s" % summary(calls))
    print("  xdotool click on an empty spot         %s" % summary(overhead))
    print("  median click -> request minus median empty-spot call: %.1f ms"
          % (statistics.median(latencies) - statistics.median(overhead)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("client", nargs="?", default=str(SOURCE_DIR / "build" / "bin" / "quillmere"))
    parser.add_argument("--clicks", type=int, default=60, help="measured clicks (at least 50)")
    parser.add_argument("--overhead-calls", type=int, default=30, help="xdotool calls on an empty spot")
    parser.add_argument("--mode", choices=["session", "spawn", "both"], default="both",
                        help="session: one xdotool process reads all clicks; spawn: one process per click")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directory")
    parser.add_argument("--smoke", action="store_true", help="a few clicks: shows the benchmark works")
    options = parser.parse_args()
    if options.smoke:
        options.clicks, options.overhead_calls = 4, 3
    elif options.clicks < 50:
        parser.error("--clicks must be at least 50")
    client_path = Path(options.client).resolve()
    if not client_path.is_file():
        parser.error("client not found: %s (build the target quillmere)" % client_path)
    support.require_tools("Xvfb", "xdotool", "import", "convert")

    scratch = Path(tempfile.mkdtemp(prefix="qm-navbench-"))
    display = site = client = None
    try:
        display = support.Display()
        site = support.FixtureSite(support.copy_fixture_site(scratch / "site"), scratch / "site-requests.jsonl")
        client = support.Client(scratch, display, site.base_url, executable=client_path)
        client.wait_for_window("Quillmere")
        site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
        nav.wait_for_quiet_log(site, timeout=60)
        window = client.wait_for_window("Quillmere")
        picture = nav.Picture(display.screenshot(scratch / "start.png"))
        screen = nav.MainWindowScreen(display, window, picture)
        points = [(screen.toolbar_button(caption), path) for caption, path in BUTTONS]

        tail = LogTail(site.log_path)
        tail.new_entries()  # skip what the start-up requested
        clickers = {"session": SessionClicker, "spawn": SpawnedClicker}
        modes = list(clickers) if options.mode == "both" else [options.mode]
        print("client: %s" % client_path)
        print("each line: min / median / p90 / max in ms")
        for mode in modes:
            clicker = clickers[mode](display)
            try:
                measure(clicker, points, tail, client, options)
            finally:
                clicker.close()
        return 0
    finally:
        for part in (client, site, display):
            if part is not None:
                part.stop()
        if options.keep:
            print("scratch kept: %s" % scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
