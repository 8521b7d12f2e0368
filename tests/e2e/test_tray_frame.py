#!/usr/bin/env python3
"""The main window keeps its 800 x 600 outer size, frame included, through a trip to the tray on a
desktop with a window manager (openbox) and a notification area (trayer)."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402
import tray_support  # noqa: E402

DECLARED_OUTER_SIZE = (800, 600)


class TrayRoundTripUnderWindowManagerTest(support.ClientTestCase):
    def setUp(self):
        super().setUp()
        self.window_manager = tray_support.WindowManager(self.display, self.scratch / "openbox.log")
        self.addCleanup(self.window_manager.stop)
        self.trayer = tray_support.Trayer(self.display, self.scratch / "trayer.log")
        self.addCleanup(self.trayer.stop)

    def settled_outer_size(self, window, what):
        """The window's outer size once it has been the same on three looks half a second apart."""
        seen = []

        def settled():
            size = self.window_manager.outer_size(window)
            seen.append(size)
            return size if size is not None and seen[-3:] == [size] * 3 else None
        return support.wait_until(settled, support.DEFAULT_TIMEOUT, what, interval=0.5)

    def test_restoring_from_the_tray_gives_back_the_declared_outer_size(self):
        client = self.start_client()
        window = tray_support.settled_window(client, self.site)
        self.assertEqual(self.settled_outer_size(window, "the first frame"), DECLARED_OUTER_SIZE)
        for trip in range(2):
            tray_support.send_close_request(self.display, window)
            support.wait_until(lambda: not tray_support.is_viewable(self.display, window), support.DEFAULT_TIMEOUT,
                               "the main window to hide")
            icon = support.wait_until(lambda: self.trayer.icon_of(client.pid), support.DEFAULT_TIMEOUT, "the tray icon")
            time.sleep(1)  # the panel lays its icons out again
            icon = self.trayer.icon_of(client.pid) or icon
            _, x, y, width, height = icon
            self.display.click(x + width // 2, y + height // 2)
            support.wait_until(lambda: tray_support.is_viewable(self.display, window), support.DEFAULT_TIMEOUT,
                               "the main window to come back")
            size = self.settled_outer_size(window, "the frame after a trip to the tray")
            self.save_screenshot("tray-frame-after-trip-%d" % trip, str(window))
            self.assertEqual(size, DECLARED_OUTER_SIZE, "outer size after trip %d" % (trip + 1))
        client.check_running("after the trips to the tray")


if __name__ == "__main__":
    unittest.main(verbosity=2)
