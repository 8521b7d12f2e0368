#!/usr/bin/env python3
"""The installed product: the Debian package made from the build (cpack), unpacked into a scratch
root with dpkg-deb -x, its desktop files checked by the desktop's own validators, and the unpacked
client started from a folder it cannot write to. A last test installs the package on this system
with dpkg and removes it again, when it may (root, and no quillmere package installed already)."""
import fcntl
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402

HOME_COLOUR = (0x40, 0xC0, 0x60)
WIDE_BANNER_COLOUR = (0xE0, 0x40, 0x30)
SMALL_BANNER_COLOUR = (0x30, 0x50, 0xE0)
DESKTOP_ID = "org.quillmere.Quillmere"
ICON_SIZES = (16, 32, 48, 128, 256)
PACKAGE_BUILD_TIMEOUT = 600
# Tests that install on this system take this lock, so two test runs on one machine do not remove
# each other's installation.
SYSTEM_INSTALL_LOCK = Path("/var/lock/quillmere-package-test.lock")

package = None  # the .deb, made once for the whole file
scratch = None


def setUpModule():
    global package, scratch
    support.require_tools("cpack", "dpkg-deb", "dpkg-shlibdeps", "desktop-file-validate", "appstreamcli")
    scratch = Path(tempfile.mkdtemp(prefix="qm-package-"))
    config = support.BINARY_DIR / "CPackConfig.cmake"
    result = subprocess.run(["cpack", "-G", "DEB", "--config", str(config), "-B", str(scratch / "out")],
                            capture_output=True, text=True, timeout=PACKAGE_BUILD_TIMEOUT)
    if result.returncode != 0:
        raise AssertionError("cpack failed:\n%s\n%s" % (result.stdout[-4000:], result.stderr[-4000:]))
    debs = list((scratch / "out").glob("*.deb"))
    if len(debs) != 1:
        raise AssertionError("cpack made %s, not one .deb" % debs)
    package = debs[0]
    print("package: %s, %d bytes" % (package.name, package.stat().st_size), file=sys.stderr)


def tearDownModule():
    if scratch is not None and not os.environ.get("QM_KEEP_SCRATCH"):
        shutil.rmtree(scratch, True)


def unpack(destination):
    subprocess.run(["dpkg-deb", "-x", str(package), str(destination)], check=True, timeout=120)
    return Path(destination)


def control_field(name):
    return subprocess.run(["dpkg-deb", "-f", str(package), name], capture_output=True, text=True,
                          check=True).stdout.strip()


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    entry, group = {}, None
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if line.startswith("["):
            group = line.strip()
        elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
            key, _, value = line.partition("=")
            entry[key.strip()] = value.strip()
    return entry


def png_size(path):
    data = Path(path).read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG picture" % path)
    return struct.unpack(">II", data[16:24])


def files_under(root):
    return sorted(str(p.relative_to(root)) for p in Path(root).rglob("*"))


class PackageContentsTest(unittest.TestCase):
    def setUp(self):
        self.root = unpack(Path(tempfile.mkdtemp(prefix="qm-unpacked-", dir=scratch)))

    def test_layout_depends_and_desktop_files(self):
        usr = self.root / "usr"
        for path in ("bin/quillmere", "share/quillmere/ruffle/ruffle.js",
                     "share/applications/%s.desktop" % DESKTOP_ID, "share/metainfo/%s.metainfo.xml" % DESKTOP_ID):
            self.assertTrue((usr / path).is_file(), "/usr/%s in the package" % path)
        self.assertTrue(os.access(usr / "bin/quillmere", os.X_OK))
        for size in ICON_SIZES:
            icon = usr / ("share/icons/hicolor/%dx%d/apps/quillmere.png" % (size, size))
            self.assertEqual(png_size(icon), (size, size), icon)
        self.assertEqual({p.name for p in usr.iterdir()}, {"bin", "share"}, "nothing but bin/ and share/")
        self.assertEqual(sorted(p.name for p in (usr / "share").iterdir()),
                         ["applications", "icons", "metainfo", "quillmere"])
        self.assertEqual(list((self.root).iterdir()), [usr], "everything under /usr")

        # Trust anchors: exactly the publisher's PEM given to the build, or none at all.
        anchors = usr / "share/quillmere/trust-anchors.pem"
        given = os.environ.get("QM_PUBLISHER_TRUST_ANCHORS", "")
        if given:
            self.assertEqual(anchors.read_bytes(), Path(given).read_bytes())
        else:
            self.assertFalse(anchors.exists(), "a build without a publisher's PEM installs no trust anchors")

        # The installed program never looks into the build tree.
        program = (usr / "bin/quillmere").read_bytes()
        self.assertNotIn(str(support.BINARY_DIR).encode(), program)

        # Depends: the libraries dpkg-shlibdeps found, and the helper process and font added by hand.
        # Debian 13 renamed the libraries of its 64-bit time_t transition (libcurl4t64, libssl3t64):
        # they provide the old names, so either spelling is the same dependency.
        depends = [d.strip().split(" ")[0].removesuffix("t64") for d in control_field("Depends").split(",")]
        for name in ("libc6", "libqt6widgets6", "libqt6webenginewidgets6", "libcurl4", "libssl3",
                     "libqt6webenginecore6-bin", "fonts-arphic-uming"):
            self.assertIn(name, depends)
        self.assertEqual(control_field("Package"), "quillmere")
        self.assertEqual(control_field("Version"), os.environ["QM_VERSION"])

        # The desktop's own validators accept the entry and the AppStream metadata.
        desktop_file = usr / ("share/applications/%s.desktop" % DESKTOP_ID)
        for command in (["desktop-file-validate", str(desktop_file)],
                        ["appstreamcli", "validate", "--no-net", str(usr / ("share/metainfo/%s.metainfo.xml" % DESKTOP_ID))]):
            result = subprocess.run(command, capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 0, "%s: %s%s" % (command[0], result.stdout, result.stderr))
            self.assertNotIn("error", (result.stdout + result.stderr).lower(), command[0])
        entry = desktop_entry(desktop_file)
        self.assertEqual(entry["Exec"], "quillmere")
        self.assertEqual(entry["Icon"], "quillmere")
        self.assertEqual(entry["Categories"], "Network;WebBrowser;")
        self.assertTrue(entry.get("Name[zh_CN]"))


