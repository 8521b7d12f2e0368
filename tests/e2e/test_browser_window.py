#!/usr/bin/env python3
"""The main browser as a browser window, with real clicks on the built client: a home page of
new-window links and download links (written into the fixture site's copy as /Index1.asp). Where
each page opened is read from the site's request log and from a stand-in for xdg-open, first on the
client's PATH, that records what the client hands to the system; downloads land in the scratch
home's Downloads folder; the status bar's notices are read from the client's log and from a
screenshot. A download still running when the program ends (文件 → 退出程序, the tray menu's 退出,
a session end, kill's SIGTERM, Ctrl+C's SIGINT, a closed terminal's SIGHUP, the display or the session
bus going away) leaves no file behind, and the start after a kill removes what the killed client left; several downloads at once share the status bar's line, each
can be cancelled on its own from a list reached by keyboard, and each finished file is told; a full disk (a tiny file system mounted as the download
folder in the client's own mount namespace) stops a download with a message that says so."""
import os
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402
import startup_support as ss  # noqa: E402
import support  # noqa: E402
import tray_support  # noqa: E402

REQUEST_TIMEOUT = 60.0
DOWNLOAD_QUESTION_TITLE = "下载文件"  # the client asks whether to save a page's download
QUIET_WAIT = 3.0
FILE_MENU, EXIT_ITEM = 0, 0  # 文件: 退出程序
EXIT_HOOK_LOG = "program end: running the exit hook"
TRAY_EXIT_ITEM = 3           # the tray menu: Vantry, a separator, 关于, 退出

XDG_OPEN_RECORDER = '#!/bin/sh\nprintf "%s\\n" "$*" >> "$QM_XDG_OPEN_LOG"\nexit 0\n'

# Link blocks of the home page: block i spans 30 px from 40 * i; its click point is 15 px into it.
CHAPTER_NAME = "第一章.txt"
CHAPTER_QUOTED = "%E7%AC%AC%E4%B8%80%E7%AB%A0.txt"
BLOCKS = [
    "<a target='_blank' href='/opened/blank.htm'>blank</a>",
    "<a target='chapter' href='/opened/named.htm'>named</a>",
    "<a href='#' onclick=\"window.open('/opened/script.htm'); return false\">script</a>",
    "<form target='_blank' action='/opened/form.htm'><input type='hidden' name='q' value='1'>"
    "<button style='width:600px;height:30px'>form</button></form>",
    "<a target='_blank' href='@ELSEWHERE@/elsewhere.htm'>elsewhere</a>",
    "<a href='/__fault/attachment=%s/files/chapter.bin'>attachment</a>" % CHAPTER_QUOTED,
    "<a href='/files/book.zip'>zip</a>",
    "<a href='/files/setup.exe'>exe</a>",
    "<a href='/__fault/drop=60000/files/broken.zip'>broken</a>",
    "<a href='/__fault/rate=40000/files/slow.zip'>slow</a>",
]
SLOW_SECONDS = 50  # slow.zip at 40 000 bytes a second: still running when the client is ended
# The download folder of the full-disk test: a file system of its own in the client's private
# mount namespace, smaller than book.zip; the namespace (and the mount) go with the client.
FULL_DISK_BYTES = 64 * 1024
TINY_DOWNLOAD_FOLDER = ("unshare", "--mount", "--propagation", "private", "sh", "-c",
                        'mount -t tmpfs -o size=%d,mode=0755 quillmere-downloads "$1" && shift && exec "$@"' % FULL_DISK_BYTES,
                        "sh")


BLOCK_COLOUR = (0x99, 0xBB, 0xDD)


def home_page(elsewhere):
    blocks = "".join(
        "<div style='position:absolute;left:0;top:%dpx;width:600px;height:30px;background:#9bd'>%s</div>"
        % (40 * i, block.replace("@ELSEWHERE@", elsewhere)) for i, block in enumerate(BLOCKS))
    # A pop-up without a click, at every load of the page: it must open nothing.
    popup = "<script>window.open('/opened/popup.htm'); window.open('%s/popup.htm')</script>" % elsewhere
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>a{display:block;width:600px;height:30px}"
            "</style></head><body style='margin:0'>%s%s</body></html>" % (blocks, popup))


