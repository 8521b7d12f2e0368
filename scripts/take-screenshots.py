#!/usr/bin/env python3
"""Takes the README's pictures of the real client on the demo site, each on a virtual display of its
own (Xvfb), and writes them to docs/:

    main-window.png    the home page with the banners playing
    category-menu.png  the category menu opened on another group, with a list page
    music-panel.png    the music panel playing
    tv-panel.png       the web-TV panel playing
    tray-menu.png      the window in the notification area and the tray menu
    about-window.png   the About window
    update-window.png  the update offer downloading, with its progress bar
    find-bar.png       the find bar (Ctrl+F) under the home page, its matches counted
    download.png       a chapter saved from a book's page: the notice in the status bar
    two-downloads.png  two books' ZIP files downloading at once from a fiction class page: the
                       status bar's line for both, their joint progress and 取消…
    editing-menu.png   the editing menu of the home page's login box, a name typed and selected

Every picture is checked before it is kept: a picture of one colour (or close to it) fails the run,
so an empty window is never written over a good picture. Build first (cmake --build build); the
script uses build/bin/quillmere and build/demo-media.

Usage: scripts/take-screenshots.py [--build DIR] [--out DIR] [NAME ...]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]
parser = argparse.ArgumentParser()
parser.add_argument("--build", default=str(SOURCE / "build"))
parser.add_argument("--out", default=str(SOURCE / "docs"))
parser.add_argument("names", nargs="*")
ARGS = parser.parse_args()
os.environ.setdefault("QM_BINARY_DIR", str(Path(ARGS.build).resolve()))
os.environ.setdefault("QM_CLIENT", str(Path(ARGS.build).resolve() / "bin" / "quillmere"))
if os.geteuid() == 0:
    os.environ.setdefault("QTWEBENGINE_DISABLE_SANDBOX", "1")
sys.path.insert(0, str(SOURCE / "tests" / "e2e"))
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402
import startup_support as ss  # noqa: E402
import support  # noqa: E402
import tray_support  # noqa: E402

MIN_COLOURS = 32          # a real picture of the client has far more; a blank one has one or two
SETTLE = 6.0              # seconds for movies and pages to paint after their requests
UPDATE_INSTALLER_RATE = 8 * 1024
FIND_TEXT = "柳溪"        # the town's name: on the home page many times over
DOWNLOAD_QUESTION_TITLE = "下载文件"  # asked for each further download of a page load


def colour_count(png):
    result = subprocess.run(["identify", "-format", "%k", str(png)], capture_output=True, text=True, timeout=60)
    return int(result.stdout.strip() or 0)


class Session:
    """One display, one demo site and one client, stopped together."""

    def __init__(self, scratch, update_dir=None, tray=False):
        self.scratch = scratch
        self.display = support.Display()
        self.trayer = tray_support.Trayer(self.display, scratch / "trayer.log") if tray else None
        self.site = demo.DemoSite(scratch / "site-data", scratch / "site-requests.jsonl",
                                  extra_args=["--update", str(update_dir), "--installer-rate",
                                              str(UPDATE_INSTALLER_RATE)] if update_dir else [])
        env = {"QUILLMERE_TRUST_ANCHORS": str(update_dir / "keys" / "ca.pem")} if update_dir else {}
        self.client = support.Client(scratch, self.display, self.site.base_url, env=env)

    def main_window(self):
        self.client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=self.client)
        nav.wait_for_quiet_log(self.site, timeout=60)
        time.sleep(SETTLE)
        window = self.client.wait_for_window("Quillmere")
        picture = nav.Picture(self.display.screenshot(self.scratch / "layout.png", window))
        screen = demo.DemoWindow(self.display, window, picture)
        screen.wait_for_banners()
        return window, screen

    def stop(self):
        for part in (self.client, self.site, self.trayer, self.display):
            if part is not None:
                part.stop()


def shot_main_window(session, path):
    window, _ = session.main_window()
    return session.display.screenshot(path, window)


def shot_category_menu(session, path):
    window, screen = session.main_window()
    since = nav.log_length(session.site)
    home = screen.browser_signature()
    screen.click(screen.category_bar_centre(4, open_group=0))
    screen.click(screen.category_item_centre(1, open_group=4))
    nav.wait_for_new_request(session.site, "/List1.asp?So=9&AS=23", since, 60, session.client)
    screen.wait_for_new_page(home)
    return session.display.screenshot(path, window)


def shot_panel(caption, first_request):
    def shoot(session, path):
        window, screen = session.main_window()
        since = nav.log_length(session.site)
        screen.click(screen.toolbar_button(caption))
        nav.wait_for_new_request(session.site, first_request, since, 60, session.client)
        time.sleep(SETTLE)
        return session.display.screenshot(path, window)
    return shoot


def shot_tray_menu(session, path):
    window, _ = session.main_window()
    tray_support.send_close_request(session.display, window)
    icon = support.wait_until(lambda: session.trayer.icon_of(session.client.pid), 30, "the tray icon")
    time.sleep(1)
    icon = session.trayer.icon_of(session.client.pid)
    _, x, y, width, height = icon
    session.display.click(x + width // 2, y + height // 2, button=3)
    time.sleep(1.5)
    # The bottom right of the 1280 x 1024 screen: the menu above the notification area.
    return crop_root(session, path, 1280 - 240, 1024 - 110, 240, 110)


def crop_root(session, path, left, top, width, height):
    whole = session.display.screenshot(session.scratch / "whole.png")
    subprocess.run(["convert", str(whole), "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage", str(path)],
                   check=True, timeout=60)
    return path


def shot_about(session, path):
    window, screen = session.main_window()
    screen.choose_menu_item(nav.Picture(session.display.screenshot(session.scratch / "menu.png", window)), 1, 2)
    about = session.client.wait_for_window("关于", timeout=30)
    time.sleep(1.5)
    return session.display.screenshot(path, about)


def shot_update(session, path):
    title = "^%s$" % ss.UPDATE_WINDOW_TITLE
    update = support.wait_until(lambda: (session.display.find_windows(title) or [None])[0],
                                support.CLIENT_START_TIMEOUT, "the update window")
    time.sleep(1)
    x, y, _, _ = session.display.window_geometry(update)
    session.display.click(x + 57 + 40, y + 70 + 16)     # "升级"
    session.site.wait_for_request("/setup.exe", timeout=60, client=session.client)
    time.sleep(4)   # a few ticks of the progress bar into the slow download
    return session.display.screenshot(path, update)


def shot_find_bar(session, path):
    window, screen = session.main_window()
    # Under bare Xvfb the keys go to the window under the pointer: it rests on the page.
    session.display.run("xdotool", "mousemove", *map(str, screen.page_point(300, 300)), check=True)
    session.display.run("xdotool", "key", "ctrl+f", check=True)
    time.sleep(1)
    session.display.run("xdotool", "type", "--delay", "200", FIND_TEXT, check=True)
    session.display.run("xdotool", "key", "Return", check=True)
    time.sleep(2)
    return session.display.screenshot(path, window)


def shot_download(session, path):
    window, screen = session.main_window()
    screen.open_first_fiction_book(session.site, session.client)
    picture = nav.Picture(session.display.screenshot(session.scratch / "book.png", window))
    screen.click(screen.first_download_button(picture))
    support.wait_until(lambda: "status bar: 已下载" in session.client.output(), 60, "the download's notice")
    time.sleep(1)
    return session.display.screenshot(path, window)


def status_bar_lines(session):
    """What the status bar's download line said, in order (the client logs each change of the
    number of running downloads and each finished one)."""
    return [line.split("status bar: ", 1)[1] for line in session.client.output().splitlines() if "status bar: " in line]


def wait_for_status_bar(session, start):
    support.wait_until(lambda: any(line.startswith(start) for line in status_bar_lines(session)), 60,
                       "the status bar to say %r (it said: %s)" % (start, status_bar_lines(session)))


def shot_two_downloads(session, path):
    window, screen = session.main_window()
    screen.open_fiction_class(session.site, session.client)
    picture = nav.Picture(session.display.screenshot(session.scratch / "class.png", window))
    buttons = screen.buttons_of_colour(picture, demo.BOOK_BUTTON_COLOUR)
    if len(buttons) < 2:
        raise AssertionError("%d 下载全书 buttons in %s" % (len(buttons), picture.path))
    # The page's first download starts unasked; the second is saved only when the user says so.
    screen.click(buttons[0])
    wait_for_status_bar(session, "正在下载")
    screen.click(buttons[1])
    ss.answer_message_box(session.display, session.client.pid, DOWNLOAD_QUESTION_TITLE, key="alt+s", timeout=60)
    wait_for_status_bar(session, "正在下载 2 个文件")
    time.sleep(1)   # for the status bar to paint the line
    taken = session.display.screenshot(path, window)
    # The site sends the archives slowly; had either ended before the picture, it would show less.
    finished = [line for line in status_bar_lines(session) if not line.startswith("正在下载")]
    if finished:
        raise AssertionError("a download ended before the picture: %s" % finished)
    return taken


def shot_editing_menu(session, path):
    window, screen = session.main_window()
    screen.type_into_page(demo.HOME_LOGIN_FIELD, ("type", "liuxi"), ("key", "ctrl+a"))
    x, y = screen.page_point(*demo.HOME_LOGIN_FIELD)
    session.display.click(x, y, button=3)
    time.sleep(1.5)
    # The menu is a window of its own; the picture is cut from the screen with it.
    return session.display.screenshot(path, window)


def make_update_dir(scratch):
    update_dir = scratch / "update"
    subprocess.run(["bash", str(SOURCE / "tests" / "support" / "make_signed_installer.sh"), str(update_dir / "keys")],
                   check=True, capture_output=True, timeout=300)
    padded = update_dir / "padded.exe"
    padded.write_bytes((update_dir / "keys" / "unsigned.exe").read_bytes() + os.urandom(256 * 1024))
    subprocess.run(["osslsigncode", "sign", "-certs", str(update_dir / "keys" / "signing.pem"),
                    "-key", str(update_dir / "keys" / "signing.key"), "-h", "sha256", "-n", "Quillmere Setup",
                    "-in", str(padded), "-out", str(update_dir / "setup.exe")], check=True, capture_output=True)
    support.write_update_info(update_dir, version="1.6")
    return update_dir


SHOTS = {
    "main-window": (shot_main_window, {}),
    "category-menu": (shot_category_menu, {}),
    "music-panel": (shot_panel("网络音乐", "/mp3/mp3.swf"), {}),
    "tv-panel": (shot_panel("网络电视", "/tv/liuxi-tv.webm"), {}),
    "tray-menu": (shot_tray_menu, {"tray": True}),
    "about-window": (shot_about, {}),
    "update-window": (shot_update, {"update": True}),
    "find-bar": (shot_find_bar, {}),
    "download": (shot_download, {}),
    "two-downloads": (shot_two_downloads, {}),
    "editing-menu": (shot_editing_menu, {}),
}


def main():
    out = Path(ARGS.out)
    out.mkdir(parents=True, exist_ok=True)
    names = ARGS.names or list(SHOTS)
    failed = []
    for name in names:
        shoot, options = SHOTS[name]
        scratch = Path(tempfile.mkdtemp(prefix="qm-shot-"))
        session = None
        try:
            update_dir = make_update_dir(scratch) if options.get("update") else None
            session = Session(scratch, update_dir=update_dir, tray=options.get("tray", False))
            raw = shoot(session, scratch / ("%s.png" % name))
            colours = colour_count(raw)
            if colours < MIN_COLOURS:
                raise AssertionError("the picture has only %d colours: blank?" % colours)
            target = out / ("%s.png" % name)
            # A palette of 256 colours keeps the files small; the pictures are flat interface art.
            subprocess.run(["convert", str(raw), "-strip", "-colors", "256", "PNG8:%s" % target], check=True,
                           timeout=120)
            print("take-screenshots: %s (%d colours, %d bytes)" % (target, colours, target.stat().st_size))
        except Exception as error:  # one failed picture must not stop the others; the run fails at the end
            failed.append(name)
            print("take-screenshots: %s FAILED: %s" % (name, error), file=sys.stderr)
            if session is not None:
                print(session.client.output_tail(10), file=sys.stderr)
        finally:
            if session is not None:
                session.stop()
            shutil.rmtree(scratch, True)
    if failed:
        print("take-screenshots: failed: %s" % ", ".join(failed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
