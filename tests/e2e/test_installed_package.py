#!/usr/bin/env python3
"""The installed product: the Debian packages made from the source tree as the README says
(dpkg-buildpackage -b, debian/), twice, to show that two builds of one tree give the same bytes; what
lintian says of them; their files, unpacked into a scratch root with dpkg-deb -x and checked by the
desktop's own validators; the unpacked client started from a folder it cannot write to. A last test
installs the packages on this system with apt-get, reads the manual page, starts the installed
client as the desktop entry does and removes the packages again, when it may (root, and no
quillmere package installed already).

The packages are left in $QM_BINARY_DIR/debian-packages/ (scripts/test-debian13.sh installs the
Debian 12 build's in its Debian 13 root)."""
import datetime
import email.utils
import fcntl
import functools
import gzip
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ElementTree
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import startup_support as ss  # noqa: E402
import support  # noqa: E402

HOME_COLOUR = (0x40, 0xC0, 0x60)
WIDE_BANNER_COLOUR = (0xE0, 0x40, 0x30)
SMALL_BANNER_COLOUR = (0x30, 0x50, 0xE0)
DESKTOP_ID = "org.quillmere.Quillmere"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
PACKAGES = ("quillmere", "quillmere-data", "quillmere-dbgsym")
PACKAGE_BUILD_TIMEOUT = 1800
RUFFLE_PACKAGE = "tools/ruffle/node_modules/@ruffle-rs/ruffle"
# Tests that install on this system take this lock, so two test runs on one machine do not remove
# each other's installation.
SYSTEM_INSTALL_LOCK = Path("/var/lock/quillmere-package-test.lock")

packages = {}  # name -> the .deb of the first build
rebuilt = {}  # name -> the .deb of the second build of the same tree
scratch = None


def copy_source_tree(destination):
    """The clone as a packager has it: its files with the Ruffle bundle bootstrap installed, without
    the build folders, the version control or what an earlier package build left."""
    def leave_out(folder, names):
        if Path(folder) != support.SOURCE_DIR:
            return [n for n in names if n == "__pycache__"]
        return [n for n in names if n in (".git", "__pycache__") or n.startswith(("build", "obj-"))]
    shutil.copytree(support.SOURCE_DIR, destination, ignore=leave_out, symlinks=True)


def build_packages(tree, output):
    """dpkg-buildpackage -b in tree; returns the .deb files it wrote beside the tree, moved to output.
    The compilers go through ccache when it is installed, so a second build of one tree is cheap."""
    env = dict(os.environ, DEB_BUILD_OPTIONS="parallel=2", CCACHE_BASEDIR=str(tree.parent))
    if Path("/usr/lib/ccache").is_dir():
        env["PATH"] = "/usr/lib/ccache:" + env["PATH"]
    result = subprocess.run(["dpkg-buildpackage", "-b", "-us", "-uc"], cwd=tree, env=env, capture_output=True,
                            text=True, timeout=PACKAGE_BUILD_TIMEOUT)
    if result.returncode != 0:
        raise AssertionError("dpkg-buildpackage failed:\n%s\n%s" % (result.stdout[-6000:], result.stderr[-4000:]))
    output.mkdir(parents=True)
    made = {}
    for deb in tree.parent.glob("*.deb"):
        made[deb.name.split("_")[0]] = Path(shutil.move(str(deb), output / deb.name))
    for leftover in list(tree.parent.glob("*.buildinfo")) + list(tree.parent.glob("*.changes")):
        leftover.unlink()
    if sorted(made) != sorted(PACKAGES):
        raise AssertionError("dpkg-buildpackage made %s, not %s" % (sorted(made), sorted(PACKAGES)))
    return made


def setUpModule():
    global scratch
    support.require_tools("dpkg-buildpackage", "dh", "dpkg-deb", "lintian", "cmp", "readelf", "nm", "man",
                          "desktop-file-validate", "appstreamcli")
    scratch = Path(tempfile.mkdtemp(prefix="qm-package-"))
    tree = scratch / "source" / "quillmere"
    copy_source_tree(tree)
    # dpkg-buildpackage cleans the tree (debian/rules clean) before each build.
    packages.update(build_packages(tree, scratch / "first"))
    rebuilt.update(build_packages(tree, scratch / "second"))
    kept = support.BINARY_DIR / "debian-packages"
    shutil.rmtree(kept, True)
    kept.mkdir(parents=True)
    for deb in packages.values():
        shutil.copy2(deb, kept / deb.name)
    print("packages: %s" % ", ".join("%s %d bytes" % (d.name, d.stat().st_size) for d in packages.values()),
          file=sys.stderr)


