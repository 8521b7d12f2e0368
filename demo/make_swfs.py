#!/usr/bin/env python3
"""Writes the demo site's Flash movies into OUT (called by demo/make_media.sh):

    guanggao/top.swf    the wide banner, 500 x 64: the wordmark QUILLMERE slides across a night sky
                        while coloured lanterns bob and change colour
    guanggao/top1.swf   the small banner, 120 x 64: a bouncing equaliser under a blinking NEW
    mp3/mp3.swf         the music player, 608 x 368: plays the MP3 given with --mp3 at once, with a
                        dancing equaliser, and has a play button (green triangle) and a stop button
                        (red square, the tune stops and the bars stand still) at its bottom left
    mp3/mp31.swf        the idle music movie, 608 x 368: a still picture of the river at night

Usage: make_swfs.py --out DIR --mp3 FILE --mp3-rate HZ --mp3-samples N
"""
import argparse
import math
import os

import pixel_font
import swf

FRAME_RATE = 24


def hsv(hue, saturation=0.75, value=1.0):
    """An (r, g, b) colour from a hue in turns (0..1)."""
    h = (hue % 1.0) * 6
    c = value * saturation
    x = c * (1 - abs(h % 2 - 1))
    r, g, b = [(c, x, 0), (x, c, 0), (0, c, x), (0, x, c), (x, 0, c), (c, 0, x)][int(h) % 6]
    m = value - c
    return tuple(round((v + m) * 255) for v in (r, g, b))


def tint(colour):
    """A colour transform that paints a white shape in colour."""
    return ([round(c * 256 / 255) for c in colour] + [256], (0, 0, 0, 0))


def wide_banner():
    width, height, frames_count = 500, 64, 96
    sky = swf.Shape()
    for band in range(8):  # a dusk sky in eight bands, dark at the top
        sky.rectangle(0, band * 8, width, 8, (20 + band * 6, 30 + band * 8, 90 + band * 12))
    for x, y in ((40, 9), (130, 20), (220, 6), (300, 16), (410, 10), (470, 24), (90, 30), (350, 4)):
        sky.rectangle(x, y, 2, 2, (255, 255, 210))
    river = swf.Shape().rectangle(0, 52, width, 12, (30, 80, 140))
    lantern = swf.Shape().circle(0, 0, 7, (255, 255, 255)).rectangle(-2, 7, 4, 5, (255, 255, 255))
    word = swf.Shape()
    word_width = pixel_font.draw_word(word, "QUILLMERE", 0, 0, 4, (255, 255, 255))
    shadow = swf.Shape()
    pixel_font.draw_word(shadow, "QUILLMERE", 0, 0, 4, (10, 10, 40))

    definitions = (sky.define(1) + river.define(2) + lantern.define(3) + word.define(4) + shadow.define(5))
    lanterns = [(30 + i * 110, i * 0.2) for i in range(5)]
    frames = []
    for frame in range(frames_count):
        t = frame / frames_count
        word_x = width - (width + word_width) * t + 0.0
        word_y = 16 + 3 * math.sin(2 * math.pi * 2 * t)
        word_colour = hsv(t, 0.35, 1.0)
        tags = b""
        if frame == 0:
            tags += definitions + swf.place(1, 1) + swf.place(2, 2)
        for i, (x, phase) in enumerate(lanterns):
            y = 30 + 10 * math.sin(2 * math.pi * (t + phase))
            tags += swf.place(10 + i, 3 if frame == 0 else None, x, y, colour=tint(hsv(t + phase)), move=frame > 0)
        tags += swf.place(20, 5 if frame == 0 else None, word_x + 2, word_y + 2, move=frame > 0)
        tags += swf.place(21, 4 if frame == 0 else None, word_x, word_y, colour=tint(word_colour), move=frame > 0)
        frames.append(tags)
    return swf.movie(width, height, (20, 30, 90), frames, FRAME_RATE)


def equaliser_frames(bar_count, frames_count, left, bottom, bar_width, gap, max_height, depth, shape_id, seed):
    """Tags that place (first frame) and then scale bar_count white bars standing on bottom."""
    frames = []
    for frame in range(frames_count):
        t = frame / frames_count
        tags = b""
        for bar in range(bar_count):
            level = 0.25 + 0.75 * abs(math.sin(2 * math.pi * (t * (1 + bar % 3)) + bar * seed))
            tags += swf.place(depth + bar, shape_id if frame == 0 else None, left + bar * (bar_width + gap), bottom,
                              scale=(1.0, level), colour=tint(hsv(bar / bar_count + t)), move=frame > 0)
        frames.append(tags)
    return frames


