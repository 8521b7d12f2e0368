#!/usr/bin/env python3
"""The engine's renderers of the built client killed from outside (SIGKILL, as the out-of-memory
killer ends them) while the home page and the banners show: the main browser shows the client's
crash page and reloads the page by itself once, the banners play again without a restart; killed
again soon after, the crash page waits for its 重新加载 button; killed in a loop while the user
clicks, the client stays usable and reloads nothing over and over. Renderers are found as Qt
WebEngine 6 starts them: processes of the client's tree forked from the engine's zygote."""
import os
import signal
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import navigation_support as nav  # noqa: E402
import startup_support as ss  # noqa: E402
import support  # noqa: E402
import test_navigation as navigation  # noqa: E402

HOME_COLOUR = (0x40, 0xC0, 0x60)
WIDE_BANNER_COLOUR = (0xE0, 0x40, 0x30)
SMALL_BANNER_COLOUR = (0x30, 0x50, 0xE0)
HOME_PAGE = {"home page": (HOME_COLOUR, 620, 384)}
BANNERS = {"wide banner": (WIDE_BANNER_COLOUR, 500, 64), "small banner": (SMALL_BANNER_COLOUR, 120, 64)}
LOGO_PAGE = {"logo's page": ((0xC0, 0x90, 0x40), 620, 384)}  # /index1.asp, which the logo opens
RELOADED_LOG = "ended; reloading it once"
WAITING_LOG = "ended again; the crash page waits for 重新加载"
STAGE_AGAIN_LOG = "player stage: its renderer ended; publishing the stage again"
LOOP_SECONDS = 20
KILL_INTERVAL = 2.0
TIMEOUT = 60.0


def command_line(pid):
    try:
        return Path("/proc/%d/cmdline" % pid).read_bytes().split(b"\0")
    except OSError:
        return []


