#!/usr/bin/env python3
"""The single-instance guard where the Windows temporary directory cannot hold a lock: the client
takes its lock file in the per-user lock directory instead, so a second copy is still refused, and a
link planted at the lock path is never followed."""
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402


class LockFallbackTest(ss.StartupTestCase):
    def per_user_lock(self, data_home):
        locks = [path for path in Path(data_home).rglob("test.tmp") if path.parent.name == "Temp"]
        self.assertEqual(len(locks), 1, "one lock file under %s (found %s)" % (data_home, locks))
        return locks[0]

    def test_a_lock_path_that_cannot_hold_a_lock_falls_back_to_the_per_user_directory(self):
        planted = self.scratch / "planted-target"
        cases = {}

        def windir_for(name, prepare=None, env_windir=None):
            windir = self.scratch / ("windir-" + name)
            (windir / "Temp").mkdir(parents=True)
            if prepare:
                prepare(windir / "Temp" / "test.tmp")
            data_home = self.scratch / ("data-" + name)
            data_home.mkdir()
            env = {"XDG_DATA_HOME": str(data_home)}
            if env_windir is not None:
                env["windir"] = env_windir
            cases[name] = (windir, data_home, env)

        windir_for("directory", lambda lock: lock.mkdir())
        windir_for("dangling-link", lambda lock: lock.symlink_to(planted))
        windir_for("missing-windir", env_windir=str(self.scratch / "no-such-windir"))
        windir_for("long-path", env_windir=str(self.scratch / ("d" * 5000)))

        # All four start at once, each with a per-user directory of its own.
        program_dir = None
        clients = {}
        for name, (windir, data_home, env) in cases.items():
            clients[name] = self.start_client(env=env, windir=windir, program_dir=program_dir)
            program_dir = clients[name].program_dir
        support.wait_until(lambda: [c.check_running("starting") for c in clients.values()] and
                           self.site.paths().count("/Index1.asp") >= len(clients), 180,
                           "every copy to open its home page (requests: %s)" % self.site.paths())
        for name, client in clients.items():
            with self.subTest(name):
                self.assertEqual(ss.message_boxes_of(self.display, client.pid), [])
                self.assertEqual(ss.lock_holders(self.per_user_lock(cases[name][1])), [client.pid])
        self.assertFalse(os.path.lexists(planted), "the link's target was not created")
        self.assertTrue((cases["dangling-link"][0] / "Temp" / "test.tmp").is_symlink(), "the link is left alone")

        # A second copy with the same directories finds the per-user lock held and is refused.
        windir, data_home, env = cases["directory"]
        second = self.start_client(env=env, windir=windir, program_dir=program_dir)
        box = ss.wait_for_message_box(self.display, second.pid, timeout=90, client=second)
        self.save_screenshot("single-instance-per-user-lock-refused", box)
        ss.answer_message_box(self.display, second.pid)
        self.assertEqual(second.wait_for_exit(30), 0)
        clients["directory"].check_running("after the second copy was refused")


if __name__ == "__main__":
    unittest.main(verbosity=2)
