#!/usr/bin/env python3
"""Start-up time and memory of the client against a bare single-view Qt WebEngine program
(bench/bare_webview_gui_bench.cpp) loading the same home page from the same server.

For each program and run: a fresh scratch home (cold web profile), a fresh Xvfb display, time.time()
just before the process is started, and the "time" field of the server's log entry for the request
of the page's icon that Chromium makes once the page has loaded (the home page of the site copy
declares an icon of its own, "/startup-bench-home.ico") (the server writes time.time() when
the request line arrives: the same clock). Then, 8 s after that, the proportional set size of the
whole process tree: the sum of Pss in /proc/<pid>/smaps_rollup over the program and all its
descendants, with the count and kind of processes.

Runs alternate between the two programs; medians are reported. The whole is done twice: with the
fixture server answering at once, and with --delay-ms 100 on every request.

    bench/startup_bench.py [BUILD_DIR] [--runs N] [--idle SECONDS] [--delays 0,100] [--no-banners]
                           [--json FILE]

With --no-banners the client also runs against a copy of the site without the two banners (the
client then writes empty banner files and hands them to its players). BUILD_DIR defaults to build; the script builds nothing (targets quillmere and
bare_webview_gui_bench). Needs Xvfb and xdotool, as the end-to-end tests do.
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
import startup_support as ss  # noqa: E402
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


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return None


def tree_memory(pid):
    """(summed Pss in KiB, [(pid, kind, Pss KiB)]) over pid and its live descendants. Chromium's
    renderers are forked by the zygote and keep its command line: a zygote's child counts as a
    "renderer" (the zygote's own helper fork included)."""
    total, parts = 0, []
    kinds = {}
    for member in support.process_tree(pid):
        try:
            with open("/proc/%d/smaps_rollup" % member) as rollup:
                pss = next(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
            with open("/proc/%d/cmdline" % member, "rb") as cmdline:
                args = cmdline.read().split(b"\0")
        except (OSError, StopIteration):
            continue
        kind = next((a.decode().split("=", 1)[1] for a in args if a.startswith(b"--type=")), None)
        kind = kind or Path(args[0].decode(errors="replace")).name
        if kind == "zygote" and kinds.get(parent_of(member)) == "zygote":
            kind = "renderer"
        kinds[member] = "zygote" if kind in ("zygote", "renderer") else kind
        total += pss
        parts.append((member, kind, pss))
    return total, parts


def scratch_env(scratch, display):
    home = scratch / "home"
    for sub in ("config", "data", "cache", "runtime"):
        (home / sub).mkdir(parents=True, exist_ok=True)
    os.chmod(home / "runtime", 0o700)
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"),
               XDG_CACHE_HOME=str(home / "cache"), XDG_RUNTIME_DIR=str(home / "runtime"), **display.env())
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    return env


def run_once(kind, build_dir, site, scratch, idle):
    """One start of one program: seconds to the page's icon request, and the tree's memory."""
    display = ss.PrivateDisplay(scratch)
    process = None
    try:
        env = scratch_env(scratch, display)
        if kind.startswith("client"):
            program_dir = scratch / "program"
            program_dir.mkdir()
            source = build_dir / "bin"
            for entry in source.iterdir():  # as the end-to-end tests do: files next to the program
                if entry.name in ("up.ini", "top.swf", "top1.swf"):
                    continue
                target = program_dir / entry.name
                if entry.is_dir():
                    target.symlink_to(entry.resolve(), target_is_directory=True)
                else:
                    shutil.copy2(entry, target)
            (scratch / "windir" / "Temp").mkdir(parents=True)
            env.update(QUILLMERE_CONTENT_BASE_URL=site.base_url, windir=str(scratch / "windir"))
            args, cwd = [str(program_dir / "quillmere")], program_dir
            kind = "client"
        else:
            args, cwd = [str(build_dir / "bench" / "bare_webview_gui_bench"), site.url(HOME_PATH)], scratch
        before = len(site.requests())
        output = open(scratch / ("%s.log" % kind), "wb")
        started = time.time()
        process = subprocess.Popen(args, cwd=cwd, env=env, stdout=output, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        output.close()

        def loaded():
            if process.poll() is not None:
                raise AssertionError("%s ended with %s: %s" % (kind, process.returncode,
                                                               (scratch / ("%s.log" % kind)).read_text()[-2000:]))
            for entry in site.requests()[before:]:
                if entry["path"] == LOADED_PATH:
                    return entry
            return None
        entry = support.wait_until(loaded, LOAD_TIMEOUT, "%s to load the home page" % kind, interval=0.02)
        entries = site.requests()[before:]
        requests = [e["path"] for e in entries]
        home = next(e for e in entries if e["path"] == HOME_PATH)
        time.sleep(idle)
        pss, parts = tree_memory(process.pid)
        return {"seconds": entry["time"] - started, "home_request_seconds": home["time"] - started, "pss_kib": pss,
                "processes": parts, "requests": requests}
    finally:
        if process is not None:
            support.kill_tree(process)
        display.stop()


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=8.0)
    parser.add_argument("--delays", default="0,100")
    parser.add_argument("--json")
    parser.add_argument("--no-banners", action="store_true",
                        help="also run the client against a site without the two banners (a diagnosis: what the "
                             "Flash players cost)")
    options = parser.parse_args()
    build_dir = Path(options.build_dir).resolve()

    results = {}
    for delay in [int(d) for d in options.delays.split(",")]:
        with tempfile.TemporaryDirectory(prefix="qm-startup-bench-") as temp:
            temp = Path(temp)
            kinds = ["client", "bare"] + (["client-no-banners"] if options.no_banners else [])
            root = support.copy_demo_site(temp / "site")
            (root / HOME_PATH.lstrip("/")).write_text(HOME_PAGE, encoding="utf-8")
            sites = {"client": support.FixtureSite(root, temp / "requests.jsonl", delay_ms=delay)}
            sites["bare"] = sites["client"]
            if options.no_banners:
                bare_root = support.copy_demo_site(temp / "site-no-banners")
                (bare_root / HOME_PATH.lstrip("/")).write_text(HOME_PAGE, encoding="utf-8")
                shutil.rmtree(bare_root / "guanggao")
                sites["client-no-banners"] = support.FixtureSite(bare_root, temp / "requests-no-banners.jsonl",
                                                                 delay_ms=delay)
            try:
                runs = {kind: [] for kind in kinds}
                for number in range(options.runs):
                    for kind in kinds if number % 2 == 0 else kinds[::-1]:
                        scratch = temp / ("%s-%d" % (kind, number))
                        scratch.mkdir()
                        result = run_once(kind, build_dir, sites[kind], scratch, options.idle)
                        runs[kind].append(result)
                        print("delay %3d ms  %-17s run %d: %6.3f s (home page asked at %5.3f s)  PSS %7.1f MiB  "
                              "%d processes: %s" % (
                            delay, kind, number + 1, result["seconds"], result["home_request_seconds"],
                            result["pss_kib"] / 1024,
                            len(result["processes"]),
                            ", ".join("%s %.0f" % (p[1], p[2] / 1024) for p in result["processes"])), flush=True)
                        shutil.rmtree(scratch, True)
            finally:
                for site in set(sites.values()):
                    site.stop()
        results[delay] = runs

    print()
    print("| server delay | program | start-up s | home page requested at s | tree PSS MiB | processes |")
    print("|---|---|---|---|---|---|")
    for delay, runs in results.items():
        for kind in runs:
            seconds = median([r["seconds"] for r in runs[kind]])
            asked = median([r["home_request_seconds"] for r in runs[kind]])
            pss = median([r["pss_kib"] for r in runs[kind]]) / 1024
            count = median([len(r["processes"]) for r in runs[kind]])
            print("| %d ms | %s | %.3f | %.3f | %.1f | %g |" % (delay, kind, seconds, asked, pss, count))
    for delay, runs in results.items():
        client_s, bare_s = median([r["seconds"] for r in runs["client"]]), median([r["seconds"] for r in runs["bare"]])
        client_m, bare_m = median([r["pss_kib"] for r in runs["client"]]), median([r["pss_kib"] for r in runs["bare"]])
        print("delay %d ms: time %.2fx the bare program (target <= 1.15x), PSS %.2fx (target <= 1.5x)"
              % (delay, client_s / bare_s, client_m / bare_m))
    if 0 in results and 100 in results:
        def growth(kind):
            return median([r["seconds"] for r in results[100][kind]]) - median([r["seconds"] for r in results[0][kind]])
        print("with 100 ms per request: client start-up grows by %.3f s, bare by %.3f s "
              "(target: the client grows by at most two round trips, 0.200 s)" % (growth("client"), growth("bare")))
    print("requests of the last client run:", results[max(results)]["client"][-1]["requests"])
    print("requests of the last bare run:", results[max(results)]["bare"][-1]["requests"])
    if options.json:
        Path(options.json).write_text(json.dumps({str(k): v for k, v in results.items()}, indent=1))


if __name__ == "__main__":
    main()
