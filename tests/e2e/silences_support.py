"""What the user listens to plays on while nobody sees the window, through its silences: the demo
site with a music movie and a web-TV clip that sound one second in every six (make_gapped_media),
a private PulseAudio sink to hear them, and the window closed to the tray or minimised."""
import time

import demo_support as demo
import support
import tray_support

LISTEN_SECONDS = 40
# A tone starts every 6 s: over 40 s at least this many starts are heard, and never a longer gap.
MIN_STARTS = 5
MAX_GAP = 13.0


class SilencesTestCase(demo.DemoTestCase):
    def start_site(self):
        media = demo.make_gapped_media(self.scratch / "media")
        return demo.DemoSite(self.scratch / "site-data", self.scratch / "site-requests.jsonl", media=media)

    def start(self, tray=True):
        """The client on the home page, playing into a sink of the test's own; with a notification
        area or without one (a close request then minimises the window)."""
        if tray:
            self.trayer = tray_support.Trayer(self.display, self.scratch / "trayer.log")
            self.addCleanup(self.trayer.stop)
        self.sink = demo.AudioSink(self.scratch)
        self.addCleanup(self.sink.stop)
        self.start_on_home_page(env=self.sink.env())
        self.window = tray_support.settled_window(self.client, self.site)

    def choose(self, caption):
        self.screen.click(self.screen.toolbar_button(caption))

    def wait_for_sound(self, what):
        def heard():
            self.client.check_running(what)
            return self.sink.level(1.5)[0] > 500
        support.wait_until(heard, demo.REQUEST_TIMEOUT, what, interval=0.2)

    def wait_into_a_silence(self, what):
        """After a tone, some seconds into the silence that follows it: the moment a hidden page
        that is not heard would be stopped."""
        self.wait_for_sound(what)
        support.wait_until(lambda: self.sink.level(0.5)[0] < 50, demo.REQUEST_TIMEOUT, "the silence after %s" % what,
                           interval=0)
        time.sleep(2.0)

    def close_to_tray(self):
        tray_support.send_close_request(self.display, self.window)
        support.wait_until(lambda: not tray_support.is_viewable(self.display, self.window), support.DEFAULT_TIMEOUT,
                           "the window to hide in the tray")

    def minimise(self):
        tray_support.send_close_request(self.display, self.window)
        support.wait_until(lambda: tray_support.wm_hints_initial_state(self.display, self.window) == "Iconic",
                           support.DEFAULT_TIMEOUT, "the window to be minimised")

    def assert_keeps_sounding(self, what):
        starts = self.sink.sound_starts(LISTEN_SECONDS)
        self.client.check_running(what)
        edges = [0.0] + starts + [float(LISTEN_SECONDS)]
        longest = max(b - a for a, b in zip(edges, edges[1:]))
        self.assertGreaterEqual(len(starts), MIN_STARTS, "%s: tones began at %s s; the client said:\n%s"
                                % (what, starts, self.client.output_tail(40)))
        self.assertLessEqual(longest, MAX_GAP, "%s: %.1f s without a new tone (tones at %s s)" % (what, longest, starts))