def small_banner():
    width, height, frames_count = 120, 64, 48
    background = swf.Shape().rectangle(0, 0, width, height, (120, 20, 60)).rectangle(0, 56, width, 8, (80, 10, 40))
    bar = swf.Shape().rectangle(0, -30, 10, 30, (255, 255, 255))
    word = swf.Shape()
    word_width = pixel_font.draw_word(word, "NEW", 0, 0, 3, (255, 255, 255))
    bars = equaliser_frames(8, frames_count, 8, 56, 10, 3, 30, 10, 2, 0.7)
    frames = []
    for frame in range(frames_count):
        tags = bars[frame]
        if frame == 0:
            tags = background.define(1) + bar.define(2) + word.define(3) + swf.place(1, 1) + tags
        blink = (255, 240, 80) if (frame // 12) % 2 == 0 else (255, 255, 255)
        tags += swf.place(30, 3 if frame == 0 else None, (width - word_width) / 2, 4, colour=tint(blink),
                          move=frame > 0)
        frames.append(tags)
    return swf.movie(width, height, (120, 20, 60), frames, FRAME_RATE)


def music_player(mp3, rate, samples):
    """Two frames: playing (the tune and a dancing equaliser) and stopped (still bars, no sound).
    The equaliser is a clip that loops on its own, so the buttons on the main timeline stay put."""
    width, height = 608, 368
    loop_frames = 48
    bar_count, bar_left, bar_bottom, bar_width, bar_gap = 16, 60, 270, 24, 8
    background = swf.Shape()
    for band in range(12):
        background.rectangle(0, band * 32, width, 32, (40 + band * 4, 20 + band * 2, 80 + band * 6))
    background.rectangle(0, 296, width, 72, (25, 15, 50))
    bar = swf.Shape().rectangle(0, -160, bar_width, 160, (255, 255, 255))
    still = swf.Shape()
    for i in range(bar_count):
        still.rectangle(bar_left + i * (bar_width + bar_gap), bar_bottom - 8, bar_width, 8, (120, 110, 160))
    title = swf.Shape()
    pixel_font.draw_word(title, "QUILLMERE FM", 24, 24, 5, (255, 220, 120))
    play_shape = swf.Shape().rectangle(0, 0, 48, 48, (30, 120, 60)).polygon([(16, 12), (36, 24), (16, 36)],
                                                                             (255, 255, 255))
    stop_shape = swf.Shape().rectangle(0, 0, 48, 48, (150, 30, 40)).rectangle(14, 14, 20, 20, (255, 255, 255))
    hit_area = swf.Shape().rectangle(0, 0, 48, 48, (0, 0, 0))
    playing_frame, stopped_frame = 0, 1
    play_actions = swf.goto_frame(playing_frame) + swf.action(swf.ACTION_STOP)
    stop_actions = swf.action(swf.ACTION_STOP_SOUNDS) + swf.goto_frame(stopped_frame) + swf.action(swf.ACTION_STOP)
    equaliser = swf.define_sprite(9, equaliser_frames(bar_count, loop_frames, bar_left, bar_bottom, bar_width, bar_gap,
                                                      160, 1, 2, 0.45))
    playing = (background.define(1) + bar.define(2) + title.define(3) + play_shape.define(4) + stop_shape.define(5)
               + still.define(10) + hit_area.define(11) + swf.define_button(6, 4, 11, play_actions)
               + swf.define_button(7, 5, 11, stop_actions)
               + swf.define_mp3_sound(8, mp3, rate, samples) + equaliser
               + swf.place(1, 1) + swf.place(2, 3) + swf.place(10, 9) + swf.place(40, 6, 24, 308)
               + swf.place(41, 7, 84, 308) + swf.start_sound(8, loops=1000) + swf.do_action(swf.action(swf.ACTION_STOP)))
    stopped = swf.remove(10) + swf.place(11, 10) + swf.do_action(swf.action(swf.ACTION_STOP))
    return swf.movie(width, height, (40, 20, 80), [playing, stopped], FRAME_RATE)


def idle_picture():
    width, height = 608, 368
    picture = swf.Shape()
    for band in range(10):
        picture.rectangle(0, band * 24, width, 24, (15 + band * 3, 20 + band * 4, 50 + band * 8))
    picture.circle(470, 70, 30, (250, 240, 200))
    picture.circle(482, 62, 27, (18, 24, 58))
    for x, y in ((60, 40), (150, 90), (240, 30), (330, 70), (400, 130), (560, 150), (100, 160), (200, 200)):
        picture.rectangle(x, y, 3, 3, (255, 255, 220))
    picture.polygon([(0, 240), (120, 170), (230, 230), (340, 160), (480, 235), (608, 190), (608, 240)], (25, 45, 40))
    picture.rectangle(0, 240, width, 128, (20, 50, 90))
    picture.polygon([(150, 262), (304, 214), (458, 262), (430, 262), (304, 232), (178, 262)], (140, 140, 150))
    for x in (190, 250, 304, 358, 418):
        picture.rectangle(x - 4, 230 - abs(304 - x) // 6, 8, 34, (120, 120, 130))
    for i in range(6):
        picture.rectangle(170 + i * 50, 290 + (i % 2) * 20, 40, 2, (200, 210, 230))
    pixel_font.draw_word(picture, "QUILLMERE FM", 200, 330, 3, (150, 160, 200))
    return swf.movie(width, height, (20, 24, 60), [picture.define(1) + swf.place(1, 1)], FRAME_RATE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--mp3", required=True)
    parser.add_argument("--mp3-rate", type=int, required=True)
    parser.add_argument("--mp3-samples", type=int, required=True)
    args = parser.parse_args()
    with open(args.mp3, "rb") as f:
        mp3 = f.read()
    movies = {
        "guanggao/top.swf": wide_banner(),
        "guanggao/top1.swf": small_banner(),
        "mp3/mp3.swf": music_player(mp3, args.mp3_rate, args.mp3_samples),
        "mp3/mp31.swf": idle_picture(),
    }
    swf.write_movies(args.out, movies)


if __name__ == "__main__":
    main()
