#!/usr/bin/env python3
"""What plays goes on through its silences in a minimised window (music), and the web TV in the
tray through the quiet stretches of its programme."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import silences_support  # noqa: E402


class PlayingThroughSilencesTest(silences_support.SilencesTestCase):
    def test_music_in_a_minimised_window_sounds_through_its_silences(self):
        self.start(tray=False)
        self.choose("网络音乐")
        self.wait_into_a_silence("the first tone of the music")
        self.minimise()
        self.assert_keeps_sounding("music in the minimised window")

    def test_tv_in_the_tray_sounds_through_its_quiet_stretches(self):
        self.start()
        self.choose("网络电视")
        self.wait_into_a_silence("the first tone of the TV")
        self.close_to_tray()
        self.assert_keeps_sounding("TV in the tray")


if __name__ == "__main__":
    unittest.main(verbosity=2)
