#!/usr/bin/env python3
"""The built client as a screen reader sees it: its accessibility tree read through at-spi (Debian's
python3-pyatspi), on a session bus of the test's own (dbus-run-session; the a11y bus is started
from it), with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 as a screen reader's desktop would switch Qt's
bridge on.

MainWindow: names and roles of the controls, the toolbar's 13 entries, the
category menu's 6 groups with their 35 items, and the focus as
the keyboard moves it. UpdateWindow no longer opens on this system (an update it cannot carry
out is told, not offered), so its label, progress bar and buttons, and AboutWindow's texts, are
checked in process by tests/platform/keyboard_access_gui_test.cpp. Each window's tree is written to $QM_BINARY_DIR/e2e-screenshots/accessibility-*.txt."""
import os
import shutil
import sys

# Debian's python3 holds pyatspi; the test runs under it on a session bus of its own.
if os.environ.get("QM_A11Y_SESSION") != "1":
    if shutil.which("dbus-run-session") is None or not os.path.exists("/usr/bin/python3"):
        sys.exit("missing dbus-run-session or /usr/bin/python3 (scripts/bootstrap.sh installs them)")
    os.environ["QM_A11Y_SESSION"] = "1"
    os.execvp("dbus-run-session", ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__)]
              + sys.argv[1:])

import shutil  # noqa: E402,F811
import time  # noqa: E402
import unittest  # noqa: E402
from pathlib import Path  # noqa: E402

import pyatspi  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent))
import navigation_support as nav  # noqa: E402
import startup_support as ss  # noqa: E402
import support  # noqa: E402

A11Y_TIMEOUT = 60.0

TOOLBAR_NAMES = [c.strip() if c else None for c in nav.TOOLBAR_CAPTIONS]
CATEGORY_GROUPS = [("天天新闻", 13), ("家长学堂", 4), ("教师之家", 2), ("生财有道", 2), ("我的故事", 6), ("文学小说", 8)]



# ---------------------------------------------------------------------------------------------------
# The tree through at-spi

def children(node):
    found = []
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found.append(child)
    return found


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def role_of(node):
    """The node's at-spi role name; newer at-spi (Debian 13) calls a push button "button"."""
    role = node.getRoleName()
    return "push button" if role == "button" else role


def walk(node, depth=0, limit=40):
    """(depth, node) of node and everything under it, down to limit levels."""
    yield depth, node
    if depth < limit:
        for child in children(node):
            yield from walk(child, depth + 1, limit)


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def press(node):
    action = node.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    action.doAction(names.index("press"))


def describe(node):
    line = "%s %r" % (node.getRoleName(), node.name)
    if node.description:
        line += " (%s)" % node.description
    value = value_of(node)
    if value is not None:
        line += " value=%s" % value
    actions = action_names(node)
    if actions:
        line += " actions=%s" % ",".join(actions)
    return line + " [%s]" % " ".join(sorted(states(node)))


def dump(node, path):
    lines = ["  " * depth + describe(each) for depth, each in walk(node)]
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return lines


def find(root, role, name=None):
    """Every node under root with the role name (and name, when given)."""
    return [node for _, node in walk(root) if role_of(node) == role and (name is None or node.name == name)]


def one(root, role, name):
    found = find(root, role, name)
    if len(found) != 1:
        raise AssertionError("%d nodes %s %r in the tree (expected one)" % (len(found), role, name))
    return found[0]