def tearDownModule():
    if scratch is not None and not os.environ.get("QM_KEEP_SCRATCH"):
        shutil.rmtree(scratch, True)


def unpack(destination, names=("quillmere", "quillmere-data")):
    """The installed files of the packages named, as dpkg would lay them out."""
    for name in names:
        subprocess.run(["dpkg-deb", "-x", str(packages[name]), str(destination)], check=True, timeout=120)
    return Path(destination)


def control_field(name, package="quillmere"):
    return subprocess.run(["dpkg-deb", "-f", str(packages[package]), name], capture_output=True, text=True,
                          check=True).stdout.strip()


def relation_names(field):
    """The package names of a Depends or Recommends field, without versions."""
    return [d.strip().split(" ")[0] for d in field.split(",") if d.strip()]


def setting_variables():
    """QUILLMERE_<NAME> of every row of the settings table."""
    table = (support.SOURCE_DIR / "core" / "settings.cmake").read_text(encoding="utf-8")
    return ["QUILLMERE_" + name for name in re.findall(r"^qm_setting\((\w+)", table, re.M)]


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


class PackageBuildTest(unittest.TestCase):
    def test_two_builds_of_one_tree_give_the_same_bytes(self):
        # Member times are the changelog's date (SOURCE_DATE_EPOCH), the build path is the same.
        for name in PACKAGES:
            result = subprocess.run(["cmp", str(packages[name]), str(rebuilt[name])], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, "%s: %s%s" % (name, result.stdout, result.stderr))

    def test_lintian_reports_no_error_and_no_warning(self):
        result = subprocess.run(["lintian", "--info", "--display-info", "--pedantic"]
                                + [str(packages[name]) for name in PACKAGES],
                                capture_output=True, text=True, timeout=900)
        print("lintian --info --display-info --pedantic:\n%s%s" % (result.stdout, result.stderr), file=sys.stderr)
        self.assertIn(result.returncode, (0, 1), result.stderr)  # 1: some tag was reported
        tags = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [], "lintian's errors and warnings")

    def test_program_is_hardened_and_its_debug_symbols_are_packaged(self):
        root = unpack(scratch / "hardening", ("quillmere", "quillmere-dbgsym"))
        program = root / "usr/bin/quillmere"
        dynamic = subprocess.run(["readelf", "-dW", str(program)], capture_output=True, text=True, check=True).stdout
        self.assertIn("BIND_NOW", dynamic)
        self.assertRegex(dynamic, r"FLAGS_1\)\s+Flags: .*\bNOW\b.*\bPIE\b")
        symbols = subprocess.run(["nm", "-D", str(program)], capture_output=True, text=True, check=True).stdout
        self.assertIn("__stack_chk_fail", symbols, "built with the stack protector")
        self.assertRegex(symbols, r"\b__\w+_chk\b(?<!__stack_chk_fail)", "fortified calls")
        self.assertNotIn(".debug_info", subprocess.run(["readelf", "-SW", str(program)], capture_output=True,
                                                       text=True, check=True).stdout, "the program is stripped")
        # The debug symbols lie where a debugger looks for them: under the program's build ID.
        notes = subprocess.run(["readelf", "-n", str(program)], capture_output=True, text=True, check=True).stdout
        build_id = re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)
        symbols_file = root / "usr/lib/debug/.build-id" / build_id[:2] / (build_id[2:] + ".debug")
        self.assertTrue(symbols_file.is_file(), symbols_file)
        self.assertIn(".debug_info", subprocess.run(["readelf", "-SW", str(symbols_file)], capture_output=True,
                                                    text=True, check=True).stdout)


