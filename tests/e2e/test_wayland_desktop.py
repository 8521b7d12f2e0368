#!/usr/bin/env python3
"""The client as a native Wayland program under a headless sway, as on a desktop Debian ships
with Wayland: a second start brings the running window forward (xdg-activation with the launcher's
token) from another workspace and from the tray; the tray is a StatusNotifierItem (waybar) whose
menu the desktop draws from DBusMenu, and no window of the client's own appears for it; without a
tray host a close keeps the window and says how to end the program (mako shows it), and a tray
host that starts later takes the next close."""
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402
import wayland_support as ws  # noqa: E402

MAIN_TITLE = "Quillmere"
ALREADY_RUNNING = "程序已经运行！"
ABOUT_TITLE = "关于"
TRAY_MENU_ITEMS = ["Vantry", "关于", "退出"]
NO_TRAY_KEPT = "没有通知区域，关闭窗口不会结束程序，窗口保留在屏幕上。要退出程序，请选择“文件”菜单中的“退出程序”。"


def sway_version():
    """sway's version as numbers, (1, 7) for "sway version 1.7"."""
    words = subprocess.run(["sway", "--version"], capture_output=True, text=True).stdout.split()
    numbers = words[-1].split("-")[0].split(".") if words else []
    return tuple(int(n) for n in numbers if n.isdigit())


