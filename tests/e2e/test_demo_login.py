#!/usr/bin/env python3
"""A login on the demo site's home page is kept across a restart of the client: the site's cookie
reaches the first home page of the next start, after 文件 → 退出程序 and after a SIGTERM that comes
right after the login (the engine writes its cookies in batches; every orderly end writes them)."""
import os
import signal
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import demo_support as demo  # noqa: E402
import navigation_support as nav  # noqa: E402

REQUEST_TIMEOUT = demo.REQUEST_TIMEOUT
FILE_MENU = 0
EXIT_ITEM = 0          # 文件: 退出程序


class LoginTest(demo.DemoTestCase):
    def log_in(self):
        self.start_on_home_page()
        since = nav.log_length(self.site)
        self.screen.type_into_page(demo.HOME_LOGIN_FIELD, ("type", "liuxi"), ("key", "Return"))
        self.wait_for("/Login1.asp", since, method="POST")
        after_login = self.wait_for("/Index1.asp", since)
        self.assertIn("demo_user=liuxi", after_login.get("cookie", ""), "the home page after the login")

    def assert_login_kept_at_the_next_start(self):
        self.assertEqual(self.client.wait_for_exit(60), 0)
        since = nav.log_length(self.site)
        self.start_on_home_page()
        home = self.wait_for("/Index1.asp", since)
        self.assertIn("demo_user=liuxi", home.get("cookie", ""), "the first home page after the restart")

    def test_login_cookie_survives_a_restart(self):
        self.log_in()
        nav.wait_for_quiet_log(self.site, timeout=REQUEST_TIMEOUT)
        # An orderly end through 文件 → 退出程序, then a new start with the same user profile.
        self.screen.choose_menu_item(self.picture, FILE_MENU, EXIT_ITEM)
        self.assert_login_kept_at_the_next_start()

    def test_login_cookie_survives_a_sigterm_right_after_the_login(self):
        self.log_in()
        os.kill(self.client.pid, signal.SIGTERM)
        self.assert_login_kept_at_the_next_start()


if __name__ == "__main__":
    unittest.main(verbosity=2)
