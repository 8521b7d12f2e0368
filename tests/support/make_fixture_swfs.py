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
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "demo"))
import swf  # noqa: E402  the demo's SWF writer

SITE = os.path.join(HERE, "site")

ACTION_END = 0x00
ACTION_PUSH = 0x96
ACTION_GET_URL2 = 0x9A
PUSH_STRING = 0
GET_URL2_LOAD_VARIABLES = 0x80  # load variables into the target level; method "none" (low bits 0)
FILE_ATTRIBUTES_USE_NETWORK = 0x01


def push_strings(*texts):
    return swf.action(ACTION_PUSH, b"".join(bytes([PUSH_STRING]) + t.encode("ascii") + b"\0" for t in texts))


def movie(width, height, colour, tags=b""):
    """A one-frame movie of width x height pixels with the background colour (r, g, b), extra tags first."""
    return swf.swf_file(width, height, 24, 1, tags + swf.tag(swf.TAG_SET_BACKGROUND_COLOR, bytes(colour))
                        + swf.show_frame())


def load_variables_movie(width, height, colour, url):
    """A movie that loads variables from url into level 0 once, on its first frame."""
    attributes = swf.tag(swf.TAG_FILE_ATTRIBUTES, struct.pack("<I", FILE_ATTRIBUTES_USE_NETWORK))
    actions = (push_strings(url, "_level0")
               + swf.action(ACTION_GET_URL2, bytes([GET_URL2_LOAD_VARIABLES]))
               + swf.action(swf.ACTION_STOP)
               + swf.action(ACTION_END))
    return movie(width, height, colour, attributes + swf.tag(swf.TAG_DO_ACTION, actions))


MOVIES = {
    "guanggao/top.swf": movie(500, 64, (230, 120, 30)),       # the wide banner: orange
    "guanggao/top1.swf": movie(120, 64, (40, 160, 90)),       # the small banner: green
    "mp3/mp3.swf": load_variables_movie(608, 368, (70, 40, 140), "/mp3/playlist.txt"),  # playing: purple
    "mp3/mp31.swf": movie(608, 368, (60, 60, 60)),            # idle: grey
}


if __name__ == "__main__":
    swf.write_movies(SITE, MOVIES)
