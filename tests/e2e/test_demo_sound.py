#!/usr/bin/env python3
"""The music movie's sound reaches the audio output: a PulseAudio server of the test's own with a
null sink, whose monitor is recorded and measured while the music panel plays, after the movie's
own stop and play buttons and after the panel's 退出."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402
import support  # noqa: E402
import tray_support  # noqa: E402

REQUEST_TIMEOUT = demo.REQUEST_TIMEOUT


class MusicSoundTest(demo.DemoTestCase):
    def test_music_movie_sound_reaches_the_audio_output_its_buttons_stop_and_play_and_exit_silences(self):
        sink = demo.AudioSink(self.scratch)
        self.addCleanup(sink.stop)
        self.start_on_home_page(env=sink.env())
        quiet_rms, _ = sink.level(1.5)
        self.assertLess(quiet_rms, 50, "nothing plays on the home page")

        since = nav.log_length(self.site)
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        self.wait_for("/mp3/mp3.swf", since)

        def playing():
            self.client.check_running("waiting for the music")
            rms, peak = sink.level(1.5)
            return (rms, peak) if rms > 500 else None
        rms, peak = support.wait_until(playing, REQUEST_TIMEOUT, "the music at the audio output", interval=0.5)
        self.save_screenshot("demo-music", self.client.wait_for_window("Quillmere"))

        def level_becomes(loud, what):
            def reached():
                self.client.check_running(what)
                level = sink.level(1.5)[0]
                return level > 500 if loud else level < 50
            support.wait_until(reached, REQUEST_TIMEOUT, what, interval=0.5)
        # The movie's own buttons: stop silences it, play starts the tune again.
        self.screen.click_movie_button(self.screen.movie_point(*demo.MUSIC_STOP_BUTTON))
        level_becomes(False, "silence after the movie's stop button (playing was RMS %.0f, peak %d)" % (rms, peak))
        self.screen.click_movie_button(self.screen.movie_point(*demo.MUSIC_PLAY_BUTTON))
        level_becomes(True, "the tune again after the movie's play button")

        # The panel's 退出 puts the idle movie (a still picture, no sound) in the player's place.
        since = nav.log_length(self.site)
        self.screen.click(self.screen.music_exit_button())
        self.wait_for("/mp3/mp31.swf", since)
        support.wait_until(lambda: sink.level(1.5)[0] < 50, REQUEST_TIMEOUT,
                           "silence after 退出 (playing was RMS %.0f, peak %d)" % (rms, peak), interval=0.5)

    def test_music_plays_on_while_the_window_is_hidden_in_the_tray(self):
        # What nobody sees stops, but what the user hears plays on: the music panel's player keeps
        # playing with the window closed to the tray, and after it comes back.
        trayer = tray_support.Trayer(self.display, self.scratch / "trayer.log")
        self.addCleanup(trayer.stop)
        sink = demo.AudioSink(self.scratch)
        self.addCleanup(sink.stop)
        self.start_on_home_page(env=sink.env())
        window = tray_support.settled_window(self.client, self.site)
        since = nav.log_length(self.site)
        self.screen.click(self.screen.toolbar_button("网络音乐"))
        self.wait_for("/mp3/mp3.swf", since)

        def loud(what):
            def playing():
                self.client.check_running(what)
                return sink.level(1.5)[0] > 500
            support.wait_until(playing, REQUEST_TIMEOUT, what, interval=0.5)
        loud("the music at the audio output")

        tray_support.send_close_request(self.display, window)
        support.wait_until(lambda: not tray_support.is_viewable(self.display, window), support.DEFAULT_TIMEOUT,
                           "the window to hide in the tray")
        icon = support.wait_until(lambda: trayer.icon_of(self.client.pid), support.DEFAULT_TIMEOUT, "the tray icon")
        for _ in range(3):  # several seconds in the tray, sound all through
            rms, _ = sink.level(1.5)
            self.client.check_running("playing in the tray")
            self.assertGreater(rms, 500, "the music plays on while the window is in the tray")

        _, x, y, width, height = icon
        self.display.click(x + width // 2, y + height // 2, button=1)
        support.wait_until(lambda: tray_support.is_viewable(self.display, window), support.DEFAULT_TIMEOUT,
                           "the window to come back")
        loud("the music after the window came back")


if __name__ == "__main__":
    unittest.main(verbosity=2)
