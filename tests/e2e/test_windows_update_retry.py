#!/usr/bin/env python3
"""The update as it ships on Windows when it does not go through at once: a failed download is told
and 升级 works again; 取消 at start lets the client start normally, banners included."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402
import windows_update_support as wu  # noqa: E402


class WindowsUpdateRetryTest(wu.WindowsUpdateTestCase):
    def test_a_failed_download_is_told_and_upgrade_works_again(self):
        # No installer on the site yet: the download fails.
        self.start_windows_client()
        window = self.update_window()
        self.press(window, wu.UPGRADE_BUTTON)
        self.told(wu.DOWNLOAD_FAILED)
        self.assertFalse((self.client.program_dir / wu.INSTALLER).exists(), "no partial installer is left")
        self.assertEqual(self.recorded_commands(), [])

        self.publish_installer()
        window = self.update_window()
        self.press(window, wu.UPGRADE_BUTTON)
        self.assert_replaced_as_on_windows()

    def test_cancel_at_start_then_the_client_starts_normally_with_its_banners(self):
        self.publish_installer()
        self.start_windows_client()
        self.press(self.update_window(), wu.CANCEL_BUTTON)
        support.wait_until(lambda: self.client.check_running("after 取消") or "/Index1.asp" in self.site.paths(),
                           support.CLIENT_START_TIMEOUT, "the home page after 取消")
        ss.main_window_of(self.display, self.client.pid)
        paths = self.site.paths()
        self.assertIn("/guanggao/top.swf", paths)
        self.assertIn("/guanggao/top1.swf", paths)
        self.assertNotIn("/setup.exe", paths, "nothing is downloaded after 取消")
        for name, served in (("top.swf", "guanggao/top.swf"), ("top1.swf", "guanggao/top1.swf")):
            self.assertEqual(self.client.program_file(name).read_bytes(), (self.site_root / served).read_bytes())
        self.assertEqual(self.recorded_commands(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
