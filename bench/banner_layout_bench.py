#!/usr/bin/env python3
"""What the two banner players cost in one renderer, by how their pages are laid out.

The client plays each banner in a page of its own (two documents in the renderer that the home
page shares). This benchmark asks whether one document hosting both players would be cheaper: Ruffle
loads its WebAssembly module once per document, so two players in one document share one module
instance and one linear memory. It starts the bare Qt WebEngine program
(bench/bare_webview_gui_bench) on pages of a fixture site copy that also serves the client's Ruffle
files and the demo site's banners, one layout per start:

  none      the page without players (what the renderer costs anyway);
  one       one document with the wide banner's player only (what one player costs);
  frames    two same-origin frames with one player each (the client's layout: a document per player);
  together  one document with both players;
  frames-silent, together-silent
            the same with AudioContext taken away before Ruffle loads: what the players' audio
            costs while the banners make no sound (the most a lazily made AudioContext could save).

Each player is given the options the client gives a banner (autoplay, no overlay or splash
screen, no letterbox, quality high) and the program gets the client's Chromium flags for players
(lazy WebAssembly compilation, sound in the browser process) and allocator thresholds. For each start: seconds from the process start to both
players' "loadedmetadata" (the page asks the site for "/both-started"), the tree's PSS and private
memory --idle seconds later, and the renderer's memory by mapping. Runs alternate between layouts;
medians are printed.

    bench/banner_layout_bench.py [BUILD_DIR] [--runs N] [--idle SECONDS] [--layouts a,b] [--smoke]

Needs the targets bare_webview_gui_bench, quillmere (its Ruffle bundle) and demo_media (the banners).
"""
import argparse
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH_DIR))
import startup_bench as sb  # noqa: E402
from startup_bench import support  # noqa: E402

LAYOUTS = ["none", "one", "frames", "together", "frames-silent", "together-silent"]
BANNERS = [("guanggao/top.swf", 0, 500), ("guanggao/top1.swf", 508, 120)]
STARTED_PATH = "/both-started"
RUFFLE_OPTIONS = ('{autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off", '
                  'polyfills: false, quality: "high", scale: "showAll", logLevel: "error", publicPath: "/ruffle/"}')
# The client's own Chromium flags that bear on the players (platform/qt/player/web_environment.cpp).
CLIENT_FLAGS = "--process-per-site --js-flags=--wasm-lazy-compilation --disable-features=AudioServiceOutOfProcess"
# and the allocator thresholds its engine's helper processes start with.
CLIENT_TUNABLES = "glibc.malloc.trim_threshold=1048576:glibc.malloc.mmap_threshold=1048576"
SILENCE = "<script>window.AudioContext = undefined; window.webkitAudioContext = undefined;</script>"
STYLE = "<style>html,body{margin:0;background:#203040}ruffle-player{display:block;width:100%;height:100%}</style>"

# One player per document: started from the frame page with the movie in its query.
FRAME_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8">%(style)s</head><body>%(silence)s
<script>window.RufflePlayer = {config: %(options)s};</script><script src="/ruffle/ruffle.js"></script>
<script>
var player = window.RufflePlayer.newest().createPlayer();
document.body.appendChild(player);
player.addEventListener("loadedmetadata", function () { parent.postMessage("started", "*"); });
player.ruffle().load({url: "/" + location.search.slice(1)});
</script></body></html>"""

# The page under test: frames or players placed where the client places the banners.
PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8">%(style)s</head><body>%(silence)s
<script>window.RufflePlayer = {config: %(options)s};</script>%(ruffle)s
<script>
var started = 0, expected = %(count)d;
function one() { if (++started === expected) fetch("%(started)s?%(layout)s"); }
window.addEventListener("message", function (event) { if (event.data === "started") one(); });
%(body)s
if (expected === 0) fetch("%(started)s?%(layout)s");
</script></body></html>"""

FRAME = """(function () {
  var frame = document.createElement("iframe");
  frame.src = "/%(frame_page)s?%(movie)s";
  frame.style = "position:absolute;border:0;left:%(left)dpx;top:0;width:%(width)dpx;height:64px";
  document.body.appendChild(frame);
})();"""

PLAYER = """(function () {
  var box = document.createElement("div");
  box.style = "position:absolute;left:%(left)dpx;top:0;width:%(width)dpx;height:64px";
  document.body.appendChild(box);
  var player = window.RufflePlayer.newest().createPlayer();
  box.appendChild(player);
  player.addEventListener("loadedmetadata", one);
  player.ruffle().load({url: "/%(movie)s"});
})();"""


def common_of(silent):
    return {"style": STYLE, "silence": SILENCE if silent else "", "options": RUFFLE_OPTIONS}


def write_pages(root):
    for silent in (False, True):
        suffix = "-silent" if silent else ""
        common = common_of(silent)
        (root / ("frame-player%s.htm" % suffix)).write_text(FRAME_PAGE % common, encoding="utf-8")
        for layout in ("frames", "together"):
            parts = []
            for movie, left, width in BANNERS:
                values = {"movie": movie, "left": left, "width": width, "frame_page": "frame-player%s.htm" % suffix}
                parts.append((FRAME if layout == "frames" else PLAYER) % values)
            ruffle = '<script src="/ruffle/ruffle.js"></script>' if layout == "together" else ""
            page = PAGE % dict(common, ruffle=ruffle, count=len(BANNERS), body="\n".join(parts),
                               started=STARTED_PATH, layout=layout + suffix)
            (root / ("%s%s.htm" % (layout, suffix))).write_text(page, encoding="utf-8")
    one = PAGE % dict(common_of(False), ruffle='<script src="/ruffle/ruffle.js"></script>', count=1,
                      body=PLAYER % {"movie": BANNERS[0][0], "left": BANNERS[0][1], "width": BANNERS[0][2]},
                      started=STARTED_PATH, layout="one")
    (root / "one.htm").write_text(one, encoding="utf-8")
    none = PAGE % {"style": STYLE, "silence": "", "options": "{}", "ruffle": "", "count": 0, "body": "",
                   "started": STARTED_PATH, "layout": "none"}
    (root / "none.htm").write_text(none, encoding="utf-8")


