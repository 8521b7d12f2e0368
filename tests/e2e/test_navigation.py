#!/usr/bin/env python3
"""Navigation through real clicks on the built client: the channel toolbar, the logo, the category
roll-up menu, and the music and web-TV panels. Every click is an xdotool click at a screen position
worked out from the declared form geometry (navigation_support.py); what happened is read from the
fixture site's request log and from screenshots."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import navigation_support as nav  # noqa: E402
import support  # noqa: E402

REQUEST_TIMEOUT = 60.0   # a page, a movie fetched through the player: slow on a busy machine
PAINT_TIMEOUT = 60.0     # a panel or a Flash movie showing up on the screen
QUIET_WAIT = 3.0         # how long a click that must load nothing is watched
# The browser asks for the site's icon on its own, seconds after a page (three times here when the
# site has none); on a busy machine such a request can come after the next click. It is no page.
BROWSER_ICON = "/favicon.ico"

MUSIC_MOVIE_COLOUR = (70, 40, 140)    # tests/support/site/mp3/mp3.swf: purple over the whole movie
TV_PAGE_COLOUR = (0xd8, 0xec, 0xf8)   # background of tests/support/site/tv/PPLive.htm
BACKGROUND = (236, 236, 236)          # the window colour around the toolbar's buttons
UNPAINTED = (255, 255, 255)           # a browser view before it paints its first page


class NavigationTestCase(support.ClientTestCase):
    def start_on_home_page(self):
        """Starts the client, waits for the home page and a quiet request log, and returns the
        window's screen layout, measured on a screenshot."""
        self.client = self.start_client()
        self.client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=self.client)
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        # Looked up again now: Qt may recreate the native window when the first web view appears.
        window = self.client.wait_for_window("Quillmere")
        picture = self.picture("start")
        self.screen = nav.MainWindowScreen(self.display, window, picture)
        return picture

    def picture(self, name):
        return nav.Picture(self.save_screenshot("navigation-%s-%s" % (self._testMethodName, name)))

    def click_and_expect(self, point, path, what):
        """Clicks and waits for path to be the first page requested after the click."""
        since = nav.log_length(self.site)
        self.screen.click(point)
        fresh = nav.wait_for_new_request(self.site, path, since, REQUEST_TIMEOUT, self.client)
        pages = [p for p in fresh if p != BROWSER_ICON]
        self.assertEqual(pages[0], path, "%s: the first request after the click" % what)
        return fresh

    def click_and_expect_nothing(self, point, what):
        since = nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        self.screen.click(point)
        time.sleep(QUIET_WAIT)
        self.client.check_running(what)
        self.assertEqual([p for p in self.site.paths()[since:] if p != BROWSER_ICON], [], "%s requests nothing" % what)

    def wait_for_colour(self, point, expected, name, what):
        """Takes screenshots until the pixel at point has the expected colour; returns the last."""
        state = {}

        def shows():
            self.client.check_running(what)
            state["picture"] = self.picture(name)
            state["colour"] = state["picture"].pixel(*point)
            return nav.close_to(state["colour"], expected)
        try:
            support.wait_until(shows, PAINT_TIMEOUT, what, interval=1.0)
        except support.WaitTimeout as error:
            raise AssertionError("%s; pixel %s is %s, expected %s (see %s)"
                                 % (error, point, state.get("colour"), expected, state["picture"].path)) from None
        return state["picture"]


