#!/usr/bin/env python3
"""A second start on an X11 desktop (openbox) brings the running window to the front and gives it
the focus, whether it lies behind another program's window or is minimised: the refused copy hands
its startup-notification id (DESKTOP_STARTUP_ID, whose _TIME is the user's action) to the running
copy, which asks the window manager with that time."""
import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402
import tray_support  # noqa: E402


class SecondStartUnderAWindowManagerTest(ss.StartupTestCase):
    def setUp(self):
        super().setUp()
        self.wm = tray_support.WindowManager(self.display, self.scratch / "openbox.log")
        self.addCleanup(self.wm.stop)

    def active_window(self):
        text = self.display.run("xprop", "-root", "_NET_ACTIVE_WINDOW").stdout
        word = text.rpartition("#")[2].strip().split(",")[0]
        return int(word, 16) if word.startswith("0x") else 0

    def launch_second(self, first):
        """A second copy as a launcher starts it: with a startup id of the user's action now."""
        now = self.display.run(str(tray_support.x11_tool("server_time")), check=True).stdout.strip()
        second = self.start_client(program_dir=first.program_dir,
                                   env={"DESKTOP_STARTUP_ID": "launcher-%d-test_TIME%s" % (first.pid, now)})
        ss.wait_for_message_box(self.display, second.pid, timeout=90, client=second)
        ss.answer_message_box(self.display, second.pid)
        self.assertEqual(second.wait_for_exit(30), 0)

    def test_a_second_start_brings_the_window_from_behind_another_and_from_minimised(self):
        first = self.start_client()
        window = tray_support.settled_window(first, self.site)
        other = subprocess.Popen(["xmessage", "-geometry", "900x700+0+0", "another program"],
                                 env=dict(os.environ, **self.display.env()),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(support.kill_tree, other)
        cover = support.wait_until(lambda: (self.display.find_windows("^xmessage$") or [None])[0],
                                   support.DEFAULT_TIMEOUT, "the other program's window")
        # The user works in the other program (a click in it): a window manager that prevents focus
        # stealing then refuses a request older than that click.
        x, y, width, height = self.display.window_geometry(cover)
        self.display.click(x + width // 3, y + height // 3)
        support.wait_until(lambda: self.active_window() == int(cover), support.DEFAULT_TIMEOUT,
                           "the other program to have the focus")

        self.launch_second(first)
        support.wait_until(lambda: self.active_window() == window, support.DEFAULT_TIMEOUT,
                           "the running window to be active in front of the other")
        self.assertIn("activation request of another copy, with a token", first.output(),
                      "the startup id came along")
        self.save_screenshot("x11-second-start-from-behind")

        self.display.run("xdotool", "windowminimize", "--sync", str(window), check=True)
        support.wait_until(lambda: not tray_support.is_viewable(self.display, window), support.DEFAULT_TIMEOUT,
                           "the window to be minimised")
        self.launch_second(first)
        support.wait_until(lambda: tray_support.is_viewable(self.display, window) and self.active_window() == window,
                           support.DEFAULT_TIMEOUT, "the minimised window to come back active")
        first.check_running("after the second starts")


if __name__ == "__main__":
    unittest.main(verbosity=2)
