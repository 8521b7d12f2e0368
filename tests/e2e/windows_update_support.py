"""The update as it ships on Windows, run on Linux by the test build's second client program
(QM_WINDOWS_UPDATE_CLIENT, built with QUILLMERE_SIMULATE_WINDOWS_UPDATE): UpdateWindow at start,
the real download and its progress, the Authenticode check against test trust anchors, the message
boxes, and the GBK/CRLF replacement script written as on Windows; the command that would run it is
recorded instead, and the client then ends as the Windows client does."""
import os
import subprocess

import startup_support as ss
import support

UPGRADE_BUTTON = (97, 86)  # the centres of 升级 and 取消 in UpdateWindow's client area
CANCEL_BUTTON = (241, 86)
INSTALLER = "VELDKAP.exe.tmp"
SCRIPT = "5update.bat"
BAD_SIGNATURE = "升级文件的数字签名无效，已删除。请稍后再试。"
EARLIER_INSTALLER = "升级文件的版本比您目前的版本旧，已删除。"
DOWNLOAD_FAILED = "下载失败，请稍后再试。"
DOWNLOAD_COMPLETED = "下载完成"


def make_keys(directory):
    """Throwaway trust anchor and signed installers (tests/support/make_signed_installer.sh)."""
    support.require_tools("openssl", "osslsigncode", "x86_64-w64-mingw32-gcc")
    subprocess.run(["bash", str(support.SOURCE_DIR / "tests" / "support" / "make_signed_installer.sh"), str(directory)],
                   check=True, capture_output=True)
    return directory


class WindowsUpdateTestCase(ss.StartupTestCase):
    def setUp(self):
        super().setUp()
        self.keys = make_keys(self.scratch / "keys")
        self.commands = self.scratch / "commands.log"
        support.write_update_info(self.site_root, version="1.6")

    def publish_installer(self, name="signed.exe", content=None):
        (self.site_root / "setup.exe").write_bytes(content if content is not None else (self.keys / name).read_bytes())

    def start_windows_client(self):
        executable = os.environ.get("QM_WINDOWS_UPDATE_CLIENT", "")
        if not executable or not os.path.isfile(executable):
            raise AssertionError("QM_WINDOWS_UPDATE_CLIENT=%r: build the target quillmere_windows_update" % executable)
        env = {"QUILLMERE_SIMULATE_WINDOWS_UPDATE": str(self.commands),
               "QUILLMERE_TRUST_ANCHORS": str(self.keys / "ca.pem")}
        self.client = self.start_client(env=env, executable=executable)
        return self.client

    def update_window(self):
        return support.wait_until(
            lambda: self.client.check_running("waiting for UpdateWindow") or
            (ss.windows_of(self.display, self.client.pid, "^%s$" % ss.UPDATE_WINDOW_TITLE) or [None])[0],
            support.CLIENT_START_TIMEOUT, "UpdateWindow at start")

    def press(self, window, button):
        x, y, _, _ = self.display.window_geometry(window)
        self.display.click(x + button[0], y + button[1])

    def told(self, message, title=ss.NOTICE_TITLE):
        """Waits for the message box that tells message and answers it."""
        line = 'message box "%s": %s' % (title, message)
        support.wait_until(lambda: self.client.check_running("waiting for: " + message) or line in self.client.output(),
                           support.DEFAULT_TIMEOUT * 2, "the message %r" % message)
        ss.answer_message_box(self.display, self.client.pid, title)

    def download_completed(self):
        self.told(DOWNLOAD_COMPLETED)

    def recorded_commands(self):
        return self.commands.read_text().splitlines() if self.commands.exists() else []

    def assert_replaced_as_on_windows(self, published="signed.exe"):
        """After 下载完成, the client ended with code 0 having written the script and recorded its command."""
        self.download_completed()
        self.assertEqual(self.client.wait_for_exit(timeout=120), 0, self.client.output_tail())
        program = self.client.program_dir
        script = program / SCRIPT
        self.assertEqual(self.recorded_commands(), ['"%s" (wait) (hidden)' % script])
        self.assertEqual((program / INSTALLER).read_bytes(), (self.keys / published).read_bytes(),
                         "the verified installer waits for the script under its download name")
        text = script.read_bytes()
        self.assertTrue(text.startswith(b'@echo off\r\ncd /d "' + str(program).encode() + b'"\r\n'), text[:80])
        name = self.client.executable.name.encode()
        self.assertIn(b'"%SystemRoot%\\System32\\taskkill.exe" /f /im "' + name + b'"\r\n', text)
        self.assertIn(b"ren " + INSTALLER.encode() + b" setup.exe\r\n", text)
        self.assertIn(b'Del "' + name + b'"\r\n', text)
        self.assertTrue(text.endswith(b"Del %0\r\nExit"), text[-40:])
        self.assertNotIn(b"\n", text.replace(b"\r\n", b""), "every line ends in CR LF")
