#!/usr/bin/env python3
"""Idle CPU of the client against the demo site's animated banners, shown, hidden in the tray and
minimised, each against the floor program of the same run.

The floor is what the engine itself costs for the same banners: the bare Qt WebEngine program
(bench/bare_webview_gui_bench) in its 800 x 600 window with the client's Chromium flags and
allocator thresholds, on a page of two same-origin frames that each play one of the demo site's two
banners in a player with the client's options, placed and sized as the client places them
(bench/banner_layout_bench.py's "frames" layout). It has no tray and no minimise of its own: the
shown floor is the reference for all three states.

The client is started as a user starts it, against the demo site (demo/server.py) on an Xvfb
display with a real notification area (trayer) and no window manager. Once both banners have been
fetched, --settle seconds let them start (players start after the home page), then the window is:
  shown      as it started, nothing touched;
  tray       after a close request (as the close box sends it): the window hides into the tray;
  restored   after a click on the tray icon: the window is back (the banners should play again);
  minimised  with the notification area gone, a close request minimises the window instead.
In each state, after --settle seconds, the CPU time (user + system, from /proc) of the whole process
tree is taken over --seconds: CPU seconds used, not wall time, so the figure holds on a busy machine
too, though a busy machine slows what is measured and skews the shown figures. Each state's CPU is
also given by process and thread (the threads' own names: CrRendererMain, Compositor, VizCompositor,
the Qt GUI thread ...), the busiest first.

--soak MINUTES: the client alone, MINUTES with the window shown and MINUTES in the tray, the tree's
PSS and CPU sampled every --sample-seconds (60): how memory and CPU move over hours.

    bench/idle_cpu_bench.py [BUILD_DIR] [--runs N] [--seconds S] [--settle S] [--soak MINUTES] [--smoke]
                            [--variant NAME:VAR=VALUE;VAR=VALUE ...]

--variant adds a client started with more environment variables to the same interleaved runs (as
in bench/startup_bench.py), e.g. --variant "software:QT_QUICK_BACKEND=software"; its QM_BENCH_BIN_DIR names
another program folder to start the client from (an older build copied aside).

Needs the targets quillmere, bare_webview_gui_bench and demo_media, and Xvfb, xdotool, trayer and
xwininfo (as the end-to-end tests do).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH_DIR))
import banner_layout_bench as layout_bench  # noqa: E402
import startup_bench as sb  # noqa: E402
from startup_bench import support  # noqa: E402
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402
import tray_support  # noqa: E402

BANNERS = ["/guanggao/top.swf", "/guanggao/top1.swf"]
STATES = ["shown", "tray", "restored", "minimised"]
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def thread_ticks(pid):
    """{(process kind and pid, thread id): (thread name, CPU ticks)} over pid's tree."""
    kinds = {member: kind for member, kind, _ in sb.tree_memory(pid)[2]}
    ticks_by_thread = {}
    for member in support.process_tree(pid):
        kind = kinds.get(member, "?")
        try:
            tasks = os.listdir("/proc/%d/task" % member)
        except OSError:
            continue
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/stat" % (member, task)) as stat:
                    text = stat.read()
            except OSError:
                continue
            name = text[text.index("(") + 1:text.rindex(")")]
            fields = text.rsplit(")", 1)[1].split()
            ticks_by_thread[("%s %d" % (kind, member), task)] = (name, int(fields[11]) + int(fields[12]))
    return ticks_by_thread


def measure_cpu(pid, seconds):
    """{"cpu": share of one core, "threads": [(share, process, thread name)]} over the next seconds.
    Each thread counts with what it used between the two looks; one that ended in between is left
    out (its last ticks cannot be read), which Chromium's idle worker threads do: taking their earlier
    ticks off the total made an idle tree's CPU negative."""
    before = thread_ticks(pid)
    started = time.monotonic()
    time.sleep(seconds)
    after = thread_ticks(pid)
    elapsed = time.monotonic() - started
    by_name, total = {}, 0
    for key, (name, ticks) in after.items():
        earlier = before.get(key, (name, 0))[1]
        used = ticks - earlier if ticks >= earlier else ticks  # fewer ticks: a new thread took the id
        total += used
        by_name[(key[0], name)] = by_name.get((key[0], name), 0) + used
    threads = [(used / CLOCK_TICKS / elapsed, process, name) for (process, name), used in by_name.items() if used > 0]
    return {"cpu": total / CLOCK_TICKS / elapsed, "threads": sorted(threads, reverse=True)}


