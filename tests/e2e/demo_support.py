"""Helpers for the tests against the demo content site (demo/server.py with the generated movies in
$QM_BINARY_DIR/demo-media): the site itself, a private PulseAudio server whose null sink stands in for
the loudspeakers, and the main window's menu bar and page areas for real clicks and typing.

Under bare Xvfb there is no window manager and the keyboard focus follows the pointer: keys typed
with xdotool reach the window under the pointer, so a test that types leaves the pointer over the
field's page.
"""
import array
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

import navigation_support as nav
import support

DEMO_SERVER = support.SOURCE_DIR / "demo" / "server.py"
DEMO_MEDIA = support.BINARY_DIR / "demo-media"

# demo/site/style.css fixes these heights so that a list page's first row has a known place:
# the top bar 28, the channel bar 22, the content's padding 6, the heading 24 + 4, the crumbs 18 + 4,
# then rows of 22 pixels; the content starts 10 pixels from the left.
MUSIC_PLAY_BUTTON = (48, 332)             # centres of the music movie's buttons (demo/make_swfs.py)
MUSIC_STOP_BUTTON = (108, 332)
WIDE_BANNER = (145, 11, 500, 64)          # 动画播放 players in the banner strip 分组框1
SMALL_BANNER = (653, 11, 120, 64)
FIRST_LIST_ROW = (40, 28 + 22 + 6 + 24 + 4 + 18 + 4 + 11)
# The first field of a form under the heading (the guestbook's name), and the home page's login
# name in its box, top left: measured on screenshots of the pages with their fixed heights.
FIRST_FORM_FIELD = (200, 94)
HOME_LOGIN_FIELD = (100, 98)
DOWNLOAD_BUTTON_COLOUR = (0x2F, 0x8F, 0x4E)   # the fiction section's "下载本章" buttons (a.down in style.css)
BOOK_BUTTON_COLOUR = (0xB5, 0x56, 0x2A)       # its "下载全书" buttons, a book as a ZIP file (a.pack)
FICTION_GROUP = 5                             # 文学小说, the roll-up menu's last group


class DemoSite(support.FixtureSite):
    """demo/server.py on a free loopback port; its guestbook keeps its messages in data_dir.
    extra_args go to the server (--update DIR, --installer-rate N)."""

    def __init__(self, data_dir, log_path, extra_args=(), media=DEMO_MEDIA):
        self.data_dir = Path(data_dir)
        self.extra_args = list(extra_args)
        self.media = Path(media)
        if not (self.media / "mp3" / "mp3.swf").is_file():
            raise AssertionError("%s is missing: build the target demo_media" % (self.media / "mp3" / "mp3.swf"))
        super().__init__(self.data_dir, log_path)

    def server_command(self):
        return ([sys.executable, str(DEMO_SERVER), "--media", str(self.media), "--data", str(self.data_dir)]
                + self.extra_args)

    def fetch(self, path, data=None):
        """(status, body bytes) of one request made by the test itself, outside the client."""
        try:
            with urllib.request.urlopen(self.url(path), data=data, timeout=support.DEFAULT_TIMEOUT) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()


REQUEST_TIMEOUT = 60.0


class DemoTestCase(support.ClientTestCase):
    """A client test on the demo site; start_on_home_page() leaves the window's layout in self.screen."""

    def start_site(self):
        return DemoSite(self.scratch / "site-data", self.scratch / "site-requests.jsonl")

    def start_on_home_page(self, env=None):
        self.client = self.start_client(env=env)
        self.client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=self.client)
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        window = self.client.wait_for_window("Quillmere")
        self.picture = nav.Picture(self.save_screenshot("demo-%s-start" % self._testMethodName, window))
        self.screen = DemoWindow(self.display, window, self.picture)
        self.screen.wait_for_painted_page()

    def wait_for(self, path, since, method="GET"):
        """The log entry of the first request of path with method after the first `since` entries."""
        def seen():
            self.client.check_running("waiting for %s %s" % (method, path))
            found = [e for e in self.site.requests()[since:] if e["path"] == path and e["method"] == method]
            return found[0] if found else None
        return support.wait_until(seen, REQUEST_TIMEOUT, "%s %s (requests: %s)" % (method, path, self.site.paths()[since:]))


