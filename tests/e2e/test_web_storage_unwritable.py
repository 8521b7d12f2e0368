#!/usr/bin/env python3
"""A web profile that cannot be written (a full disk, a read-only home): the built client tells the
user once, in a notice, that logins and settings will not be kept, and runs on. The user's data
folder is a full tiny file system, or the same folder bound read-only, in the client's own mount
namespace (the mounts go with the client)."""
import os
import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402

WEB_ENVIRONMENT_HEADER = support.SOURCE_DIR / "platform" / "qt" / "player" / "web_environment.h"
QUIET_WAIT = 3.0
IN_OWN_NAMESPACE = ("unshare", "--mount", "--propagation", "private", "sh", "-c")
CASES = {
    # 64 KiB of tmpfs, filled up before the client starts.
    "full disk": 'mount -t tmpfs -o size=65536,mode=0755 quillmere-data "$1" && '
                 '(head -c 1048576 /dev/zero > "$1/filler" 2>/dev/null; true) && shift && exec "$@"',
    "read-only home": 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"',
}


def cpp_text(header, name):
    """A std::string_view constant of the client's source: its adjacent literals joined, \\n read."""
    source = header.read_text(encoding="utf-8")
    literals = re.search(r"%s =((?:\s*\"[^\"]*\")+);" % name, source).group(1)
    return "".join(re.findall(r'"([^"]*)"', literals)).replace("\\n", "\n")


class WebStorageUnwritableTest(ss.StartupTestCase):
    def test_the_user_is_told_once_that_logins_will_not_be_kept(self):
        support.require_tools("unshare", "mount")
        if os.geteuid() != 0:
            self.skipTest("mounting the user's data folder needs root")
        title = cpp_text(WEB_ENVIRONMENT_HEADER, "kWebStorageNoticeTitle")
        message = cpp_text(WEB_ENVIRONMENT_HEADER, "kWebStorageUnwritableMessage")
        data = self.scratch / "home" / "data"
        data.mkdir(parents=True, exist_ok=True)
        for case, script in CASES.items():
            with self.subTest(case=case):
                client = self.start_client(wrapper=IN_OWN_NAMESPACE + (script, "sh", str(data)))
                client.wait_for_window("Quillmere")
                box = ss.wait_for_message_box(self.display, client.pid, title, support.CLIENT_START_TIMEOUT, client)
                self.save_screenshot("web-storage-unwritable-%s" % case.replace(" ", "-"))
                self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
                time.sleep(QUIET_WAIT)
                self.assertEqual(client.output().count('notice "%s": %s' % (title, message)), 1, client.output_tail())
                self.assertEqual(ss.message_boxes_of(self.display, client.pid, title), [box])
                client.check_running("after the notice")
                client.stop()

    def test_a_writable_profile_tells_nothing(self):
        client = self.start_client()
        client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=support.CLIENT_START_TIMEOUT, client=client)
        time.sleep(QUIET_WAIT)
        self.assertNotIn(cpp_text(WEB_ENVIRONMENT_HEADER, "kWebStorageUnwritableMessage"), client.output())


if __name__ == "__main__":
    unittest.main(verbosity=2)