class WaylandDesktopTest(ws.WaylandTestCase):
    def settled_main_view(self, client):
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
        view = self.wait_for_view(client)
        self.assertEqual(view.get("app_id"), ws.APP_ID, "a native Wayland window with the desktop entry's id")
        self.assertEqual(view.get("shell"), "xdg_shell")
        self.assertNotIn("the title bar is the program's own", client.output(),
                         "sway draws the title bar; the window adds none")
        return view

    def close(self, con_id):
        """A close request as the compositor sends it for its close key or button."""
        self.sway.command("[con_id=%d] kill" % con_id)

    def second_start(self, first, token):
        """A second copy started as a launcher does (with an activation token); its message is
        answered with the keyboard; returns the copy once it has ended."""
        second = support.Client(self.scratch, self, self.site.base_url, program_dir=first.program_dir,
                                env=dict(self.env(), XDG_ACTIVATION_TOKEN=token))
        self.addCleanup(second.stop)
        support.wait_until(
            lambda: second.check_running("showing its message") or
            next((v for v in self.sway.views_of(second.pid) if v.get("focused")), None),
            support.CLIENT_START_TIMEOUT, "the second copy's message box to have the focus")
        self.assertIn(ALREADY_RUNNING, second.output() + self.message_text(second))
        self.save_screenshot("wayland-already-running")
        subprocess.run(["wtype", "-s", "800", "-k", "Return"], env=dict(self.env()), check=True, timeout=30)
        self.assertEqual(second.wait_for_exit(60), 0, second.output_tail())
        return second

    def message_text(self, client):
        return "".join(line for line in client.output().splitlines() if "message box" in line)

    def launcher_token(self):
        """A token the compositor gave a launcher, which stays connected while the test runs."""
        launcher = subprocess.Popen([str(ws.activation_token_tool())], env=dict(self.env()), stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(launcher.wait, 10)
        self.addCleanup(launcher.stdin.close)
        token = launcher.stdout.readline().strip()
        self.assertTrue(token, "no token: %s" % (launcher.poll() is not None and launcher.stderr.read()))
        return token

    def focused_main_view(self, client, con_id):
        view = self.view(client, con_id)
        return view if view and view.get("focused") and view.get("visible") else None

    def test_a_second_start_brings_the_window_from_another_workspace(self):
        # Known and open: sway 1.10 (Debian 13) receives the running copy's xdg-activation request
        # with a token given for the user's answer and still does not focus the window; sway 1.7
        # (Debian 12) does. Until that is understood the case runs where it holds.
        if sway_version() >= (1, 10):
            self.skipTest("sway %s does not focus the window on its activation request (open)" %
                          ".".join(map(str, sway_version())))
        first = self.start_client()
        view = self.settled_main_view(first)
        self.assertEqual(view["workspace"], "1")
        self.sway.command("workspace 2")
        support.wait_until(lambda: self.sway.focused_workspace() == "2", support.DEFAULT_TIMEOUT, "workspace 2")
        self.assertFalse(self.view(first, view["id"]).get("visible"), "the window is behind another workspace")

        second = self.second_start(first, self.launcher_token())
        try:
            support.wait_until(lambda: self.focused_main_view(first, view["id"]), support.DEFAULT_TIMEOUT,
                               "the running window to be focused on its workspace")
        except support.WaitTimeout as timeout:
            raise AssertionError("%s\nthe running copy's log:\n%s\nthe refused copy's log:\n%s"
                                 % (timeout, first.output_tail(8), second.output_tail(8))) from None
        self.assertEqual(self.sway.focused_workspace(), "1")
        self.assertIn("xdg-activation with the token it was given", first.output(),
                      "the refused copy passed on the leave of the user's answer")
        self.save_screenshot("wayland-second-start-raised")


    # The tray as waybar hosts it.

    def start_waybar(self):
        waybar = ws.Waybar(self.scratch, self.sway, self.bus)
        self.addCleanup(waybar.stop)
        return waybar

    def client_item(self, waybar, client):
        """The client's StatusNotifierItem (service, path) once the watcher has it: the item whose
        service's connection is the client's process."""
        def registered():
            client.check_running("waiting for the tray item")
            for item in waybar.items():
                service, _, path = item.partition("/")
                if self.bus.process_of(service) == client.pid:
                    return service, "/" + (path or "StatusNotifierItem")
            return None
        return support.wait_until(registered, support.DEFAULT_TIMEOUT, "the client's tray item at the watcher")

    def menu_path(self, service, path):
        return self.bus.property(service, path, "org.kde.StatusNotifierItem", "Menu")

    def menu_entries(self, service, menu_path):
        """{label: id} of the top level of a DBusMenu, separators left out."""
        _, layout = self.bus.call(service, menu_path, "com.canonical.dbusmenu", "GetLayout", "iias", 0, -1, 0)
        entries = {}
        for child in layout[2]:
            ident, properties = child["data"][0], child["data"][1]
            if properties.get("type", {}).get("data") != "separator" and "label" in properties:
                entries[properties["label"]["data"]] = ident
        return entries

    def click_menu_entry(self, service, menu_path, ident):
        """What a tray host sends when the user chooses an entry of the menu it draws."""
        self.bus.call(service, menu_path, "com.canonical.dbusmenu", "Event", "isvu", ident, "clicked", "s", "", 0)

    def test_the_tray_menu_is_drawn_by_the_host_and_a_second_start_brings_the_window_from_the_tray(self):
        waybar = self.start_waybar()
        client = self.start_client()
        view = self.settled_main_view(client)
        self.close(view["id"])
        support.wait_until(lambda: not self.sway.views_of(client.pid), support.DEFAULT_TIMEOUT,
                           "the window to go to the tray")
        service, path = self.client_item(waybar, client)
        menu_path = self.menu_path(service, path)
        self.assertNotEqual(menu_path, "/NO_DBUSMENU", "the item offers its menu over DBusMenu")
        entries = support.wait_until(lambda: self.menu_entries(service, menu_path) or None, support.DEFAULT_TIMEOUT,
                                     "the tray menu's entries over DBusMenu")
        self.assertEqual(list(entries), TRAY_MENU_ITEMS)
        self.save_screenshot("wayland-tray-item")

        # A host that asks the item for its menu all the same gets no window of the client's own;
        # the entry chosen in the host's menu runs its handler (关于 opens the About window).
        self.bus.call(service, path, "org.kde.StatusNotifierItem", "ContextMenu", "ii", 1200, 1000)
        self.click_menu_entry(service, menu_path, entries["关于"])
        about = self.wait_for_view(client, ABOUT_TITLE, timeout=support.DEFAULT_TIMEOUT)
        self.assertEqual([v.get("name") for v in self.sway.views_of(client.pid)], [ABOUT_TITLE],
                         "no window for the menu, the main window still in the tray")
        self.save_screenshot("wayland-tray-about", about)
        self.close(about["id"])
        support.wait_until(lambda: not self.sway.views_of(client.pid), support.DEFAULT_TIMEOUT,
                           "the About window to close")

        # A second start brings the window back from the tray, focused.
        self.second_start(client, self.launcher_token())
        main = self.wait_for_view(client, timeout=support.DEFAULT_TIMEOUT)
        support.wait_until(lambda: self.focused_main_view(client, main["id"]), support.DEFAULT_TIMEOUT,
                           "the window back from the tray and focused")
        self.save_screenshot("wayland-back-from-tray", main)

        # 退出 in the host's menu ends the client.
        self.close(main["id"])
        support.wait_until(lambda: not self.sway.views_of(client.pid), support.DEFAULT_TIMEOUT,
                           "the window to go to the tray again")
        service, path = self.client_item(waybar, client)
        menu_path = self.menu_path(service, path)
        self.click_menu_entry(service, menu_path, self.menu_entries(service, menu_path)["退出"])
        self.assertEqual(client.wait_for_exit(60), 0, client.output_tail())

    def test_without_a_tray_host_a_close_keeps_the_window_and_says_how_to_end_until_a_host_starts(self):
        self.assertEqual(self.bus.owner("org.kde.StatusNotifierWatcher"), "", "no tray host runs")
        mako = ws.Mako(self.scratch, self.sway, self.bus)
        self.addCleanup(mako.stop)
        client = self.start_client()
        view = self.settled_main_view(client)
        self.close(view["id"])
        support.wait_until(lambda: (MAIN_TITLE, NO_TRAY_KEPT) in mako.notifications(), support.DEFAULT_TIMEOUT,
                           "the notification that says how to end the program")
        kept = self.view(client, view["id"])
        self.assertIsNotNone(kept, "the window is kept")
        self.assertTrue(kept.get("visible"))
        self.save_screenshot("wayland-no-tray-notification")

        # A tray host that starts later takes the next close.
        waybar = self.start_waybar()
        self.close(view["id"])
        support.wait_until(lambda: not self.sway.views_of(client.pid), support.DEFAULT_TIMEOUT,
                           "the window to go to the tray that came")
        self.client_item(waybar, client)
        client.check_running("in the tray")


if __name__ == "__main__":
    unittest.main(verbosity=2)
