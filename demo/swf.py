"""A small writer of uncompressed SWF movies (Python standard library only): solid shapes made of
rectangles and circles, a timeline of frames that place and move them, MP3 event sounds and buttons
whose release runs a few actions. Enough for the demo site's banners and music player.

Coordinates are pixels; the writer turns them into twips (1/20 pixel) as the format wants.
"""
import os
import struct

TWIPS = 20

TAG_END = 0
TAG_SHOW_FRAME = 1
TAG_SET_BACKGROUND_COLOR = 9
TAG_DO_ACTION = 12
TAG_DEFINE_SOUND = 14
TAG_START_SOUND = 15
TAG_PLACE_OBJECT2 = 26
TAG_REMOVE_OBJECT2 = 28
TAG_DEFINE_SHAPE3 = 32
TAG_DEFINE_BUTTON2 = 34
TAG_DEFINE_SPRITE = 39
TAG_FILE_ATTRIBUTES = 69

ACTION_PLAY = 0x06
ACTION_STOP = 0x07
ACTION_STOP_SOUNDS = 0x09
ACTION_GOTO_FRAME = 0x81

BUTTON_ON_RELEASE = 0x08        # the OverDownToOverUp transition: a click released over the button
BUTTON_STATE_ALL = 0x0F         # hit test, down, over and up states
BUTTON_STATE_HIT = 0x08

MP3_RATES = {5512: 0, 11025: 1, 22050: 2, 44100: 3}


class Bits:
    """Bit fields packed most significant bit first, as every SWF record with bit fields is."""

    def __init__(self):
        self.bits = []

    def unsigned(self, width, value):
        if value < 0 or value >= 1 << width:
            raise ValueError("%d does not fit in %d unsigned bits" % (value, width))
        self.bits.extend((value >> (width - 1 - i)) & 1 for i in range(width))

    def signed(self, width, value):
        if not -(1 << (width - 1)) <= value < 1 << (width - 1):
            raise ValueError("%d does not fit in %d signed bits" % (value, width))
        self.unsigned(width, value & ((1 << width) - 1))

    def to_bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def signed_width(*values):
    """Bits needed to hold every value as a signed field."""
    return max(max((v if v >= 0 else ~v).bit_length() for v in values) + 1, 1) if values else 1


def rect(x_min, x_max, y_min, y_max):
    bits = Bits()
    width = signed_width(x_min, x_max, y_min, y_max)
    bits.unsigned(5, width)
    for value in (x_min, x_max, y_min, y_max):
        bits.signed(width, value)
    return bits.to_bytes()


def matrix(x=0.0, y=0.0, scale=None):
    """A MATRIX record: a move by (x, y) pixels and an optional (sx, sy) scale."""
    bits = Bits()
    bits.unsigned(1, 1 if scale else 0)
    if scale:
        fixed = [round(s * 65536) for s in scale]
        width = signed_width(*fixed)
        bits.unsigned(5, width)
        for value in fixed:
            bits.signed(width, value)
    bits.unsigned(1, 0)  # no rotation
    tx, ty = round(x * TWIPS), round(y * TWIPS)
    width = signed_width(tx, ty) if (tx or ty) else 0
    bits.unsigned(5, width)
    if width:
        bits.signed(width, tx)
        bits.signed(width, ty)
    return bits.to_bytes()


def colour_transform(multiply=(256, 256, 256, 256), add=(0, 0, 0, 0)):
    """A CXFORMWITHALPHA record: multipliers (256 is 1.0) and additions for red, green, blue, alpha."""
    bits = Bits()
    bits.unsigned(1, 1)
    bits.unsigned(1, 1)
    width = signed_width(*multiply, *add)
    bits.unsigned(4, width)
    for value in tuple(multiply) + tuple(add):
        bits.signed(width, value)
    return bits.to_bytes()


def tag(code, body=b""):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def action(code, payload=b""):
    if code < 0x80:
        return bytes([code])
    return bytes([code]) + struct.pack("<H", len(payload)) + payload


def goto_frame(index):
    """Go to frame index (0 is the first frame)."""
    return action(ACTION_GOTO_FRAME, struct.pack("<H", index))


