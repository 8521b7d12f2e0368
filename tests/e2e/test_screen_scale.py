#!/usr/bin/env python3
"""At twice the scale on a 1280 x 1024 screen, the 800 x 600 main window would run off the screen
(1600 x 1200 device pixels): the client starts at the largest scale at which the whole window lies
on the screen it opens on."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402

SCREEN = (1280, 1024)


class ScreenScaleTest(support.ClientTestCase):
    def test_window_stays_on_a_small_screen_at_twice_the_scale(self):
        client = self.start_client(env={"QT_SCALE_FACTOR": "2"})
        window = client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        time.sleep(2)
        client.check_running("showing the home page at a fitted scale")
        x, y, width, height = self.display.window_geometry(window)
        self.save_screenshot("screen-scale-2x", "root")
        self.assertGreaterEqual(min(x, y), 0, "the window's top left on the screen")
        self.assertLessEqual(x + width, SCREEN[0], "the window's right edge on the screen (%d wide)" % width)
        self.assertLessEqual(y + height, SCREEN[1], "the window's bottom edge on the screen (%d high)" % height)
        self.assertGreater(width, 800, "still larger than at 1x: the scale is lowered only as far as needed")
        self.assertIn("starting again at Qt scale factor", client.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
