#!/usr/bin/env python3
"""Start-up time and memory of the client against a bare single-view Qt WebEngine program
(bench/bare_webview_gui_bench.cpp) loading the same home page from the same server.

Every run starts each program twice with the same scratch home: a cold start (empty web profile)
and a warm start (the profile, HTTP cache and code cache the first start left behind, as at every
start after the first one). For each start:
  - start-up: time.time() just before the process is started to the "time" field of the server's
    log entry for the icon that the home page of the site copy declares ("/startup-bench-home.ico");
    Chromium asks for it once the page has loaded (the server writes time.time() when the request
    line arrives: the same clock). The home page's own request is reported too;
  - idle PSS: --idle seconds (30 by default) after start-up, the proportional set size of the whole
    process tree: Pss of /proc/<pid>/smaps_rollup summed over the program and its descendants; and
    the tree's CPU time over those seconds (idle CPU, in per cent of one core);
  - PSS with both panels: the client's toolbar buttons "网络音乐" and then "网络电视" are clicked
    (each waits for its page at the site and --panel-settle seconds), then the tree's PSS again. The
    bare program has no panels: its figure is taken after the same wait, for the ratio.
Runs alternate between the programs; medians are reported, with ratios against the bare program of
the same run. The renderer processes of the last client start are broken down by mapping (see
renderer_breakdown).

    bench/startup_bench.py [BUILD_DIR] [--runs N] [--idle SECONDS] [--delays 0,100] [--smoke]
                           [--variant NAME:VAR=VALUE;VAR=VALUE ...] [--json FILE]

--smoke: one run with short waits, to show that the benchmark works (the test suite runs it); its
figures mean nothing. BUILD_DIR defaults to build; the script builds nothing (targets quillmere and
bare_webview_gui_bench). Needs Xvfb, xdotool and ImageMagick, as the end-to-end tests do.
--variant adds a client started with more environment variables (a Chromium flag to try, say) to
the same interleaved runs, e.g. --variant "lazy:QTWEBENGINE_CHROMIUM_FLAGS=--js-flags=--wasm-lazy-compilation".
A variant's QM_BENCH_BIN_DIR names another program folder to start the client from (an older build
copied aside, to compare before and after in the same runs).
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

HOME_PATH = "/Index1.asp"
# The home page names its own icon: Chromium asks for it once the page has loaded. "/favicon.ico"
# would be ambiguous: the client's Flash player pages ask the content site for it as well.
LOADED_PATH = "/startup-bench-home.ico"
HOME_PAGE = ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>/Index1.asp</title>"
             "<link rel='icon' href='%s'></head>"
             "<body style='background:#c0d8e8;font:bold 28px sans-serif;margin:12px'>"
             "<div id='path'>/Index1.asp</div><a id='link' href='/linked.htm'>link</a></body></html>" % LOADED_PATH)
LOAD_TIMEOUT = 120.0
# The panels' pages at the content site: their request shows that the click arrived.
PANELS = [("网络音乐", "/mp3/Music.htm"), ("网络电视", "/tv/PPLive.htm")]
GIB = 1 << 30


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


def tree_memory(pid):
    """(summed Pss in KiB, summed private KiB, [(pid, kind, Pss KiB)], summed Private_Dirty KiB)
    over pid and its live descendants. Chromium's renderers are forked by the zygote and keep its
    command line: a zygote's child counts as a "renderer" (the zygote's own helper fork included).

    Pss divides each shared page among all the processes that map it, on the whole machine: when
    other programs use the same Qt WebEngine library at the same time, the tree's Pss drops. The
    private figure (Private_Clean + Private_Dirty, the pages only this process maps) moves with
    other programs too: a library's clean pages are private while no other program maps them.
    Private_Dirty, the memory the tree itself has written, does not depend on other programs."""
    total, private, parts, dirty = 0, 0, [], 0
    kinds = {}
    for member in support.process_tree(pid):
        try:
            with open("/proc/%d/smaps_rollup" % member) as rollup:
                values = {}
                for line in rollup:
                    fields = line.split()
                    if len(fields) >= 2 and fields[0].endswith(":") and fields[1].isdigit():
                        values[fields[0][:-1]] = int(fields[1])
                pss = values["Pss"]
                written = values.get("Private_Dirty", 0)
                own = values.get("Private_Clean", 0) + written
            with open("/proc/%d/cmdline" % member, "rb") as cmdline:
                args = cmdline.read().split(b"\0")
        except (OSError, KeyError):
            continue
        kind = next((a.decode().split("=", 1)[1] for a in args if a.startswith(b"--type=")), None)
        kind = kind or Path(args[0].decode(errors="replace")).name
        if kind == "zygote" and kinds.get(parent_of(member)) == "zygote":
            kind = "renderer"
        kinds[member] = "zygote" if kind in ("zygote", "renderer") else kind
        total += pss
        private += own
        dirty += written
        parts.append((member, kind, pss))
    return total, private, parts, dirty


def tree_cpu_seconds(pid):
    """User and system CPU seconds spent so far by pid and its live descendants."""
    ticks = 0
    for member in support.process_tree(pid):
        try:
            with open("/proc/%d/stat" % member) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            continue
    return ticks / os.sysconf("SC_CLK_TCK")


def read_mappings(pid):
    """[(start, end, permissions, name, Pss KiB)] from /proc/pid/smaps."""
    mappings, current = [], None
    with open("/proc/%d/smaps" % pid) as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and not fields[0].endswith(":"):
                start, end = (int(x, 16) for x in fields[0].split("-"))
                current = [start, end, fields[1], " ".join(fields[5:]), 0]
                mappings.append(current)
            elif fields[0] == "Pss:" and current is not None:
                current[4] = int(fields[1])
    return [tuple(m) for m in mappings]


def renderer_breakdown(pid):
    """Where one renderer's PSS lies, in KiB by category, from its mappings:
      - "WebEngine library": libQt6WebEngineCore and the other files mapped from disk;
      - "compiled code": anonymous executable memory (WebAssembly and JavaScript code);
      - "WebAssembly memory": writable parts of anonymous reservations of 6 GiB and more (V8 reserves
        8 GiB plus guard pages for each linear memory);
      - "V8 heap": writable parts of an anonymous reservation of 4 GiB (the pointer-compression cage
        that holds every JavaScript object of the process);
      - "other anonymous": allocator arenas, PartitionAlloc, Skia and the rest of [heap] and anonymous;
      - "shared memory": /dev/shm, memfd and SYSV segments (shared with the browser and GPU code).
    A reservation is a run of adjacent anonymous mappings with no gap."""
    mappings = read_mappings(pid)
    result = {}

    def add(category, kib):
        result[category] = result.get(category, 0) + kib
    runs, run = [], []
    for mapping in mappings:
        start, end, perms, name, pss = mapping
        anonymous = name == "" or name.startswith("[anon")
        if anonymous and run and run[-1][1] == start:
            run.append(mapping)
            continue
        if run:
            runs.append(run)
        run = [mapping] if anonymous else []
        if not anonymous:
            if name.startswith("/dev/shm") or name.startswith("/memfd:") or "SYSV" in name:
                add("shared memory", pss)
            elif name.startswith("/"):
                add("WebEngine library" if "WebEngine" in name else "other files", pss)
            else:
                add("other anonymous", pss)  # [heap], [stack], [vvar] ...
    if run:
        runs.append(run)
    for run in runs:
        span = run[-1][1] - run[0][0]
        for start, end, perms, name, pss in run:
            if "x" in perms:
                add("compiled code", pss)
            elif span >= 6 * GIB:
                add("WebAssembly memory", pss)
            elif span >= 4 * GIB - 64 * 1024 * 1024:
                add("V8 heap", pss)
            else:
                add("other anonymous", pss)
    return result


def scratch_env(home, display):
    for sub in ("config", "data", "cache", "runtime"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    os.chmod(home / "runtime", 0o700)
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_RUNTIME_DIR=str(home / "runtime"), **display.env())
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


def parse_variant(text):
    """"NAME:VAR=VALUE;VAR=VALUE" -> (NAME, {VAR: VALUE})."""
    name, _, assignments = text.partition(":")
    env = {}
    for item in assignments.split(";"):
        if "=" in item:
            variable, value = item.split("=", 1)
            env[variable.strip()] = value
    if not name or name == "bare" or not env:
        raise argparse.ArgumentTypeError("a variant is NAME:VAR=VALUE[;VAR=VALUE...], got %r" % text)
    return name, env


def prepare_program_dir(bin_dir, program_dir):
    """As the end-to-end tests do: the program's files next to it, the bundle folders linked."""
    program_dir.mkdir()
    for entry in bin_dir.iterdir():
        if entry.name in ("up.ini", "top.swf", "top1.swf"):
            continue
        target = program_dir / entry.name
        if entry.is_dir():
            target.symlink_to(entry.resolve(), target_is_directory=True)
        else:
            shutil.copy2(entry, target)