def floor_site(temp, build_dir):
    """The banner layout benchmark's site copy with the Ruffle files, the banners and its pages."""
    root = support.copy_fixture_site(temp / "floor-site")
    shutil.copytree(build_dir / "bin" / "ruffle", root / "ruffle")
    shutil.copytree(build_dir / "demo-media" / "guanggao", root / "guanggao", dirs_exist_ok=True)
    layout_bench.write_pages(root)
    return support.FixtureSite(root, temp / "floor-requests.jsonl")


def measure_floor(build_dir, site, scratch, options):
    display = support.Display()
    process = None
    try:
        env = sb.scratch_env(scratch / "home", display)
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = layout_bench.CLIENT_FLAGS
        env.setdefault("GLIBC_TUNABLES", layout_bench.CLIENT_TUNABLES)
        before = len(site.requests())
        with open(scratch / "floor.log", "wb") as output:
            process = subprocess.Popen([str(build_dir / "bench" / "bare_webview_gui_bench"), site.url("/frames.htm")],
                                       cwd=scratch, env=env, stdout=output, stderr=subprocess.STDOUT,
                                       start_new_session=True)

        def players_started():
            if process.poll() is not None:
                raise AssertionError("the floor program ended: %s" % (scratch / "floor.log").read_text()[-2000:])
            return any(e["path"].startswith(layout_bench.STARTED_PATH) for e in site.requests()[before:])
        support.wait_until(players_started, sb.LOAD_TIMEOUT, "the floor program's players to start", interval=0.1)
        time.sleep(options.settle)
        return measure_cpu(process.pid, options.seconds)
    finally:
        if process is not None:
            support.kill_tree(process)
        display.stop()


