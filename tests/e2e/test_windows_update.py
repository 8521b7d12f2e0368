#!/usr/bin/env python3
"""The update as it ships on Windows, end to end on a real display: a signed installer is downloaded
with progress, verified and handed to the replacement script (written, its command recorded, the
client ends); a forged one is refused, removed and the user told."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402
import windows_update_support as wu  # noqa: E402


class WindowsUpdateTest(wu.WindowsUpdateTestCase):
    def test_a_signed_installer_is_downloaded_verified_and_handed_to_the_script(self):
        self.publish_installer()
        self.start_windows_client()
        window = self.update_window()
        self.save_screenshot("windows-update-offered", window)
        self.press(window, wu.UPGRADE_BUTTON)
        self.assert_replaced_as_on_windows()
        self.assertIn("/setup.exe", self.site.paths())

    def test_a_forged_installer_is_refused_removed_and_told(self):
        forged = bytearray((self.keys / "signed.exe").read_bytes())
        forged[len(forged) // 3] ^= 0xFF  # a byte of the signed image changed
        self.publish_installer(content=bytes(forged))
        self.start_windows_client()
        self.press(self.update_window(), wu.UPGRADE_BUTTON)
        self.download_completed()
        self.told(wu.BAD_SIGNATURE)
        self.client.check_running("after the refusal")
        program = self.client.program_dir
        self.assertFalse((program / wu.INSTALLER).exists(), "the forged download is removed")
        self.assertFalse((program / wu.SCRIPT).exists(), "no script is written")
        self.assertEqual(self.recorded_commands(), [], "nothing is run")
        # The window offers the update again; 取消 lets the start-up go on.
        self.press(self.update_window(), wu.CANCEL_BUTTON)
        support.wait_until(lambda: self.client.check_running("after 取消") or "/Index1.asp" in self.site.paths(),
                           support.CLIENT_START_TIMEOUT, "the start-up to go on")

    def test_an_earlier_published_version_offers_no_update_window(self):
        # With trust anchors the Windows client could install it; an older release is never put back.
        support.write_update_info(self.site_root, version="1.4")
        self.publish_installer("signed-v1.4.exe")
        self.start_windows_client()
        support.wait_until(lambda: self.client.check_running("starting") or "/Index1.asp" in self.site.paths(),
                           support.CLIENT_START_TIMEOUT, "the home page: the start-up went on")
        self.assertEqual(ss.windows_of(self.display, self.client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE), [])
        self.assertNotIn("/setup.exe", self.site.paths())
        self.assertEqual(self.recorded_commands(), [])

    def test_a_signed_installer_of_an_earlier_release_is_refused(self):
        # The site says 1.6; the installer it serves is validly signed but declares release 1.4.
        self.publish_installer("signed-v1.4.exe")
        self.start_windows_client()
        self.press(self.update_window(), wu.UPGRADE_BUTTON)
        self.download_completed()
        self.told(wu.EARLIER_INSTALLER)
        self.client.check_running("after the refusal")
        self.assertFalse((self.client.program_dir / wu.INSTALLER).exists(), "the download is removed")
        self.assertFalse((self.client.program_dir / wu.SCRIPT).exists(), "no script is written")
        self.assertEqual(self.recorded_commands(), [], "nothing is run")

    def test_a_signed_installer_of_a_later_release_is_handed_to_the_script(self):
        self.publish_installer("signed-v1.6.exe")
        self.start_windows_client()
        self.press(self.update_window(), wu.UPGRADE_BUTTON)
        self.assert_replaced_as_on_windows("signed-v1.6.exe")


if __name__ == "__main__":
    unittest.main(verbosity=2)