class PackageContentsTest(unittest.TestCase):
    def setUp(self):
        self.root = unpack(Path(tempfile.mkdtemp(prefix="qm-unpacked-", dir=scratch)))
        self.usr = self.root / "usr"

    def test_layout(self):
        usr = self.usr
        for path in ("bin/quillmere", "share/quillmere/ruffle/ruffle.js", "share/man/man1/quillmere.1.gz",
                     "share/applications/%s.desktop" % DESKTOP_ID, "share/metainfo/%s.metainfo.xml" % DESKTOP_ID,
                     "share/doc/quillmere/copyright", "share/doc/quillmere/changelog.gz",
                     "share/doc/quillmere-data/copyright", "share/icons/hicolor/scalable/apps/quillmere.svg"):
            self.assertTrue((usr / path).is_file(), "/usr/%s in the packages" % path)
        self.assertTrue(os.access(usr / "bin/quillmere", os.X_OK))
        for size in ICON_SIZES:
            icon = usr / ("share/icons/hicolor/%dx%d/apps/quillmere.png" % (size, size))
            self.assertEqual(png_size(icon), (size, size), icon)
        self.assertEqual({p.name for p in usr.iterdir()}, {"bin", "share"}, "nothing but bin/ and share/")
        self.assertEqual(sorted(p.name for p in (usr / "share").iterdir()),
                         ["applications", "doc", "icons", "man", "metainfo", "quillmere"])
        self.assertEqual(list((self.root).iterdir()), [usr], "everything under /usr")
        # The Flash player is quillmere-data's alone, with Ruffle's own licence notices beside it.
        data_files = subprocess.run(["dpkg-deb", "-c", str(packages["quillmere-data"])], capture_output=True,
                                    text=True, check=True).stdout
        self.assertNotIn("usr/bin", data_files)
        program_files = subprocess.run(["dpkg-deb", "-c", str(packages["quillmere"])], capture_output=True,
                                       text=True, check=True).stdout
        self.assertNotIn("share/quillmere/ruffle", program_files)
        for notice in ("LICENSE_MIT", "LICENSE_APACHE"):
            self.assertEqual((usr / "share/quillmere/ruffle" / notice).read_bytes(),
                             (support.SOURCE_DIR / RUFFLE_PACKAGE / notice).read_bytes(), notice)
        copyright_text = (usr / "share/doc/quillmere/copyright").read_text(encoding="utf-8")
        self.assertTrue(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"))
        self.assertIn("Files: %s/*" % RUFFLE_PACKAGE, copyright_text)

        # Trust anchors: exactly the publisher's PEM given to the build, or none at all.
        anchors = usr / "share/quillmere/trust-anchors.pem"
        given = os.environ.get("QM_PUBLISHER_TRUST_ANCHORS", "")
        if given:
            self.assertEqual(anchors.read_bytes(), Path(given).read_bytes())
        else:
            self.assertFalse(anchors.exists(), "a build without a publisher's PEM installs no trust anchors")

        # The installed program never looks into a build tree.
        program = (usr / "bin/quillmere").read_bytes()
        self.assertNotIn(str(support.BINARY_DIR).encode(), program)
        self.assertNotIn(str(scratch).encode(), program)

    def test_control_fields(self):
        self.assertEqual(control_field("Package"), "quillmere")
        self.assertEqual(control_field("Version"), os.environ["QM_VERSION"])
        self.assertEqual(control_field("Architecture", "quillmere-data"), "all")
        # Depends: the libraries dpkg-shlibdeps found, each once, and the helper process, the font,
        # Qt's translations and the Flash player at the same version added by hand. Debian 13 renamed
        # the libraries of its 64-bit time_t transition (libcurl4t64, libssl3t64): they provide the
        # old names, so either spelling is the same dependency.
        depends = relation_names(control_field("Depends"))
        self.assertEqual(len(depends), len(set(depends)), "no package named twice: %s" % depends)
        depends = [d.removesuffix("t64") for d in depends]
        for name in ("libc6", "libqt6widgets6", "libqt6webenginewidgets6", "libcurl4", "libssl3",
                     "libqt6webenginecore6-bin", "fonts-arphic-uming", "qt6-translations-l10n", "quillmere-data"):
            self.assertIn(name, depends)
        self.assertIn("quillmere-data (= %s)" % os.environ["QM_VERSION"], control_field("Depends"))
        self.assertEqual(sorted(relation_names(control_field("Recommends"))),
                         ["fonts-noto-color-emoji", "qt6-wayland", "xdg-utils"])
        self.assertEqual(control_field("Homepage"), self.metainfo().find("url[@type='homepage']").text)

    def metainfo(self):
        return ElementTree.parse(self.usr / ("share/metainfo/%s.metainfo.xml" % DESKTOP_ID)).getroot()

    @staticmethod
    def unknown_to_old_validator(validator, line):
        """Debian 12's desktop-file-validate (0.26) predates the SingleMainWindow key (version 1.5 of
        the desktop entry format; known from 0.27 on, as in Debian 13) and calls it an unknown extension."""
        return validator == "desktop-file-validate" and 'key "SingleMainWindow"' in line and "X-" in line

    def test_desktop_entry_and_metainfo(self):
        # The desktop's own validators accept the entry and the AppStream metadata. The metadata is
        # validated without network checks: they would try to reach the homepage and its pictures.
        desktop_file = self.usr / ("share/applications/%s.desktop" % DESKTOP_ID)
        for command in (["desktop-file-validate", str(desktop_file)],
                        ["appstreamcli", "validate", "--no-net", "--pedantic",
                         str(self.usr / ("share/metainfo/%s.metainfo.xml" % DESKTOP_ID))]):
            result = subprocess.run(command, capture_output=True, text=True, timeout=60)
            report = [line for line in (result.stdout + result.stderr).splitlines()
                      if not self.unknown_to_old_validator(command[0], line)]
            if len(report) < len((result.stdout + result.stderr).splitlines()) and not report:
                continue  # the only complaint: a key newer than this validator
            self.assertEqual(result.returncode, 0, "%s: %s%s" % (command[0], result.stdout, result.stderr))
            self.assertNotIn("error", "\n".join(report).lower(), command[0])
        entry = desktop_entry(desktop_file)
        self.assertEqual(entry["Exec"], "quillmere")
        self.assertEqual(entry["Icon"], "quillmere")
        self.assertEqual(entry["Categories"], "Network;WebBrowser;")
        self.assertEqual(entry["SingleMainWindow"], "true")
        self.assertTrue(entry.get("Name[zh_CN]"))

        metainfo = self.metainfo()
        self.assertEqual(metainfo.findtext("project_license"), "MIT")
        self.assertEqual(metainfo.findtext("metadata_license"), "CC0-1.0")
        # The release is the changelog's latest entry: its version and its date.
        changelog = gzip.decompress((self.usr / "share/doc/quillmere/changelog.gz").read_bytes()).decode("utf-8")
        entry_date = email.utils.parsedate_to_datetime(re.search(r"(?m)^ -- .*?  (.*)$", changelog).group(1))
        release = metainfo.find("releases/release")
        self.assertEqual((release.get("version"), release.get("date")),
                         (os.environ["QM_VERSION"], entry_date.astimezone(datetime.timezone.utc).strftime("%Y-%m-%d")))
        homepage = metainfo.findtext("url[@type='homepage']")
        self.assertRegex(homepage, r"^https?://[^/]+/")
        self.assertNotIn("127.0.0.1", homepage, "the homepage is no demo address")
        # Each screenshot is one of the README's pictures, published under the homepage.
        images = [image.text for image in metainfo.iter("image")]
        self.assertTrue(images)
        for image in images:
            self.assertTrue(image.startswith(homepage + "docs/"), image)
            self.assertTrue((support.SOURCE_DIR / image[len(homepage):]).is_file(), image)

    def test_metainfo_validates_online_against_the_published_pictures(self):
        # With the network on, appstreamcli fetches the homepage and every screenshot. The clone's
        # files, served on loopback, stand for the published homepage: the metadata with that
        # address in place of its own validates when docs/ is published under it.
        handler = functools.partial(QuietFiles, directory=str(support.SOURCE_DIR))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        homepage = self.metainfo().findtext("url[@type='homepage']")
        local = "http://127.0.0.1:%d/" % server.server_address[1]
        metainfo = Path(tempfile.mkdtemp(dir=scratch)) / ("%s.metainfo.xml" % DESKTOP_ID)
        text = (self.usr / ("share/metainfo/%s.metainfo.xml" % DESKTOP_ID)).read_text(encoding="utf-8")
        metainfo.write_text(text.replace(homepage, local), encoding="utf-8")
        result = subprocess.run(["appstreamcli", "validate", "--pedantic", str(metainfo)], capture_output=True,
                                text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertGreater(len(QuietFiles.served), 0, "appstreamcli fetched from the homepage")
        self.assertNotRegex(result.stdout, r"(?m)^[EW]: ")

    def test_manual_page(self):
        page = self.usr / "share/man/man1/quillmere.1.gz"
        source = gzip.decompress(page.read_bytes()).decode("utf-8")
        self.assertRegex(source, r'(?m)^\.TH QUILLMERE 1 "\d{4}-\d\d-\d\d" "Quillmere %s"' % re.escape(os.environ["QM_VERSION"]))
        result = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True, text=True, timeout=60,
                                env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_DISABLE_SECCOMP="1"))
        self.assertEqual((result.returncode, result.stderr), (0, ""), "man reads the page without a warning")
        text = result.stdout
        for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS"):
            self.assertRegex(text, r"(?m)^%s$" % section)
        environment = text[text.index("\nENVIRONMENT\n"):text.index("\nFILES\n")]
        # Every setting of the table, and no other, with its default as this build has it.
        self.assertEqual(re.findall(r"(?m)^\s+(QUILLMERE_\w+)$", environment), setting_variables())
        self.assertIn("Default: http://127.0.0.1:8765\n", environment)
        self.assertIn("~/.local/share/Quillmere/", text)


