#!/usr/bin/python3
"""Draws the four lens-flare pictures: 64 x 64, 24-bit BMP, white light on
black (black is transparent when they are uploaded, and they are added to
the frame, so brightness is all that counts).

    python3 data/flares/make_flares.py [OUT_DIR]

writes ZV_FLARE_1.bmp to ZV_FLARE_4.bmp into OUT_DIR (default: beside this
script). Plain Python: the same bytes on every run and machine."""
import math
import os
import struct
import sys

N = 64
CENTRE = (N - 1) / 2


def clip(v, lo, hi):
    return min(hi, max(lo, v))


def radius(x, y):  # 0 at the centre, 1 at the edge
    return math.hypot(x - CENTRE, y - CENTRE) / (N / 2)


def glow(x, y):  # a soft round glow
    return clip(1 - radius(x, y), 0, 1) ** 2


def ring(x, y):  # a thin halo ring
    r = radius(x, y)
    return math.exp(-((r - 0.75) / 0.08) ** 2) * (r < 1)


def disc(x, y):  # a flat disc with a soft rim
    return clip((0.9 - radius(x, y)) / 0.15, 0, 1) * 0.8


def star(x, y):  # a glow with six streaks
    r = radius(x, y)
    rays = abs(math.cos(3 * math.atan2(y - CENTRE, x - CENTRE))) ** 40
    return clip((1 - r) ** 3 + rays * clip(1 - r, 0, 1), 0, 1)


def picture(shape):
    """The BMP file: rows bottom-up, each pixel grey in all three channels."""
    rows = b''.join(bytes(round(clip(shape(x, N - 1 - row), 0, 1) * 255) for x in range(N) for _ in range(3))
                    for row in range(N))
    info = struct.pack('<IiiHHIIiiII', 40, N, N, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54) + info + rows


def main(argv):
    if len(argv) > 2:
        sys.stderr.write('usage: make_flares.py [OUT_DIR]\n')
        return 2
    out = argv[1] if len(argv) == 2 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for i, shape in enumerate((glow, ring, disc, star), start=1):
        with open(os.path.join(out, 'ZV_FLARE_%d.bmp' % i), 'wb') as f:
            f.write(picture(shape))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
