#!/usr/bin/env python3
"""Only one copy of the client runs: real client processes contend for the lock file in the same
"windir", started one after the other and all at once."""
import os
import signal
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402


class SingleInstanceTest(ss.StartupTestCase):
    def lock_path(self):
        return self.scratch / "windir" / "Temp" / "test.tmp"

    def wait_for_home_page(self, client, times):
        support.wait_until(lambda: client.check_running("opening the home page") or
                           self.site.paths().count("/Index1.asp") >= times, 90,
                           "the home page to be requested %d times (requests: %s)" % (times, self.site.paths()))

    def test_a_second_copy_is_refused_while_the_first_holds_the_lock_and_a_killed_first_blocks_nothing(self):
        first = self.start_client()
        self.wait_for_home_page(first, 1)
        lock = self.lock_path()
        self.assertEqual(ss.lock_holders(lock), [first.pid])
        held_file = lock.stat().st_ino

        second = self.start_client(program_dir=first.program_dir)
        box = ss.wait_for_message_box(self.display, second.pid, timeout=90, client=second)
        self.save_screenshot("single-instance-refused", box)
        paths = self.site.paths()
        self.assertEqual(paths.count("/up.txt"), 2, "the second copy fetches the update information first")
        self.assertEqual(paths.count("/guanggao/top.swf"), 1, "the second copy fetches no banner")
        ss.answer_message_box(self.display, second.pid)
        self.assertEqual(second.wait_for_exit(30), 0)
        first.check_running("after the second copy was refused")
        self.assertEqual(ss.lock_holders(lock), [first.pid], "the first copy still holds the lock")
        self.assertEqual(lock.stat().st_ino, held_file, "the refused copy left the held file in place")
        self.assertEqual(len(ss.main_windows_of(self.display, first.pid)), 1)
        self.assertEqual(self.site.paths().count("/Index1.asp"), 1)

        # Killed from outside, as the replacement script does: no exit hook, the file stays behind.
        os.kill(first.pid, signal.SIGKILL)
        self.assertEqual(first.wait_for_exit(30), -signal.SIGKILL)
        self.assertTrue(lock.exists(), "the lock file outlives a killed client")
        support.wait_until(lambda: ss.lock_holders(lock) == [], 10, "the kernel to drop the dead client's lock")

        third = self.start_client(program_dir=first.program_dir)
        self.wait_for_home_page(third, 2)
        ss.main_window_of(self.display, third.pid, timeout=60)
        self.assertEqual(ss.message_boxes_of(self.display, third.pid), [], "no refusal after a killed copy")
        self.assertEqual(ss.lock_holders(lock), [third.pid], "the new copy holds the re-created lock file")

    def test_of_ten_copies_started_at_once_exactly_one_keeps_running(self):
        program_dir = self.start_client().program_dir  # copies the program once; this is copy one
        clients = [self.clients[0]] + [self.start_client(program_dir=program_dir) for _ in range(9)]
        started = time.monotonic()
        refused, offered_update, deadline = {}, set(), time.monotonic() + 240
        # Every copy but one shows "程序已经运行！" and ends with exit code 0 once it is answered.
        while time.monotonic() < deadline and len(refused) < 9:
            for client in clients:
                if client.pid in refused:
                    continue
                if not client.running():
                    refused[client.pid] = client.process.returncode
                    continue
                # The site publishes the client's own version: UpdateWindow has no reason to open.
                # Should it open all the same, cancel it as a user would; the guard comes next.
                for window in ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE):
                    offered_update.add(client.pid)
                    x, y, _, _ = self.display.window_geometry(window)
                    if x is not None:
                        self.display.click(x + 241, y + 86)  # "取消" at 201, 70, 80 x 32
                if ss.message_boxes_of(self.display, client.pid):
                    if len(refused) == 0:
                        self.save_screenshot("single-instance-ten-at-once")
                    ss.answer_message_box(self.display, client.pid, timeout=60)
                    refused[client.pid] = client.wait_for_exit(60)
            time.sleep(0.5)
        survivors = [client for client in clients if client.pid not in refused]
        self.assertEqual(len(survivors), 1, "one copy runs on (refused: %s); %s" % (refused, self.describe(survivors)))
        self.assertEqual(sorted(refused.values()), [0] * 9, "each refused copy ends in order: %s" % refused)
        winner = survivors[0]
        self.wait_for_home_page(winner, 1)
        ss.main_window_of(self.display, winner.pid, timeout=60)
        print("ten at once: decided %.0f s after the start" % (time.monotonic() - started), file=sys.stderr)

        # A while later it is still the only one, with its main window and the lock.
        time.sleep(3)
        winner.check_running("as the only copy")
        self.assertEqual(len(ss.main_windows_of(self.display, winner.pid)), 1)
        self.assertEqual(ss.lock_holders(self.lock_path()), [winner.pid])
        paths = self.site.paths()
        self.assertEqual(paths.count("/up.txt"), 10, "every copy fetched the update information")
        self.assertEqual(offered_update, set(),
                         "UpdateWindow opened in copies %s although the site publishes the client's version: "
                         "a copy read up.ini while another one was rewriting it" % sorted(offered_update))
        for once in ("/guanggao/top.swf", "/guanggao/top1.swf", "/Index1.asp"):
            self.assertEqual(paths.count(once), 1, "only the running copy fetches %s (requests: %s)" % (once, paths))

    def describe(self, clients):
        """What each client shows and holds, for a failure message."""
        lines = ["lock held by %s" % ss.lock_holders(self.lock_path())]
        for client in clients:
            windows = [(w, self.display.window_title(w), self.display.window_geometry(w))
                       for w in ss.windows_of(self.display, client.pid)]
            lines.append("client %d: windows %s; output:\n%s" % (client.pid, windows, client.output_tail(6)))
        return "\n".join(lines)

    def start_client(self, env=None, **options):
        client = super().start_client(env, **options)
        self.__dict__.setdefault("clients", []).append(client)
        return client


if __name__ == "__main__":
    unittest.main(verbosity=2)