def read_only_wrapper(root):
    """A command prefix that runs the client with root read-only. As root (who may write anywhere)
    the tree is bound read-only over itself in a mount namespace of the client's own; otherwise the
    tree's permissions are taken away (see make_unwritable)."""
    if os.geteuid() != 0:
        return []
    script = 'mount --bind "$0" "$0" && mount -o remount,ro,bind "$0" "$0" && exec "$@"'
    return ["unshare", "--mount", "sh", "-c", script, str(root)]


def make_unwritable(test, root):
    if os.geteuid() == 0:
        return
    for path in [root] + list(Path(root).rglob("*")):
        if path.is_dir() and not path.is_symlink():
            path.chmod(0o555)
    test.addCleanup(lambda: [p.chmod(0o755) for p in [root] + list(Path(root).rglob("*")) if p.is_dir()])


def window_class(display, window):
    output = display.run("xprop", "-id", window, "WM_CLASS").stdout
    return re.findall(r'"([^"]*)"', output)


def window_icon_argb(display, window, size):
    """The size x size picture of the window's _NET_WM_ICON as a list of 0xAARRGGBB values."""
    output = display.run("xprop", "-notype", "-id", window, "32c", "_NET_WM_ICON", timeout=60).stdout
    numbers = [int(n) for n in re.findall(r"\d+", output.partition("=")[2])]
    position = 0
    while position + 2 <= len(numbers):
        width, height = numbers[position], numbers[position + 1]
        pixels = numbers[position + 2:position + 2 + width * height]
        if (width, height) == (size, size):
            return pixels
        position += 2 + width * height
    return None


def png_argb(path):
    """The pixels of a PNG as 0xAARRGGBB values (ImageMagick decodes it)."""
    raw = subprocess.run(["convert", str(path), "rgba:-"], capture_output=True, check=True, timeout=60).stdout
    return [(raw[i + 3] << 24) | (raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2] for i in range(0, len(raw), 4)]


