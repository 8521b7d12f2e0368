#!/usr/bin/env python3
"""Start-up against a site that misbehaves: update information without a usable version, and a
banner server that trickles or says nothing."""
import sys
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


if __name__ == "__main__":
    unittest.main(verbosity=2)
