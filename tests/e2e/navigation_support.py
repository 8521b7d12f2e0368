"""Screen positions of the main window's navigation controls, for real clicks with xdotool, and pixel
reads from screenshots.

Under bare Xvfb there is no window manager: the main window sits at its stored position with no
frame, and its client area starts below the menu bar. Every control position below is the declared
form geometry (ui/main_window_form.cpp), offset by the client area's top-left corner on the screen.
The one figure that is not declared, the menu bar's height, is read from a screenshot: the first row
of the category menu's first group bar.

The toolbar buttons are laid out by a horizontal box layout (platform/qt/window/picture_toolbar.cpp): each
button asks for its icon or its caption, whichever is wider, plus the tool-button margins; a
separator is 8 pixels wide; a stretch takes what is left. When the requests add up to more than the
toolbar's width, the layout takes the deficit from the widest entries first (Qt's box-layout rule).
toolbar_layout() repeats that calculation; test_navigation.py checks its result against a
screenshot before any click relies on it.
"""
import subprocess
import time
from pathlib import Path

import support

# --- Declared geometry (client-area coordinates; children relative to their group box) -----------
NAVIGATION_AREA = (7, 70)                 # 分组框2
BANNER_STRIP = (7, -5)                    # 分组框1
LOGO = (8, 11, 128, 64)                   # 图片框2 in 分组框1
TOOLBAR = (14, 11, 763, 52)               # _工具条1 in 分组框2
CATEGORY_MENU = (8, 66, 137, 384)         # 卷帘式菜单1 in 分组框2
MAIN_BROWSER = (153, 66, 620, 384)        # 超文本浏览框1 in 分组框2 (the panels lie exactly over it)
MUSIC_PLAYER = (6, 11, 608, 368)          # 动画播放2 in mp3分组框
MUSIC_HIDE_BUTTON = (490, 351, 56, 24)    # 按钮1 "隐藏" in mp3分组框
MUSIC_EXIT_BUTTON = (554, 351, 56, 24)    # 按钮2 "退出" in mp3分组框
TV_EXIT_BUTTON = (557, 354, 56, 24)       # 按钮3 "退出" in tv分组框
TV_REFRESH_LABEL = (425, 357, 32, 16)     # 标签2 "刷 新" in tv分组框

# --- The channel toolbar's entries, in display order (None: a separator) -------------------------
TOOLBAR_CAPTIONS = [" 发表文章 ", None, "家长学堂", "教师之家", "生财有道", "我的故事", "文学小说", None,
                    "Vantry社区", "网络音乐", "网络电视", "休闲游戏", "网址大全"]

# Widget metrics of the toolbar (platform/qt/window/picture_toolbar.cpp and Qt's tool button with the
# Fusion style): 32-pixel icons; the caption width plus one blank on each side; 8 pixels of margin
# around the contents; separators 8 pixels wide.
ICON_SIZE = 32
BUTTON_MARGIN = 8
SEPARATOR_WIDTH = 8
# The default control font, 宋体 at 9 points: 12 pixels a full-width character, 6 a half-width one.
FULL_WIDTH = 12
HALF_WIDTH = 6

# --- The category roll-up menu (platform/qt/window/rollup_menu.h) --------------------------------
ROLLUP_BAR_HEIGHT = 22
ROLLUP_ITEM_HEIGHT = 19
ROLLUP_LIST_PADDING = 4
ROLLUP_GROUP_COUNT = 6
ROLLUP_BAR_COLOUR = (0, 60, 115)          # dark blue of the stored palette: the group bars

# A place on the screen, right of and below the 800 x 600 window, that nothing covers.
EMPTY_SPOT = (1200, 950)


def text_width(text):
    return sum(HALF_WIDTH if ord(ch) < 0x80 else FULL_WIDTH for ch in text)


def toolbar_requests():
    """The width each toolbar entry asks for, plus 0 for the trailing stretch."""
    widths = []
    for caption in TOOLBAR_CAPTIONS:
        if caption is None:
            widths.append(SEPARATOR_WIDTH)
        else:
            widths.append(max(ICON_SIZE, text_width(caption) + 2 * HALF_WIDTH) + BUTTON_MARGIN)
    return widths + [0]


