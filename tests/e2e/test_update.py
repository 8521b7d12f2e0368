#!/usr/bin/env python3
"""The whole update of the built client against the content site: UpdateWindow at start, the
installer download with its progress, the signature check, and the replacement script that ends
the client, puts the installer in its place as setup.exe and starts it.

The client runs from its own directory, which is also its current directory, as a user's copy
does: the script then finds the client's executable there and removes it. The installer is a
signed Windows program, which this machine cannot run; a stand-in for setsid on the client's PATH
records what the script starts (see startup_support.SETSID_RECORDER)."""
import hashlib
import shutil
import signal
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402

INSTALLERS = None

# UpdateWindow's declared controls (client area): the progress bar and the two buttons.
BAR = (9, 42, 320, 16)
UPGRADE_BUTTON = (57, 70, 80, 32)
CANCEL_BUTTON = (201, 70, 80, 32)


def setUpModule():
    global INSTALLERS
    directory = Path(tempfile.mkdtemp(prefix="qm-installers-"))
    INSTALLERS = ss.Installers(directory)


def tearDownModule():
    shutil.rmtree(INSTALLERS.directory, True)


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


class UpdateTest(ss.StartupTestCase):
    def start_updating_client(self, installer, rate=None):
        """A client that finds version 1.6 published, with installer served as /setup.exe (at rate
        bytes per second when given); returns it once UpdateWindow shows."""
        support.write_update_info(self.site_root, version="1.6")
        shutil.copyfile(installer, self.site_root / "setup.exe")
        self.start_log = self.scratch / "installer-starts.log"
        env = dict(INSTALLERS.client_env(), **ss.install_setsid_recorder(self.scratch / "path", self.start_log))
        # A /__fault/ prefix on the content address slows every answer of the site down to the rate;
        # only the installer is big enough for that to matter.
        base = self.site.base_url + ("/__fault/rate=%d" % rate if rate else "")
        client = self.start_client_at(base, env, program_dir=self.scratch / "work")
        self.assertEqual(client.work_dir, client.program_dir)
        self.update_window(client, timeout=90)
        return client

    def update_window(self, client, timeout=support.DEFAULT_TIMEOUT):
        def shown():
            client.check_running("waiting for UpdateWindow")
            windows = ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE)
            return windows[0] if windows else None
        return support.wait_until(shown, timeout, "UpdateWindow")

    def click_in_update_window(self, client, control):
        x, y, _, _ = self.display.window_geometry(self.update_window(client))
        left, top, width, height = control
        self.display.click(x + left + width // 2, y + top + height // 2)

    def bar_fill(self, client, name):
        """Pixels of the progress bar's middle row that show the bar's chunk (the highlight colour,
        clearly bluer than the grey of the empty groove)."""
        picture = ss.grab(self.display, self.scratch / name, self.update_window(client))
        left, top, width, height = BAR
        row = picture.row(top + height // 2, left + 2, left + width - 2)
        return sum(1 for r, g, b in row if b - r > 60)

    def test_upgrade_downloads_checks_replaces_and_starts_the_installer(self):
        installer = INSTALLERS.big_signed
        size = installer.stat().st_size
        client = self.start_updating_client(installer, rate=size // 8)
        executable = client.executable
        window = self.update_window(client)
        _, _, width, height = self.display.window_geometry(window)
        self.assertEqual((width, height), (344, 144), "UpdateWindow's declared size")
        self.save_screenshot("update-window-offered", window)
        self.assertEqual(self.bar_fill(client, "bar-before"), 0, "the bar starts empty")

        self.click_in_update_window(client, UPGRADE_BUTTON)
        fills, shots = [], 0
        deadline = time.monotonic() + 120
        while not ss.message_boxes_of(self.display, client.pid, ss.NOTICE_TITLE):
            self.assertLess(time.monotonic(), deadline, "no 下载完成 within 120 s (fills so far: %s)" % fills)
            client.check_running("downloading the installer")
            try:
                fill = self.bar_fill(client, "bar-%d" % len(fills))
            except AssertionError:  # the window went away between the look-up and the picture
                continue
            fills.append(fill)
            if 0 < fill < BAR[2] - 8 and shots < 2 and (shots == 0 or fill > self.first_shot_fill + 30):
                self.first_shot_fill = fill if shots == 0 else self.first_shot_fill
                shots += 1
                self.save_screenshot("update-window-progress-%d" % shots, self.update_window(client))
            time.sleep(0.5)
        print("progress bar fill (pixels of %d) while downloading: %s" % (BAR[2] - 4, fills), file=sys.stderr)
        partial = sorted({fill for fill in fills if 0 < fill < BAR[2] - 8})
        self.assertGreaterEqual(len(partial), 2, "the bar moved through at least two partial values: %s" % fills)
        self.assertEqual(fills, sorted(fills), "the bar never moves back")
        self.assertIn("/setup.exe", self.site.paths())

        box = ss.message_boxes_of(self.display, client.pid, ss.NOTICE_TITLE)[0]
        self.save_screenshot("update-download-complete", box)
        self.assertEqual(sha256(client.work_dir / "VELDKAP.exe.tmp"), sha256(installer),
                         "the whole installer is on disk under its temporary name when 下载完成 shows")
        ss.answer_message_box(self.display, client.pid, ss.NOTICE_TITLE)

        # The script kills the client (no orderly end) and does the rest on its own.
        self.assertEqual(client.wait_for_exit(60), -signal.SIGKILL)
        support.wait_until(lambda: not (client.work_dir / "5update.sh").exists(), 30, "the script to delete itself")
        self.assertEqual(sha256(client.work_dir / "setup.exe"), sha256(installer), "setup.exe is the installer")
        self.assertFalse((client.work_dir / "VELDKAP.exe.tmp").exists())
        self.assertFalse(executable.exists(), "the client's executable in the current directory is removed")
        starts = ss.read_start_log(self.start_log)
        self.assertEqual(len(starts), 1, "the installer is started once: %s" % starts)
        start = starts[0]
        self.assertEqual(Path(start["cwd"]).resolve(), client.work_dir.resolve())
        # A Windows installer is started through Wine (a stand-in here), never handed to the shell.
        self.assertEqual(start["args"], "wine ./setup.exe")
        self.assertEqual(start["sha256"], sha256(installer), "what is started is the downloaded installer")
        self.assertEqual(start["executable"], "yes")
        listing = start["listing"].split()
        self.assertNotIn("VELDKAP.exe.tmp", listing)
        self.assertNotIn(executable.name, listing, "the client is gone before the installer starts")

    def test_a_forged_installer_is_refused_deleted_and_never_started(self):
        client = self.start_updating_client(INSTALLERS.forged)
        executable = client.executable
        self.click_in_update_window(client, UPGRADE_BUTTON)
        ss.wait_for_message_box(self.display, client.pid, ss.NOTICE_TITLE, timeout=60, process=client.process)
        ss.answer_message_box(self.display, client.pid, ss.NOTICE_TITLE)  # 下载完成
        # Then the refusal, under the same title.
        box = ss.wait_for_message_box(self.display, client.pid, ss.NOTICE_TITLE, timeout=60, process=client.process)
        self.save_screenshot("update-forged-installer-refused", box)
        for name in ("VELDKAP.exe.tmp", "setup.exe", "5update.sh"):
            self.assertFalse((client.work_dir / name).exists(), "%s is not there" % name)
        ss.answer_message_box(self.display, client.pid, ss.NOTICE_TITLE)
        time.sleep(2)
        client.check_running("after refusing the forged installer")
        self.update_window(client)
        self.assertTrue(executable.exists())
        self.assertEqual(ss.read_start_log(self.start_log), [], "nothing was started")

    def test_cancel_at_start_goes_on_to_the_home_page(self):
        client = self.start_updating_client(INSTALLERS.signed)
        self.click_in_update_window(client, CANCEL_BUTTON)
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        ss.main_window_of(self.display, client.pid)
        self.assertEqual(ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE), [])
        self.assertNotIn("/setup.exe", self.site.paths())
        self.assertEqual(ss.lock_holders(client.windir / "Temp" / "test.tmp"), [client.pid])


if __name__ == "__main__":
    unittest.main(verbosity=2)
