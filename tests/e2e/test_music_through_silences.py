#!/usr/bin/env python3
"""Music that falls silent between its tones plays on in the tray: closed to the tray in a silence
after it started, and closed within half a second of 网络音乐, before the first sound."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import silences_support  # noqa: E402


class MusicThroughSilencesTest(silences_support.SilencesTestCase):
    def test_music_closed_to_the_tray_in_a_silence_sounds_through_its_silences(self):
        self.start()
        self.choose("网络音乐")
        self.wait_into_a_silence("the first tone of the music")
        self.close_to_tray()
        self.assert_keeps_sounding("music in the tray")

    def test_music_closed_to_the_tray_before_its_first_sound_plays_there(self):
        self.start()
        self.choose("网络音乐")
        time.sleep(0.3)
        self.close_to_tray()
        self.assert_keeps_sounding("music started and closed to the tray at once")


if __name__ == "__main__":
    unittest.main(verbosity=2)
