#!/usr/bin/python3
"""Writes the program's default sky box, drawn here: data/Textures/Sky/_Default_FT.bmp,
"LF", "BK", "RT", "UP" and "DN" (64 x 64, 24-bit). The four sides fade from a deep blue at
the top to a pale haze at the horizon (the middle row) and to a grey-green below it; the
top face is the deep blue, a little lighter towards its middle; the bottom face is the
grey-green. The build copies them beside the programs. Run it from anywhere:
    python3 tools/make_sky.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_resources import ROOT, bmp  # noqa: E402

SIZE = 64
ZENITH = (38, 96, 200)
HAZE = (200, 218, 236)
GROUND = (96, 108, 92)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def side(x, y):
    horizon = SIZE // 2
    if y < horizon:
        t = y / (horizon - 1)
        return mix(ZENITH, HAZE, t * t)
    return mix(HAZE, GROUND, min(1.0, (y - horizon) / 6))


def top(x, y):
    c = (SIZE - 1) / 2
    d = (((x - c) ** 2 + (y - c) ** 2) ** 0.5) / c
    return mix(mix(ZENITH, HAZE, 0.15), ZENITH, min(1.0, d))


def bottom(x, y):
    return GROUND


def main():
    folder = os.path.join(ROOT, 'data', 'Textures', 'Sky')
    os.makedirs(folder, exist_ok=True)
    faces = {'FT': side, 'LF': side, 'BK': side, 'RT': side, 'UP': top, 'DN': bottom}
    for suffix, pixel in faces.items():
        with open(os.path.join(folder, '_Default_' + suffix + '.bmp'), 'wb') as f:
            f.write(bmp(SIZE, SIZE, pixel))


if __name__ == '__main__':
    main()
