#!/usr/bin/env python3
"""The built client as a screen reader sees it: its accessibility tree read through at-spi (Debian's
python3-pyatspi), on a session bus of the test's own (dbus-run-session; the a11y bus is started
from it), with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 as a screen reader's desktop would switch Qt's
bridge on.

MainWindow: names and roles of the controls, the toolbar's 13 entries, the category menu's 6 groups
with their 35 items, the home page's content, and the focus moves that Tab and the arrow keys make, as the events a screen
reader hears. AboutWindow: opened by the menu item 关于我们 pressed through at-spi (as a screen
reader's "activate" does), its texts, and Esc closing it.

UpdateWindow is not shown by the full client on this system: a build that cannot run the Windows
installer only tells the user about a new version (tests/e2e/test_update.py). So its tree is read
from tests/support/update_window_stage.cpp, a small program of the client's own sources that opens
UpdateWindow the way the update check does (the real Qt runtime, the declared form, the client's
handlers) with a stand-in download at 2 of 3 bytes, so the bar's value is the timer handler's 67.

Each window's tree is written to $QM_BINARY_DIR/e2e-screenshots/accessibility-*.txt."""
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
import subprocess  # noqa: E402
import unittest  # noqa: E402
from pathlib import Path  # noqa: E402

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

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
        named = [role_of(node) for _, node in walk(root) if node.name == name]
        raise AssertionError("%d nodes %s %r in the tree (expected one; so named: %s)" % (len(found), role, name, named))
    return found[0]


class EventLog:
    """The at-spi events of the given types that reach the bus, as (type, role, name, detail1). They
    are delivered while GLib's main context runs, which wait_for does."""

    def __init__(self, *types):
        self.types = types
        self.events = []
        pyatspi.Registry.registerEventListener(self._record, *types)

    def _record(self, event):
        try:
            self.events.append((event.type, role_of(event.source), event.source.name, event.detail1))
        except Exception:  # a source that went away meanwhile
            self.events.append((event.type, None, None, event.detail1))

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait_for(self, matches, timeout, what):
        def seen():
            self.pump()
            return next((e for e in self.events if matches(e)), None)
        return support.wait_until(seen, timeout, what, interval=0.1)

    def focus_gains(self):
        """(role, name) of every object that announced it took the focus, in order."""
        self.pump()
        return [(role, name) for kind, role, name, detail in self.events
                if kind.startswith("object:state-changed:focused") and detail == 1]

    def close(self):
        pyatspi.Registry.deregisterEventListener(self._record, *self.types)


def subsequence(wanted, seen):
    """Whether wanted appears in seen in this order (other items may come between)."""
    rest = iter(seen)
    return all(any(item == w for item in rest) for w in wanted)