class ClientSession:
    """The client on the demo site, on a display of its own with a notification area."""

    def __init__(self, build_dir, site, scratch, env=None, music=False):
        self.site = site
        self.display = support.Display()
        self.trayer = None
        self.client = None
        try:
            self.trayer = tray_support.Trayer(self.display, scratch / "trayer.log")
            since = len(site.requests())
            env = dict(env or {})
            # A variant may name another program folder (an older build copied aside).
            bin_dir = Path(env.pop("QM_BENCH_BIN_DIR", build_dir / "bin"))
            self.client = support.Client(scratch, self.display, site.base_url, executable=bin_dir / "quillmere",
                                         env=dict({"QUILLMERE_LOG": "error"}, **env))
            self.window = tray_support.settled_window(self.client, site)

            def banners_fetched():
                self.client.check_running("waiting for the banners")
                paths = {e["path"] for e in site.requests()[since:]}
                return all(banner in paths for banner in BANNERS)
            support.wait_until(banners_fetched, sb.LOAD_TIMEOUT, "the client to fetch both banners")
            if music:
                self.play_music(scratch)
        except BaseException:
            self.stop()
            raise

    @property
    def pid(self):
        return self.client.pid

    def play_music(self, scratch):
        """网络音乐, then 隐藏: the music plays on in the background, the home page shows again."""
        window = str(self.window)
        picture = nav.Picture(self.display.screenshot(scratch / "music-start.png", window))
        screen = nav.MainWindowScreen(self.display, window, picture)
        since = len(self.site.requests())
        screen.click(screen.toolbar_button("网络音乐"))
        support.wait_until(lambda: self.client.check_running("starting the music") or
                           "/mp3/mp3.swf" in [e["path"] for e in self.site.requests()[since:]],
                           sb.LOAD_TIMEOUT, "the music movie")
        screen.click(screen.centre_in_navigation_area(nav.MUSIC_HIDE_BUTTON, nav.MAIN_BROWSER[:2]))

    def mapped(self):
        return tray_support.is_viewable(self.display, self.window)

    def to_tray(self):
        tray_support.send_close_request(self.display, self.window)
        support.wait_until(lambda: not self.mapped(), support.DEFAULT_TIMEOUT, "the window to hide in the tray")

    def restore(self):
        icon = support.wait_until(lambda: self.trayer.icon_of(self.client.pid), support.DEFAULT_TIMEOUT, "the tray icon")
        _, x, y, width, height = icon
        self.display.click(x + width // 2, y + height // 2, button=1)
        support.wait_until(self.mapped, support.DEFAULT_TIMEOUT, "the window to come back from the tray")

    def minimise(self):
        """Without a notification area the close request minimises the window."""
        self.trayer.stop()
        support.wait_until(lambda: tray_support.tray_selection_owner(self.display) == 0, support.DEFAULT_TIMEOUT,
                           "the notification area to go")
        time.sleep(1)  # Qt learns that the tray is gone
        tray_support.send_close_request(self.display, self.window)
        support.wait_until(lambda: tray_support.wm_hints_initial_state(self.display, self.window) == "Iconic",
                           support.DEFAULT_TIMEOUT, "the window to be minimised")

    def stop(self):
        if self.client is not None:
            self.client.stop()
        if self.trayer is not None:
            self.trayer.stop()
        self.display.stop()


def measure_client(build_dir, site, scratch, options, env=None):
    # The music plays into a sound server of the run's own, as it would to the loudspeakers.
    sink = demo.AudioSink(scratch) if options.music else None
    if sink:
        env = dict(env or {}, **sink.env())
    try:
        session = ClientSession(build_dir, site, scratch, env, music=options.music)
    except BaseException:
        if sink:
            sink.stop()
        raise
    try:
        results = {}
        steps = {"shown": None, "tray": session.to_tray, "restored": session.restore, "minimised": session.minimise}
        for state in STATES:
            if steps[state]:
                steps[state]()
            time.sleep(options.settle)
            session.client.check_running("in the state %s" % state)
            results[state] = measure_cpu(session.pid, options.seconds)
        return results
    finally:
        session.stop()
        if sink:
            sink.stop()


def soak(build_dir, site, scratch, options):
    """The tree's PSS and CPU every --sample-seconds, options.soak minutes shown, then as long in the tray."""
    session = ClientSession(build_dir, site, scratch)
    try:
        time.sleep(options.settle)
        for state, step in (("shown", None), ("tray", session.to_tray)):
            if step:
                step()
            samples = []
            ends = time.monotonic() + options.soak * 60
            while True:
                session.client.check_running("soaking, %s" % state)
                cpu = measure_cpu(session.pid, options.sample_seconds)["cpu"]
                pss, private, parts, dirty = sb.tree_memory(session.pid)
                samples.append((cpu, pss, private, dirty))
                # PSS by process: says which process a jump of the tree's memory belongs to.
                print("soak %-5s minute %6.1f: CPU %5.1f %%  PSS %6.1f MiB  private %6.1f MiB  dirty %6.1f MiB  [%s]" % (
                    state, options.sample_seconds * len(samples) / 60, 100 * cpu, sb.mib(pss), sb.mib(private),
                    sb.mib(dirty), sb.describe(parts)), flush=True)
                if time.monotonic() >= ends:
                    break
            first, last = samples[0], samples[-1]
            # The tree's PSS can jump between levels from one sample to the next: the medians of
            # the first and the last sixth of the samples say more about growth than two samples.
            sixth = max(1, len(samples) // 6)
            for name, index in (("PSS", 1), ("dirty memory", 3)):
                early = sb.median([s[index] for s in samples[:sixth]])
                late = sb.median([s[index] for s in samples[-sixth:]])
                print("soak %s: %s median of the first %d samples %.1f MiB, of the last %d %.1f MiB (%+.1f %%)" % (
                    state, name, sixth, sb.mib(early), sixth, sb.mib(late), 100 * (late / early - 1)), flush=True)
            print("soak %s: %d samples, CPU median %.1f %% (max %.1f %%), PSS %.1f -> %.1f MiB (%+.1f %%), private "
                  "%.1f -> %.1f MiB (%+.1f %%)" % (
                      state, len(samples), 100 * sb.median([s[0] for s in samples]), 100 * max(s[0] for s in samples),
                      sb.mib(first[1]), sb.mib(last[1]), 100 * (last[1] / first[1] - 1),
                      sb.mib(first[2]), sb.mib(last[2]), 100 * (last[2] / first[2] - 1)), flush=True)
    finally:
        session.stop()


def print_threads(what, result, limit):
    print("  %s: %.1f %% of one core" % (what, 100 * result["cpu"]))
    for share, process, thread in result["threads"][:limit]:
        print("    %5.1f %%  %-22s %s" % (100 * share, process, thread))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=60.0, help="CPU is taken over this long in each state")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds before each measurement")
    parser.add_argument("--threads", type=int, default=8, help="busiest threads shown per state")
    parser.add_argument("--soak", type=float, help="minutes shown and minutes in the tray, sampled (no floor)")
    parser.add_argument("--sample-seconds", type=float, default=60.0, help="soak: one sample this long")
    parser.add_argument("--variant", type=sb.parse_variant, action="append", default=[],
                        help="NAME:VAR=VALUE;VAR=VALUE: also a client with these environment variables, in the same runs")
    parser.add_argument("--smoke", action="store_true", help="one short run: shows the benchmark works")
    parser.add_argument("--music", action="store_true",
                        help="the client plays the music panel in the background (网络音乐, then 隐藏) in every state")
    options = parser.parse_args()
    if options.smoke:
        options.runs, options.seconds, options.settle, options.sample_seconds = 1, 2.0, 2.0, 2.0
    build_dir = Path(options.build_dir).resolve()
    for needed in (build_dir / "bin" / "quillmere", build_dir / "bench" / "bare_webview_gui_bench",
                   build_dir / "bin" / "ruffle" / "ruffle.js", build_dir / "demo-media" / "guanggao" / "top.swf"):
        if not needed.exists():
            parser.error("%s not found (build the targets quillmere, bare_webview_gui_bench and demo_media)" % needed)
    support.require_tools("Xvfb", "xdotool", "trayer", "xwininfo")
    print("load average at the start: %s" % " ".join("%.2f" % x for x in os.getloadavg()), flush=True)

    with tempfile.TemporaryDirectory(prefix="qm-idle-cpu-bench-") as temp:
        temp = Path(temp)
        site = demo.DemoSite(temp / "demo-data", temp / "demo-requests.jsonl")
        try:
            if options.soak is not None:
                scratch = temp / "soak"
                scratch.mkdir()
                soak(build_dir, site, scratch, options)
                if not options.smoke:
                    return 0
            floor = floor_site(temp, build_dir)
            variants = dict(options.variant)
            programs = ["floor", "client"] + list(variants)
            try:
                floors, clients = [], {name: [] for name in programs[1:]}
                for number in range(options.runs):
                    for program in (programs if number % 2 == 0 else programs[::-1]):
                        scratch = temp / ("%s-%d" % (program, number))
                        scratch.mkdir()
                        if program == "floor":
                            result = measure_floor(build_dir, floor, scratch, options)
                            floors.append(result)
                            print("run %d floor: shown %.1f %%" % (number + 1, 100 * result["cpu"]), flush=True)
                        else:
                            result = measure_client(build_dir, site, scratch, options, variants.get(program))
                            clients[program].append(result)
                            print("run %d %s: %s" % (number + 1, program, "  ".join(
                                "%s %.1f %%" % (state, 100 * result[state]["cpu"]) for state in STATES)), flush=True)
                        shutil.rmtree(scratch, True)
            finally:
                floor.stop()
        finally:
            site.stop()

    floor_cpu = sb.median([f["cpu"] for f in floors])
    print()
    print("load average at the end: %s" % " ".join("%.2f" % x for x in os.getloadavg()))
    print("| program | state | CPU % of one core (runs) | median | floor shown, same runs | against the floor |")
    print("|---|---|---|---|---|---|")
    for program, runs in clients.items():
        for state in STATES:
            values = [c[state]["cpu"] for c in runs]
            median = sb.median(values)
            print("| %s | %s | %s | %.1f | %.1f | %s |" % (
                program, state, " ".join("%.1f" % (100 * v) for v in values), 100 * median, 100 * floor_cpu,
                "%.2fx" % (median / floor_cpu) if floor_cpu else "-"))
    print()
    print("By process and thread, last run (share of one core):")
    print_threads("floor, shown", floors[-1], options.threads)
    for program, runs in clients.items():
        for state in STATES:
            print_threads("%s, %s" % (program, state), runs[-1][state], options.threads)
    return 0


if __name__ == "__main__":
    sys.exit(main())