def open_panels(display, process, site, scratch, settle):
    """Clicks "网络音乐", waits for the music page and settle seconds, then the same for "网络电视"."""
    def main_window():
        if process.poll() is not None:
            raise AssertionError("the client ended before its panels were opened")
        windows = display.find_windows("^Quillmere$")
        return windows[0] if windows else None
    window = support.wait_until(main_window, 30, "the main window")
    screen = nav.MainWindowScreen(display, window, nav.Picture(display.screenshot(scratch / "window.png")))
    for caption, page in PANELS:
        since = len(site.requests())
        screen.click(screen.toolbar_button(caption))
        nav.wait_for_new_request(site, page, since, timeout=60)
        time.sleep(settle)
        if process.poll() is not None:
            raise AssertionError("the client ended after %s was clicked" % caption)
    return [entry["path"] for entry in site.requests()]


def start_once(kind, build_dir, site, scratch, options, display):
    """kind: "bare", "client" or the name of a client variant."""
    # One start of one program in scratch (kept between the cold and the warm start): seconds to the
    # page's icon request and the tree's memory, idle and after the panels.
    process = None
    home = scratch / "home"
    try:
        env = scratch_env(home, display)
        if kind != "bare":
            program_dir = scratch / "program"
            variant_env = dict(options.variants.get(kind, {}))
            if not program_dir.exists():
                prepare_program_dir(Path(variant_env.pop("QM_BENCH_BIN_DIR", build_dir / "bin")), program_dir)
            variant_env.pop("QM_BENCH_BIN_DIR", None)
            (scratch / "windir" / "Temp").mkdir(parents=True, exist_ok=True)
            env.update(QUILLMERE_CONTENT_BASE_URL=site.base_url, windir=str(scratch / "windir"),
                       QUILLMERE_STARTUP_TRACE="1")
            env.update(variant_env)
            args, cwd = [str(program_dir / "quillmere")], program_dir
        else:
            args, cwd = [str(build_dir / "bench" / "bare_webview_gui_bench"), site.url(HOME_PATH)], scratch
        before = len(site.requests())
        log_path = scratch / ("%s-%d.log" % (kind, time.monotonic_ns()))
        with open(log_path, "wb") as output:
            started = time.time()
            process = subprocess.Popen(args, cwd=cwd, env=env, stdout=output, stderr=subprocess.STDOUT,
                                       start_new_session=True)

        def loaded():
            if process.poll() is not None:
                raise AssertionError("%s ended with %s: %s" % (kind, process.returncode, log_path.read_text()[-2000:]))
            for entry in site.requests()[before:]:
                if entry["path"] == LOADED_PATH:
                    return entry
            return None
        entry = support.wait_until(loaded, LOAD_TIMEOUT, "%s to load the home page" % kind, interval=0.02)
        entries = site.requests()[before:]
        home_entry = next(e for e in entries if e["path"] == HOME_PATH)
        cpu_before = tree_cpu_seconds(process.pid)
        time.sleep(options.idle)
        idle_cpu = (tree_cpu_seconds(process.pid) - cpu_before) / options.idle
        idle_pss, idle_private, idle_parts, _ = tree_memory(process.pid)
        breakdown = {}
        for pid, part_kind, _ in idle_parts:
            if part_kind == "renderer":
                breakdown[pid] = renderer_breakdown(pid)
        panel_started = time.time()
        if kind != "bare":
            open_panels(display, process, site, scratch, options.panel_settle)
        else:
            time.sleep(len(PANELS) * options.panel_settle)
        panels_pss, panels_private, panels_parts, _ = tree_memory(process.pid)
        trace = []
        for line in log_path.read_text(errors="replace").splitlines():
            if line.startswith("startup-trace "):
                _, stamp, step = line.split(" ", 2)
                trace.append((float(stamp) - started, step))
        return {"trace": trace, "seconds": entry["time"] - started, "home_request_seconds": home_entry["time"] - started,
                "idle_pss_kib": idle_pss, "idle_private_kib": idle_private, "idle_processes": idle_parts,
                "idle_cpu": idle_cpu,
                "renderers": breakdown, "panels_pss_kib": panels_pss, "panels_private_kib": panels_private,
                "panels_processes": panels_parts,
                "panels_seconds": time.time() - panel_started,
                "requests": [e["path"] for e in site.requests()[before:]]}
    finally:
        if process is not None:
            support.kill_tree(process)


