#!/usr/bin/env python3
"""The whole update of the built client against the content site: UpdateWindow at start, the
installer download with its progress, the signature check, and what a Linux client does with a
verified Windows installer: it keeps it as setup.exe beside the program, tells the user, and goes
on running. Also the refusals (a forged installer, no publisher certificate) and a download that
breaks off for good, after each of which "升级" works again.

The client's current directory (scratch/work) differs from its program directory: everything the
update writes must land beside the program. Stand-ins for setsid and wine first on the client's PATH
record anything that would be started (see startup_support.SETSID_RECORDER); nothing may be, whether
or not Wine is installed on the machine."""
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
    def start_updating_client(self, installer, faults=None, env=None):
        """A client that finds version 1.6 published, with installer served as /setup.exe (every
        answer of the site under the fault list when given); returns it once UpdateWindow shows."""
        support.write_update_info(self.site_root, version="1.6")
        shutil.copyfile(installer, self.site_root / "setup.exe")
        self.start_log = self.scratch / "installer-starts.log"
        full_env = dict(INSTALLERS.client_env(), **ss.install_setsid_recorder(self.scratch / "path", self.start_log))
        full_env.update(env or {})
        # A /__fault/ prefix on the content address applies the faults to every answer of the site.
        base = self.site.base_url + ("/__fault/%s" % faults if faults else "")
        client = self.start_client_at(base, full_env)
        self.notices_answered = 0
        self.assertNotEqual(client.work_dir.resolve(), client.program_dir.resolve())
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

    NOTICE_LINE = 'quillmere: info: message box "%s": ' % ss.NOTICE_TITLE

    def notices_shown(self, client):
        """The texts of the boxes titled 提示 shown so far, from the client's output (a text may run
        over several lines)."""
        return [part.split("\nquillmere: ")[0] for part in client.output().split(self.NOTICE_LINE)[1:]]

    def notice(self, client, text, timeout=60, screenshot=None):
        """Waits for the next box titled 提示, checks that it says text, and answers it. The client's
        output tells a new box from the last one: Qt may give a box a new native window while it
        shows, so window ids are looked up afresh and never compared over time."""
        wanted = self.notices_answered + 1
        support.wait_until(lambda: client.check_running("waiting for a box saying %r" % text)
                           or len(self.notices_shown(client)) >= wanted, timeout, "a box saying %r" % text)
        self.assertIn(text, self.notices_shown(client)[wanted - 1])
        self.notices_answered = wanted
        try:
            ss.wait_for_message_box(self.display, client.pid, ss.NOTICE_TITLE, timeout=10, client=client)
        except support.WaitTimeout:
            # Seen on this loaded machine: a box that opens right after another one was answered can
            # be gone again before it is looked up. Its line in the output shows it was shown.
            print("the box saying %r was gone before it was looked up" % text, file=sys.stderr)
            return
        if screenshot:
            for _ in range(3):
                try:
                    self.save_screenshot(screenshot, ss.message_boxes_of(self.display, client.pid, ss.NOTICE_TITLE)[0])
                    break
                except (AssertionError, IndexError):
                    time.sleep(0.5)
        self.answer(client)

    def answer(self, client, timeout=45):
        """Presses Return in the box shown and waits for it to go: until no box is left, or until
        the next box has opened (its line is in the output). The next box may open at once where
        the answered one was, so a box on screen is not taken for the old one; the key is pressed
        again only while a box stays for long without a new line."""
        shown = len(self.notices_shown(client))
        deadline = time.monotonic() + timeout
        pressed_at = None
        while time.monotonic() < deadline:
            if len(self.notices_shown(client)) > shown:
                return
            boxes = ss.message_boxes_of(self.display, client.pid, ss.NOTICE_TITLE)
            if not boxes:
                time.sleep(1)
                if not ss.message_boxes_of(self.display, client.pid, ss.NOTICE_TITLE):
                    return
                continue
            if pressed_at is None or time.monotonic() - pressed_at > 10:
                ss.press_key_in_box(self.display, boxes[0])
                pressed_at = time.monotonic()
            time.sleep(0.3)
        raise AssertionError("the box titled %s was not answered within %d s" % (ss.NOTICE_TITLE, timeout))

    def upgrade_works_again(self, client):
        """After a failed attempt, "升级" downloads the installer anew, up to 下载完成. (The box itself is
        left alone: the client's output shows it, and the attempt's end was checked once already.)"""
        downloads = self.site.paths().count("/setup.exe")
        shown = len(self.notices_shown(client))
        self.click_in_update_window(client, UPGRADE_BUTTON)
        support.wait_until(lambda: self.site.paths().count("/setup.exe") > downloads, 30, "a new download")
        support.wait_until(lambda: client.check_running("downloading again")
                           or "下载完成" in "".join(self.notices_shown(client)[shown:]), 90, "下载完成 again")

    def assert_nothing_started(self):
        self.assertEqual(ss.read_start_log(self.start_log), [], "nothing was started, through Wine or otherwise")

    def assert_work_dir_untouched(self, client):
        self.assertEqual(sorted(p.name for p in client.work_dir.iterdir()), [],
                         "the update writes nothing into the current directory")

    def test_a_verified_windows_installer_is_kept_beside_the_program_and_the_client_runs_on(self):
        installer = INSTALLERS.big_signed
        size = installer.stat().st_size
        client = self.start_updating_client(installer, faults="rate=%d" % (size // 8))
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

        self.assertEqual(sha256(client.program_dir / "VELDKAP.exe.tmp"), sha256(installer),
                         "the whole installer is beside the program under its temporary name when 下载完成 shows")
        self.notice(client, "下载完成", screenshot="update-download-complete")

        kept = client.program_dir / "setup.exe"
        self.notice(client, "保存在：\n%s" % kept, screenshot="update-installer-kept")
        time.sleep(1)
        client.check_running("after the verified installer was kept")
        self.assertTrue(executable.exists(), "the client's executable is still there")
        self.assertEqual(sha256(kept), sha256(installer), "setup.exe beside the program is the installer")
        self.assertFalse((client.program_dir / "VELDKAP.exe.tmp").exists())
        self.assertFalse((client.program_dir / "5update.bat").exists() or (client.program_dir / "5update.sh").exists(),
                         "no script is written")
        self.assert_work_dir_untouched(client)
        self.assert_nothing_started()
        # The offer is dealt with: UpdateWindow closes and the start goes on to the home page.
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        self.assertEqual(ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE), [])

    def test_a_forged_installer_is_refused_deleted_and_upgrade_works_again(self):
        client = self.start_updating_client(INSTALLERS.forged)
        executable = client.executable
        self.click_in_update_window(client, UPGRADE_BUTTON)
        self.notice(client, "下载完成")
        self.notice(client, "升级文件的数字签名无效，已删除。", screenshot="update-forged-installer-refused")
        for name in ("VELDKAP.exe.tmp", "setup.exe", "5update.bat"):
            self.assertFalse((client.program_dir / name).exists(), "%s is not there" % name)
        self.assert_work_dir_untouched(client)
        client.check_running("after refusing the forged installer")
        self.assertEqual(self.bar_fill(client, "bar-after-refusal"), 0, "the bar is back at 0")
        self.assertTrue(executable.exists())
        self.assert_nothing_started()
        self.upgrade_works_again(client)

    def test_without_a_publisher_certificate_nothing_is_downloaded_or_deleted(self):
        # The installation's trust anchors are looked for beside the program and in ../share/quillmere;
        # neither has this file.
        client = self.start_updating_client(INSTALLERS.signed, env={"QUILLMERE_TRUST_ANCHORS": "no-publisher.pem"})
        before = sorted(p.name for p in client.program_dir.iterdir())
        self.click_in_update_window(client, UPGRADE_BUTTON)
        self.notice(client, "没有发布者证书", screenshot="update-no-publisher-certificate")
        self.assertNotIn("数字签名无效", client.output(), "not the message for a forged installer")
        time.sleep(1)
        client.check_running("after the refusal")
        self.assertNotIn("/setup.exe", self.site.paths(), "nothing is downloaded")
        after = sorted(p.name for p in client.program_dir.iterdir())
        self.assertEqual([name for name in before if name not in after], [], "nothing is deleted")
        self.assertEqual([name for name in after if name not in before], [], "nothing is written")
        self.assert_work_dir_untouched(client)
        self.assert_nothing_started()
        self.update_window(client)

    def test_a_download_cut_off_for_good_is_reported_and_upgrade_works_again(self):
        # Every answer of the site breaks off after 20,000 bytes, for the first seven requests: the
        # update information (small enough to arrive whole) and the installer's first try with its
        # five retries. The next "升级" gets the whole file.
        client = self.start_updating_client(INSTALLERS.big_signed, faults="drop=20000,times=7")
        self.click_in_update_window(client, UPGRADE_BUTTON)
        self.notice(client, "下载失败，请稍后再试。", timeout=90, screenshot="update-download-failed")
        self.assertEqual(self.site.paths().count("/setup.exe"), 6, "one try and five retries")
        self.assertFalse((client.program_dir / "VELDKAP.exe.tmp").exists(), "the partial download is removed")
        self.assertEqual(self.bar_fill(client, "bar-after-failure"), 0, "the bar is back at 0")
        self.assert_work_dir_untouched(client)

        self.upgrade_works_again(client)
        downloaded = [path for path in (client.program_dir / "VELDKAP.exe.tmp", client.program_dir / "setup.exe")
                      if path.exists()]
        self.assertTrue(downloaded, "the second download is on disk")
        self.assertEqual(sha256(downloaded[0]), sha256(INSTALLERS.big_signed), "the second download is whole")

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
