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


class WaylandDesktopTest(ws.WaylandTestCase):
    def settled_main_view(self, client):
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
        view = self.wait_for_view(client)
        self.assertEqual(view.get("app_id"), ws.APP_ID, "a native Wayland window with the desktop entry's id")
        self.assertEqual(view.get("shell"), "xdg_shell")
        return view

    def close(self, con_id):
        """A close request as the compositor sends it for its close key or button."""
        self.sway.command("[con_id=%d] kill" % con_id)

    def second_start(self, first, token):
        """A second copy started as a launcher does (with an activation token); its message is
        answered with the keyboard; returns once it has ended."""
        second = support.Client(self.scratch, self, self.site.base_url, program_dir=first.program_dir,
                                env=dict(self.env(), XDG_ACTIVATION_TOKEN=token))
        self.addCleanup(second.stop)
        box = support.wait_until(
            lambda: second.check_running("showing its message") or
            next((v for v in self.sway.views_of(second.pid) if v.get("focused")), None),
            support.CLIENT_START_TIMEOUT, "the second copy's message box to have the focus")
        self.assertIn(ALREADY_RUNNING, second.output() + self.message_text(second))
        self.save_screenshot("wayland-already-running")
        subprocess.run(["wtype", "-s", "800", "-k", "Return"], env=dict(self.env()), check=True, timeout=30)
        self.assertEqual(second.wait_for_exit(60), 0, second.output_tail())
        return box

    def message_text(self, client):
        return "".join(line for line in client.output().splitlines() if "message box" in line)

    def launcher_token(self):
        result = subprocess.run([str(ws.activation_token_tool())], env=dict(self.env()), capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def focused_main_view(self, client, con_id):
        view = self.view(client, con_id)
        return view if view and view.get("focused") and view.get("visible") else None

    def test_a_second_start_brings_the_window_from_another_workspace(self):
        first = self.start_client()
        view = self.settled_main_view(first)
        self.assertEqual(view["workspace"], "1")
        self.sway.command("workspace 2")
        support.wait_until(lambda: self.sway.focused_workspace() == "2", support.DEFAULT_TIMEOUT, "workspace 2")
        self.assertFalse(self.view(first, view["id"]).get("visible"), "the window is behind another workspace")

        self.second_start(first, self.launcher_token())
        support.wait_until(lambda: self.focused_main_view(first, view["id"]), support.DEFAULT_TIMEOUT,
                           "the running window to be focused on its workspace")
        self.assertEqual(self.sway.focused_workspace(), "1")
        self.assertIn("xdg-activation with the launcher's token", first.output())
        self.save_screenshot("wayland-second-start-raised")


if __name__ == "__main__":
    unittest.main(verbosity=2)
