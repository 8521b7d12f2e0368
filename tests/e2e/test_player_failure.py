#!/usr/bin/env python3
"""The music panel when the site fails to deliver its movie: the player's place shows the client's
own notice (the log says the movie could not be loaded; the movie never shows), and choosing
"网络音乐" again loads the movie again, which then plays."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import navigation_support as nav  # noqa: E402
import support  # noqa: E402
import test_navigation as navigation  # noqa: E402

MUSIC_MOVIE = "/mp3/mp3.swf"


class PlayerFailureTest(navigation.NavigationTestCase):
    def start_site(self):
        self.site_root = support.copy_fixture_site(self.scratch / "site")
        # The first request of the music movie fails as a site that is down would answer it.
        return support.FixtureSite(self.site_root, self.scratch / "site-requests.jsonl",
                                   faults={MUSIC_MOVIE: "status=503,times=1"})

    def test_a_failed_music_movie_shows_the_notice_and_choosing_the_panel_again_retries(self):
        self.start_on_home_page()
        player = self.screen.music_player_point()
        since = nav.log_length(self.site)
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        nav.wait_for_new_request(self.site, MUSIC_MOVIE, since, navigation.REQUEST_TIMEOUT, self.client)
        support.wait_until(lambda: self.client.check_running("the failed movie") or
                           "could not be loaded" in self.client.output(), navigation.REQUEST_TIMEOUT,
                           "the client to note the failed movie")
        failed = self.picture("music-failed")
        self.assertFalse(nav.close_to(failed.pixel(*player), navigation.MUSIC_MOVIE_COLOUR),
                         "the movie cannot show: its request failed")

        since = nav.log_length(self.site)
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        fresh = nav.wait_for_new_request(self.site, MUSIC_MOVIE, since, navigation.REQUEST_TIMEOUT, self.client)
        self.assertIn("/mp3/Music.htm", fresh, "the panel's page is loaded again with its movie")
        self.wait_for_colour(player, navigation.MUSIC_MOVIE_COLOUR, "music-retried", "the music movie after the retry")

        # Playing now: choosing the panel once more only shows it.
        since = nav.wait_for_quiet_log(self.site, timeout=navigation.REQUEST_TIMEOUT)
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        nav.wait_for_quiet_log(self.site, timeout=navigation.REQUEST_TIMEOUT)
        self.assertNotIn(MUSIC_MOVIE, self.site.paths()[since:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
