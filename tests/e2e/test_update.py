#!/usr/bin/env python3
"""The update offer of the built client on Linux, where a Windows installer can never replace it:
a newer version on the site is told once, after the main window has appeared and without holding
it, and remembered in the per-user data directory; the next start tells nothing; "在线升级" tells
the same again on demand. UpdateWindow never opens, nothing is downloaded and nothing is started.
The notice calls only a later version new and names where the packages are published.

Stand-ins for setsid and wine first on the client's PATH record anything that would be started
(see startup_support.SETSID_RECORDER); nothing may be, whether or not Wine is installed."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402
import startup_support as ss  # noqa: E402
import support  # noqa: E402

HELP_MENU = 1
ONLINE_UPDATE_ITEM = 0  # 帮助: 在线升级, 留言反馈, 关于我们
TOLD = "网站发布了新版本 1.6，您目前的版本是 1.5。\n本系统上不能在线升级，请安装新版本的软件包。\n软件包的发布页：%s"
# An earlier version is no update: nothing is told at start, and "在线升级" says why.
TOLD_OLDER = "您目前是最新版！\n网站发布的版本 1.4 比您目前的版本 1.5 旧，不会用它替换您的版本。"
PACKAGE_PAGE = "https://packages.example.test/quillmere/"


def notice_line(text):
    return 'quillmere: info: notice "%s": %s' % (ss.NOTICE_TITLE, text)


def menu_line(text):
    return 'quillmere: info: message box "%s": %s' % (ss.NOTICE_TITLE, text)


class UpdateNoticeTest(ss.StartupTestCase):
    def start_with_version_16(self, program_dir=None, env=None):
        client = self.start_client(env=dict(ss.install_setsid_recorder(self.scratch / "path", self.start_log),
                                            **(env or {})), program_dir=program_dir)
        homes = self.site.paths().count("/Index1.asp")
        support.wait_until(lambda: client.check_running("starting") or self.site.paths().count("/Index1.asp") > homes,
                           90, "the home page")
        return client, ss.main_window_of(self.display, client.pid)

    def assert_never_offered(self, client):
        self.assertEqual(ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE), [])
        self.assertNotIn("/setup.exe", self.site.paths(), "nothing is downloaded")
        self.assertEqual(ss.read_start_log(self.start_log), [], "nothing is started")
        self.assertFalse((client.program_dir / "VELDKAP.exe.tmp").exists())

    def answer_every_box(self, client):
        def answered():
            client.check_running("answering the boxes")
            boxes = ss.message_boxes_of(self.display, client.pid, ss.NOTICE_TITLE)
            for box in boxes:
                ss.press_key_in_box(self.display, box)
            return not boxes
        support.wait_until(answered, 30, "every box answered")

    def test_a_version_this_build_cannot_install_is_told_once_and_again_from_the_menu(self):
        support.write_update_info(self.site_root, version="1.6")
        (self.site_root / "setup.exe").write_bytes(b"MZ an installer that must never be fetched")
        self.start_log = self.scratch / "starts.log"

        told = TOLD % ("http://127.0.0.1:%d/Index1.asp" % self.site.port)  # the site's home page by default
        NOTICE_LINE, MENU_LINE = notice_line(told), menu_line(told)
        client, window = self.start_with_version_16()
        support.wait_until(lambda: client.check_running("waiting for the notice") or NOTICE_LINE in client.output(),
                           60, "the notice")
        ss.wait_for_message_box(self.display, client.pid, ss.NOTICE_TITLE, client=client)
        self.assertIn(window, ss.main_windows_of(self.display, client.pid), "the main window shows with the notice")
        self.assert_never_offered(client)

        # The notice holds nothing: with it still open, the main window's menu works, and "在线升级"
        # tells the same in a box of its own.
        self.save_screenshot("update-notice")
        picture = nav.Picture(self.save_screenshot("update-notice-main-window", window))
        demo.DemoWindow(self.display, window, picture).choose_menu_item(picture, HELP_MENU, ONLINE_UPDATE_ITEM)
        support.wait_until(lambda: client.check_running("choosing 在线升级") or MENU_LINE in client.output(),
                           30, "the menu's answer")
        self.answer_every_box(client)
        self.assertEqual(client.output().count(NOTICE_LINE), 1)
        records = list((client.scratch / "home" / "data").rglob("update-notice.ini"))
        self.assertEqual(len(records), 1, "the version told is remembered in the per-user data directory")
        self.assertIn("NoticeShownFor=1.6", records[0].read_text(encoding="utf-8-sig"))
        self.assert_never_offered(client)
        client.stop()

        # The next start tells nothing: the main window, the home page, and no box.
        again, _ = self.start_with_version_16(program_dir=client.program_dir)
        time.sleep(5)
        again.check_running("after the second start")
        self.assertNotIn('info: notice "', again.output())
        self.assertEqual(ss.message_boxes_of(self.display, again.pid, ss.NOTICE_TITLE), [])
        self.assert_never_offered(again)

    def test_an_older_version_is_never_offered_and_the_menu_says_why(self):
        support.write_update_info(self.site_root, version="1.4")
        self.start_log = self.scratch / "starts.log"
        client, window = self.start_with_version_16(env={"QUILLMERE_PACKAGE_PAGE_URL": PACKAGE_PAGE})
        picture = nav.Picture(self.save_screenshot("update-older-main-window", window))
        self.assertNotIn('info: notice "', client.output(), "an earlier version is told nothing at start")
        self.assertEqual(ss.message_boxes_of(self.display, client.pid, ss.NOTICE_TITLE), [])

        told = 'quillmere: info: message box "%s": %s' % (ss.MESSAGE_BOX_TITLE, TOLD_OLDER)
        demo.DemoWindow(self.display, window, picture).choose_menu_item(picture, HELP_MENU, ONLINE_UPDATE_ITEM)
        support.wait_until(lambda: client.check_running("choosing 在线升级") or told in client.output(),
                           30, "the menu's answer")
        box = ss.wait_for_message_box(self.display, client.pid, ss.MESSAGE_BOX_TITLE, client=client)
        self.save_screenshot("update-older-box", box)  # for a person to read
        self.assertNotIn("新版本", client.output())
        self.assertNotIn('info: notice "', client.output())
        self.assertEqual(list((client.scratch / "home" / "data").rglob("update-notice.ini")), [],
                         "nothing is remembered: nothing was told at start")
        self.assert_never_offered(client)
        ss.press_key_in_box(self.display, box)
        client.stop()

if __name__ == "__main__":
    unittest.main(verbosity=2)
