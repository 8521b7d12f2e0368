#!/usr/bin/env python3
"""A second start, after its "程序已经运行！", brings the running copy's window back from the tray
through the per-user channel; another account cannot reach that channel."""
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402
import tray_support  # noqa: E402

NOBODY = "65534"


class SecondStartRaisesTheFirstTest(ss.StartupTestCase):
    def setUp(self):
        super().setUp()
        self.trayer = tray_support.Trayer(self.display, self.scratch / "trayer.log")
        self.addCleanup(self.trayer.stop)

    def viewable(self, window):
        return tray_support.is_viewable(self.display, window)

    def test_a_refused_second_copy_restores_the_first_from_the_tray(self):
        first = self.start_client()
        window = tray_support.settled_window(first, self.site)
        tray_support.send_close_request(self.display, window)
        support.wait_until(lambda: not self.viewable(window), support.DEFAULT_TIMEOUT, "the window to hide")
        support.wait_until(lambda: self.trayer.icon_of(first.pid), support.DEFAULT_TIMEOUT, "the tray icon")

        # The channel lives in the user's runtime directory, where another account cannot reach it.
        channel = first.scratch / "home" / "runtime" / "quillmere" / "activate"
        self.assertTrue(channel.is_socket(), "the running copy listens at %s" % channel)
        self.assertEqual(channel.parent.stat().st_mode & 0o777, 0o700)
        intruder = subprocess.run(
            ["setpriv", "--reuid", NOBODY, "--regid", NOBODY, "--clear-groups", sys.executable, "-c",
             "import socket, sys; s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); "
             "s.sendall(b'activate\\n'); print(s.recv(16))", str(channel)],
            capture_output=True, text=True, timeout=30)
        self.assertNotEqual(intruder.returncode, 0, "another account reached the channel: %s" % intruder.stdout)
        self.assertIn("PermissionError", intruder.stderr)
        first.check_running("after another account's attempt")
        self.assertFalse(self.viewable(window), "another account's attempt brings nothing back")

        second = self.start_client(program_dir=first.program_dir)
        box = ss.wait_for_message_box(self.display, second.pid, timeout=90, client=second)
        self.assertFalse(self.viewable(window), "the window comes back only after the message is read")
        self.save_screenshot("single-instance-raise-message", box)
        ss.answer_message_box(self.display, second.pid)
        self.assertEqual(second.wait_for_exit(30), 0)
        support.wait_until(lambda: self.viewable(window), support.DEFAULT_TIMEOUT,
                           "the first copy's window to come back from the tray")
        support.wait_until(lambda: self.trayer.icon_of(first.pid) is None, support.DEFAULT_TIMEOUT,
                           "the tray icon to go away")
        self.assertEqual(ss.main_windows_of(self.display, first.pid), [str(window)], "the same window, once")
        first.check_running("after the second copy asked for its window")
        self.save_screenshot("single-instance-raised", str(window))


if __name__ == "__main__":
    unittest.main(verbosity=2)
