#!/usr/bin/python3
"""Writes the textures of the program's 3D tree types, drawn here, into the tree folders the
program fills an empty tree category from:
    data/Textures/Tree/Leaves/Leaf01.bmp   a spray of three green leaves
    data/Textures/Tree/Leaves/Leaf02.bmp   the same spray in autumn colours
    data/Textures/Tree/Bark/Bark01.bmp     brown furrowed bark
    data/Textures/Tree/Bark/Bark02.bmp     pale birch bark with dark bands
    data/Textures/Tree/Blossom/Blossom01.bmp   a pink five-petalled flower
    data/Textures/Tree/Blossom/Blossom02.bmp   the same flower in white
All are 64 x 64, 24-bit. Black is transparent on leaves and blossoms, so their background is
black and nothing inside a leaf or petal is. The files sort in place order: the first of each
folder is what a type without a texture of its own gets. The output is the same on every run;
the build copies the files beside the programs. Run it from anywhere:
    python3 tools/make_tree_textures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_resources import ROOT, bmp  # noqa: E402

SIZE = 64
BLACK = (0, 0, 0)


def shade(colour, f):
    # Never reaches black, which would punch a hole into the leaf.
    return tuple(max(8, min(255, int(round(c * f)))) for c in colour)


def leaf_spray(light, dark):
    # Three pointed leaves from the bottom middle, each with a darker rim and a pale midrib.
    leaves = [(-38.0, 40.0), (0.0, 52.0), (38.0, 40.0)]
    ox, oy = SIZE / 2, SIZE - 2

    def pixel(x, y):
        px, py = x + 0.5 - ox, oy - (y + 0.5)
        for angle, length in leaves:
            a = math.radians(angle)
            # Along and across the leaf's axis.
            u = px * math.sin(a) + py * math.cos(a)
            v = px * math.cos(a) - py * math.sin(a)
            if u < 4 or u > 4 + length:
                continue
            t = (u - 4) / length
            half = 12.0 * math.sin(math.pi * t) ** 0.8
            if abs(v) > half:
                continue
            if abs(v) < 0.8:
                return shade(light, 1.35)
            if abs(v) > half - 1.2:
                return dark
            return shade(light, 0.85 + 0.3 * (1 - abs(v) / max(half, 1e-9)))
        return BLACK
    return pixel


def bark(base, band):
    # Both ways periodic over the 64 pixels, since the trunk repeats the picture along and around it.
    def pixel(x, y):
        wander = 2.5 * math.sin(y * 2 * math.pi / 32) + 1.5 * math.sin((y + 3 * x) * 2 * math.pi / 64)
        furrow = math.sin((x + wander) * 2 * math.pi / 8)
        if band:
            # Birch: smooth pale bark with short dark streaks across it.
            if y % 16 in (5, 6) and math.sin((x + 7 * (y // 16)) * 2 * math.pi / 16) > 0.55:
                return band
            return shade(base, 0.95 + 0.05 * furrow)
        return shade(base, 0.75 + 0.3 * furrow)
    return pixel


def blossom(petal, centre):
    c = (SIZE - 1) / 2

    def pixel(x, y):
        dx, dy = x - c, y - c
        r = math.hypot(dx, dy)
        if r < 6:
            return centre
        edge = 22 + 8 * math.cos(5 * math.atan2(dy, dx))
        if r <= edge:
            return shade(petal, 1.0 - 0.25 * r / 30)
        return BLACK
    return pixel


def main():
    base = os.path.join(ROOT, 'data', 'Textures', 'Tree')
    files = {
        ('Leaves', 'Leaf01.bmp'): leaf_spray((70, 150, 50), (30, 80, 25)),
        ('Leaves', 'Leaf02.bmp'): leaf_spray((200, 120, 30), (120, 50, 20)),
        ('Bark', 'Bark01.bmp'): bark((120, 82, 50), None),
        ('Bark', 'Bark02.bmp'): bark((215, 210, 198), (50, 45, 40)),
        ('Blossom', 'Blossom01.bmp'): blossom((240, 150, 190), (230, 200, 60)),
        ('Blossom', 'Blossom02.bmp'): blossom((245, 245, 240), (230, 200, 60)),
    }
    for (folder, name), pixel in files.items():
        os.makedirs(os.path.join(base, folder), exist_ok=True)
        with open(os.path.join(base, folder, name), 'wb') as f:
            f.write(bmp(SIZE, SIZE, pixel))


if __name__ == '__main__':
    main()