class UpdateWindowStage:
    """tests/support/update_window_stage.cpp run on the test's display and accessibility bus."""

    def __init__(self, scratch, display):
        executable = os.environ.get("QM_UPDATE_WINDOW_STAGE", "")
        if not executable or not os.path.isfile(executable):
            raise AssertionError("QM_UPDATE_WINDOW_STAGE=%r: build the target qm_update_window_stage" % executable)
        env = dict(os.environ)
        env.update(display.env())
        env.update({"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "HOME": str(scratch), "XDG_RUNTIME_DIR": str(scratch)})
        self.output_path = scratch / "update-window-stage.log"
        with open(self.output_path, "wb") as output:
            self.process = subprocess.Popen([executable], cwd=scratch, env=env, stdout=output,
                                            stderr=subprocess.STDOUT, start_new_session=True)

    @property
    def pid(self):
        return self.process.pid

    def check_running(self, doing):
        if self.process.poll() is not None:
            raise AssertionError("the UpdateWindow program ended (code %s) %s:\n%s" % (
                self.process.returncode, doing, self.output_path.read_text(errors="replace")))

    def stop(self):
        support.kill_tree(self.process)


class AccessibilityTest(ss.StartupTestCase):
    def application(self, program):
        def registered():
            program.check_running("waiting for it on the accessibility bus")
            desktop = pyatspi.Registry.getDesktop(0)
            for app in children(desktop):
                try:
                    if app.get_process_id() == program.pid:
                        return app
                except Exception:  # an application that went away meanwhile
                    continue
            return None
        return support.wait_until(registered, A11Y_TIMEOUT, "the program on the accessibility bus", interval=0.5)

    def window(self, app, title):
        def shown():
            frames = [w for w in children(app) if w.name == title and "showing" in states(w)]
            return frames[0] if frames else None
        return support.wait_until(shown, A11Y_TIMEOUT, "the window %r in the accessibility tree" % title, interval=0.5)

    def dump(self, window, name):
        return dump(window, support.SCREENSHOT_DIR / ("accessibility-%s.txt" % name))

    def events(self, *types):
        log = EventLog(*types)
        self.addCleanup(log.close)
        return log

    def test_main_and_about_windows_as_a_screen_reader_sees_them(self):
        client = self.start_client(env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        app = self.application(client)
        events = self.events("object:state-changed:focused", "window:activate")

        # MainWindow.
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
        main = self.window(app, "Quillmere")
        self.assertEqual(role_of(main), "frame", "a main window, not a nameless pane")
        # The program's windows only: the engine's offscreen windows (one behind each web view) are
        # nothing a screen reader could show the user.
        frames = [(role_of(w), w.name) for w in children(app)]
        self.assertEqual([f for f in frames if f[1] in ("", "Offscreen")], [], "the program's windows: %s" % frames)
        self.assertNotIn("modal", states(main))
        toolbar = one(main, "tool bar", "频道")
        entries = children(toolbar)
        self.assertEqual([role_of(e) for e in entries],
                         ["separator" if n is None else "push button" for n in TOOLBAR_NAMES])
        self.assertEqual([e.name for e in entries if role_of(e) == "push button"],
                         [n for n in TOOLBAR_NAMES if n is not None], "captions without their padding blanks")
        self.assertEqual(entries[9].description, "网络音乐", "the tip as description")

        # The roll-up menu's groups and items are read as menu items (Qt's bridge hands tree items
        # on as table cells, as for its own tree views); the menu as a whole keeps the keys of a tree.
        menu = one(main, "tree", "分类")
        groups = children(menu)
        self.assertEqual([(role_of(g), g.name, g.childCount) for g in groups],
                         [("menu item", name, count) for name, count in CATEGORY_GROUPS])
        items = [item for group in groups for item in children(group)]
        self.assertEqual(len(items), 35)
        self.assertEqual({role_of(i) for i in items}, {"menu item"})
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

        # The page itself: its title and its content, link included, as the engine hands them on.
        browser = one(main, "filler", "网页")

        def page_read():
            documents = [d for d in find(browser, "document web") if d.name == "/Index1.asp"]
            return documents and find(documents[0], "link", "link")
        support.wait_until(page_read, A11Y_TIMEOUT, "the home page's content in the tree", interval=0.5)

        # Focus moves reach the bus as a screen reader hears them, with the focused object's name:
        # the window's first control, the toolbar's first button, the menu and then the row the
        # keyboard stands on, and the item that Down moves to.
        window_id = self.client_window(client)
        self.display.run("xdotool", "windowfocus", "--sync", window_id, check=True)
        gains = []

        def announced(*wanted):
            def heard():
                gains[:] = events.focus_gains()
                return subsequence(wanted, gains)
            support.wait_until(heard, 10, "the focus announced on %s (heard: %s)" % (list(wanted), gains), interval=0.1)
            events.pump()

        announced(("image", "网站标志"))
        self.display.run("xdotool", "key", "Tab", check=True)
        announced(("image", "网站标志"), ("push button", "发表文章"))
        self.assertIn("focused", states(entries[0]))
        self.display.run("xdotool", "key", "Tab", check=True)
        announced(("push button", "发表文章"), ("tree", "分类"), ("menu item", "天天新闻"))
        self.display.run("xdotool", "key", "Down", check=True)
        announced(("menu item", "天天新闻"), ("menu item", "国内"))
        self.assertIn("focused", states(children(groups[0])[0]))
        self.assertIn("focused", states(menu))
        self.dump(main, "main-window")

        # AboutWindow: the menu item pressed through at-spi, as a screen reader activates it. The
        # press is answered although the window it opens is modal and stays open: a press answered
        # only when that window closed would end here in at-spi's "did not receive a reply".
        help_group = next(m for m in children(menu_bar) if m.name == "帮助")
        press(one(help_group, "menu item", "关于我们"))
        about = self.window(app, "关于")
        self.assertEqual(role_of(about), "dialog")
        self.assertIn("modal", states(about))
        events.wait_for(lambda e: e[0].startswith("window:activate") and e[2] == "关于", A11Y_TIMEOUT,
                        "the About window announced as the active window")
        lines = self.dump(about, "about-window")
        self.assertEqual(one(about, "image", "网站标志").childCount, 0)
        self.assertEqual([n.name for n in find(about, "label")], ["版本：", "1.5", "版权所有 © 2026 Quillmere"],
                         "the version read from MainWindow, never the placeholder:\n" + "\n".join(lines))

        self.display.run("xdotool", "key", "Escape", check=True)
        support.wait_until(lambda: not [w for w in children(app) if w.name == "关于" and "showing" in states(w)],
                           A11Y_TIMEOUT, "the About window gone from the tree", interval=0.5)
        client.check_running("after the About window closed")

    def test_update_window_as_a_screen_reader_sees_it(self):
        stage = UpdateWindowStage(self.scratch, self.display)
        self.addCleanup(stage.stop)
        app = self.application(stage)
        window = self.window(app, ss.UPDATE_WINDOW_TITLE)
        self.assertEqual(role_of(window), "dialog")
        self.assertIn("modal", states(window))

        bar = one(window, "progress bar", "下载进度")
        # The timer runs every second: the bar then shows the handler's whole percent of 2 of 3 bytes.
        support.wait_until(lambda: value_of(bar) == 67, 10, "the bar at 67 (it shows %s)" % value_of(bar))
        value = bar.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue), (0, 100))
        labels = find(window, "label")
        self.assertEqual([label.name.strip() for label in labels], ["检测到最新版本"])
        buttons = find(window, "push button")
        self.assertEqual([b.name for b in buttons], ["升级", "取消"])
        self.dump(window, "update-window")

        # 取消 pressed through at-spi does what its click does: the window closes and the program,
        # whose only window it was, ends.
        press(buttons[1])
        self.assertEqual(stage.process.wait(timeout=30), 0)

    def client_window(self, client):
        windows = ss.main_windows_of(self.display, client.pid)
        if not windows:
            raise AssertionError("the main window is not on the screen")
        return windows[0]


if __name__ == "__main__":
    unittest.main(verbosity=2)
