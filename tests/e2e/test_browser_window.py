#!/usr/bin/env python3
"""The main browser as a browser window, with real clicks on the built client: a home page of
new-window links and download links (written into the fixture site's copy as /Index1.asp). Where
each page opened is read from the site's request log and from a stand-in for xdg-open, first on the
client's PATH, that records what the client hands to the system; downloads land in the scratch
home's Downloads folder; the status bar's notices are read from the client's log and from a
screenshot."""
import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import navigation_support as nav  # noqa: E402
import support  # noqa: E402

REQUEST_TIMEOUT = 60.0
QUIET_WAIT = 3.0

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
]


BLOCK_COLOUR = (0x99, 0xBB, 0xDD)


def home_page(elsewhere):
    blocks = "".join(
        "<div style='position:absolute;left:0;top:%dpx;width:600px;height:30px;background:#9bd'>%s</div>"
        % (40 * i, block.replace("@ELSEWHERE@", elsewhere)) for i, block in enumerate(BLOCKS))
    # A pop-up without a click, at every load of the page: it must open nothing.
    popup = "<script>window.open('/opened/popup.htm'); window.open('%s/popup.htm')</script>" % elsewhere
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>a{display:block;width:600px;height:30px}"
            "</style></head><body style='margin:0'>%s%s</body></html>" % (blocks, popup))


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
                      "broken.zip": payload(2000000, 4)}
        for name, data in self.files.items():
            (files / name).write_bytes(data)
        stubs = self.scratch / "stubs"
        stubs.mkdir()
        (stubs / "xdg-open").write_text(XDG_OPEN_RECORDER)
        (stubs / "xdg-open").chmod(0o755)
        self.xdg_log = self.scratch / "xdg-open.log"
        self.client = self.start_client(env={"PATH": "%s:%s" % (stubs, os.environ.get("PATH", "/usr/bin:/bin")),
                                             "QM_XDG_OPEN_LOG": str(self.xdg_log)})
        self.downloads = self.scratch / "home" / "Downloads"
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

    def test_new_windows_open_where_they_belong_and_pop_ups_open_nothing(self):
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
        self.screen.click(self.block(5))
        self.assertEqual(self.wait_for_notice("已下载"), "已下载“%s”（3.9 KB）。打开所在文件夹" % CHAPTER_NAME)
        for index, name in ((6, "book.zip"), (7, "setup.exe")):
            self.screen.click(self.block(index))
            self.wait_for_notice("已下载“%s”" % name)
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


if __name__ == "__main__":
    unittest.main()
