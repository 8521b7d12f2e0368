#!/usr/bin/env python3
"""The built client on the demo content site, used as a person would: a category of the roll-up
menu opens a list whose article link works, the guestbook form posts a message that then shows, a
login is kept across a restart, and the music movie's sound reaches the audio output (a PulseAudio
null sink of the test's own, whose monitor is recorded and measured)."""
import json
import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402
import support  # noqa: E402

REQUEST_TIMEOUT = 60.0
FILE_MENU, HELP_MENU = 0, 1
EXIT_ITEM = 0          # 文件: 退出程序
FEEDBACK_ITEM = 1      # 帮助: 在线升级, 留言反馈, 关于我们


class DemoSiteTest(demo.DemoTestCase):
    def start_on_home_page(self, env=None):
        self.client = self.start_client(env=env)
        self.client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=self.client)
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        window = self.client.wait_for_window("Quillmere")
        self.picture = nav.Picture(self.save_screenshot("demo-%s-start" % self._testMethodName, window))
        self.screen = demo.DemoWindow(self.display, window, self.picture)
        self.screen.wait_for_painted_page()

    def wait_for(self, path, since, method="GET"):
        """The log entry of the first request of path with method after the first `since` entries."""
        def seen():
            self.client.check_running("waiting for %s %s" % (method, path))
            found = [e for e in self.site.requests()[since:] if e["path"] == path and e["method"] == method]
            return found[0] if found else None
        return support.wait_until(seen, REQUEST_TIMEOUT, "%s %s (requests: %s)" % (method, path, self.site.paths()[since:]))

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

    def test_login_cookie_survives_a_restart(self):
        self.start_on_home_page()
        since = nav.log_length(self.site)
        self.screen.type_into_page(demo.HOME_LOGIN_FIELD, ("type", "liuxi"), ("key", "Return"))
        self.wait_for("/Login1.asp", since, method="POST")
        after_login = self.wait_for("/Index1.asp", since)
        self.assertIn("demo_user=liuxi", after_login.get("cookie", ""), "the home page after the login")
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)

        # An orderly end through 文件 → 退出程序, then a new start with the same user profile.
        self.screen.choose_menu_item(self.picture, FILE_MENU, EXIT_ITEM)
        self.assertEqual(self.client.wait_for_exit(60), 0)
        since = nav.log_length(self.site)
        self.start_on_home_page()
        home = self.wait_for("/Index1.asp", since)
        self.assertIn("demo_user=liuxi", home.get("cookie", ""), "the first home page after the restart")

    def test_music_movie_sound_reaches_the_audio_output_its_buttons_stop_and_play_and_exit_silences(self):
        sink = demo.AudioSink(self.scratch)
        self.addCleanup(sink.stop)
        self.start_on_home_page(env=sink.env())
        quiet_rms, _ = sink.level(1.5)
        self.assertLess(quiet_rms, 50, "nothing plays on the home page")

        since = nav.log_length(self.site)
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        self.wait_for("/mp3/mp3.swf", since)

        def playing():
            self.client.check_running("waiting for the music")
            rms, peak = sink.level(1.5)
            return (rms, peak) if rms > 500 else None
        rms, peak = support.wait_until(playing, REQUEST_TIMEOUT, "the music at the audio output", interval=0.5)
        self.save_screenshot("demo-music", self.client.wait_for_window("Quillmere"))

        def level_becomes(loud, what):
            def reached():
                self.client.check_running(what)
                level = sink.level(1.5)[0]
                return level > 500 if loud else level < 50
            support.wait_until(reached, REQUEST_TIMEOUT, what, interval=0.5)
        # The movie's own buttons: stop silences it, play starts the tune again.
        self.screen.click_movie_button(self.screen.movie_point(*demo.MUSIC_STOP_BUTTON))
        level_becomes(False, "silence after the movie's stop button (playing was RMS %.0f, peak %d)" % (rms, peak))
        self.screen.click_movie_button(self.screen.movie_point(*demo.MUSIC_PLAY_BUTTON))
        level_becomes(True, "the tune again after the movie's play button")

        # The panel's 退出 puts the idle movie (a still picture, no sound) in the player's place.
        since = nav.log_length(self.site)
        self.screen.click(self.screen.music_exit_button())
        self.wait_for("/mp3/mp31.swf", since)
        support.wait_until(lambda: sink.level(1.5)[0] < 50, REQUEST_TIMEOUT,
                           "silence after 退出 (playing was RMS %.0f, peak %d)" % (rms, peak), interval=0.5)

if __name__ == "__main__":
    unittest.main(verbosity=2)
