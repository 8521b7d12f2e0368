#!/usr/bin/env python3
"""A portable copy in a folder other accounts can write: another account plants an update
information that offers a version the site never published, and banner movies. The client keeps
its files in the per-user data directory instead and uses none of the planted ones."""
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402

OTHER_ACCOUNT = "61234"  # a user and group id no account of the machine has (tests run as root)


def plant_as_other_account(path, data):
    subprocess.run(["setpriv", "--reuid", OTHER_ACCOUNT, "--regid", OTHER_ACCOUNT, "--clear-groups",
                    "sh", "-c", 'cat > "$1"', "plant", str(path)], input=data, check=True)


class PlantedFilesTest(support.ClientTestCase):
    def test_files_planted_beside_a_shared_portable_copy_are_not_used(self):
        support.require_tools("setpriv")
        # A first start lays out the portable copy (its folder is this account's: files beside it).
        first = self.start_client()
        self.site.wait_for_request("/Index1.asp", timeout=60, client=first)
        self.assertTrue(first.program_file("up.ini").exists(), "a private program folder keeps the files")
        first.stop()

        # The folder becomes a shared one (sticky, writable by all) and another account plants files.
        program = first.program_dir
        for name in ("up.ini", "top.swf", "top1.swf"):
            program.joinpath(name).unlink()
        program.chmod(0o1777)
        self.scratch.chmod(0o711)  # the other account may pass through to it
        planted_info = "[网络连接]\r\nInternet=1\r\n[当前版本]\r\nVersion=9.9\r\n".encode("gbk")
        planted_movie = b"FWS\x0a" + bytes(64)
        plant_as_other_account(program / "up.ini", planted_info)
        plant_as_other_account(program / "top.swf", planted_movie)
        plant_as_other_account(program / "top1.swf", planted_movie)

        client = self.start_client(program_dir=program)
        client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        time.sleep(2)
        client.check_running("showing the home page")
        self.assertEqual(ss.windows_of(self.display, client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE), [],
                         "the planted version is not offered")
        data = self.scratch / "home" / "data" / "Quillmere"
        self.assertEqual((data / "up.ini").read_bytes(), (self.site_root / "up.txt").read_bytes(),
                         "the update information is kept in the per-user data directory")
        self.assertEqual((data / "top.swf").read_bytes(), (self.site_root / "guanggao" / "top.swf").read_bytes())
        for name, content in (("up.ini", planted_info), ("top.swf", planted_movie), ("top1.swf", planted_movie)):
            self.assertEqual((program / name).read_bytes(), content, "%s beside the program is left alone" % name)
            self.assertEqual((program / name).stat().st_uid, int(OTHER_ACCOUNT))

    def test_player_code_planted_beside_a_portable_copy_never_runs(self):
        """A portable copy in a folder where other accounts can make folders (shared and sticky, as
        /tmp is): another account makes
        ../share/quillmere beside its program folder, with a ruffle.js of its own (which, run in
        a player page, would ask the content site for /planted-ruffle-ran through the player
        origin) and trust anchors. The client takes neither; its players use its own Ruffle."""
        support.require_tools("setpriv")
        portable = self.scratch / "portable"
        portable.mkdir()
        portable.chmod(0o1777)
        self.scratch.chmod(0o711)  # the other account may pass through to it
        planted_script = (b"fetch(location.pathname.split('/player/')[0] + '/site/planted-ruffle-ran');\n"
                          b"window.RufflePlayer = window.RufflePlayer || {};\n")
        subprocess.run(["setpriv", "--reuid", OTHER_ACCOUNT, "--regid", OTHER_ACCOUNT, "--clear-groups",
                        "mkdir", "-p", str(portable / "share" / "quillmere" / "ruffle")], check=True)
        plant_as_other_account(portable / "share" / "quillmere" / "ruffle" / "ruffle.js", planted_script)
        plant_as_other_account(portable / "share" / "quillmere" / "trust-anchors.pem", b"planted anchors")

        client = self.start_client(program_dir=portable / "bin")
        client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=60, client=client)
        # The banners' players load Ruffle as the home page shows; give them time to run it.
        time.sleep(8)
        client.check_running("showing the home page")
        self.assertNotIn("/planted-ruffle-ran", self.site.paths(), "the planted player script ran")
        self.assertNotIn("Ruffle files were not found", client.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