class Shape:
    """A shape of solid filled pieces: rectangles, circles and polygons, each with its own colour
    (r, g, b) or (r, g, b, a). Coordinates are pixels relative to the shape's origin."""

    def __init__(self):
        self.colours = []
        self.paths = []  # (fill index, start point, [edges]) in twips; an edge is ("line", dx, dy) or ("curve", cx, cy, ax, ay)

    def _fill(self, colour):
        colour = tuple(colour) + ((255,) if len(colour) == 3 else ())
        if colour not in self.colours:
            self.colours.append(colour)
        return self.colours.index(colour) + 1

    def polygon(self, points, colour):
        twips = [(round(x * TWIPS), round(y * TWIPS)) for x, y in points]
        edges = []
        for (x0, y0), (x1, y1) in zip(twips, twips[1:] + twips[:1]):
            edges.append(("line", x1 - x0, y1 - y0))
        self.paths.append((self._fill(colour), twips[0], edges))
        return self

    def rectangle(self, left, top, width, height, colour):
        return self.polygon([(left, top), (left + width, top), (left + width, top + height), (left, top + height)],
                            colour)

    def circle(self, cx, cy, radius, colour):
        # Eight quadratic curves; the control points lie on the circumscribed octagon.
        import math
        points = [(cx + radius * math.cos(math.pi / 4 * i), cy + radius * math.sin(math.pi / 4 * i)) for i in range(9)]
        control_distance = radius / math.cos(math.pi / 8)
        controls = [(cx + control_distance * math.cos(math.pi / 4 * i + math.pi / 8),
                     cy + control_distance * math.sin(math.pi / 4 * i + math.pi / 8)) for i in range(8)]
        twips = [(round(x * TWIPS), round(y * TWIPS)) for x, y in points]
        twips[-1] = twips[0]
        edges = []
        for i in range(8):
            ctrl = (round(controls[i][0] * TWIPS), round(controls[i][1] * TWIPS))
            edges.append(("curve", ctrl[0] - twips[i][0], ctrl[1] - twips[i][1],
                          twips[i + 1][0] - ctrl[0], twips[i + 1][1] - ctrl[1]))
        self.paths.append((self._fill(colour), twips[0], edges))
        return self

    def bounds(self):
        xs, ys = [], []
        for _, (x, y), edges in self.paths:
            xs.append(x)
            ys.append(y)
            for edge in edges:
                steps = [edge[1:3]] if edge[0] == "line" else [edge[1:3], edge[3:5]]
                for dx, dy in steps:
                    x, y = x + dx, y + dy
                    xs.append(x)
                    ys.append(y)
        return min(xs), max(xs), min(ys), max(ys)

    def define(self, shape_id):
        """The DefineShape3 tag of this shape under shape_id."""
        if len(self.colours) > 255:
            raise ValueError("a shape holds at most 255 colours")
        styles = bytes([len(self.colours)]) + b"".join(b"\x00" + bytes(c) for c in self.colours) + b"\x00"
        fill_bits = len(self.colours).bit_length()
        bits = Bits()
        bits.unsigned(4, fill_bits)
        bits.unsigned(4, 0)
        for fill, (x, y), edges in self.paths:
            # Style change: move to the path's start and fill to its right (fill style 1).
            width = signed_width(x, y)
            bits.unsigned(1, 0)
            bits.unsigned(5, 0b00101)  # no new styles, no line style, fill style 1, no fill style 0, move to
            bits.unsigned(5, width)
            bits.signed(width, x)
            bits.signed(width, y)
            bits.unsigned(fill_bits, fill)
            for edge in edges:
                values = edge[1:]
                width = max(signed_width(*values), 2)
                bits.unsigned(1, 1)
                if edge[0] == "line":
                    bits.unsigned(1, 1)
                    bits.unsigned(4, width - 2)
                    bits.unsigned(1, 1)  # general line: both deltas
                else:
                    bits.unsigned(1, 0)
                    bits.unsigned(4, width - 2)
                for value in values:
                    bits.signed(width, value)
        bits.unsigned(6, 0)  # end of shape
        body = struct.pack("<H", shape_id) + rect(*self.bounds()) + styles + bits.to_bytes()
        return tag(TAG_DEFINE_SHAPE3, body)


