#!/usr/bin/env python3
"""The built client, started as a user would against the content site, fetches the update
information, shows its main window and opens the home page."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
