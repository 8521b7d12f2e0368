#!/usr/bin/env python3
"""The start-up sequence of the built client against the content site: what it fetches and writes,
what it shows, and how it refuses to run without a usable network."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402

HOME_COLOUR = (0x40, 0xC0, 0x60)
WIDE_BANNER_COLOUR = (0xE0, 0x40, 0x30)
SMALL_BANNER_COLOUR = (0x30, 0x50, 0xE0)
# The steps of a start, in order; the two banners are fetched together, so they may reach the site
# in either order, but both after the update information and before the home page.
START_STEPS = [("/up.txt",), ("/guanggao/top.swf", "/guanggao/top1.swf"), ("/Index1.asp",)]
START_SEQUENCE = [path for step in START_STEPS for path in step]


def in_order(paths, steps):
    """True when every path of each step occurs in paths after every path of the step before."""
    position = 0
    for step in steps:
        try:
            position = max(paths.index(path, position) for path in step) + 1
        except ValueError:
            return False
    return True


class NormalStartTest(ss.StartupTestCase):
    def setUp(self):
        super().setUp()
        # Banners and a home page of known colours, so that the picture shows which is where.
        (self.site_root / "guanggao" / "top.swf").write_bytes(ss.solid_swf(500, 64, WIDE_BANNER_COLOUR))
        (self.site_root / "guanggao" / "top1.swf").write_bytes(ss.solid_swf(120, 64, SMALL_BANNER_COLOUR))
        (self.site_root / "Index1.asp").write_bytes(ss.solid_page(HOME_COLOUR))

    def test_fetches_in_order_writes_its_files_holds_the_lock_and_shows_home_page_and_banners(self):
        client = self.start_client()
        client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)

        paths = self.site.paths()
        self.assertTrue(in_order(paths, START_STEPS), "start-up requests out of order: %s" % paths)
        for path in START_SEQUENCE:
            self.assertEqual(paths.count(path), 1, "%s requested once (requests: %s)" % (path, paths))
        for stored, served in (("up.ini", "up.txt"), ("top.swf", "guanggao/top.swf"),
                               ("top1.swf", "guanggao/top1.swf")):
            self.assertEqual(client.program_file(stored).read_bytes(), (self.site_root / served).read_bytes(),
                             "%s next to the executable holds the bytes of /%s" % (stored, served))

        lock = client.windir / "Temp" / "test.tmp"
        self.assertEqual(lock.stat().st_size, 0, "the lock file is created empty")
        self.assertEqual(ss.lock_holders(lock), [client.pid], "the running client holds the lock file")

        # The home page fills the main browser and each banner its player (declared sizes 620 x 384,
        # 500 x 64 and 120 x 64); the players start a while after the page.
        expected = {"home page": (HOME_COLOUR, 620, 384), "wide banner": (WIDE_BANNER_COLOUR, 500, 64),
                    "small banner": (SMALL_BANNER_COLOUR, 120, 64)}
        try:
            found = ss.wait_for_colour_areas(self.display, client, expected, self.scratch / "main-window")
        finally:
            self.save_screenshot("startup-home-page-and-banners", ss.main_window_of(self.display, client.pid))
        for name, (_, width, height) in expected.items():
            # The browser may keep a few pixels for a frame; a player shows its whole stage.
            self.assertLessEqual(abs(found[name][2] - width), 8, "%s: %s" % (name, found))
            self.assertLessEqual(abs(found[name][3] - height), 8, "%s: %s" % (name, found))
        wide, small, home = found["wide banner"], found["small banner"], found["home page"]
        self.assertEqual(wide[1], small[1], "the banners stand side by side")
        self.assertEqual(small[0] - (wide[0] + wide[2]), 653 - (145 + 500), "declared gap between the banners")
        self.assertLess(wide[1] + wide[3], home[1], "the banners are above the home page")
        # Each movie fills its declared place to the pixel, and the strip outside the movies is the
        # window's own colour: the gap between the banners (drawn by the page that plays both) is
        # the colour of the strip just left of the wide banner (drawn by the window itself).
        self.assertEqual((wide[2], wide[3], small[2], small[3]), (500, 64, 120, 64))
        picture = ss.grab(self.display, self.scratch / "strip", ss.main_window_of(self.display, client.pid))

        def pixel(x, y):
            at = 3 * (picture.width * y + x)
            return tuple(picture.pixels[at:at + 3])
        background = pixel(wide[0] - 4, wide[1] + wide[3] // 2)
        gap = {pixel(x, y) for x in range(wide[0] + wide[2], small[0]) for y in range(wide[1], wide[1] + wide[3])}
        self.assertEqual(gap, {background}, "the strip between the banners is the window's colour")

    def test_without_windir_the_lock_file_is_in_the_per_user_data_directory(self):
        client = self.start_client(env={"windir": ""})
        client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        data_dir = self.scratch / "home" / "data"
        locks = [path for path in data_dir.rglob("test.tmp") if path.parent.name == "Temp"]
        self.assertEqual(len(locks), 1, "one lock file under %s (found %s)" % (data_dir, locks))
        self.assertEqual(ss.lock_holders(locks[0]), [client.pid])
        self.assertEqual(list((client.windir / "Temp").iterdir()), [])


class RefusalTest(ss.StartupTestCase):
    def expect_refusal(self, client, name):
        """The client shows one message box, ends with exit code 0 when it is answered, and has
        touched nothing of what follows the update check."""
        box = ss.wait_for_message_box(self.display, client.pid, timeout=90, client=client)
        self.save_screenshot(name, box)
        self.assertEqual(ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE), [],
                         "no UpdateWindow opens")
        ss.answer_message_box(self.display, client.pid)
        self.assertEqual(client.wait_for_exit(30), 0)
        self.assertFalse((client.windir / "Temp" / "test.tmp").exists(), "the lock file is never created")
        self.assertFalse(client.program_file("top.swf").exists() or client.program_file("top1.swf").exists(),
                         "no banner is written")

    def test_no_usable_update_information_refuses_to_run(self):
        cases = [
            ("internet-0", lambda: support.write_update_info(self.site_root, internet="0"), b"Internet=0"),
            ("internet-yes", lambda: support.write_update_info(self.site_root, internet="yes"), b"Internet=yes"),
            ("empty-answer", lambda: support.write_update_info(self.site_root, raw=b""), b""),
            ("not-found", lambda: (self.site_root / "up.txt").unlink(), b""),
        ]
        program_dir = None
        for name, prepare, stored in cases:
            with self.subTest(name):
                prepare()
                if program_dir is not None:
                    for leftover in ("top.swf", "top1.swf"):
                        (program_dir / leftover).unlink(missing_ok=True)
                    # Values from an earlier good start are never used: the new answer replaces them.
                    (program_dir / "up.ini").write_bytes(
                        "[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=1.5\r\n".encode("gbk"))
                requests_before = len(self.site.paths())
                client = self.start_client(program_dir=program_dir)
                program_dir = client.program_dir
                self.expect_refusal(client, "startup-refusal-%s" % name)
                self.assertEqual(self.site.paths()[requests_before:], ["/up.txt"], "only the update information")
                self.assertIn(stored, client.program_file("up.ini").read_bytes(),
                              "up.ini holds what the server answered")
                if not stored:
                    self.assertEqual(client.program_file("up.ini").read_bytes(), b"")

    def test_a_server_that_never_answers_ends_start_up_within_the_timeout(self):
        silent = ss.SilentServer()
        self.addCleanup(silent.stop)
        started = time.monotonic()
        client = self.start_client_at(silent.base_url)
        box = ss.wait_for_message_box(self.display, client.pid, timeout=90, client=client)
        waited = time.monotonic() - started
        self.save_screenshot("startup-refusal-silent-server", box)
        self.assertGreaterEqual(len(silent.accepted), 1, "the request reached the server and got no answer")
        # The first byte is awaited for 15 s, then httpGet gives up; the rest is the client's own start.
        self.assertGreaterEqual(waited, 15, "a slow site gets its 15 s")
        self.assertLess(waited, 60, "the refusal came after %.1f s" % waited)
        print("silent server: refusal shown %.1f s after the start" % waited, file=sys.stderr)
        ss.answer_message_box(self.display, client.pid)
        self.assertEqual(client.wait_for_exit(30), 0)
        self.assertFalse((client.windir / "Temp" / "test.tmp").exists())
        self.assertEqual(client.program_file("up.ini").read_bytes(), b"")


if __name__ == "__main__":
    unittest.main(verbosity=2)