def fit_widths(requests, space):
    """Qt's box layout with no spacing and fixed-size entries: everyone gets what they ask when it
    fits (the stretch takes the rest); otherwise the widest are cut to a common width, the last
    pixels of the deficit taken one by one from evenly spread entries."""
    if sum(requests) <= space:
        return list(requests[:-1]) + [space - sum(requests)]
    count = len(requests)
    ordered = sorted(requests)
    total = used = current = index = 0
    while index < count and used < space:
        current = ordered[index]
        used = total + current * (count - index)
        total += current
        index += 1
    index -= 1
    deficit = used - space
    items = count - index
    per_item, remainder = divmod(deficit, items)
    cap = current - per_item
    widths, rest = [], 0
    for request in requests:
        limit = cap
        rest += remainder
        if rest >= items:
            limit -= 1
            rest -= items
        widths.append(min(request, limit))
    return widths


def toolbar_layout():
    """(left, width) of every toolbar entry within the toolbar, in display order."""
    widths = fit_widths(toolbar_requests(), TOOLBAR[2])[:len(TOOLBAR_CAPTIONS)]
    spans, left = [], 0
    for width in widths:
        spans.append((left, width))
        left += width
    return spans


# ---------------------------------------------------------------------------------------------------
# Screenshots as pixels

class Picture:
    """A screenshot read into memory (binary PPM through ImageMagick, no imaging library needed)."""

    def __init__(self, png_path):
        raw = subprocess.run(["convert", str(png_path), "-depth", "8", "ppm:-"], capture_output=True,
                             check=True, timeout=60).stdout
        fields, offset = [], 0
        while len(fields) < 4:  # magic, width, height, maximum value; blanks and comments between
            while raw[offset:offset + 1].isspace():
                offset += 1
            if raw[offset:offset + 1] == b"#":
                offset = raw.index(b"\n", offset) + 1
                continue
            end = offset
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[offset:end])
            offset = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise AssertionError("unexpected picture format from convert: %r" % fields)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = raw[offset + 1:]
        self.path = Path(png_path)

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise AssertionError("pixel %d,%d outside the %dx%d picture %s" % (x, y, self.width, self.height, self.path))
        start = (y * self.width + x) * 3
        return tuple(self.data[start:start + 3])