def start_once(layout, build_dir, site, scratch, idle):
    display = support.Display()
    process = None
    try:
        env = sb.scratch_env(scratch / "home", display)
        env["QTWEBENGINE_CHROMIUM_FLAGS"] = CLIENT_FLAGS
        env.setdefault("GLIBC_TUNABLES", CLIENT_TUNABLES)
        before = len(site.requests())
        log_path = scratch / ("%s-%d.log" % (layout, time.monotonic_ns()))
        with open(log_path, "wb") as output:
            started = time.time()
            process = subprocess.Popen([str(build_dir / "bench" / "bare_webview_gui_bench"), site.url("/%s.htm" % layout)],
                                       cwd=scratch, env=env, stdout=output, stderr=subprocess.STDOUT,
                                       start_new_session=True)

        def players_started():
            if process.poll() is not None:
                raise AssertionError("%s ended with %s: %s" % (layout, process.returncode, log_path.read_text()[-2000:]))
            return next((e for e in site.requests()[before:] if e["path"].startswith(STARTED_PATH)), None)
        entry = support.wait_until(players_started, sb.LOAD_TIMEOUT, "the players of %s to start" % layout, interval=0.02)
        time.sleep(idle)
        pss, private, parts, _ = sb.tree_memory(process.pid)
        renderers = [sb.renderer_breakdown(pid) for pid, kind, _ in parts if kind == "renderer"]
        return {"seconds": entry["time"] - started, "pss": pss, "private": private, "parts": parts,
                "renderers": renderers}
    finally:
        if process is not None:
            support.kill_tree(process)
        display.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=20.0, help="seconds after both players started")
    parser.add_argument("--layouts", default=",".join(LAYOUTS))
    parser.add_argument("--smoke", action="store_true", help="one short run: shows the benchmark works")
    options = parser.parse_args()
    if options.smoke:
        options.runs, options.idle, options.layouts = 1, 1.0, "frames,together"
    layouts = options.layouts.split(",")
    unknown = [name for name in layouts if name not in LAYOUTS]
    if unknown:
        parser.error("unknown layouts %s (known: %s)" % (", ".join(unknown), ", ".join(LAYOUTS)))
    build_dir = Path(options.build_dir).resolve()
    ruffle = build_dir / "bin" / "ruffle"
    banners = build_dir / "demo-media" / "guanggao"
    for needed in (build_dir / "bench" / "bare_webview_gui_bench", ruffle / "ruffle.js", banners / "top.swf"):
        if not needed.exists():
            parser.error("%s not found (build the targets bare_webview_gui_bench, quillmere and demo_media)" % needed)
    support.require_tools("Xvfb")

    results = {layout: [] for layout in layouts}
    with tempfile.TemporaryDirectory(prefix="qm-banner-bench-") as temp:
        temp = Path(temp)
        root = support.copy_fixture_site(temp / "site")
        shutil.copytree(ruffle, root / "ruffle")
        shutil.copytree(banners, root / "guanggao", dirs_exist_ok=True)
        write_pages(root)
        site = support.FixtureSite(root, temp / "requests.jsonl")
        try:
            for number in range(options.runs):
                for layout in (layouts if number % 2 == 0 else layouts[::-1]):
                    scratch = temp / ("%s-%d" % (layout, number))
                    scratch.mkdir()
                    result = start_once(layout, build_dir, site, scratch, options.idle)
                    results[layout].append(result)
                    renderer = result["renderers"][0] if result["renderers"] else {}
                    print("%-16s run %d: players started at %5.2f s  tree PSS %6.1f MiB  private %6.1f MiB  [%s]  "
                          "renderer: %s" % (layout, number + 1, result["seconds"], sb.mib(result["pss"]),
                                            sb.mib(result["private"]), sb.describe(result["parts"]),
                                            ", ".join("%s %.1f" % (k, sb.mib(v)) for k, v in sorted(renderer.items()))),
                          flush=True)
                    shutil.rmtree(scratch, True)
        finally:
            site.stop()

    print()
    print("| layout | players started s | tree PSS MiB | tree private MiB | renderer PSS MiB | renderer other anonymous "
          "| WebAssembly memory | V8 heap | compiled code |")
    print("|---|---|---|---|---|---|---|---|---|")
    for layout in layouts:
        runs = results[layout]

        def renderer_part(category):
            return sb.mib(sb.median([sum(r.get(category, 0) for r in run["renderers"]) for run in runs]))
        renderer_pss = sb.mib(sb.median([sum(p[2] for p in run["parts"] if p[1] == "renderer") for run in runs]))
        print("| %s | %.2f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |" % (
            layout, sb.median([r["seconds"] for r in runs]), sb.mib(sb.median([r["pss"] for r in runs])),
            sb.mib(sb.median([r["private"] for r in runs])), renderer_pss, renderer_part("other anonymous"),
            renderer_part("WebAssembly memory"), renderer_part("V8 heap"), renderer_part("compiled code")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