class UnpackedClientTest(ss.StartupTestCase):
    def setUp(self):
        super().setUp()
        support.require_tools("xprop", "convert")
        (self.site_root / "guanggao" / "top.swf").write_bytes(ss.solid_swf(500, 64, WIDE_BANNER_COLOUR))
        (self.site_root / "guanggao" / "top1.swf").write_bytes(ss.solid_swf(120, 64, SMALL_BANNER_COLOUR))
        (self.site_root / "Index1.asp").write_bytes(ss.solid_page(HOME_COLOUR))
        self.root = unpack(self.scratch / "root")

    def test_runs_from_a_folder_it_cannot_write_and_keeps_its_files_per_user(self):
        program_dir = self.root / "usr" / "bin"
        wrapper = read_only_wrapper(self.root)
        make_unwritable(self, self.root)
        probe = subprocess.run(wrapper + ["touch", str(program_dir / "probe")], capture_output=True, timeout=30)
        self.assertNotEqual(probe.returncode, 0, "the unpacked tree must be read-only for the client")
        before = files_under(self.root)

        # No variable points the client at its files: it finds them relative to itself.
        client = self.start_client(program_dir=program_dir, executable=program_dir / "quillmere", wrapper=wrapper,
                                   env={"windir": "", "QUILLMERE_RUFFLE_DIR": "", "QUILLMERE_TRUST_ANCHORS": ""})
        client.wait_for_window("Quillmere")
        self.site.wait_for_request("/Index1.asp", timeout=90, client=client)
        window = ss.main_window_of(self.display, client.pid)

        expected = {"home page": (HOME_COLOUR, 620, 384), "wide banner": (WIDE_BANNER_COLOUR, 500, 64),
                    "small banner": (SMALL_BANNER_COLOUR, 120, 64)}
        try:
            found = ss.wait_for_colour_areas(self.display, client, expected, self.scratch / "installed-window", 90)
        finally:
            self.save_screenshot("installed-package-window", window)
        for name, (_, width, height) in expected.items():
            self.assertLessEqual(abs(found[name][2] - width), 8, "%s: %s" % (name, found))
            self.assertLessEqual(abs(found[name][3] - height), 8, "%s: %s" % (name, found))

        # The files it keeps "next to the executable" and its lock file are in the per-user data folder.
        data_dir = self.scratch / "home" / "data" / "Quillmere"
        for stored, served in (("up.ini", "up.txt"), ("top.swf", "guanggao/top.swf"),
                               ("top1.swf", "guanggao/top1.swf")):
            self.assertEqual((data_dir / stored).read_bytes(), (self.site_root / served).read_bytes(), stored)
        self.assertEqual(ss.lock_holders(data_dir / "Temp" / "test.tmp"), [client.pid])
        self.assertEqual(files_under(self.root), before, "nothing written next to the program")

        # A task bar can tie the window to the desktop entry: its class and its icon are the entry's.
        entry = desktop_entry(self.root / ("usr/share/applications/%s.desktop" % DESKTOP_ID))
        self.assertEqual(window_class(self.display, window), ["quillmere", entry["StartupWMClass"]])
        shown = window_icon_argb(self.display, window, 128)
        self.assertIsNotNone(shown, "the window has a 128 x 128 icon")
        installed = png_argb(self.root / "usr/share/icons/hicolor/128x128/apps" / (entry["Icon"] + ".png"))
        differing = sum(1 for a, b in zip(shown, installed)
                        if any(abs(((a >> s) & 255) - ((b >> s) & 255)) > 3 for s in (0, 8, 16, 24)))
        self.assertEqual(len(shown), len(installed))
        self.assertLess(differing, len(installed) // 100, "the window icon is the desktop entry's picture")


class SystemInstallTest(unittest.TestCase):
    def test_installs_with_dpkg_and_removes_without_a_trace(self):
        if os.geteuid() != 0 or shutil.which("apt-get") is None:
            self.skipTest("installing on the system needs root and apt-get")
        SYSTEM_INSTALL_LOCK.parent.mkdir(parents=True, exist_ok=True)
        with open(SYSTEM_INSTALL_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            installed = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "quillmere"], capture_output=True, text=True)
            if "installed" in installed.stdout and "not-installed" not in installed.stdout:
                self.skipTest("a quillmere package is installed on this machine already; it is left alone")
            apt = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=600"]
            try:
                # apt-get installs the local file with dpkg, waiting for the package lock like a good neighbour.
                result = subprocess.run(apt + ["install", str(package)], capture_output=True, text=True, timeout=900,
                                        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
                self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
                status = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "quillmere"], capture_output=True,
                                        text=True).stdout
                self.assertEqual(status, "install ok installed")
                listed = subprocess.run(["dpkg", "-L", "quillmere"], capture_output=True, text=True,
                                        check=True).stdout.split("\n")
                files = [Path(p) for p in listed if p and Path(p).is_file()]
                self.assertIn(Path("/usr/bin/quillmere"), files)
                self.assertIn(Path("/usr/share/quillmere/ruffle/ruffle.js"), files)
            finally:
                removal = subprocess.run(apt + ["purge", "quillmere"], capture_output=True, text=True, timeout=900,
                                         env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
            self.assertEqual(removal.returncode, 0, removal.stdout[-3000:] + removal.stderr[-3000:])
            self.assertEqual([f for f in files if f.exists()], [], "every file of the package is gone")
            self.assertFalse(Path("/usr/share/quillmere").exists())
            self.assertNotIn("installed", subprocess.run(["dpkg-query", "-W", "-f=${Status}", "quillmere"],
                                                         capture_output=True, text=True).stdout.replace("not-installed", ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
