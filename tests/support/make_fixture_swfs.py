#!/usr/bin/env python3
"""Writes the fixture site's Flash movies: the two banners and the music player's playing and idle movies.

Each movie is the smallest valid uncompressed SWF: the header ("FWS", version 10, the frame size in
twips, 24 frames per second, one frame), a background colour, one shown frame and the end tag. A
player shows the background colour over the whole movie, so each movie is recognisable by its colour.

The playing music movie also asks the site for its play list when it starts (loadVariablesNum of
"/mp3/playlist.txt"), so the site's request log shows that a request made by the movie itself reaches
the site. The address is absolute because a player resolves relative addresses against the page that
embeds it, not against the movie.

Run it from anywhere; it writes into site/ next to this script. The generated files are
committed, so the tests need no build step for them.
"""
import os
import struct

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")

TWIPS_PER_PIXEL = 20

TAG_END = 0
TAG_SHOW_FRAME = 1
TAG_SET_BACKGROUND_COLOR = 9
TAG_DO_ACTION = 12
TAG_FILE_ATTRIBUTES = 69

ACTION_END = 0x00
ACTION_STOP = 0x07
ACTION_PUSH = 0x96
ACTION_GET_URL2 = 0x9A
PUSH_STRING = 0
GET_URL2_LOAD_VARIABLES = 0x80  # load variables into the target level; method "none" (low bits 0)
FILE_ATTRIBUTES_USE_NETWORK = 0x01


def rect(x_min, x_max, y_min, y_max):
    """A SWF RECT: five bits giving the field width, then four signed fields, packed MSB first."""
    values = (x_min, x_max, y_min, y_max)
    nbits = max(max(abs(v) for v in values).bit_length() + 1, 1)
    bits = format(nbits, "05b") + "".join(format(v & ((1 << nbits) - 1), "0%db" % nbits) for v in values)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


def tag(code, body=b""):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def action(code, payload=b""):
    if code < 0x80:
        return bytes([code])
    return bytes([code]) + struct.pack("<H", len(payload)) + payload


def push_strings(*texts):
    return action(ACTION_PUSH, b"".join(bytes([PUSH_STRING]) + t.encode("ascii") + b"\0" for t in texts))


def movie(width, height, colour, tags=b""):
    """An SWF of width x height pixels with the background colour (r, g, b) and extra tags first."""
    body = (rect(0, width * TWIPS_PER_PIXEL, 0, height * TWIPS_PER_PIXEL)
            + struct.pack("<HH", 24 << 8, 1)  # 24.0 frames per second (8.8 fixed point), one frame
            + tags
            + tag(TAG_SET_BACKGROUND_COLOR, bytes(colour))
            + tag(TAG_SHOW_FRAME)
            + tag(TAG_END))
    return b"FWS" + bytes([10]) + struct.pack("<I", 8 + len(body)) + body


def load_variables_movie(width, height, colour, url):
    """A movie that loads variables from url into level 0 once, on its first frame."""
    attributes = tag(TAG_FILE_ATTRIBUTES, struct.pack("<I", FILE_ATTRIBUTES_USE_NETWORK))
    actions = (push_strings(url, "_level0")
               + action(ACTION_GET_URL2, bytes([GET_URL2_LOAD_VARIABLES]))
               + action(ACTION_STOP)
               + action(ACTION_END))
    return movie(width, height, colour, attributes + tag(TAG_DO_ACTION, actions))


MOVIES = {
    "guanggao/top.swf": movie(500, 64, (230, 120, 30)),       # the wide banner: orange
    "guanggao/top1.swf": movie(120, 64, (40, 160, 90)),       # the small banner: green
    "mp3/mp3.swf": load_variables_movie(608, 368, (70, 40, 140), "/mp3/playlist.txt"),  # playing: purple
    "mp3/mp31.swf": movie(608, 368, (60, 60, 60)),            # idle: grey
}


def main():
    for name, data in MOVIES.items():
        path = os.path.join(SITE, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        print("%s: %d bytes" % (path, len(data)))


if __name__ == "__main__":
    main()