def median(values):
    return statistics.median(values) if values else float("nan")


def mib(kib):
    return kib / 1024.0


def describe(parts):
    return ", ".join("%s %.0f" % (p[1], mib(p[2])) for p in parts)


def run_delay(delay, build_dir, options):
    """All runs at one server delay: {"cold"|"warm": {"client"|"bare": [result, ...]}}."""
    programs = ["client", "bare"] + list(options.variants)
    results = {start: {kind: [] for kind in programs} for start in ("cold", "warm")}
    with tempfile.TemporaryDirectory(prefix="qm-startup-bench-") as temp:
        temp = Path(temp)
        root = support.copy_fixture_site(temp / "site")
        (root / HOME_PATH.lstrip("/")).write_text(HOME_PAGE, encoding="utf-8")
        site = support.FixtureSite(root, temp / "requests.jsonl", delay_ms=delay)
        try:
            for number in range(options.runs):
                kinds = programs if number % 2 == 0 else programs[::-1]
                for kind in kinds:
                    scratch = temp / ("%s-%d" % (kind, number))
                    scratch.mkdir()
                    for start in ("cold", "warm"):
                        display = support.Display()
                        try:
                            result = start_once(kind, build_dir, site, scratch, options, display)
                        finally:
                            display.stop()
                        results[start][kind].append(result)
                        print("delay %3d ms %s %-8s run %d: %6.3f s (home page asked at %5.3f s)  idle PSS %6.1f MiB "
                              "[%s]  with panels %6.1f MiB [%s]" % (
                                  delay, start, kind, number + 1, result["seconds"], result["home_request_seconds"],
                                  mib(result["idle_pss_kib"]), describe(result["idle_processes"]),
                                  mib(result["panels_pss_kib"]), describe(result["panels_processes"])), flush=True)
                    shutil.rmtree(scratch, True)
        finally:
            site.stop()
    return results


