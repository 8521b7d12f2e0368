#!/usr/bin/env python3
"""The session-end path with the built client and a real X session manager
(tests/support/x11/xsmp_manager.c, reached through SESSION_MANAGER): once the session manager has
asked the client to save itself for a logout, a close request really closes the main window and the
client ends with exit code 0 instead of hiding in the tray, even when the logout is called off; a
logout carried through (the session manager's Die) ends the client with exit code 0 as well."""
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import support  # noqa: E402
import tray_support  # noqa: E402

MAIN_TITLE = "Quillmere"


class SessionEndTest(support.ClientTestCase):
    def setUp(self):
        super().setUp()
        # A notification area runs, so a close request outside a logout would hide the window.
        self.trayer = tray_support.Trayer(self.display, self.scratch / "trayer.log")
        self.addCleanup(self.trayer.stop)
        self.session = tray_support.SessionManager(self.scratch / "session-manager.log")
        self.addCleanup(self.session.stop)

    def start_registered_client(self):
        client = self.start_client(env=self.session.env())
        window = tray_support.settled_window(client, self.site)
        self.session.wait_for_event("registered ", client=client)
        return client, window

    def ask_to_save_for_logout(self, client):
        """SaveYourself for a shutdown; the client answers SaveYourselfDone(success)."""
        self.session.command("shutdown")
        self.assertEqual(self.session.wait_for_event("save-yourself-done", client=client), "save-yourself-done 1")

    def test_cancelled_logout_still_lets_the_close_request_end_the_client(self):
        client, window = self.start_registered_client()
        self.ask_to_save_for_logout(client)
        # Another program calls the logout off; the client keeps knowing the session was ending.
        self.session.command("cancel")
        time.sleep(1)
        client.check_running("after the cancelled logout")
        self.assertTrue(self.display.find_windows("^%s$" % MAIN_TITLE), "the window is still shown")

        tray_support.send_close_request(self.display, window)
        self.assertEqual(client.wait_for_exit(timeout=60), 0, client.output_tail())
        self.assertIsNone(self.trayer.icon_of(client.pid), "no tray icon was left behind")

    def test_window_hidden_in_tray_closes_on_request_during_logout(self):
        client, window = self.start_registered_client()
        # Outside a logout the close request hides the window into the tray...
        tray_support.send_close_request(self.display, window)
        support.wait_until(lambda: not self.display.find_windows("^%s$" % MAIN_TITLE), support.DEFAULT_TIMEOUT,
                           "the main window to hide")
        support.wait_until(lambda: self.trayer.icon_of(client.pid), support.DEFAULT_TIMEOUT, "the tray icon")
        client.check_running("hidden in the tray")

        # ...during one, the same request to the hidden window closes it and ends the client.
        self.ask_to_save_for_logout(client)
        tray_support.send_close_request(self.display, window)
        self.assertEqual(client.wait_for_exit(timeout=60), 0, client.output_tail())

    def test_logout_carried_through_ends_the_client(self):
        # A logout that goes on: after every client has saved, the session manager tells them to die.
        client, _ = self.start_registered_client()
        self.ask_to_save_for_logout(client)
        self.session.command("die")
        self.assertEqual(client.wait_for_exit(timeout=60), 0, client.output_tail())


if __name__ == "__main__":
    unittest.main(verbosity=2)