def place(depth, character=None, x=0.0, y=0.0, scale=None, colour=None, move=False):
    """A PlaceObject2 tag: put character at depth, or (move=True) change what is at depth."""
    flags = 0x04  # has matrix
    body = struct.pack("<H", depth)
    if move:
        flags |= 0x01
    if character is not None:
        flags |= 0x02
        body += struct.pack("<H", character)
    body += matrix(x, y, scale)
    if colour is not None:
        flags |= 0x08
        body += colour_transform(*colour)
    return tag(TAG_PLACE_OBJECT2, bytes([flags]) + body)


def remove(depth):
    return tag(TAG_REMOVE_OBJECT2, struct.pack("<H", depth))


def define_mp3_sound(sound_id, mp3, sample_rate, sample_count, stereo=False):
    """A DefineSound tag holding MP3 frames (no ID3 tags) of 16-bit samples."""
    flags = (2 << 4) | (MP3_RATES[sample_rate] << 2) | (1 << 1) | (1 if stereo else 0)
    body = struct.pack("<HBI", sound_id, flags, sample_count) + struct.pack("<h", 0) + mp3
    return tag(TAG_DEFINE_SOUND, body)


def start_sound(sound_id, loops=1):
    if loops > 1:
        return tag(TAG_START_SOUND, struct.pack("<HBH", sound_id, 0x04, loops))
    return tag(TAG_START_SOUND, struct.pack("<HB", sound_id, 0))


def define_button(button_id, shape_id, hit_shape_id, actions):
    """A DefineButton2 tag: shape_id shown in the up, over and down states, hit_shape_id (a plain
    one-colour shape) as the area that takes the mouse; actions (bytes of actions) run when a click
    is released over it."""
    shown = bytes([BUTTON_STATE_ALL & ~BUTTON_STATE_HIT]) + struct.pack("<HH", shape_id, 1) + matrix() + colour_transform()
    hit = bytes([BUTTON_STATE_HIT]) + struct.pack("<HH", hit_shape_id, 2) + matrix() + colour_transform()
    records = shown + hit + b"\x00"
    condition = struct.pack("<HBB", 0, BUTTON_ON_RELEASE, 0) + actions + b"\x00"
    body = struct.pack("<HBH", button_id, 0, 2 + len(records)) + records + condition
    return tag(TAG_DEFINE_BUTTON2, body)


def define_sprite(sprite_id, frames):
    """A DefineSprite tag: a movie clip with a timeline of its own that loops by itself. frames is a
    list of byte strings, the tags of each frame."""
    body = struct.pack("<HH", sprite_id, len(frames)) + b"".join(frame + show_frame() for frame in frames)
    return tag(TAG_DEFINE_SPRITE, body + tag(TAG_END))


def do_action(actions):
    return tag(TAG_DO_ACTION, actions + b"\x00")


def show_frame():
    return tag(TAG_SHOW_FRAME)


def swf_file(width, height, frame_rate, frame_count, tags):
    """An uncompressed SWF file (version 10) of width x height pixels: the header, then the tags
    (ShowFrame tags included) and the End tag."""
    body = (rect(0, width * TWIPS, 0, height * TWIPS)
            + struct.pack("<HH", frame_rate << 8, frame_count)  # frames per second in 8.8 fixed point
            + tags
            + tag(TAG_END))
    return b"FWS" + bytes([10]) + struct.pack("<I", 8 + len(body)) + body


def movie(width, height, background, frames, frame_rate=24):
    """A whole SWF of width x height pixels. frames is a list of byte strings, the tags of each
    frame; a ShowFrame follows each."""
    header_tags = tag(TAG_FILE_ATTRIBUTES, struct.pack("<I", 0)) + tag(TAG_SET_BACKGROUND_COLOR, bytes(background))
    return swf_file(width, height, frame_rate, len(frames),
                    header_tags + b"".join(frame + show_frame() for frame in frames))


def write_movies(directory, movies):
    """Writes each movie (file name under directory -> bytes), making folders as needed."""
    for name, data in movies.items():
        path = os.path.join(directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        print("%s: %d bytes" % (path, len(data)))