class QuietFiles(http.server.SimpleHTTPRequestHandler):
    """Serves a folder without logging each request; remembers the paths asked for."""
    served = []

    def do_GET(self):
        QuietFiles.served.append(self.path)
        super().do_GET()

    def do_HEAD(self):
        QuietFiles.served.append(self.path)
        super().do_HEAD()

    def log_message(self, *args):
        pass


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


def package_status(name):
    return subprocess.run(["dpkg-query", "-W", "-f=${Status}", name], capture_output=True, text=True).stdout


class SystemInstallTest(ss.StartupTestCase):
    def setUp(self):
        if os.geteuid() != 0 or shutil.which("apt-get") is None:
            self.skipTest("installing on the system needs root and apt-get")
        super().setUp()
        (self.site_root / "Index1.asp").write_bytes(ss.solid_page(HOME_COLOUR))

    def test_installs_reads_its_manual_starts_and_removes_without_a_trace(self):
        SYSTEM_INSTALL_LOCK.parent.mkdir(parents=True, exist_ok=True)
        with open(SYSTEM_INSTALL_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            for name in ("quillmere", "quillmere-data"):
                if "installed" in package_status(name).replace("not-installed", ""):
                    self.skipTest("a %s package is installed on this machine already; it is left alone" % name)
            apt = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=600"]
            apt_env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
            files = []
            try:
                # apt-get installs the local files with dpkg, waiting for the package lock like a good neighbour.
                result = subprocess.run(apt + ["install", str(packages["quillmere"]), str(packages["quillmere-data"])],
                                        capture_output=True, text=True, timeout=900, env=apt_env)
                self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
                for name in ("quillmere", "quillmere-data"):
                    self.assertEqual(package_status(name), "install ok installed")
                    listed = subprocess.run(["dpkg", "-L", name], capture_output=True, text=True,
                                            check=True).stdout.split("\n")
                    files += [Path(p) for p in listed if p and Path(p).is_file()]
                self.assertIn(Path("/usr/bin/quillmere"), files)
                self.assertIn(Path("/usr/share/quillmere/ruffle/ruffle.js"), files)

                # man finds the page by the program's name.
                manual = subprocess.run(["man", "-P", "cat", "quillmere"], capture_output=True, text=True, timeout=60,
                                        env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
                self.assertEqual(manual.returncode, 0, manual.stderr)
                self.assertIn("QUILLMERE_CONTENT_BASE_URL", manual.stdout)

                # Started as the desktop entry starts it: its Exec found on the PATH.
                entry = desktop_entry(Path("/usr/share/applications/%s.desktop" % DESKTOP_ID))
                program = Path(shutil.which(entry["Exec"]))
                self.assertEqual(program, Path("/usr/bin/quillmere"))
                client = self.start_client(program_dir=program.parent, executable=program,
                                           env={"windir": "", "QUILLMERE_RUFFLE_DIR": "", "QUILLMERE_TRUST_ANCHORS": ""})
                client.wait_for_window("Quillmere")
                self.site.wait_for_request("/Index1.asp", timeout=90, client=client)
                ss.wait_for_colour_areas(self.display, client, {"home page": (HOME_COLOUR, 620, 384)},
                                         self.scratch / "installed-window", 90)
                client.stop()
            finally:
                removal = subprocess.run(apt + ["purge", "quillmere", "quillmere-data"], capture_output=True,
                                         text=True, timeout=900, env=apt_env)
            self.assertEqual(removal.returncode, 0, removal.stdout[-3000:] + removal.stderr[-3000:])
            self.assertEqual([f for f in files if f.exists()], [], "every file of the packages is gone")
            self.assertFalse(Path("/usr/share/quillmere").exists())
            for name in ("quillmere", "quillmere-data"):
                self.assertNotIn("installed", package_status(name).replace("not-installed", ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
