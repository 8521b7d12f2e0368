#!/usr/bin/env python3
"""The built client, started as a user would against the content site, fetches the update
information, shows its main window and opens the home page; without a display it says so in one
line and ends with exit code 1."""
import os
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402

DISPLAY_CONNECTION_HEADER = support.SOURCE_DIR / "platform" / "qt" / "runtime" / "display_connection.h"


def no_display_message():
    """kNoDisplayMessage as the client's source spells it (adjacent string literals joined)."""
    source = DISPLAY_CONNECTION_HEADER.read_text(encoding="utf-8")
    literals = re.search(r"kNoDisplayMessage =((?:\s*\"[^\"]*\")+);", source).group(1)
    return "".join(re.findall(r'"([^"]*)"', literals))


class ClientStartsTest(support.ClientTestCase):
    def test_shows_main_window_after_fetching_update_information(self):
        client = self.start_client()
        window = client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        # A moment for the home page and the banners to paint before the picture is taken.
        time.sleep(3)
        client.check_running("showing the home page")
        shot = self.save_screenshot("client-starts", window)
        self.assertGreater(shot.stat().st_size, 0)

        paths = self.site.paths()
        self.assertIn("/up.txt", paths)
        self.assertLess(paths.index("/up.txt"), paths.index("/Index1.asp"),
                        "the update information is fetched before the home page opens")
        self.assertEqual(client.program_file("up.ini").read_bytes(), (self.site_root / "up.txt").read_bytes(),
                         "the update information is stored next to the executable as up.ini")

        # The web cache lies in the user's cache folder, not with the data (cookies, storage).
        home = client.scratch / "home"
        cached = [path for path in (home / "cache").rglob("*") if path.is_file()]
        self.assertTrue(any("web" in path.relative_to(home / "cache").parts for path in cached),
                        "the page cache under ~/.cache: %s" % [str(p) for p in cached[:5]])
        self.assertTrue(any((home / "data").rglob("Cookies")) or any((home / "data").rglob("storage")),
                        "the profile's data under the data folder")
        self.assertEqual([str(path) for path in (home / "data").rglob("Cache") if path.is_dir()], [],
                         "no web cache with the data")

    def test_qt_switches_on_the_command_line_change_nothing(self):
        # Had Qt read these, the window would be drawn off screen (-platform), on another display,
        # right to left and under another title; the client reads no command line at all.
        client = self.start_client(args=["-platform", "offscreen", "-display", ":1", "-reverse", "-style", "windows",
                                         "-qwindowtitle", "Other", "--no-sandbox"])
        window = client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        self.assertEqual(self.display.window_title(window), "Quillmere")
        self.assertEqual(self.display.find_windows("^Other$"), [])

    def test_without_a_display_it_says_so_in_one_line_and_ends_with_code_1(self):
        home = self.scratch / "no-display-home"
        home.mkdir()
        base = {name: value for name, value in os.environ.items()
                if name not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "QUILLMERE_LOG")}
        base.update(HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"),
                    QUILLMERE_CONTENT_BASE_URL=self.site.base_url, windir=str(self.scratch / "windir"))
        # Neither variable set; and a display whose server is gone (a number nobody serves), in a
        # session that still has its runtime folder (as a session always has one).
        runtime = self.scratch / "no-display-runtime"
        runtime.mkdir(mode=0o700)
        gone = {"DISPLAY": ":29999", "WAYLAND_DISPLAY": "wayland-gone", "XDG_RUNTIME_DIR": str(runtime)}
        for case, extra in (("unset", {}), ("server gone", gone)):
            with self.subTest(display=case):
                result = subprocess.run([os.environ["QM_CLIENT"]], env=dict(base, **extra), capture_output=True,
                                        timeout=60, cwd=self.scratch)
                self.assertEqual(result.returncode, 1, result.stderr.decode(errors="replace"))
                self.assertEqual(result.stderr.decode().splitlines(), [no_display_message()])


if __name__ == "__main__":
    unittest.main(verbosity=2)
