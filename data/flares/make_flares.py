#!/usr/bin/python3
"""Draws the four lens-flare pictures: 64 x 64, 24-bit BMP, white light on
black (black is transparent when they are uploaded, and they are added to
the frame, so brightness is all that counts)."""
import os
import struct

import numpy as np

N = 64
y, x = np.mgrid[0:N, 0:N].astype(float)
r = np.hypot(x - (N - 1) / 2, y - (N - 1) / 2) / (N / 2)  # 0 at the centre, 1 at the edge
angle = np.arctan2(y - (N - 1) / 2, x - (N - 1) / 2)


def glow():  # a soft round glow
    return np.clip(1 - r, 0, 1) ** 2


def ring():  # a thin halo ring
    return np.exp(-((r - 0.75) / 0.08) ** 2) * (r < 1)


def disc():  # a flat disc with a soft rim
    return np.clip((0.9 - r) / 0.15, 0, 1) * 0.8


def star():  # a glow with six streaks
    rays = np.abs(np.cos(3 * angle)) ** 40
    return np.clip((1 - r) ** 3 + rays * np.clip(1 - r, 0, 1), 0, 1)


def write_bmp(path, value):
    grey = np.round(np.clip(value, 0, 1) * 255).astype(np.uint8)
    rows = b''.join(bytes(np.repeat(grey[N - 1 - row], 3)) for row in range(N))  # bottom-up, BGR
    info = struct.pack('<IiiHHIIiiII', 40, N, N, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 54 + len(rows), 0, 0, 54) + info + rows)


here = os.path.dirname(os.path.abspath(__file__))
for i, shape in enumerate((glow, ring, disc, star), start=1):
    write_bmp(os.path.join(here, 'ZV_FLARE_%d.bmp' % i), shape())
