#!/usr/bin/env python3
"""The Windows resource script compiles with MinGW's windres and carries what the program file
needs: the icon at every size and the version information of the one version definition.

Environment (set by CTest): QM_WINDOWS_RESOURCE (the generated .rc), QM_VERSION (project version).
Exits 77 (skipped) when x86_64-w64-mingw32-windres is not installed."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

WINDRES = "x86_64-w64-mingw32-windres"
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def read_id(data, offset):
    """A resource type or name: 0xFFFF and a number, or a zero-terminated UTF-16 string."""
    if struct.unpack_from("<H", data, offset)[0] == 0xFFFF:
        return struct.unpack_from("<H", data, offset + 2)[0], offset + 4
    end = offset
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    return data[offset:end].decode("utf-16-le"), end + 2


def resources(data):
    """(type, name, bytes) of every entry of a .res file."""
    entries, offset = [], 0
    while offset + 8 <= len(data):
        size, header = struct.unpack_from("<II", data, offset)
        kind, position = read_id(data, offset + 8)
        name, _ = read_id(data, position)
        body = data[offset + header:offset + header + size]
        if size:
            entries.append((kind, name, body))
        offset += header + size
        offset += -offset % 4
    return entries


def version_string(block, key):
    """The value of one String of a VS_VERSIONINFO block."""
    encoded = key.encode("utf-16-le") + b"\0\0"
    start = block.find(encoded)
    if start < 0:
        return None
    value = start + len(encoded)
    value += -value % 4
    end = value
    while block[end:end + 2] != b"\0\0":
        end += 2
    return block[value:end].decode("utf-16-le")


class WindowsResourceTest(unittest.TestCase):
    def test_compiles_with_icon_at_every_size_and_the_project_version(self):
        version = os.environ["QM_VERSION"]
        with tempfile.TemporaryDirectory() as scratch:
            output = Path(scratch) / "quillmere.res"
            result = subprocess.run([WINDRES, "--input", os.environ["QM_WINDOWS_RESOURCE"], "--output-format", "res",
                                     "--output", str(output)], capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            entries = resources(output.read_bytes())

        icons = [body for kind, _, body in entries if kind == RT_ICON]
        # Each icon image starts with a BITMAPINFOHEADER: its width, and the height of image and mask.
        self.assertEqual(sorted(struct.unpack_from("<i", body, 4)[0] for body in icons), ICON_SIZES)
        for body in icons:
            width, height = struct.unpack_from("<ii", body, 4)
            self.assertEqual(height, 2 * width)
        groups = [body for kind, _, body in entries if kind == RT_GROUP_ICON]
        self.assertEqual(len(groups), 1)
        self.assertEqual(struct.unpack_from("<HHH", groups[0], 0), (0, 1, len(ICON_SIZES)))

        versions = [body for kind, _, body in entries if kind == RT_VERSION]
        self.assertEqual(len(versions), 1)
        block = versions[0]
        fixed = block.find(struct.pack("<I", 0xFEEF04BD))
        self.assertGreater(fixed, 0, "VS_FIXEDFILEINFO")
        numbers = [int(n) for n in version.split(".")] + [0, 0, 0]
        expected_ms = (numbers[0] << 16) | numbers[1]
        expected_ls = (numbers[2] << 16) | numbers[3]
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", block, fixed + 8)
        self.assertEqual((file_ms, file_ls, product_ms, product_ls), (expected_ms, expected_ls) * 2)
        self.assertEqual(version_string(block, "FileVersion"), version)
        self.assertEqual(version_string(block, "ProductVersion"), version)
        self.assertEqual(version_string(block, "ProductName"), "Quillmere")


if __name__ == "__main__":
    if shutil.which(WINDRES) is None:
        print("skipped: %s is not installed" % WINDRES)
        sys.exit(77)
    unittest.main(verbosity=2)
