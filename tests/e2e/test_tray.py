#!/usr/bin/env python3
"""Tray residence and closing with the built client: a close request (WM_DELETE_WINDOW, as a window
manager sends it for the close box) hides the main window into a real notification area (trayer);
the icon brings it back, its menu opens the About window and ends the client. With no notification
area the close request minimises the window instead, and "退出程序" ends the client.

There is no window manager in the display: windows are mapped as the client asks, and requests
meant for a window manager (minimise) are seen as client messages to the root window."""
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402
import tray_support  # noqa: E402

MAIN_TITLE = "Quillmere"
ABOUT_TITLE = "关于"
BALLOON_LOG = "tray balloon \"Quillmere\""
STILL_RUNNING = "程序仍在运行，图标在通知区域。单击图标打开窗口，右击图标可以退出。"
NO_TRAY_MINIMISED_NOTICE = "没有通知区域，窗口已最小化，程序仍在运行。要退出程序，请选择“文件”菜单中的“退出程序”。"
# The About window's labels, in its client area (no frame without a window manager).
VERSION_LABEL_BOX = (146, 96, 40, 20)
VERSION_CAPTION_BOX = (107, 96, 31, 20)  # "版本："
# 宋体 at 9 points: 6 pixels for a half-width character, 12 for a full-width one. "1.5" is three
# glyphs within three half-width cells; the placeholder "版本号" spans nearly three full-width ones.
MAX_INK_WIDTH_OF_VERSION = 18
MIN_INK_WIDTH_OF_TWO_FULL_WIDTH = 20
INK_THRESHOLD = 160  # grey level: the text is black, anti-aliased, on the light window colour