def close_to(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


# ---------------------------------------------------------------------------------------------------
# The main window on the screen

class MainWindowScreen:
    """Screen positions of the main window's controls, from its window geometry and a screenshot."""

    def __init__(self, display, window, picture):
        self.display = display
        x, y, width, height = display.window_geometry(window)
        if None in (x, y, width, height):
            raise AssertionError("the main window %s has no geometry" % window)
        self.window_x, self.window_y = x, y
        self.menu_bar_height = self._measure_menu_bar(picture)
        self.client_x, self.client_y = x, y + self.menu_bar_height

    def _measure_menu_bar(self, picture):
        # The first group bar is painted dark blue from the menu's second row down (its first row is
        # the grey outline). Look along a column a few pixels inside the menu's left edge.
        column = self.window_x + NAVIGATION_AREA[0] + CATEGORY_MENU[0] + 3
        declared_top = NAVIGATION_AREA[1] + CATEGORY_MENU[1]
        for y in range(self.window_y + declared_top, min(picture.height, self.window_y + declared_top + 80)):
            if picture.pixel(column, y) == ROLLUP_BAR_COLOUR:
                return y - 1 - self.window_y - declared_top
        raise AssertionError("the category menu's first bar was not found in %s" % picture.path)

    # Positions on the screen -----------------------------------------------------------------------
    def in_navigation_area(self, left, top):
        return (self.client_x + NAVIGATION_AREA[0] + left, self.client_y + NAVIGATION_AREA[1] + top)

    def centre_in_navigation_area(self, rect, offset=(0, 0)):
        left, top, width, height = rect
        return self.in_navigation_area(offset[0] + left + width // 2, offset[1] + top + height // 2)

    def toolbar_origin(self):
        return self.in_navigation_area(TOOLBAR[0], TOOLBAR[1])

    def toolbar_entry_centre(self, index):
        left, width = toolbar_layout()[index]
        x0, y0 = self.toolbar_origin()
        return (x0 + left + width // 2, y0 + TOOLBAR[3] // 2)

    def toolbar_button(self, caption):
        return self.toolbar_entry_centre(TOOLBAR_CAPTIONS.index(caption))

    def logo_centre(self):
        return (self.client_x + BANNER_STRIP[0] + LOGO[0] + LOGO[2] // 2,
                self.client_y + BANNER_STRIP[1] + LOGO[1] + LOGO[3] // 2)

    def category_menu_origin(self):
        return self.in_navigation_area(CATEGORY_MENU[0], CATEGORY_MENU[1])

    def category_bar_centre(self, group, open_group):
        """Centre of a group's bar while open_group is the open one: the bars up to the open group
        stack at the top, the later ones at the bottom."""
        x0, y0 = self.category_menu_origin()
        if group <= open_group:
            top = group * ROLLUP_BAR_HEIGHT
        else:
            top = CATEGORY_MENU[3] - (ROLLUP_GROUP_COUNT - group) * ROLLUP_BAR_HEIGHT
        return (x0 + CATEGORY_MENU[2] // 2, y0 + top + ROLLUP_BAR_HEIGHT // 2)

    def category_item_centre(self, item, open_group):
        x0, y0 = self.category_menu_origin()
        top = (open_group + 1) * ROLLUP_BAR_HEIGHT + ROLLUP_LIST_PADDING + item * ROLLUP_ITEM_HEIGHT
        return (x0 + CATEGORY_MENU[2] // 2, y0 + top + ROLLUP_ITEM_HEIGHT // 2)

    def browser_point(self, dx=None, dy=None):
        """A point inside the main browser's rectangle (by default its centre), which the panels
        cover when shown. Pick one away from the page's text."""
        left, top, width, height = MAIN_BROWSER
        return self.in_navigation_area(left + (width // 2 if dx is None else dx),
                                       top + (height // 2 if dy is None else dy))

    def music_player_point(self):
        left, top, width, height = MUSIC_PLAYER
        return self.in_navigation_area(MAIN_BROWSER[0] + left + width // 2, MAIN_BROWSER[1] + top + height // 2)

    def music_exit_button(self):
        return self.centre_in_navigation_area(MUSIC_EXIT_BUTTON, MAIN_BROWSER[:2])

    def tv_exit_button(self):
        return self.centre_in_navigation_area(TV_EXIT_BUTTON, MAIN_BROWSER[:2])

    def tv_refresh_label(self):
        return self.centre_in_navigation_area(TV_REFRESH_LABEL, MAIN_BROWSER[:2])

    # Input -------------------------------------------------------------------------------------------
    def click(self, point):
        """A real left click at a screen point, then the pointer moves off the window so that hover
        effects and tooltips stay out of later screenshots."""
        self.display.click(*point)
        self.display.run("xdotool", "mousemove", str(EMPTY_SPOT[0]), str(EMPTY_SPOT[1]), check=True)


# ---------------------------------------------------------------------------------------------------
# The request log

def log_length(site):
    return len(site.requests())


def wait_for_new_request(site, path, since, timeout=support.DEFAULT_TIMEOUT, client=None):
    """Waits until path is requested after the first `since` log entries; returns the new paths."""
    def seen():
        if client is not None:
            client.check_running("waiting for a request of %s" % path)
        fresh = site.paths()[since:]
        return fresh if path in fresh else None
    try:
        return support.wait_until(seen, timeout, "a new request of %s" % path)
    except support.WaitTimeout as error:
        raise support.WaitTimeout("%s; new requests: %s" % (error, site.paths()[since:])) from None


def wait_for_quiet_log(site, quiet=2.0, timeout=support.DEFAULT_TIMEOUT):
    """Waits until no request has arrived for `quiet` seconds (pages and their icons loaded)."""
    state = {"count": -1, "since": time.monotonic()}

    def settled():
        count = log_length(site)
        now = time.monotonic()
        if count != state["count"]:
            state.update(count=count, since=now)
        return now - state["since"] >= quiet
    support.wait_until(settled, timeout, "the request log to stay quiet for %.0f s" % quiet, interval=0.1)
    return log_length(site)