# The page of the test of several downloads: two slow ones and a quick one, the last its last link.
SEVERAL_BLOCKS = [
    "<a href='/__fault/rate=40000/files/slow.zip'>slow</a>",
    "<a href='/__fault/rate=40000/files/second.zip'>second</a>",
    "<a href='/files/book.zip'>zip</a>",
    "<input style='width:590px;height:24px'>",  # the page's last Tab stop, focused by a click
]
SECOND_SECONDS = 15


def several_page():
    blocks = "".join("<div style='position:absolute;left:0;top:%dpx;width:600px;height:30px;background:#9bd'>%s</div>"
                     % (40 * i, block) for i, block in enumerate(SEVERAL_BLOCKS))
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>a{display:block;width:600px;height:30px}"
            "</style></head><body style='margin:0'>%s</body></html>" % blocks)


def payload(size, seed):
    return bytes((seed + i * 7) % 251 for i in range(size))


class BrowserWindowTest(support.ClientTestCase):
    def setUp(self):
        super().setUp()
        self.elsewhere = "http://127.0.0.2:%d" % self.site.port  # another origin, never contacted
        (self.site_root / "Index1.asp").write_text(home_page(self.elsewhere), encoding="utf-8")
        files = self.site_root / "files"
        files.mkdir()
        self.files = {"chapter.bin": payload(4000, 1), "book.zip": payload(300000, 2), "setup.exe": payload(9000, 3),
                      "broken.zip": payload(2000000, 4), "slow.zip": payload(40000 * SLOW_SECONDS, 5),
                      "second.zip": payload(40000 * SECOND_SECONDS, 6)}
        for name, data in self.files.items():
            (files / name).write_bytes(data)
        stubs = self.scratch / "stubs"
        stubs.mkdir()
        (stubs / "xdg-open").write_text(XDG_OPEN_RECORDER)
        (stubs / "xdg-open").chmod(0o755)
        self.xdg_log = self.scratch / "xdg-open.log"
        self.stubs = stubs
        self.downloads = self.scratch / "home" / "Downloads"

    def launch(self, env=None, **options):
        """Starts the client on the home page of blocks and waits until it has painted."""
        self.client = self.start_client(env=dict({"PATH": "%s:%s" % (self.stubs, os.environ.get("PATH", "/usr/bin:/bin")),
                                                  "QM_XDG_OPEN_LOG": str(self.xdg_log)}, **(env or {})), **options)
        self.client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=self.client)
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        self.window = self.client.wait_for_window("Quillmere")
        picture = nav.Picture(self.save_screenshot("browser-window-start"))
        self.screen = nav.MainWindowScreen(self.display, self.window, picture)
        self.start_picture = picture

    def opened_outside(self):
        return self.xdg_log.read_text().split() if self.xdg_log.exists() else []

    def block(self, index):
        return self.screen.browser_point(300, 40 * index + 15)

    def status_bar_changed_pixels(self, picture):
        """Pixels of the status bar that differ from the start screenshot: the notice's text."""
        left = self.screen.client_x
        top = self.screen.client_y + 526
        return sum(1 for x in range(left + 2, left + 700) for y in range(top + 2, top + 18)
                   if max(abs(a - b) for a, b in zip(picture.pixel(x, y), self.start_picture.pixel(x, y))) > 48)

    def wait_for_home_page(self, name, shown=True):
        """Waits until the home page's link blocks show in the main browser (or, with shown False,
        have given way to another page). Going back is served from the engine's cache, so the
        request log cannot show it; the screen can."""
        spot = self.block(0)
        spot = (spot[0] + 260, spot[1])  # inside the first block, right of its link text

        def as_wanted():
            self.client.check_running("waiting for the main browser's page")
            colour = nav.Picture(self.save_screenshot(name)).pixel(*spot)
            return nav.close_to(colour, BLOCK_COLOUR) == shown
        support.wait_until(as_wanted, REQUEST_TIMEOUT, "the home page's blocks %s the main browser"
                           % ("in" if shown else "gone from"), interval=1.0)

    def notices(self):
        return [line.split("status bar: ", 1)[1] for line in self.client.output().splitlines() if "status bar: " in line]

    def wait_for_notice(self, start):
        return support.wait_until(lambda: [n for n in self.notices() if n.startswith(start)], REQUEST_TIMEOUT,
                                  "a status-bar notice starting %r (notices: %s)" % (start, self.notices()))[-1]

    def save_when_asked(self):
        """Answers the client's question whether to save a download with 保存(S)."""
        ss.answer_message_box(self.display, self.client.pid, DOWNLOAD_QUESTION_TITLE, key="alt+s",
                              timeout=REQUEST_TIMEOUT)

    def test_new_windows_open_where_they_belong_and_pop_ups_open_nothing(self):
        self.launch()
        for index, path in ((0, "/opened/blank.htm"), (1, "/opened/named.htm"), (2, "/opened/script.htm"),
                            (3, "/opened/form.htm?q=1")):
            since = nav.log_length(self.site)
            self.screen.click(self.block(index))
            nav.wait_for_new_request(self.site, path, since, REQUEST_TIMEOUT, self.client)
            # The main browser shows it (its blocks are gone); back (Alt+Left) returns to the home page.
            self.wait_for_home_page("opened-%d" % index, shown=False)
            self.display.key(self.window, "alt+Left")
            self.wait_for_home_page("back-%d" % index)
        self.assertEqual(self.opened_outside(), [], "site pages open inside the client")

        self.screen.click(self.block(4))
        support.wait_until(self.opened_outside, REQUEST_TIMEOUT, "the system browser to be asked")
        time.sleep(QUIET_WAIT)
        self.assertEqual(self.opened_outside(), [self.elsewhere + "/elsewhere.htm"])
        self.assertNotIn("/opened/popup.htm", self.site.paths(), "a pop-up without a click opens nothing")
        self.client.check_running("after the new windows")

    def test_downloads_are_saved_whole_and_a_broken_one_leaves_nothing(self):
        self.launch()
        self.screen.click(self.block(5))
        self.assertEqual(self.wait_for_notice("已下载"), "已下载“%s”（3.9 KB）。打开所在文件夹" % CHAPTER_NAME)
        # Each click saves one file without a question; a program is saved only when the user says
        # so: 保存(S).
        self.screen.click(self.block(6))
        self.wait_for_notice("已下载“book.zip”")
        self.screen.click(self.block(7))
        self.save_when_asked()
        self.wait_for_notice("已下载“setup.exe”")
        self.assertEqual((self.downloads / CHAPTER_NAME).read_bytes(), self.files["chapter.bin"])
        self.assertEqual((self.downloads / "book.zip").read_bytes(), self.files["book.zip"])
        self.assertEqual((self.downloads / "setup.exe").read_bytes(), self.files["setup.exe"])
        picture = nav.Picture(self.save_screenshot("browser-window-downloaded"))
        self.assertGreater(self.status_bar_changed_pixels(picture), 150,
                           "the notice shows in the status bar")

        # The same file again gets a number; the first copy stays.
        self.screen.click(self.block(6))
        self.wait_for_notice("已下载“book (1).zip”")
        self.assertEqual((self.downloads / "book (1).zip").read_bytes(), self.files["book.zip"])

        self.screen.click(self.block(8))
        self.assertEqual(self.wait_for_notice("“broken.zip”"), "“broken.zip”下载失败：网络连接中断")
        self.assertEqual(sorted(p.name for p in self.downloads.iterdir()),
                         sorted([CHAPTER_NAME, "book.zip", "book (1).zip", "setup.exe"]))
        self.client.check_running("after the downloads")

    def keys(self, *names):
        """Keys pressed where the keyboard focus of the display is (a menu that popped up, too)."""
        self.display.run("xdotool", "key", "--delay", "150", *names, check=True)

    def test_several_downloads_share_the_line_each_is_cancelled_on_its_own_and_each_is_told(self):
        (self.site_root / "Index1.asp").write_text(several_page(), encoding="utf-8")
        self.launch()
        self.screen.click(self.block(0))  # slow.zip: a click saves one file unasked
        support.wait_until(lambda: [n for n in self.downloaded() if n.startswith("slow.zip.part")], REQUEST_TIMEOUT,
                           "slow.zip's partial file in the download folder")
        self.screen.click(self.block(1))
        # Told in the log as the number changes; the second's size may not be known yet then.
        line = self.wait_for_notice("正在下载 2 个文件：")
        self.assertRegex(line, r"^正在下载 2 个文件：(共 \d+%（[\d.]+ (字节|KB|MB) / 2\.5 MB）|已收到 [\d.]+ (字节|KB|MB))$")
        picture = nav.Picture(self.save_screenshot("browser-window-two-downloads"))
        self.assertGreater(self.status_bar_changed_pixels(picture), 150, "the line shows in the status bar")

        # A quick one while the two run: its notice is told, and it stays in front of the line.
        self.screen.click(self.block(2))
        self.wait_for_notice("已下载“book.zip”")
        self.assertEqual((self.downloads / "book.zip").read_bytes(), self.files["book.zip"])

        # By keyboard from the page's last Tab stop (a text field, focused by a click): Tab out of
        # the page to the status bar's links, 打开所在文件夹, Enter; Tab on to 取消…, Enter: the
        # list of the running downloads, where Enter on the first entry cancels slow.zip only.
        self.screen.click(self.block(3))
        time.sleep(1)
        self.keys("Tab", "Return")
        support.wait_until(self.opened_outside, REQUEST_TIMEOUT, "the download folder to be opened")
        self.assertEqual(self.opened_outside(), [self.downloads.as_uri()])
        self.keys("Tab", "Return")
        time.sleep(1)
        self.save_screenshot("browser-window-download-list")
        self.keys("Return")
        self.assertEqual(self.wait_for_notice("“slow.zip”"), "“slow.zip”的下载已取消")
        self.assertEqual(self.wait_for_notice("已下载“second.zip”"), "已下载“second.zip”（585.9 KB）。打开所在文件夹")
        self.assertEqual((self.downloads / "second.zip").read_bytes(), self.files["second.zip"])
        self.assertEqual(self.downloaded(), ["book.zip", "second.zip"])
        self.client.check_running("after the downloads")

    def start_slow_download(self):
        """Clicks the slow download and waits until its partial file is in the download folder
        (the engine may add a suffix of its own while it writes)."""
        self.screen.click(self.block(9))
        support.wait_until(lambda: [n for n in self.downloaded() if n.startswith("slow.zip.part")], REQUEST_TIMEOUT,
                           "slow.zip's partial file in the download folder")
        print("partial file while downloading: %s" % self.downloaded(), file=sys.stderr)

    def downloaded(self):
        return sorted(p.name for p in self.downloads.iterdir()) if self.downloads.is_dir() else []

    def assert_ended_without_partial_file(self):
        self.assertEqual(self.client.wait_for_exit(timeout=60), 0, self.client.output_tail())
        self.assertEqual(self.downloaded(), [], "the cancelled download left a file")
        self.assertIn("download: slow.zip cancelled as the program ends", self.client.output())
        self.assertEqual(self.client.output().count(EXIT_HOOK_LOG), 1, "the exit hook ran once")

    def test_ending_the_program_during_a_download_leaves_no_partial_file(self):
        # 文件 → 退出程序 while the download runs.
        self.launch()
        self.start_slow_download()
        picture = nav.Picture(self.save_screenshot("browser-window-slow-download"))
        demo.DemoWindow(self.display, self.window, picture).choose_menu_item(picture, FILE_MENU, EXIT_ITEM)
        self.assert_ended_without_partial_file()

    def test_end_signals_during_a_download_end_as_the_menu_does(self):
        # kill, Ctrl+C and a closed terminal (a Wayland logout sends SIGTERM too) end the client as
        # 文件 → 退出程序 does; each next start finds the lock file free again.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                self.launch()
                self.start_slow_download()
                os.kill(self.client.pid, number)
                self.assert_ended_without_partial_file()

    def test_the_display_going_away_during_a_download_ends_as_the_menu_does(self):
        # The X server ends under the running client (a session that ends without asking).
        self.launch()
        self.start_slow_download()
        self.display.stop()
        self.assert_ended_without_partial_file()
        self.assertIn("display: gone; ending as 退出程序 does", self.client.output())

    def test_the_session_bus_going_away_during_a_download_ends_as_the_menu_does(self):
        # The session's message bus ends under the running client (a logout that asks nobody).
        support.require_tools("dbus-daemon")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(support.kill_tree, bus)
        address = bus.stdout.readline().strip()
        self.assertTrue(address, "the session bus prints its address")
        self.launch(env={"DBUS_SESSION_BUS_ADDRESS": address})
        self.start_slow_download()
        bus.terminate()
        bus.wait(timeout=support.DEFAULT_TIMEOUT)
        self.assert_ended_without_partial_file()
        self.assertIn("session bus: gone; ending as 退出程序 does", self.client.output())

    def staging_files(self):
        """The engine's hidden staging files in the user's data folder."""
        return sorted((self.scratch / "home" / "data").glob(".org.chromium.Chromium.*"))

    def test_the_start_after_a_kill_removes_what_the_killed_client_left(self):
        # SIGKILL (the out-of-memory killer, a crash) while one download runs and another waits
        # for the user's answer: the killed client removes nothing, the next start does.
        self.launch()
        self.start_slow_download()
        self.screen.click(self.block(7))  # setup.exe, a program: asked about, staged by the engine meanwhile
        ss.wait_for_message_box(self.display, self.client.pid, DOWNLOAD_QUESTION_TITLE, REQUEST_TIMEOUT, self.client)
        support.wait_until(self.staging_files, REQUEST_TIMEOUT, "the engine's staging file of setup.exe")
        os.kill(self.client.pid, signal.SIGKILL)
        self.client.wait_for_exit()
        self.client.stop()  # the engine's helpers
        self.assertTrue([n for n in self.downloaded() if n.startswith("slow.zip.part")], "the kill left the partial file")
        staged = self.staging_files()
        self.assertTrue(staged, "the kill left the staging file")
        # The next start comes a while later: a staging file written in the last half minute could
        # be another browser's that still runs, and is left alone.
        quiet = time.time() - 60
        for path in staged:
            os.utime(path, (quiet, quiet))

        self.launch()
        self.assertEqual(self.downloaded(), [])
        self.assertEqual(self.staging_files(), [])
        self.assertIn("download: removed what the last run left of slow.zip", self.client.output())

    def test_session_end_during_a_download_leaves_no_partial_file(self):
        session = tray_support.SessionManager(self.scratch / "session-manager.log")
        self.addCleanup(session.stop)
        self.launch(env=session.env())
        session.wait_for_event("registered ", client=self.client)
        self.start_slow_download()
        session.command("shutdown")
        session.wait_for_event("save-yourself-done", client=self.client)
        session.command("die")
        self.assert_ended_without_partial_file()

    def test_tray_quit_during_a_download_leaves_no_partial_file(self):
        trayer = tray_support.Trayer(self.display, self.scratch / "trayer.log")
        self.addCleanup(trayer.stop)
        self.launch()
        self.start_slow_download()
        tray_support.send_close_request(self.display, self.window)  # into the tray
        icon = tray_support.wait_for_docked_icon(trayer, self.client)
        tray_support.choose_from_menu(self.display, tray_support.open_tray_menu(self.display, self.client, icon),
                                      TRAY_EXIT_ITEM)
        self.assert_ended_without_partial_file()

    def test_full_disk_stops_the_download_removes_its_file_and_says_why(self):
        support.require_tools("unshare", "mount")
        if os.geteuid() != 0:
            self.skipTest("mounting the tiny download folder needs root")
        self.downloads.mkdir(parents=True)
        self.launch(wrapper=TINY_DOWNLOAD_FOLDER + (str(self.downloads),))
        # The client's own view of the folder: the tmpfs exists in its mount namespace only.
        inside = Path("/proc/%d/root%s" % (self.client.pid, self.downloads))
        self.assertEqual(os.statvfs(inside).f_blocks * os.statvfs(inside).f_frsize, FULL_DISK_BYTES)

        self.screen.click(self.block(6))
        self.assertEqual(self.wait_for_notice("“book.zip”"), "“book.zip”下载失败：磁盘空间不足")
        self.assertEqual(sorted(p.name for p in inside.iterdir()), [], "the partial file was removed")
        # A file that fits is still saved there.
        self.screen.click(self.block(5))
        self.wait_for_notice("已下载“%s”" % CHAPTER_NAME)
        self.assertEqual((inside / CHAPTER_NAME).read_bytes(), self.files["chapter.bin"])
        self.client.check_running("after the full disk")


if __name__ == "__main__":
    unittest.main()