def print_summary(results):
    print()
    print("| delay | start | program | start-up s | home page asked at s | idle PSS MiB | PSS with both panels MiB "
          "| idle private MiB | private with both panels MiB | idle CPU % |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for delay, by_start in results.items():
        for start, by_kind in by_start.items():
            for kind, runs in by_kind.items():
                print("| %d ms | %s | %s | %.3f | %.3f | %.1f | %.1f | %.1f | %.1f | %.0f |" % (
                    delay, start, kind, median([r["seconds"] for r in runs]),
                    median([r["home_request_seconds"] for r in runs]), mib(median([r["idle_pss_kib"] for r in runs])),
                    mib(median([r["panels_pss_kib"] for r in runs])), mib(median([r["idle_private_kib"] for r in runs])),
                    mib(median([r["panels_private_kib"] for r in runs])),
                    100 * median([r.get("idle_cpu", float("nan")) for r in runs])))
    print()
    for delay, by_start in results.items():
        for start, by_kind in by_start.items():
            for kind in by_kind:
                if kind == "bare":
                    continue

                def ratio(key):
                    return median([r[key] for r in by_kind[kind]]) / median([r[key] for r in by_kind["bare"]])
                print("delay %d ms, %s start, %s: start-up %.2fx the bare program (target <= 1.15x), idle PSS %.2fx "
                      "(target <= 1.5x), PSS with both panels %.2fx (target <= 2.5x); private memory idle %.2fx, "
                      "with both panels %.2fx"
                      % (delay, start, kind, ratio("seconds"), ratio("idle_pss_kib"), ratio("panels_pss_kib"),
                         ratio("idle_private_kib"), ratio("panels_private_kib")))
    for kind, runs in results[max(results)]["warm"].items():
        print()
        print("renderers of the last warm start of %s, idle, MiB:" % kind)
        for pid, categories in runs[-1]["renderers"].items():
            print("  pid %s: %s" % (pid, ", ".join("%s %.1f" % (name, mib(kib)) for name, kib in
                                                    sorted(categories.items(), key=lambda c: -c[1]))))
    for start in ("cold", "warm"):
        print()
        print("start-up steps of the client (medians over the runs, seconds after the process was started):")
        traces = [r["trace"] for r in results[max(results)][start]["client"]]
        if traces and all(len(t) == len(traces[0]) for t in traces):
            for index, (_, step) in enumerate(traces[0]):
                print("  %s %6.3f  %s" % (start, median([t[index][0] for t in traces]), step))
            runs = results[max(results)][start]["client"]
            print("  %s %6.3f  home page requested at the site" % (start, median([r["home_request_seconds"] for r in runs])))
            print("  %s %6.3f  home page loaded (its icon requested)" % (start, median([r["seconds"] for r in runs])))
    print("requests of the last warm client start:", results[max(results)]["warm"]["client"][-1]["requests"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=30.0, help="seconds after start-up before the idle PSS")
    parser.add_argument("--panel-settle", type=float, default=8.0, help="seconds after each panel's page request")
    parser.add_argument("--delays", default="0")
    parser.add_argument("--smoke", action="store_true", help="one short run: shows the benchmark works")
    parser.add_argument("--variant", type=parse_variant, action="append", default=[],
                        help="NAME:VAR=VALUE;VAR=VALUE: also a client with these environment variables")
    parser.add_argument("--json")
    options = parser.parse_args()
    options.variants = dict(options.variant)
    if options.smoke:
        options.runs, options.idle, options.panel_settle, options.delays = 1, 1.0, 1.0, "0"
    build_dir = Path(options.build_dir).resolve()
    for program in (build_dir / "bin" / "quillmere", build_dir / "bench" / "bare_webview_gui_bench"):
        if not program.is_file():
            parser.error("%s not found (build the targets quillmere and bare_webview_gui_bench)" % program)
    support.require_tools("Xvfb", "xdotool", "import", "convert")
    results = {}
    for delay in [int(d) for d in options.delays.split(",")]:
        results[delay] = run_delay(delay, build_dir, options)
    print_summary(results)
    if options.json:
        Path(options.json).write_text(json.dumps({str(k): v for k, v in results.items()}, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
