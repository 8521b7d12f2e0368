#!/usr/bin/env python3
"""The built client driven by the keyboard alone (xdotool key, real key events through the X
server): from the start, Tab to the channel toolbar, the arrows to "网络音乐" and Enter; Tab to the
category roll-up menu, open a group and two of its items; Tab on to the music panel's "退出" and
Space; then the logo, and the main browser's page in and out by Shift+Tab and Tab. The fixture site must see the same requests as for
the clicks of test_navigation.py."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import navigation_support as nav  # noqa: E402
import support  # noqa: E402

REQUEST_TIMEOUT = 60.0
BROWSER_ICON = "/favicon.ico"


class KeyboardNavigationTest(support.ClientTestCase):
    def keys(self, *names):
        """Keys pressed and released one after another, where the keyboard focus of the display is."""
        self.display.run("xdotool", "key", "--delay", "120", *names, check=True)

    def keys_and_expect(self, keys, paths, what):
        """Presses keys and waits for each of paths to be requested after them; the first page
        requested must be one of paths (pages of two views load in either order), so a key that
        did something else first is caught."""
        since = nav.log_length(self.site)
        self.keys(*keys)
        for path in paths:
            fresh = nav.wait_for_new_request(self.site, path, since, REQUEST_TIMEOUT, self.client)
        pages = [p for p in fresh if p != BROWSER_ICON]
        self.assertIn(pages[0], paths, "%s: the first request after the keys" % what)
        return fresh

    def test_toolbar_category_menu_panel_and_logo_by_keyboard_alone(self):
        self.client = self.start_client()
        self.client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=self.client)
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        window = self.client.wait_for_window("Quillmere")
        # The X input focus on the main window (there is no window manager to give it); the window
        # then focuses its first control, the logo, without showing a frame.
        self.display.run("xdotool", "windowfocus", "--sync", window, check=True)

        # Tab: the toolbar's first button; seven steps right, over a separator, to "网络音乐".
        self.keys_and_expect(["Tab"] + ["Right"] * 7 + ["Return"],
                             ["/mp3/Music.htm", "/tv/PPLive1.htm", "/mp3/mp3.swf"], "toolbar 网络音乐")
        self.save_screenshot("keyboard-toolbar-focus")

        # Tab: the roll-up menu, on the open group's bar (天天新闻). End, Up: the bar of 我的故事;
        # Enter opens the group and requests nothing.
        since = nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        self.keys("Tab", "End", "Up", "Return")
        self.save_screenshot("keyboard-category-menu-group")
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        self.assertEqual([p for p in self.site.paths()[since:] if p != BROWSER_ICON], [],
                         "opening a group requests nothing")
        # Six rows down: its last item 成人故事; then five up: its first, 幽默故事, pressed with Space.
        self.keys_and_expect(["Down"] * 6 + ["Return"], ["/List1.asp?So=9&AS=27"], "item 成人故事")
        self.keys_and_expect(["Up"] * 5 + ["space"], ["/List1.asp?So=9&AS=22"], "item 幽默故事")

        # The music panel covers the main browser, which is then no stop: Tab goes on to "隐藏",
        # then "退出", which stops the music and hides the panel. The focus then goes round to the
        # window's first control, the logo, which goes home.
        self.keys_and_expect(["Tab", "Tab", "space"], ["/mp3/Music1.htm", "/mp3/mp31.swf"], "music panel 退出")
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        self.keys_and_expect(["Return"], ["/index1.asp"], "the logo")

        # Shift+Tab from the logo goes round to the main browser's page, onto its last link (the
        # fixture's pages have one, to /linked.htm).
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        self.keys_and_expect(["shift+Tab", "Return"], ["/linked.htm"], "the page's link, by Shift+Tab")
        # In the new page Tab goes to its link, and from there out of the page, round to the logo.
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        self.keys_and_expect(["Tab", "Tab", "Return"], ["/index1.asp"], "out of the page by Tab, the logo")
        self.client.check_running("after the keys")


if __name__ == "__main__":
    unittest.main(verbosity=2)