class AccessibilityTest(ss.StartupTestCase):
    def application(self, client):
        def registered():
            client.check_running("waiting for the client on the accessibility bus")
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                try:
                    if app.get_process_id() == client.pid:
                        return app
                except Exception:  # an application that went away meanwhile
                    continue
            return None
        return support.wait_until(registered, A11Y_TIMEOUT, "the client on the accessibility bus", interval=0.5)

    def window(self, app, title):
        def shown():
            frames = [w for w in children(app) if w.name == title and "showing" in states(w)]
            return frames[0] if frames else None
        return support.wait_until(shown, A11Y_TIMEOUT, "the window %r in the accessibility tree" % title, interval=0.5)

    def dump(self, window, name):
        return dump(window, support.SCREENSHOT_DIR / ("accessibility-%s.txt" % name))

    def test_windows_as_a_screen_reader_sees_them(self):
        client = self.start_client(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        app = self.application(client)

        # MainWindow.
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
        main = self.window(app, "Quillmere")
        toolbar = one(main, "tool bar", "频道")
        entries = children(toolbar)
        self.assertEqual([role_of(e) for e in entries],
                         ["separator" if n is None else "push button" for n in TOOLBAR_NAMES])
        self.assertEqual([e.name for e in entries if role_of(e) == "push button"],
                         [n for n in TOOLBAR_NAMES if n is not None], "captions without their padding blanks")
        self.assertEqual(entries[9].description, "网络音乐", "the tip as description")

        menu = one(main, "tree", "分类")
        groups = children(menu)
        # Qt's bridge hands tree items on as table cells, as for its own tree views.
        self.assertEqual([(role_of(g), g.name, g.childCount) for g in groups],
                         [("table cell", name, count) for name, count in CATEGORY_GROUPS])
        items = [item for group in groups for item in children(group)]
        self.assertEqual(len(items), 35)
        self.assertEqual({role_of(i) for i in items}, {"table cell"})
        self.assertEqual([i.name for i in children(groups[0])][:3], ["国内", "国际", "财经"])
        self.assertEqual(children(groups[5])[-1].name, "中外名著")
        self.assertIn("expanded", states(groups[0]))
        self.assertEqual([("expanded" in states(g), "expandable" in states(g)) for g in groups[1:]], [(False, True)] * 5)
        self.assertIn("showing", states(children(groups[0])[0]))
        self.assertNotIn("showing", states(children(groups[1])[0]), "items of a closed group are not shown")

        logo = one(main, "image", "网站标志")
        self.assertIn("press", [a.lower() for a in action_names(logo)])
        for banner in ("广告横幅一", "广告横幅二"):
            self.assertEqual(one(main, "image", banner).childCount, 0)
        self.assertEqual(one(main, "image", "音乐播放器").childCount, 0)
        for link in ("手动安装", "刷新"):
            self.assertIn("press", [a.lower() for a in action_names(one(main, "link", link))])
        self.assertTrue(one(main, "link", "手动安装").description.endswith("/webinstall/SynaLiveSetup_IE.exe"))
        one(main, "label", "第一次会弹出安装界面，请选择“安装”或“手动安装”完成后再点一下“刷新”")
        self.assertEqual(sorted(b.description for b in find(main, "push button", "退出")),
                         ["停止电视，关闭面板", "停止音乐，关闭面板"])
        menu_bar = find(main, "menu bar")[0]
        self.assertEqual([m.name for m in children(menu_bar)], ["文件", "帮助"])

        one(main, "filler", "网页")

        # The focus as the keyboard moves it: the window's first control, the toolbar's first
        # button, the menu and the row the keyboard stands on.
        window_id = self.client_window(client)
        self.display.run("xdotool", "windowfocus", "--sync", window_id, check=True)
        support.wait_until(lambda: "focused" in states(logo), 10, "the logo focused at first")
        self.display.run("xdotool", "key", "Tab", check=True)
        support.wait_until(lambda: "focused" in states(entries[0]), 10, "the toolbar's first button focused")
        self.display.run("xdotool", "key", "Tab", "Down", check=True)
        support.wait_until(lambda: "focused" in states(children(groups[0])[0]), 10, "the item 国内 focused")
        self.assertIn("focused", states(menu))
        self.dump(main, "main-window")

        client.check_running("at the end")

    def client_window(self, client):
        windows = ss.main_windows_of(self.display, client.pid)
        if not windows:
            raise AssertionError("the main window is not on the screen")
        return windows[0]


if __name__ == "__main__":
    unittest.main(verbosity=2)
