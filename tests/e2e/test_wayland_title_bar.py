#!/usr/bin/env python3
"""Under a compositor that draws no title bars (a headless weston, as GNOME's mutter draws none
for Wayland programs) the fixed main window carries the program's own title bar, with minimise and
close and no maximise, in place of Qt's, which offers to maximise every window; the window keeps
its 800 x 600. (Under sway, which draws title bars, test_wayland_desktop sees none of its own.)"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402
import wayland_support as ws  # noqa: E402

OWN_TITLE_BAR = "window MainWindow: the title bar is the program's own"
BAR_COLOUR = "#2e5a83"  # the colour the program's title bar is drawn in
WINDOW_SIZE = (800, 600)


class OwnTitleBarTest(unittest.TestCase):
    def setUp(self):
        self.scratch = Path(tempfile.mkdtemp(prefix="qm-e2e-"))
        if not os.environ.get("QM_KEEP_SCRATCH"):
            self.addCleanup(shutil.rmtree, self.scratch, True)
        self.weston = ws.Weston(self.scratch)
        self.addCleanup(self.weston.stop)
        self.site = support.FixtureSite(support.copy_fixture_site(self.scratch / "site"),
                                        self.scratch / "site-requests.jsonl")
        self.addCleanup(self.site.stop)

    def env(self):
        return self.weston.env()

    def bar_box(self, picture):
        """(width, height, x, y) of the area drawn in the title bar's colour, None when none is."""
        result = subprocess.run(["convert", str(picture), "-fill", "black", "+opaque", BAR_COLOUR, "-fill", "white",
                                 "-opaque", BAR_COLOUR, "-trim", "-format", "%w %h %X %Y", "info:"],
                                capture_output=True, text=True, timeout=60)
        numbers = [int(n) for n in result.stdout.replace("+", " ").split()]
        return tuple(numbers) if len(numbers) == 4 and numbers[0] > 1 else None

    def test_the_fixed_window_has_the_programs_title_bar_without_maximise(self):
        client = support.Client(self.scratch, self, self.site.base_url, env=self.env())
        self.addCleanup(client.stop)
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
        support.wait_until(lambda: client.check_running("starting") or OWN_TITLE_BAR in client.output(),
                           support.DEFAULT_TIMEOUT, "the main window's own title bar")
        shot = support.SCREENSHOT_DIR / "wayland-own-title-bar.png"

        def drawn():
            self.weston.screenshot(shot)
            return self.bar_box(shot)
        width, height, _, _ = support.wait_until(drawn, support.DEFAULT_TIMEOUT, "the title bar to be drawn")
        self.assertEqual((width, height), (WINDOW_SIZE[0], 30), "a bar across the whole window, as tall as Qt's")
        client.check_running("with its own title bar")


if __name__ == "__main__":
    unittest.main(verbosity=2)
