#!/usr/bin/env python3
"""The built client on the demo content site, used as a person would: a category of the roll-up
menu opens a list whose article link works, the guestbook form posts a message that then shows,
and a book's "下载本章" saves the chapter as a text file under its Chinese name."""
import json
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402
import support  # noqa: E402

REQUEST_TIMEOUT = demo.REQUEST_TIMEOUT
HELP_MENU = 1
FEEDBACK_ITEM = 1      # 帮助: 在线升级, 留言反馈, 关于我们
CHAPTER_FILE = "柳溪剑影 第1章 捡剑.txt"


class DemoSiteTest(demo.DemoTestCase):
    def test_category_item_opens_a_list_whose_first_article_link_works(self):
        self.start_on_home_page()
        since = nav.log_length(self.site)
        home = self.screen.browser_signature()
        self.screen.click(self.screen.category_bar_centre(1, open_group=0))
        self.screen.click(self.screen.category_item_centre(2, open_group=1))   # 医生在家
        self.wait_for("/List1.asp?So=5&AS=28", since)
        self.screen.wait_for_new_page(home)

        status, body = self.site.fetch("/List1.asp?So=5&AS=28")
        self.assertEqual(status, 200)
        listed = re.findall(r'<li><a href="(/Article1\.asp\?id=\d+)">', body.decode("utf-8"))
        self.assertEqual(len(listed), 2, "the first page of the list shows two articles")
        self.assertIn("page=2", body.decode("utf-8"), "the list has a second page")

        since = nav.log_length(self.site)
        self.screen.click(self.screen.page_point(*demo.FIRST_LIST_ROW))
        self.wait_for(listed[0], since)
        status, article = self.site.fetch(listed[0])
        self.assertEqual(status, 200)
        self.assertIn("医生在家", article.decode("utf-8"), "the article names its category")
        self.save_screenshot("demo-article", self.client.wait_for_window("Quillmere"))

    def test_guestbook_form_posts_and_shows_the_message(self):
        self.start_on_home_page()
        since = nav.log_length(self.site)
        home = self.screen.browser_signature()
        self.screen.choose_menu_item(self.picture, HELP_MENU, FEEDBACK_ITEM)
        self.wait_for("/Guestbook1.asp?ID=950", since)
        self.screen.wait_for_new_page(home)

        # The page is GBK: the browser sends the form in GBK and the site must read it back so. The
        # Chinese comes from the page's quick-phrase button (xdotool cannot type it reliably), the
        # markup that must come back escaped is typed.
        message = "石桥真好看，谢谢柳溪网！ <b>&</b>"
        since = nav.log_length(self.site)
        self.screen.type_into_page(demo.FIRST_FORM_FIELD, ("type", "aliu"), ("key", "Tab", "Return", "Tab", "ctrl+End"),
                                   ("type", " <b>&</b>"), ("key", "Tab", "Return"))
        self.wait_for("/Guestbook1.asp?ID=950", since, method="POST")
        self.wait_for("/Guestbook1.asp?ID=950", since)   # the page again, after the post

        stored = [json.loads(line) for line in
                  (self.site.data_dir / "guestbook.jsonl").read_text(encoding="utf-8").splitlines()]
        self.assertEqual([(m["name"], m["text"]) for m in stored], [("aliu", message)])
        status, page = self.site.fetch("/Guestbook1.asp?ID=950")
        self.assertEqual(status, 200)
        text = page.decode("gbk")
        self.assertIn("石桥真好看，谢谢柳溪网！ &lt;b&gt;&amp;&lt;/b&gt;", text, "the message shows, escaped")
        self.assertNotIn("<b>&</b>", text)
        self.save_screenshot("demo-guestbook", self.client.wait_for_window("Quillmere"))

    def test_chapter_download_is_saved_under_its_chinese_name(self):
        # 文学小说 → 玄幻小说 in the roll-up menu, the first book of the list, then the first
        # chapter's "下载本章" button on the book's page.
        self.start_on_home_page()
        self.screen.open_first_fiction_book(self.site, self.client)

        window = self.client.wait_for_window("Quillmere")
        since = nav.log_length(self.site)
        self.screen.click(self.screen.first_download_button(nav.Picture(self.save_screenshot("demo-book", window))))
        self.wait_for("/xiaoshuo/down1.asp?id=1&ch=1", since)
        saved = self.scratch / "home" / "Downloads" / CHAPTER_FILE
        notice = support.wait_until(
            lambda: [line for line in self.client.output().splitlines() if "status bar: 已下载" in line],
            REQUEST_TIMEOUT, "the download's notice")[-1]
        self.assertTrue(notice.endswith("status bar: 已下载“%s”（140 字节）。打开所在文件夹" % CHAPTER_FILE), notice)
        status, served = self.site.fetch("/xiaoshuo/down1.asp?id=1&ch=1")
        self.assertEqual(status, 200)
        self.assertEqual(saved.read_bytes(), served)
        self.assertEqual(sorted(p.name for p in saved.parent.iterdir()), [CHAPTER_FILE])
        self.assertIn("剑忽然开口说话", served.decode("gbk"))
        self.save_screenshot("demo-chapter-downloaded", window)


if __name__ == "__main__":
    unittest.main(verbosity=2)