def ink_columns(png, box):
    """Columns (0-based within box) of the picture that hold dark pixels."""
    x, y, width, height = box
    raw = subprocess.run(["convert", str(png), "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                          "-colorspace", "Gray", "-depth", "8", "gray:-"], capture_output=True, check=True,
                         timeout=60).stdout
    if len(raw) != width * height:
        raise AssertionError("unexpected picture size: %d bytes for %dx%d" % (len(raw), width, height))
    return sorted({index % width for index, value in enumerate(raw) if value < INK_THRESHOLD})


def ink_runs(columns):
    """Groups of adjacent inked columns: one per glyph for glyphs that do not touch."""
    runs = []
    for column in columns:
        if runs and column == runs[-1][-1] + 1:
            runs[-1].append(column)
        else:
            runs.append([column])
    return runs


class TrayTestCase(support.ClientTestCase):
    def mapped(self, window):
        return tray_support.is_viewable(self.display, window)

    def main_window_alive(self, client, window):
        """True when window is still the client's one window titled Quillmere (mapped or not)."""
        titled = {int(found) for found in self.display.find_windows("^%s$" % MAIN_TITLE, visible_only=False)}
        return window in titled and window in tray_support.windows_of(self.display, client.pid, visible_only=False)

    def popup_of(self, client, known):
        return tray_support.popup_of(self.display, client, known)


class TrayResidenceTest(TrayTestCase):
    """One user's session with a notification area: close, restore, About, exit."""

    def setUp(self):
        super().setUp()
        self.trayer = tray_support.Trayer(self.display, self.scratch / "trayer.log")
        self.addCleanup(self.trayer.stop)

    def wait_for_icon(self, client):
        return tray_support.wait_for_docked_icon(self.trayer, client)

    def open_tray_menu_item(self, client, icon, downs, screenshot=None):
        """Right click on the tray icon, then Down downs times and Return in the pop-up menu."""
        menu = tray_support.open_tray_menu(self.display, client, icon)
        if screenshot:
            self.save_screenshot(screenshot, str(menu))
        tray_support.choose_from_menu(self.display, menu, downs)

    def test_close_hides_to_tray_icon_restores_about_opens_hidden_and_exit_ends(self):
        client = self.start_client()
        window = tray_support.settled_window(client, self.site)
        self.assertEqual(self.trayer.icon_of(client.pid), None, "no tray icon while the window is shown")

        # A close request hides the window and puts an icon into the notification area.
        tray_support.send_close_request(self.display, window)
        support.wait_until(lambda: not self.mapped(window), support.DEFAULT_TIMEOUT,
                           "the main window to be unmapped")
        known = tray_support.windows_of(self.display, client.pid)
        icon = self.wait_for_icon(client)
        self.save_screenshot("tray-icon-in-notification-area", str(self.trayer.panel))
        # The first time, a balloon at the icon says that the program goes on running there.
        support.wait_until(lambda: BALLOON_LOG in client.output(), support.DEFAULT_TIMEOUT, "the tray balloon")
        balloon = self.popup_of(client, known)
        self.save_screenshot("tray-balloon", str(balloon))
        self.assertIn(STILL_RUNNING, client.output())
        time.sleep(1)
        client.check_running("hidden in the tray")
        self.assertFalse(self.mapped(window), "the window stays hidden")
        self.assertTrue(self.main_window_alive(client, window), "the same window lives on, hidden")

        # A left click on the icon brings the window back and takes the icon away.
        _, x, y, width, height = icon
        self.display.click(x + width // 2, y + height // 2, button=1)
        support.wait_until(lambda: self.mapped(window), support.DEFAULT_TIMEOUT, "the main window to come back")
        support.wait_until(lambda: self.trayer.icon_of(client.pid) is None, support.DEFAULT_TIMEOUT,
                           "the tray icon to go away")

        # The next close request hides it again: the round trip can be repeated.
        tray_support.send_close_request(self.display, window)
        support.wait_until(lambda: not self.mapped(window), support.DEFAULT_TIMEOUT,
                           "the main window to be unmapped again")
        icon = self.wait_for_icon(client)
        time.sleep(1)
        self.assertEqual(client.output().count(BALLOON_LOG), 1, "the balloon is given once a run")

        # Tray menu "关于" (Vantry, separator, 关于, 退出): the About window, main window hidden.
        self.open_tray_menu_item(client, icon, downs=2, screenshot="tray-menu")
        about = int(client.wait_for_window(ABOUT_TITLE, timeout=support.DEFAULT_TIMEOUT))
        self.assertFalse(self.mapped(window), "the main window stays hidden while About is open")
        time.sleep(1)  # let it paint
        shot = self.save_screenshot("tray-about-window", str(about))
        # The version label's ink, read from the picture: three narrow glyphs ("1.5"), never the
        # three full-width ones of the placeholder. The caption "版本：" beside it shows what
        # full-width glyphs measure in the same picture.
        caption = ink_columns(shot, VERSION_CAPTION_BOX)
        self.assertGreaterEqual(caption[-1] - caption[0] + 1 if caption else 0, MIN_INK_WIDTH_OF_TWO_FULL_WIDTH,
                                "the caption 版本： is drawn in full-width glyphs; ink columns %s" % caption)
        version = ink_columns(shot, VERSION_LABEL_BOX)
        self.assertEqual(len(ink_runs(version)), 3, "three glyphs in the version label; ink columns %s" % version)
        self.assertLessEqual(version[-1] - version[0] + 1, MAX_INK_WIDTH_OF_VERSION,
                             "the version label holds half-width glyphs (\"1.5\"), not the placeholder; "
                             "ink columns %s" % version)

        tray_support.send_close_request(self.display, about)
        support.wait_until(lambda: not self.display.find_windows("^%s$" % ABOUT_TITLE), support.DEFAULT_TIMEOUT,
                           "the About window to close")
        time.sleep(1)
        client.check_running("after closing the About window")
        self.assertFalse(self.mapped(window), "the main window is still hidden after About closed")
        self.assertIsNotNone(self.trayer.icon_of(client.pid), "the tray icon is still there")

        # Tray menu "退出" ends the client with exit code 0.
        icon = self.wait_for_icon(client)
        self.open_tray_menu_item(client, icon, downs=3)
        self.assertEqual(client.wait_for_exit(timeout=60), 0, client.output_tail())


class NoTrayTest(TrayTestCase):
    """No notification area: closing minimises the window so it can never be lost."""

    def test_close_minimises_without_tray_and_exit_program_ends(self):
        self.assertEqual(tray_support.tray_selection_owner(self.display), 0, "no notification area runs")
        client = self.start_client()
        window = tray_support.settled_window(client, self.site)
        self.assertNotEqual(tray_support.wm_hints_initial_state(self.display, window), "Iconic")

        # The close request minimises the window. With no window manager to act on it, Qt marks the
        # window iconic in its WM_HINTS and the window stays mapped; the client runs on.
        tray_support.send_close_request(self.display, window)
        support.wait_until(lambda: tray_support.wm_hints_initial_state(self.display, window) == "Iconic",
                           support.DEFAULT_TIMEOUT, "the main window to be marked iconic")
        # It says once how to end the program: no session bus here, so in a notice of its own.
        support.wait_until(lambda: NO_TRAY_MINIMISED_NOTICE in client.output(), support.DEFAULT_TIMEOUT,
                           "the notice that the window was minimised")
        time.sleep(2)
        client.check_running("after the close request without a tray")
        self.assertTrue(self.mapped(window), "without a window manager the window stays mapped")
        self.assertTrue(self.main_window_alive(client, window))
        self.save_screenshot("no-tray-after-close-request")

        # A second close request (the window is minimised already) neither hides nor ends anything,
        # and is not told again.
        tray_support.send_close_request(self.display, window)
        time.sleep(2)
        client.check_running("after a second close request")
        self.assertTrue(self.mapped(window))
        self.assertEqual(client.output().count(NO_TRAY_MINIMISED_NOTICE), 1)

        # "退出程序" under "文件" ends the client with exit code 0.
        x, y, _, _ = self.display.window_geometry(str(window))
        known = tray_support.windows_of(self.display, client.pid)
        self.display.click(x + 16, y + 10)  # "文件", the first title of the menu bar
        menu = self.popup_of(client, known)
        menu_x, menu_y, menu_width, menu_height = self.display.window_geometry(str(menu))
        self.save_screenshot("file-menu-open")
        self.display.click(menu_x + menu_width // 2, menu_y + menu_height // 2)  # its only item
        self.assertEqual(client.wait_for_exit(timeout=60), 0, client.output_tail())


if __name__ == "__main__":
    unittest.main(verbosity=2)
