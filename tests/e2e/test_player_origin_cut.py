#!/usr/bin/env python3
"""The player origin's connections cut while the banners load (by `ss -K`, as a reset from the
system or a tool would cut them): the banners that failed are tried again with back-off and play
once connections work again, without a restart. The origin is the client's own loopback listener,
found from the client's open sockets."""
import os
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402

WIDE_BANNER_COLOUR = (0xE0, 0x40, 0x30)
SMALL_BANNER_COLOUR = (0x30, 0x50, 0xE0)
BANNERS = {"wide banner": (WIDE_BANNER_COLOUR, 500, 64), "small banner": (SMALL_BANNER_COLOUR, 120, 64)}
RETRY_LOG = "player stage: the player origin's connections were cut; trying again in "
CUT_LIMIT = 40.0


def listening_ports(pid):
    """The loopback TCP ports the process itself listens on."""
    inodes = set()
    for fd in Path("/proc/%d/fd" % pid).iterdir():
        try:
            target = os.readlink(fd)
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    ports = []
    for line in Path("/proc/%d/net/tcp" % pid).read_text().splitlines()[1:]:
        fields = line.split()
        local, state, inode = fields[1], fields[3], fields[9]
        if state == "0A" and inode in inodes and local.startswith("0100007F:"):
            ports.append(int(local.split(":")[1], 16))
    return ports


class PlayerOriginCutTest(ss.StartupTestCase):
    def setUp(self):
        super().setUp()
        support.require_tools("ss")
        if os.geteuid() != 0:
            self.skipTest("cutting another process's connections needs root")
        (self.site_root / "guanggao" / "top.swf").write_bytes(ss.solid_swf(500, 64, WIDE_BANNER_COLOUR))
        (self.site_root / "guanggao" / "top1.swf").write_bytes(ss.solid_swf(120, 64, SMALL_BANNER_COLOUR))

    def test_banners_whose_connections_were_cut_play_once_connections_work_again(self):
        client = self.start_client()
        ports = support.wait_until(lambda: client.check_running("starting") or listening_ports(client.pid),
                                   support.CLIENT_START_TIMEOUT, "the player origin to listen")
        self.assertEqual(len(ports), 1, "one loopback listener: the player origin (%s)" % ports)
        # Every connection of the origin is cut until the client has noticed and plans a try.
        deadline = time.monotonic() + CUT_LIMIT
        while RETRY_LOG not in client.output():
            client.check_running("while its connections are cut")
            self.assertLess(time.monotonic(), deadline, "no player noticed the cut connections")
            subprocess.run(["ss", "-K", "-t", "sport", "=", ":%d" % ports[0]], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        ss.wait_for_colour_areas(self.display, client, BANNERS, self.scratch / "banners.png", timeout=60)
        client.check_running("with the banners back")


if __name__ == "__main__":
    unittest.main(verbosity=2)