class ToolbarAndCategoryMenuTest(NavigationTestCase):
    def test_layout_model_matches_screen(self):
        picture = self.start_on_home_page()
        x0, y0 = self.screen.toolbar_origin()
        icon_rows = range(y0 + 4, y0 + 4 + nav.ICON_SIZE)
        for index, (left, width) in enumerate(nav.toolbar_layout()):
            caption = nav.TOOLBAR_CAPTIONS[index]
            if caption is None:
                # A sunken vertical line in the middle of the separator, window colour at its edges.
                column = [picture.pixel(x0 + left + x, y0 + nav.TOOLBAR[3] // 2) for x in range(width)]
                self.assertTrue(any(not nav.close_to(c, BACKGROUND, 20) for c in column[2:-2]),
                                "separator %d: no line inside %d..%d" % (index, x0 + left, x0 + left + width - 1))
                self.assertEqual([column[0], column[-1]], [BACKGROUND, BACKGROUND], "separator %d edges" % index)
                continue
            # The 32-pixel icon sits centred in the button; the button's outer columns stay empty.
            centre = x0 + left + width // 2
            inked = [x for x in range(centre - 16, centre + 16) for y in icon_rows
                     if not nav.close_to(picture.pixel(x, y), BACKGROUND, 20)]
            self.assertTrue(inked, "button %d (%r): no icon around x=%d" % (index, caption, centre))
            for edge in (x0 + left, x0 + left + width - 1):
                colours = {picture.pixel(edge, y) for y in icon_rows}
                self.assertEqual(colours, {BACKGROUND}, "button %d (%r): its edge x=%d crosses an icon"
                                 % (index, caption, edge))
        # The category menu: group 0's bar on top, the first item's row just under it.
        bar_x, bar_y = self.screen.category_bar_centre(0, open_group=0)
        self.assertEqual(picture.pixel(bar_x - 60, bar_y), nav.ROLLUP_BAR_COLOUR)
        item_x, item_y = self.screen.category_item_centre(0, open_group=0)
        self.assertEqual(picture.pixel(item_x - 60, item_y), (255, 255, 255))
        last_bar_x, last_bar_y = self.screen.category_bar_centre(5, open_group=0)
        self.assertEqual(picture.pixel(last_bar_x - 60, last_bar_y), nav.ROLLUP_BAR_COLOUR)

    def test_clicks_navigate_the_main_browser(self):
        self.start_on_home_page()
        for caption, path in [("休闲游戏", "/Game.htm"), (" 发表文章 ", "/Publish1.asp"),
                              ("Vantry社区", "/mop"), ("文学小说", "/xiaoshuo/Index1.asp")]:
            with self.subTest(button=caption):
                self.click_and_expect(self.screen.toolbar_button(caption), path, "toolbar %r" % caption)
        for separator in (1, 7):
            with self.subTest(separator=separator):
                self.click_and_expect_nothing(self.screen.toolbar_entry_centre(separator),
                                              "a click on separator %d" % separator)

        self.click_and_expect(self.screen.logo_centre(), "/index1.asp", "the logo")

        # Group 0 is open at the start: its items are there at once.
        self.click_and_expect(self.screen.category_item_centre(0, open_group=0), "/xinwen1.htm", "item 国  内")
        self.click_and_expect(self.screen.category_item_centre(12, open_group=0), "/xinwen13.htm", "item 互联网")
        # A group bar only opens its group; the item under the same place then belongs to group 4.
        self.click_and_expect_nothing(self.screen.category_bar_centre(4, open_group=0), "the bar of 我的故事")
        self.click_and_expect(self.screen.category_item_centre(5, open_group=4), "/List1.asp?So=9&AS=27",
                              "item 成人故事")
        self.click_and_expect(self.screen.category_item_centre(0, open_group=4), "/List1.asp?So=9&AS=22",
                              "item 幽默故事")
        self.client.check_running("after the clicks")


class MusicAndTvPanelTest(NavigationTestCase):
    def browser_colour(self, picture):
        """The page's own background, lower in the page than its text and link. On a busy machine
        the view may still be blank white when the page's requests are done: the colour counts
        once the page has painted (not white) and holds still between two pictures."""
        self.browser_point = self.screen.browser_point(dy=300)
        state = {"colour": picture.pixel(*self.browser_point), "count": 0}

        def painted():
            state["count"] += 1
            colour = self.picture("page-%d" % state["count"]).pixel(*self.browser_point)
            settled = colour == state["colour"] and colour != UNPAINTED
            state["colour"] = colour
            return settled
        support.wait_until(painted, PAINT_TIMEOUT, "the home page painted in the browser", interval=1.0)
        return state["colour"]

    def test_music_panel_covers_the_browser_and_exit_loads_the_idle_page_and_movie(self):
        page_colour = self.browser_colour(self.start_on_home_page())
        since_open = nav.log_length(self.site)
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        for path in ("/mp3/Music.htm", "/tv/PPLive1.htm", "/mp3/mp3.swf"):
            nav.wait_for_new_request(self.site, path, since_open, REQUEST_TIMEOUT, self.client)
        shown = self.wait_for_colour(self.browser_point, MUSIC_MOVIE_COLOUR, "music-shown",
                                     "the purple music movie over the browser")
        self.assertTrue(nav.close_to(shown.pixel(*self.screen.music_player_point()), MUSIC_MOVIE_COLOUR),
                        "the music movie fills the player at the panel's centre")
        with self.subTest("the panel hides the browser completely"):
            # The panel's own margin around the player, left of it: no part of the page shows there.
            margin = self.screen.in_navigation_area(nav.MAIN_BROWSER[0] + 3, nav.MAIN_BROWSER[1] + 200)
            self.assertFalse(nav.close_to(shown.pixel(*margin), page_colour, 4),
                             "the page's colour %s shows through the music panel at %s (see %s)"
                             % (page_colour, margin, shown.path))
        with self.subTest("a request the movie makes reaches the site"):
            # The movie asks for its play list by the address "/mp3/playlist.txt" when it plays.
            nav.wait_for_new_request(self.site, "/mp3/playlist.txt", since_open, REQUEST_TIMEOUT, self.client)

        since = nav.log_length(self.site)
        self.screen.click(self.screen.music_exit_button())
        for path in ("/mp3/Music1.htm", "/mp3/mp31.swf"):
            nav.wait_for_new_request(self.site, path, since, REQUEST_TIMEOUT, self.client)
        gone = self.wait_for_colour(self.browser_point, page_colour, "music-exited", "the browser page again")
        self.assertEqual(gone.pixel(*self.screen.music_exit_button()), page_colour,
                         "no panel button is left where the panel was")
        self.assertNotIn("/tv/PPLive.htm", self.site.paths(), "the music never starts the TV")

    def test_tv_panel_refresh_and_exit(self):
        page_colour = self.browser_colour(self.start_on_home_page())
        since = nav.log_length(self.site)
        self.screen.click(self.screen.toolbar_button("网络电视"))
        for path in ("/tv/PPLive.htm", "/mp3/Music1.htm"):
            nav.wait_for_new_request(self.site, path, since, REQUEST_TIMEOUT, self.client)
        self.wait_for_colour(self.browser_point, TV_PAGE_COLOUR, "tv-shown", "the web-TV page over the browser")

        since = nav.log_length(self.site)
        self.screen.click(self.screen.tv_refresh_label())
        nav.wait_for_new_request(self.site, "/tv/PPLive.htm", since, REQUEST_TIMEOUT, self.client)

        since = nav.log_length(self.site)
        self.screen.click(self.screen.tv_exit_button())
        fresh = nav.wait_for_new_request(self.site, "/tv/PPLive1.htm", since, REQUEST_TIMEOUT, self.client)
        self.assertNotIn("/mp3/Music.htm", fresh, "the TV's exit leaves the music alone")
        gone = self.wait_for_colour(self.browser_point, page_colour, "tv-exited", "the browser page again")
        self.assertEqual(gone.pixel(*self.screen.tv_exit_button()), page_colour,
                         "no panel button is left where the panel was")


if __name__ == "__main__":
    unittest.main(verbosity=2)
