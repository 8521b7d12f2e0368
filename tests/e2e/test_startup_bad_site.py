#!/usr/bin/env python3
"""Start-up against a site that misbehaves: update information without a usable version, and a
banner server that trickles or says nothing."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402


class UnusableVersionTest(ss.StartupTestCase):
    def test_a_version_that_cannot_be_read_offers_no_update(self):
        """With the network flag "1", a Version line that is not valid GBK or holds a NUL byte is no
        published version: the client starts without UpdateWindow."""
        head = "[网络连接]\r\nInternet=1\r\n[当前版本]\r\n".encode("gbk")
        cases = [("invalid-gbk", head + b"Version=1.6\x81\x20\r\n"), ("nul-byte", head + b"Version=1.6\x00x\r\n")]
        program_dir = None
        for name, raw in cases:
            with self.subTest(name):
                support.write_update_info(self.site_root, raw=raw)
                homes_before = self.site.paths().count("/Index1.asp")
                client = self.start_client(program_dir=program_dir)
                program_dir = client.program_dir

                def started_or_offered():
                    client.check_running("starting with update information %s" % name)
                    if ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE):
                        return "UpdateWindow"
                    return self.site.paths().count("/Index1.asp") > homes_before and "home page"
                self.assertEqual(support.wait_until(started_or_offered, 90, "the home page or UpdateWindow"),
                                 "home page")
                self.assertEqual(client.program_file("up.ini").read_bytes(), raw)
                client.stop()


class SlowSiteTest(ss.StartupTestCase):
    def start_against(self, name, banner_faults):
        """Starts the client against a site whose wide banner gets banner_faults; returns the seconds
        from the banner's request to the home page's, and the banner file the client wrote."""
        site = support.FixtureSite(self.site_root, self.scratch / ("%s.jsonl" % name),
                                   faults={"/guanggao/top.swf": banner_faults})
        self.addCleanup(site.stop)
        client = self.start_client_at(site.base_url)
        support.wait_until(lambda: client.check_running("starting against a %s banner" % name) or
                           "/Index1.asp" in site.paths(), 90, "the home page (%s banner)" % name)
        times = {entry.get("served", entry["path"]): entry["time"] for entry in site.requests()}
        banner = client.program_file("top.swf").read_bytes()
        client.stop()
        return times["/Index1.asp"] - times["/guanggao/top.swf"], banner

    def test_a_trickling_banner_delays_the_start_no_more_than_a_silent_one(self):
        """A banner server that sends 2 bytes per second is given up by the low-speed rule like one
        that sends nothing, long before the 15 s that a fetch may take at most."""
        silent, silent_banner = self.start_against("silent", "stall=head")
        trickling, trickling_banner = self.start_against("trickling", "rate=2")
        print("start-up delay by the wide banner: silent %.1f s, trickling at 2 B/s %.1f s"
              % (silent, trickling), file=sys.stderr)
        self.assertEqual((silent_banner, trickling_banner), (b"", b""), "both fetches counted as failed")
        self.assertLess(trickling, silent + 3)
        self.assertLess(trickling, 11, "the trickle was cut by the low-speed rule, not by the 15 s limit")


class SlowWholeSiteTest(ss.StartupTestCase):
    """The start-up's three fetches (update information, then both banners together) against a site
    that is slow in all of them: each may wait 15 s for its first byte, and together they hold the
    start for 20 s at most."""
    START_UP = ("/up.txt", "/guanggao/top.swf", "/guanggao/top1.swf")

    def start_against(self, name, faults):
        site = support.FixtureSite(self.site_root, self.scratch / ("%s.jsonl" % name),
                                   faults={path: faults for path in self.START_UP})
        self.addCleanup(site.stop)
        return site, self.start_client_at(site.base_url, {"QUILLMERE_STARTUP_TRACE": "1"})

    @staticmethod
    def traced(client, step):
        """The time of the first start-up trace line of step."""
        for line in client.output().splitlines():
            parts = line.split(" ", 2)
            if len(parts) == 3 and parts[0] == "startup-trace" and parts[2].startswith(step):
                return float(parts[1])
        raise AssertionError("no start-up trace of %r in:\n%s" % (step, client.output_tail()))

    def asked_at(self, site, path):
        return [entry["time"] for entry in site.requests() if entry.get("served", entry["path"]) == path][0]

    def test_a_site_whose_first_byte_comes_after_8_s_starts_normally(self):
        site, client = self.start_against("late", "delay=8000")
        support.wait_until(lambda: client.check_running("starting against a late site") or
                           "/Index1.asp" in site.paths(), 90, "the home page")
        ss.main_window_of(self.display, client.pid)
        took = self.asked_at(site, "/Index1.asp") - self.asked_at(site, "/up.txt")
        print("start-up against a site that answers after 8 s: %.1f s to the home page" % took, file=sys.stderr)
        for name in ("top.swf", "top1.swf"):
            self.assertEqual(client.program_file(name).read_bytes(),
                             (self.site_root / "guanggao" / name).read_bytes(), "%s arrived" % name)
        self.assertNotIn("网络有问题", client.output())

    def test_a_site_trickling_at_1_1_kib_s_shows_the_main_window_within_20_s(self):
        head = "[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=1.5\r\n".encode("gbk")
        padding = b"".join(b";" + b"-" * 98 + b"\r\n" for _ in range(120))  # 12,000 bytes of comments
        support.write_update_info(self.site_root, raw=head + padding)
        for name in ("top.swf", "top1.swf"):
            banner = self.site_root / "guanggao" / name
            banner.write_bytes(banner.read_bytes() + b"\0" * 64 * 1024)  # about a minute at this rate
        site, client = self.start_against("trickling", "rate=1126")
        main = support.wait_until(lambda: client.check_running("starting against a trickling site") or
                                  ss.main_windows_of(self.display, client.pid), 60, "the main window")
        shown = time.time() - self.asked_at(site, "/up.txt")
        network = self.traced(client, "http got all") - self.traced(client, "http get")
        print("against a site trickling at 1.1 KiB/s: the start-up's fetches took %.1f s, the main window "
              "showed %.1f s after the first request" % (network, shown), file=sys.stderr)
        self.assertTrue(main)
        self.assertLess(network, 20.5, "the network part of start-up ends at 20 s")
        self.assertLess(shown, 23, "the window shows right after it")
        self.assertEqual(client.program_file("up.ini").read_bytes(), head + padding, "the update information arrived")
        self.assertEqual((client.program_file("top.swf").read_bytes(), client.program_file("top1.swf").read_bytes()),
                         (b"", b""), "banners that missed the deadline stay empty")


if __name__ == "__main__":
    unittest.main(verbosity=2)