class AudioSink:
    """A PulseAudio server of the test's own with one null sink; a client started with env() plays
    into it, and level() records its monitor and measures what was played."""

    RATE = 22050

    def __init__(self, scratch):
        support.require_tools("pulseaudio", "parec")
        self.dir = Path(tempfile.mkdtemp(prefix="pulse-", dir=scratch))
        (self.dir / "runtime").mkdir(mode=0o700)
        self.socket = self.dir / "native"
        env = dict(os.environ, HOME=str(self.dir), XDG_RUNTIME_DIR=str(self.dir / "runtime"))
        self.process = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "-F", "/dev/null", "--use-pid-file=no",
             "-L", "module-null-sink sink_name=speakers",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.socket],
            env=env, stdout=subprocess.DEVNULL, stderr=open(self.dir / "pulseaudio.log", "wb"),
            start_new_session=True)

        def ready():
            if self.process.poll() is not None:
                raise AssertionError("pulseaudio ended at start: %s"
                                     % (self.dir / "pulseaudio.log").read_text(errors="replace"))
            return subprocess.run(["pactl", "--server", self.server(), "info"], capture_output=True).returncode == 0
        support.wait_until(ready, 20, "the PulseAudio server")

    def server(self):
        return "unix:%s" % self.socket

    def env(self):
        return {"PULSE_SERVER": self.server()}

    def record(self, seconds):
        """The 16-bit samples that reached the sink during the next seconds."""
        raw = self.dir / "recording.raw"
        with open(raw, "wb") as out:
            recorder = subprocess.Popen(["parec", "--server", self.server(), "-d", "speakers.monitor", "--raw",
                                         "--format=s16le", "--channels=1", "--rate=%d" % self.RATE], stdout=out)
            time.sleep(seconds)
            recorder.terminate()
            recorder.wait(10)
        samples = array.array("h", raw.read_bytes()[: raw.stat().st_size // 2 * 2])
        if len(samples) < self.RATE * seconds / 8:  # the recorder needs a moment to connect
            raise AssertionError("the recording holds %d samples for %.1f s" % (len(samples), seconds))
        return samples

    def level(self, seconds=2.0):
        """(RMS, peak) of what reached the sink during the next seconds, as 16-bit sample values."""
        samples = self.record(seconds)
        rms = (sum(s * s for s in samples) / len(samples)) ** 0.5
        return rms, max(abs(s) for s in samples)

    def sound_starts(self, seconds, step=0.25, loud=500):
        """When something starts to sound during the next seconds: the times (in seconds from the
        recording's start) at which a step-long stretch is loud after a quiet one."""
        samples = self.record(seconds)
        size = int(self.RATE * step)
        starts, was_loud = [], True  # a sound already playing when the recording starts is no start
        for index in range(0, len(samples) - size + 1, size):
            stretch = samples[index:index + size]
            is_loud = (sum(s * s for s in stretch) / size) ** 0.5 > loud
            if is_loud and not was_loud:
                starts.append(index / self.RATE)
            was_loud = is_loud
        return starts

    def stop(self):
        support.kill_tree(self.process)


def make_gapped_media(destination, tone=1.0, silence=5.0):
    """A copy of the demo site's media whose music movie and web-TV clip sound `tone` seconds in
    every tone + silence seconds (a 440 Hz tone, then nothing at all), over and over."""
    support.require_tools("sox", "lame", "ffmpeg")
    destination = Path(destination)
    shutil.copytree(DEMO_MEDIA, destination)
    work = Path(tempfile.mkdtemp(prefix="gapped-", dir=destination.parent))
    rate = AudioSink.RATE
    run = lambda *command: subprocess.run(command, check=True, capture_output=True)  # noqa: E731
    run("sox", "-n", "-r", str(rate), "-c", "1", "-b", "16", str(work / "tone.wav"), "synth", str(tone), "sine", "440",
        "gain", "-6")
    run("sox", "-n", "-r", str(rate), "-c", "1", "-b", "16", str(work / "quiet.wav"), "trim", "0", str(silence))
    run("sox", str(work / "tone.wav"), str(work / "quiet.wav"), str(work / "cycle.wav"))
    run("lame", "--quiet", "-t", "--noreplaygain", "-m", "m", "-b", "48", "--resample", "22.05",
        str(work / "cycle.wav"), str(work / "cycle.mp3"))
    samples = subprocess.run(["soxi", "-s", str(work / "cycle.wav")], check=True, capture_output=True,
                             text=True).stdout.strip()
    run(sys.executable, str(support.SOURCE_DIR / "demo" / "make_swfs.py"), "--out", str(work / "movies"),
        "--mp3", str(work / "cycle.mp3"), "--mp3-rate", str(rate), "--mp3-samples", samples)
    shutil.copyfile(work / "movies" / "mp3" / "mp3.swf", destination / "mp3" / "mp3.swf")
    # The clip holds two cycles; the TV page loops it.
    run("sox", str(work / "cycle.wav"), str(work / "cycle.wav"), str(work / "two.wav"))
    length = 2 * (tone + silence)
    run("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=480x270:rate=25:duration=%g" % length,
        "-i", str(work / "two.wav"), "-c:v", "libvpx", "-b:v", "400k", "-deadline", "realtime", "-cpu-used", "8",
        "-c:a", "libopus", "-ar", "48000", "-b:a", "48k", "-shortest", str(destination / "tv" / "liuxi-tv.webm"))
    shutil.rmtree(work)
    return destination


class DemoWindow(nav.MainWindowScreen):
    """The main window's screen layout plus the menu bar and places inside the main browser."""

    def menu_titles(self, picture):
        """Screen x centres of the menu bar's titles ("文件", "帮助"), read from a picture: runs of
        columns with text in them, split where a gap of 8 or more blank columns lies."""
        y_range = range(self.window_y + 2, self.window_y + self.menu_bar_height - 2)
        background = picture.pixel(self.window_x + 300, self.window_y + self.menu_bar_height // 2)
        inked = [x for x in range(self.window_x, self.window_x + 300)
                 if any(not nav.close_to(picture.pixel(x, y), background, 60) for y in y_range)]
        runs = []
        for x in inked:
            if runs and x - runs[-1][1] < 8:
                runs[-1][1] = x
            else:
                runs.append([x, x])
        return [(first + last) // 2 for first, last in runs]

    def choose_menu_item(self, picture, title_index, item_index):
        """Opens the title_index-th menu of the menu bar with a click and runs its item_index-th
        item with the keyboard (Down item_index + 1 times, then Return), the pointer kept on the menu."""
        titles = self.menu_titles(picture)
        if len(titles) <= title_index:
            raise AssertionError("the menu bar shows %d titles in %s" % (len(titles), picture.path))
        point = (titles[title_index], self.window_y + self.menu_bar_height // 2)
        self.display.click(*point)
        self.wait_for_open_menu(picture, point[0])
        self.display.run("xdotool", "key", *(["Down"] * (item_index + 1)), "Return", check=True)

    def wait_for_open_menu(self, before, title_x):
        """Waits until the menu of the title at title_x shows under the menu bar (the column just
        under the title differs from the picture before the click), so that the keys that follow
        reach the menu and not the window under it."""
        column = [(title_x + 4, self.window_y + self.menu_bar_height + dy) for dy in range(4, 24, 2)]
        path = Path(tempfile.gettempdir()) / ("qm-menu-%d.png" % os.getpid())

        def opened():
            now = nav.Picture(self.display.screenshot(path))
            return sum(1 for spot in column if not nav.close_to(now.pixel(*spot), before.pixel(*spot), 24)) >= 3
        support.wait_until(opened, support.DEFAULT_TIMEOUT, "the menu to open under its title", interval=0.3)

    def browser_signature(self):
        """Colours on a 20-pixel grid over the main browser, from a fresh screenshot."""
        window = self.display.find_windows("^Quillmere$")[0]
        picture = nav.Picture(self.display.screenshot(Path(tempfile.gettempdir()) / ("qm-signature-%d.png"
                                                                                     % os.getpid()), window))
        left, top = self.page_point(0, 0)
        return tuple(picture.pixel(left + x, top + y) for x in range(10, nav.MAIN_BROWSER[2] - 20, 20)
                     for y in range(10, nav.MAIN_BROWSER[3], 20))

    def wait_for_new_page(self, before, timeout=60):
        """Waits until the main browser shows something other than the signature before and has
        stopped changing (the browser may paint a page well after the site has sent it)."""
        state = {"last": before}

        def settled():
            now = self.browser_signature()
            done = now != before and now == state["last"]
            state["last"] = now
            return done
        support.wait_until(settled, timeout, "the main browser to show the new page", interval=1.0)

    def wait_for_painted_page(self, timeout=60):
        """Waits until the main browser shows a page (several colours) that has stopped changing."""
        state = {"last": None}

        def settled():
            now = self.browser_signature()
            done = len(set(now)) > 3 and now == state["last"]
            state["last"] = now
            return done
        support.wait_until(settled, timeout, "a page painted in the main browser", interval=1.0)

    def wait_for_banners(self, timeout=120):
        """Waits until both banners show a movie (many colours where the players are), which on a
        busy machine can be well after the home page."""
        strip_x, strip_y = self.client_x + nav.BANNER_STRIP[0], self.client_y + nav.BANNER_STRIP[1]

        def playing():
            window = self.display.find_windows("^Quillmere$")[0]
            picture = nav.Picture(self.display.screenshot(Path(tempfile.gettempdir()) / ("qm-banners-%d.png"
                                                                                         % os.getpid()), window))
            for left, top, width, height in (WIDE_BANNER, SMALL_BANNER):
                colours = {picture.pixel(strip_x - self.window_x + left + x, strip_y - self.window_y + top + y)
                           for x in range(2, width, 6) for y in range(2, height, 6)}
                if len(colours) < 8:
                    return False
            return True
        support.wait_until(playing, timeout, "both banners playing", interval=1.0)

    def buttons_of_colour(self, picture, colour):
        """Screen centres of the buttons of one colour in the main browser, top to bottom: each
        button is a run of rows, one after another, with pixels of that colour."""
        left, top = self.page_point(0, 0)
        rows = {}
        for y in range(top, top + nav.MAIN_BROWSER[3]):
            xs = [x for x in range(left, left + nav.MAIN_BROWSER[2]) if nav.close_to(picture.pixel(x, y), colour, 6)]
            if xs:
                rows[y] = xs
        runs = []
        for y in sorted(rows):
            if runs and runs[-1][-1] == y - 1:
                runs[-1].append(y)
            else:
                runs.append([y])
        centres = []
        for run in runs:
            xs = [x for y in run for x in rows[y]]
            centres.append(((min(xs) + max(xs)) // 2, (run[0] + run[-1]) // 2))
        return centres

    def first_download_button(self, picture):
        """Screen centre of the topmost "下载本章" button in the main browser, found by its colour."""
        found = self.buttons_of_colour(picture, DOWNLOAD_BUTTON_COLOUR)
        if not found:
            raise AssertionError("no download button in %s" % picture.path)
        return found[0]

    def open_fiction_class(self, site, client):
        """文学小说 → 玄幻小说 in the roll-up menu; returns once its list of books
        (/xiaoshuo/class1.asp?classid=1) shows."""
        since = nav.log_length(site)
        home = self.browser_signature()
        self.click(self.category_bar_centre(FICTION_GROUP, open_group=0))
        self.click(self.category_item_centre(0, open_group=FICTION_GROUP))
        nav.wait_for_new_request(site, "/xiaoshuo/class1.asp?classid=1", since, REQUEST_TIMEOUT, client)
        self.wait_for_new_page(home)

    def open_first_fiction_book(self, site, client):
        """The first book of 玄幻小说 (open_fiction_class); returns once the book's page
        (/xiaoshuo/book1.asp?id=1) shows."""
        self.open_fiction_class(site, client)
        since = nav.log_length(site)
        listed = self.browser_signature()
        self.click(self.page_point(*FIRST_LIST_ROW))
        nav.wait_for_new_request(site, "/xiaoshuo/book1.asp?id=1", since, REQUEST_TIMEOUT, client)
        self.wait_for_new_page(listed)

    def movie_point(self, x, y):
        """A point of the music player's movie (608 x 368, shown at its own size)."""
        return self.in_navigation_area(nav.MAIN_BROWSER[0] + nav.MUSIC_PLAYER[0] + x,
                                       nav.MAIN_BROWSER[1] + nav.MUSIC_PLAYER[1] + y)

    def click_movie_button(self, point):
        """A click on a Flash button: the pointer comes to rest over it first, as a hand would, so
        that the player has seen it enter the button before the press."""
        x, y = point
        self.display.run("xdotool", "mousemove", str(x - 6), str(y - 6), check=True)
        time.sleep(0.5)
        self.display.run("xdotool", "mousemove", str(x), str(y), check=True)
        time.sleep(0.5)
        self.click(point)

    def page_point(self, x, y):
        """A point inside the main browser, from its top-left corner."""
        return self.in_navigation_area(nav.MAIN_BROWSER[0] + x, nav.MAIN_BROWSER[1] + y)

    def type_into_page(self, field, *steps):
        """Clicks the page's field at field (a page point; the pointer stays there so the browser
        keeps the keyboard), then sends each step: ("key", NAME...) or ("type", TEXT)."""
        self.display.click(*self.page_point(*field))
        time.sleep(1.0)
        for kind, *values in steps:
            if kind == "type":
                self.display.run("xdotool", "type", "--delay", "60", values[0], check=True)
            else:
                self.display.run("xdotool", "key", "--delay", "100", *values, check=True)
            time.sleep(0.3)