def parent_of(pid):
    try:
        return int(Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def kill_renderers(test, client):
    found = renderers(client.pid)
    test.assertTrue(found, "the client has renderers")
    for pid in found:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return found


def renderers(client_pid):
    """The renderers of the client: zygote processes whose parent is a zygote too."""
    def zygote(pid):
        return b"--type=zygote" in command_line(pid)
    return [pid for pid in support.process_tree(client_pid) if zygote(pid) and zygote(parent_of(pid) or 0)]


class RendererCrashTest(ss.StartupTestCase):
    def setUp(self):
        super().setUp()
        (self.site_root / "guanggao" / "top.swf").write_bytes(ss.solid_swf(500, 64, WIDE_BANNER_COLOUR))
        (self.site_root / "guanggao" / "top1.swf").write_bytes(ss.solid_swf(120, 64, SMALL_BANNER_COLOUR))
        (self.site_root / "Index1.asp").write_bytes(ss.solid_page(HOME_COLOUR))
        (self.site_root / "index1.asp").write_bytes(ss.solid_page(LOGO_PAGE["logo's page"][0]))

    def start(self):
        self.client = self.start_client()
        self.client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=self.client)
        return self.wait_for(dict(HOME_PAGE, **BANNERS), "start")

    def wait_for(self, expected, name):
        return ss.wait_for_colour_areas(self.display, self.client, expected, self.scratch / ("%s.png" % name),
                                        timeout=TIMEOUT)

    def kill_renderers(self):
        return kill_renderers(self, self.client)

    def log_count(self, text):
        return self.client.output().count(text)

    def wait_for_log(self, text, count=1):
        support.wait_until(lambda: self.client.check_running("waiting for %r" % text) or self.log_count(text) >= count,
                           TIMEOUT, "%r in the client's log" % text)

    def reload_button(self, home):
        """The screen point of the crash page's 重新加载 button, found on a screenshot: the rows of the
        page's middle column where the button's face is one even colour, neither the page's white
        nor text."""
        window = ss.main_window_of(self.display, self.client.pid)
        picture = nav.Picture(self.display.screenshot(self.scratch / "crash-page.png", window))
        left, top, width, height = home
        middle = left + width // 2
        rows = [y for y in range(top, top + height)
                if len({picture.pixel(middle + dx, y) for dx in (-20, 0, 20)}) == 1
                and not nav.close_to(picture.pixel(middle, y), (255, 255, 255), 8)
                and sum(picture.pixel(middle, y)) > 300]
        self.assertTrue(rows, "the crash page shows a button (see %s)" % picture.path)
        x, y, _, _ = self.display.window_geometry(window)
        return x + middle, y + rows[len(rows) // 2]

    def test_a_killed_renderer_reloads_once_by_itself_then_the_crash_page_waits_for_its_button(self):
        start = self.start()
        since = nav.log_length(self.site)
        self.kill_renderers()
        self.wait_for_log(RELOADED_LOG)
        self.wait_for_log(STAGE_AGAIN_LOG)
        nav.wait_for_new_request(self.site, "/Index1.asp", since, TIMEOUT, self.client)
        self.wait_for(dict(HOME_PAGE, **BANNERS), "reloaded")

        # Killed again soon after: no reload by itself, the crash page and its button instead.
        since = nav.wait_for_quiet_log(self.site, timeout=TIMEOUT)
        self.kill_renderers()
        self.wait_for_log(WAITING_LOG)
        time.sleep(2)
        self.assertNotIn("/Index1.asp", self.site.paths()[since:], "no second reload by itself")
        self.assertEqual(self.log_count(RELOADED_LOG), 1)
        button = self.reload_button(start["home page"])
        self.display.click(*button)
        nav.wait_for_new_request(self.site, "/Index1.asp", since, TIMEOUT, self.client)
        self.wait_for(HOME_PAGE, "reloaded-by-button")

    def test_renderers_killed_in_a_loop_while_clicking_leave_the_client_usable_without_a_reload_storm(self):
        self.start()
        window = self.client.wait_for_window("Quillmere")
        screen = nav.MainWindowScreen(self.display, window, nav.Picture(self.save_screenshot("crash-loop-start")))
        since = nav.log_length(self.site)
        kills = 0
        deadline = time.monotonic() + LOOP_SECONDS
        while time.monotonic() < deadline:
            if renderers(self.client.pid):
                self.kill_renderers()
                kills += 1
            screen.click(screen.browser_point())
            screen.click(screen.logo_centre())  # the logo opens the home page
            self.client.check_running("renderers killed %d times" % kills)
            time.sleep(KILL_INTERVAL)
        self.assertGreater(kills, 3)
        # One reload by itself per view at most: the main browser, the two panels' browsers.
        self.assertLessEqual(self.log_count(RELOADED_LOG), 3, self.client.output_tail())
        self.assertLessEqual(self.log_count(STAGE_AGAIN_LOG), 1)
        # The logo's clicks ask for /index1.asp; the start page /Index1.asp is reloaded once at most.
        self.assertLessEqual(self.site.paths()[since:].count("/Index1.asp"), 1, "no reload storm")
        # Usable afterwards: the logo's click shows its page, the crash page is gone.
        since = nav.log_length(self.site)
        screen.click(screen.logo_centre())
        nav.wait_for_new_request(self.site, "/index1.asp", since, TIMEOUT, self.client)
        self.wait_for(LOGO_PAGE, "after-the-loop")
        self.client.check_running("after the loop")


class MusicCrashTest(navigation.NavigationTestCase):
    def test_the_music_plays_again_after_a_crash_and_after_a_repeated_one_when_its_panel_is_chosen(self):
        self.start_on_home_page()
        player = self.screen.music_player_point()
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        self.wait_for_colour(player, navigation.MUSIC_MOVIE_COLOUR, "music", "the music movie")

        # The stage's page is published again: the music comes back by itself.
        kill_renderers(self, self.client)
        support.wait_until(lambda: self.client.check_running("the crash") or STAGE_AGAIN_LOG in self.client.output(),
                           TIMEOUT, "the stage published again")
        self.wait_for_colour(player, navigation.MUSIC_MOVIE_COLOUR, "music-back", "the music movie after the crash")

        # Soon again: the player fails; choosing 网络音乐 brings it back.
        kill_renderers(self, self.client)
        support.wait_until(lambda: self.client.check_running("the second crash") or
                           "could not be loaded" in self.client.output(), TIMEOUT, "the music player to fail")
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        self.wait_for_colour(player, navigation.MUSIC_MOVIE_COLOUR, "music-chosen-again",
                             "the music movie after choosing its panel again")


if __name__ == "__main__":
    unittest.main(verbosity=2)
