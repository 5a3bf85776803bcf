#!/usr/bin/python3
"""Writes the showcase scene package, every byte of it drawn or modelled here:

    python3 data/showcase/make_showcase.py [OUT_DIR]
        writes KavroShowcase.zip into OUT_DIR (default: data/showcase, beside this script): one member,
        "KavroShowcase.rd".

The scene is laid out on a 2 x 2 km square with a river valley in the west, a hill in the north-east, a lake
in the south-east and a plain between them, and every kind of object the program reads, placed as a road
designer would place it; the ground (226 x 190 points, 40 m apart) reaches beyond the square on every side. The output is the same on every run (fixed member times,
no random state).
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, os.path.dirname(HERE))
from scene_writer import (HEADER, asphalt, binary, bmp, box, clamp, colour, fmt, gable, lines, merge, model_text, noise,  # noqa: E402
                          profile, road_record, scene_models, section_record, intersection_contours, intersection_head,
                          signal_phases, terrain_head,
                          nested_texture, singles, terrain_rows, texture, traffic_profile, turning_point, wave_file,
                          write_zip)

NAME = 'KavroShowcase'
BASE = 100.0  # height of the plain
ROAD = BASE + 0.3  # roads on the plain stand a little above it

# ---------------------------------------------------------------- the land

# The scene is laid out on its own 2 x 2 km square; every position below is given in that square's
# coordinates (x east, z north, from its south-west corner), and world() places it on the ground.
EXTENT = 2000.0
# The program opens a scene with the eye 2.1 m above the ground at x = z = 25 m times the number of ground
# points along that axis, looking east. The ground is sized and the square placed on it so that this is
# START: on the Valley Road west of the valley, looking down the road over the bridge to the town and the
# hill. That needs ground points more than 25 m apart; MARGIN of ground lies beyond the square to the east
# and north, more to the west and south.
START = (150.0, 700.0)
CELL = 40.0  # metres between ground points
MARGIN = 1500.0


def points_along(start):
    """The fewest ground points along an axis that put 25 m times their number at start and reach MARGIN
    beyond the square."""
    return math.ceil((EXTENT - start + MARGIN + CELL) / (CELL - 25))


VERTICES_X, VERTICES_Z = points_along(START[0]), points_along(START[1])
OFFSET = (25 * VERTICES_X - START[0], 25 * VERTICES_Z - START[1])
SIZE_X, SIZE_Z = CELL * (VERTICES_X - 1), CELL * (VERTICES_Z - 1)


def world(x, z):
    """A position of the square on the ground."""
    return x + OFFSET[0], z + OFFSET[1]


RIVER_X = 330.0  # the river's mean line along z
HILL = (1450.0, 1500.0, 420.0, 65.0)  # centre x, z, radius, rise
LAKE = (1520.0, 300.0, 160.0, 8.0)  # centre x, z, radius, depth
WATER = 87.0  # the river's water level


def river_x(z):
    """The river winds a little about its mean line, through the whole ground."""
    return RIVER_X + 40 * math.sin(z / 300)


def smooth(t):
    """1 at 0, falling smoothly to 0 at 1 and beyond."""
    t = min(1.0, max(0.0, t))
    return (1 + math.cos(math.pi * t)) / 2


def ground(x, z):
    """The valley: a bed 5 m under the river's water, banks rising through the waterline to a floor and on
    to the plain 200 m out (wide enough for ground points 40 m apart to draw); the hill and the lake's
    hollow; beyond the square, gently rolling land."""
    d = abs(x - river_x(z))
    h = BASE - 8 * smooth((d - 100) / 100) - 10 * smooth((d - 45) / 55)
    hx, hz, hr, rise = HILL
    h += rise * smooth(math.hypot(x - hx, z - hz) / hr)
    lx, lz, lr, depth = LAKE
    h -= depth * smooth(math.hypot(x - lx, z - lz) / lr)
    # Outside the square the land rolls a little, fading in over 300 m, and never in the valley.
    out = max(-x, x - EXTENT, -z, z - EXTENT, 0)
    roll = 9 * math.sin(x / 520 + 1) * math.sin(z / 430 + 2) + 5 * math.sin((x + z) / 310) + 8
    h += min(1.0, out / 300) * min(1.0, max(0.0, (d - 200) / 200)) * roll
    return h


def world_ground(x, z):
    return ground(x - OFFSET[0], z - OFFSET[1])


# ---------------------------------------------------------------- pictures

def grass(seed=1):
    def pixel(x, y):
        n = noise(x, y, seed)
        blade = 18 * math.sin(x * 0.9 + y * 0.35) * noise(x // 3, y // 3, seed + 1)
        return (clamp(70 + 30 * n + blade * 0.3), clamp(120 + 45 * n + blade), clamp(45 + 20 * n))
    return bmp(64, 64, pixel)


def field():
    """Rows of a crop, pale green and straw."""
    def pixel(x, y):
        n = noise(x, y, 11)
        row = 0.5 + 0.5 * math.sin(x * 2 * math.pi / 8)
        return (clamp(120 + 20 * row + 25 * n), clamp(140 + 15 * row + 30 * n), clamp(60 + 20 * n))
    return bmp(64, 64, pixel)


def rock():
    def pixel(x, y):
        n = noise(x, y, 12)
        crack = 40 if noise(x // 4, y // 2, 13) > 0.9 else 0
        v = 120 + 40 * n - crack
        return (clamp(v), clamp(v - 4), clamp(v - 10))
    return bmp(64, 64, pixel)


def gravel():
    def pixel(x, y):
        n = noise(x, y, 14)
        return (clamp(170 + 40 * n), clamp(155 + 35 * n), clamp(120 + 30 * n))
    return bmp(64, 64, pixel)


def paint():
    """A lane line: white paint over its whole width, so that edge and middle lines both show."""
    def pixel(x, y):
        v = 228 + 18 * noise(x, y, 5)
        return (clamp(v), clamp(v), clamp(v - 6))
    return bmp(16, 16, pixel)


def concrete():
    def pixel(x, y):
        n = noise(x, y, 15)
        joint = 30 if y % 32 == 0 else 0
        v = 175 + 25 * n - joint
        return (clamp(v), clamp(v), clamp(v - 5))
    return bmp(64, 64, pixel)


def tiles():
    """Tunnel lining: pale tiles with dark joints."""
    def pixel(x, y):
        if x % 16 == 0 or y % 8 == 0:
            return (90, 92, 88)
        v = 200 + 20 * noise(x, y, 16)
        return (clamp(v), clamp(v), clamp(v - 12))
    return bmp(64, 64, pixel)


def sky_face(face):
    """Faces 1 to 4 are the sides (horizon at the bottom edge of the upper half), 5 the top, 6 below."""
    size = 128

    def pixel(x, y):
        if face == 5:
            return (64, 120, 220)
        if face == 6:
            return (96, 110, 92)
        t = y / (size - 1)
        if t > 0.5:  # below the horizon, seen only past the ground's reach: the colour of the haze
            return (200, 210, 220)
        up = 1 - t / 0.5
        return (clamp(190 - 125 * up), clamp(212 - 90 * up), clamp(240 - 20 * up))
    return bmp(size, size, pixel)


CLOUD_PICTURE = 128  # pixels a side


def cloud_puffs():
    """Scattered clusters of round puffs over the picture, each cluster of a few overlapping circles:
    (x, y, radius) in pixels, none reaching the picture's edge, so that tiles of it meet unseen."""
    puffs = []
    for k in range(11):
        cx = 16 + (CLOUD_PICTURE - 32) * noise(k, 1, 60)
        cy = 16 + (CLOUD_PICTURE - 32) * noise(k, 2, 60)
        size = 5 + 7 * noise(k, 3, 60)
        for m in range(2 + int(4 * noise(k, 4, 60))):
            dx, dy = (noise(k, 10 + m, 61) - 0.5) * 3 * size, (noise(k, 20 + m, 61) - 0.5) * 1.4 * size
            r = size * (0.6 + 0.5 * noise(k, 30 + m, 61))
            puffs.append((cx + dx, cy + dy, min(r, cx + dx - 1, cy + dy - 1, CLOUD_PICTURE - 2 - cx - dx,
                                               CLOUD_PICTURE - 2 - cy - dy)))
    return puffs


def cloud():
    """Brightness is opacity: white puffs on black, scattered so that a sky of tiles of it shows no
    pattern of dots."""
    puffs = [p for p in cloud_puffs() if p[2] > 1]

    def pixel(x, y):
        v = 0.0
        for cx, cy, r in puffs:
            v = max(v, 1 - math.hypot(x - cx, y - cy) / r)
        v = max(0.0, v) ** 0.6 * (0.85 + 0.15 * noise(x, y, 17))
        return (clamp(255 * v) if v > 0.04 else 0,) * 3
    return bmp(CLOUD_PICTURE, CLOUD_PICTURE, pixel)


# A 5 x 7 font for the words on signs and road marks: each glyph is seven rows of five bits.
FONT = {
    'A': '01110 10001 10001 11111 10001 10001 10001', 'D': '11110 10001 10001 10001 10001 10001 11110',
    'E': '11111 10000 10000 11110 10000 10000 11111', 'H': '10001 10001 10001 11111 10001 10001 10001',
    'I': '01110 00100 00100 00100 00100 00100 01110', 'K': '10001 10010 10100 11000 10100 10010 10001',
    'L': '10000 10000 10000 10000 10000 10000 11111', 'N': '10001 11001 10101 10011 10001 10001 10001',
    'O': '01110 10001 10001 10001 10001 10001 01110', 'P': '11110 10001 10001 11110 10000 10000 10000',
    'R': '11110 10001 10001 11110 10100 10010 10001', 'S': '01111 10000 10000 01110 00001 00001 11110',
    'T': '11111 00100 00100 00100 00100 00100 00100', 'U': '10001 10001 10001 10001 10001 10001 01110',
    'V': '10001 10001 10001 10001 10001 01010 00100', 'Y': '10001 10001 01010 00100 00100 00100 00100',
    '0': '01110 10001 10011 10101 11001 10001 01110', '3': '11110 00001 00001 01110 00001 00001 11110',
    '4': '00010 00110 01010 10010 11111 00010 00010', '5': '11111 10000 11110 00001 00001 10001 01110',
    ' ': '00000 00000 00000 00000 00000 00000 00000',
}


def text_at(word, x0, y0, scale, px, py):
    """True when pixel (px, py) lies on the word written from (x0, y0) with glyphs scale pixels a dot."""
    gx = int((px - x0) // scale)
    gy = int((py - y0) // scale)
    if px < x0 or py < y0 or gy > 6:
        return False
    k, col = divmod(gx, 6)
    if k >= len(word) or col == 5:
        return False
    return FONT[word[k]].split()[gy][col] == '1'


def text_width(word, scale):
    return (6 * len(word) - 1) * scale


def water():
    def pixel(x, y):
        n = noise(x, y, 30)
        ripple = 12 * math.sin((x + 2 * y) * 0.4)
        return (clamp(40 + 20 * n), clamp(90 + 25 * n + ripple), clamp(110 + 30 * n + ripple))
    return bmp(64, 64, pixel)


def waves():
    """Light crests on blue: tiles both ways over 64 pixels."""
    def pixel(x, y):
        crest = math.sin(2 * math.pi * (x / 64 + 0.3 * math.sin(2 * math.pi * y / 64))) * math.sin(2 * math.pi * y / 32)
        v = 0.5 + 0.5 * crest
        return (clamp(70 + 120 * v ** 4), clamp(110 + 110 * v ** 4), clamp(160 + 80 * v ** 4))
    return bmp(64, 64, pixel)


def far_hills():
    """A band of distant hills, bluish with haze; the sky above them is black, so transparent."""
    w, h = 256, 64

    def pixel(x, y):
        u = x / w * 2 * math.pi
        ridge = 0.55 + 0.2 * math.sin(u) + 0.12 * math.sin(3 * u + 1) + 0.06 * math.sin(7 * u + 2)
        top = h * (1 - ridge)
        if y < top:
            return (0, 0, 0)
        depth = (y - top) / max(1.0, h - top)
        return (clamp(105 + 25 * depth), clamp(125 + 20 * depth), clamp(140 + 10 * depth))
    return bmp(w, h, pixel)


def flag_picture():
    """Three bands and a disc: the flag of no country."""
    def pixel(x, y):
        if math.hypot(x - 20, y - 20) < 9:
            return (250, 210, 40)
        return ((30, 90, 170), (240, 240, 240), (30, 140, 80))[min(2, y * 3 // 40)]
    return bmp(64, 40, pixel)


def sign_limit(number):
    """A speed limit: red ring, white disc, the number in black."""
    def pixel(x, y):
        r = math.hypot(x - 31.5, y - 31.5)
        if r > 31:
            return (0, 0, 0)
        if r > 25:
            return (210, 25, 30)
        if text_at(number, 32 - text_width(number, 4) / 2, 18, 4, x, y):
            return (20, 20, 20)
        return (245, 245, 245)
    return bmp(64, 64, pixel)


def sign_stop():
    def pixel(x, y):
        dx, dy = abs(x - 31.5), abs(y - 31.5)
        if max(dx, dy) > 30 or dx + dy > 43:
            return (0, 0, 0)
        if text_at('STOP', 32 - text_width('STOP', 2) / 2, 25, 2, x, y):
            return (250, 250, 250)
        return (200, 20, 25)
    return bmp(64, 64, pixel)


def sign_board(words, arrow):
    """A blue direction board: the words and an arrow pointing left or right."""
    w, h = 128, 64

    def pixel(x, y):
        if x < 3 or y < 3 or x > w - 4 or y > h - 4:
            return (240, 240, 240)
        if text_at(words, 12, 14, 3, x, y):
            return (245, 245, 245)
        ax = x if arrow > 0 else w - 1 - x
        if 40 <= y <= 52 and 60 <= ax <= 100 and (ax < 88 or abs(y - 46) < (106 - ax) * 0.7):
            return (245, 245, 245)
        if 30 <= y <= 60 and 88 <= ax <= 106 and abs(y - 46) < (106 - ax) * 0.9:
            return (245, 245, 245)
        return (20, 70, 160)
    return bmp(w, h, pixel)


def sign_tunnel():
    """A warning triangle with a tunnel mouth."""
    def pixel(x, y):
        inside = y > 6 and abs(x - 31.5) < (y - 6) * 0.58
        if not inside or y > 58:
            return (0, 0, 0)
        if abs(x - 31.5) > (y - 6) * 0.58 - 5 or y > 53:
            return (210, 25, 30)
        if y > 34 and math.hypot(x - 31.5, max(0, 44 - y)) < 10:
            return (20, 20, 20)
        return (245, 245, 245)
    return bmp(64, 64, pixel)


def mark_arrow(turn):
    """A lane arrow painted on the road (white on black, black being transparent), pointing up the picture:
    straight ahead, or ahead and turning left."""
    w, h = 32, 96

    def pixel(x, y):
        shaft = abs(x - 16) <= 3 and 24 <= y < 96
        head = y < 30 and abs(x - 16) <= (y - 2) * 0.45
        branch = turn and (40 <= y <= 46 and 8 <= x <= 16 or x < 10 and abs(y - 43) <= (x - 1) * 0.9)
        return (240, 240, 235) if shaft or head or branch else (0, 0, 0)
    return bmp(w, h, pixel)


def stop_line():
    """A stop line across a lane: a white bar in the middle eighth of the picture, transparent round it.
    The road clamps its marks' pictures over the whole stretch of road a mark falls on, and draws them
    smaller at a distance: the wide transparent rows keep the line from smearing along the lane."""
    def pixel(x, y):
        return (240, 240, 235) if 28 <= y <= 35 else (0, 0, 0)
    return bmp(16, 64, pixel)


def mark_word(word):
    """A word painted across the lane, white on black (black being transparent)."""
    w, h = 64, 32

    def pixel(x, y):
        return (240, 240, 235) if text_at(word, 32 - text_width(word, 2) / 2, 9, 2, x, y) else (0, 0, 0)
    return bmp(w, h, pixel)


def broadleaf():
    """A billboard tree: a round crown on a trunk, black around it."""
    w, h = 64, 128

    def pixel(x, y):
        if y > 84 and abs(x - 32) < 4:
            return (90, 65, 40)
        d = math.hypot((x - 32) / 30, (y - 46) / 44)
        if d < 1 - 0.12 * noise(x // 3, y // 3, 40):
            n = noise(x, y, 41)
            return (clamp(40 + 40 * n), clamp(95 + 60 * n), clamp(35 + 25 * n))
        return (0, 0, 0)
    return bmp(w, h, pixel)


def conifer():
    w, h = 64, 128

    def pixel(x, y):
        if y > 112 and abs(x - 32) < 3:
            return (80, 55, 35)
        half = (y - 4) * 0.26 * (0.85 + 0.15 * math.sin(y * 0.6))
        if 4 < y < 114 and abs(x - 32) < half:
            n = noise(x, y, 42)
            return (clamp(25 + 25 * n), clamp(70 + 40 * n), clamp(40 + 25 * n))
        return (0, 0, 0)
    return bmp(w, h, pixel)


def paving():
    def pixel(x, y):
        joint = 35 if x % 16 == 0 or y % 8 == 0 else 0
        v = 195 + 20 * noise(x, y, 44) - joint
        return (clamp(v), clamp(v - 6), clamp(v - 14))
    return bmp(64, 64, pixel)


# The town plan's extent (the square's x0, z0, x1, z1) and its scale: the town round the crossing and the
# car park by the North Road's turning place.
TOWN_PLAN = (680, 380, 1100, 900)
TOWN_METRES = 0.8  # per pixel
# The lawn that the plan fades into at its edges, which is also the colour the program fills the plan's
# surroundings with (its 50 m margin): the mean of the ground's grass, so that no frame shows.
LAWN = (85, 142, 55)


def car_park_bays():
    """The car park's bays: (x0, z0, x1, z1) of each, two rows of 2.5 x 5 m facing an aisle along x."""
    x0, z0, x1, z1 = CAR_PARK
    bays = []
    for row_z0 in (z0 + 1, z1 - 6):
        bays += [(x, row_z0, x + 2.5, row_z0 + 5) for x in [x0 + 2 + 2.5 * k for k in range(int((x1 - x0 - 4) / 2.5))]]
    return bays


def town_map():
    """The town around the crossing as seen from the air: gardens, house plots along the roads, yards and
    paths, the square by the crossing, a park and the car park with its bays and its drive to the North
    Road. The roads themselves are drawn over it. The plan's top row is its edge of least z."""
    tx0, tz0, tx1, tz1 = TOWN_PLAN
    width, height = round((tx1 - tx0) / TOWN_METRES), round((tz1 - tz0) / TOWN_METRES)
    bays = car_park_bays()
    cx0, cz0, cx1, cz1 = CAR_PARK
    drive_z = (cz0 + cz1) / 2

    def lawn(n):
        return tuple(clamp(c + k * n) for c, k in zip(LAWN, (25, 35, 18)))

    def pixel(px, py):
        x, z = tx0 + (px + 0.5) * TOWN_METRES, tz0 + (py + 0.5) * TOWN_METRES  # the square's position
        n = noise(px // 2, py // 2, 45) - 0.5
        edge = min(x - tx0, tx1 - x, z - tz0, tz1 - z)
        if edge < 20:  # fading into the plain lawn of the margin
            return lawn(n * edge / 20)
        if cx0 <= x <= cx1 and cz0 <= z <= cz1 or cx1 <= x <= 896 and abs(z - drive_z) < 8:  # the car park
            for bx0, bz0, bx1, bz1 in bays:
                # Each bay's side line and its line at the back, away from the aisle.
                back = z - bz0 < 0.8 if bz0 < drive_z else bz1 - z < 0.8
                if bx0 <= x <= bx1 and bz0 <= z <= bz1 and (x - bx0 < 0.8 or back):
                    return (235, 235, 228)
            return (clamp(92 + 14 * n), clamp(92 + 14 * n), clamp(97 + 14 * n))
        if 920 < x < 1080 and 520 < z < 680:  # the park: lawns and a path round it
            edge = min(x - 920, 1080 - x, z - 520, 680 - z)
            if 6 < edge < 9:
                return (clamp(200 + 20 * n), clamp(190 + 20 * n), clamp(160 + 20 * n))
            return (clamp(60 + 25 * n), clamp(128 + 35 * n), clamp(50 + 20 * n))
        if abs(x - 900) < 32 and abs(z - 700) < 32:  # the paved square round the crossing
            return (clamp(192 + 15 * n), clamp(187 + 15 * n), clamp(177 + 15 * n))
        plot = (int(z) // 45 + int(x) // 40) % 3
        near_road = abs(x - 900) < 45 or abs(z - 700) < 45
        if near_road and plot != 0:  # yards and drives of the houses along the roads
            return (clamp(178 + 25 * n), clamp(168 + 20 * n), clamp(148 + 20 * n))
        if int(x) % 40 < 2 or int(z) % 45 < 2:  # hedges
            return (clamp(50 + 20 * n), clamp(95 + 25 * n), clamp(40 + 15 * n))
        return lawn(n)  # gardens
    return bmp(width, height, pixel)


def textures():
    """The scene's pictures by category: ground 1 sand, 2 grass, 3 field, 4 rock; carriageway 1 asphalt,
    2 paint; slopes 1 grass, 2 gravel berm; bridge 1 concrete; tunnel 1 tiles; clouds, backdrop, flag, river
    and waves 1 each; road marks and signs as numbered below."""
    out = b'  textureList.setup = 1\n'

    def category(number, start, pictures):
        head = ('  textureList.list = %d\n  textureList.start = %d\n  textureList.size = %d\n'
                % (number, start, start + len(pictures) - 1)).encode()
        return head + b''.join(texture('textureList', start + k, name, picture)
                               for k, (name, picture) in enumerate(pictures))
    out += category(1, 1, [('ShowcaseCloud.bmp', cloud())])
    out += category(8, 2, [('ShowcaseAsphalt.bmp', asphalt()), ('ShowcasePaint.bmp', paint())])
    out += category(10, 2, [('ShowcaseBank.bmp', grass(21)), ('ShowcaseBerm.bmp', gravel())])
    out += category(11, 2, [('ShowcaseConcrete.bmp', concrete())])
    out += category(12, 2, [('ShowcaseTiles.bmp', tiles())])
    out += category(15, 1, [('ShowcaseSand.bmp', gravel()), ('ShowcaseGrass.bmp', grass()),
                            ('ShowcaseField.bmp', field()), ('ShowcaseRock.bmp', rock())])
    out += category(2, 1, [('ShowcaseHills.bmp', far_hills())])
    out += category(4, 1, [('ShowcaseFlag.bmp', flag_picture())])
    out += category(7, 1, [('ShowcaseWater.bmp', water())])
    out += category(13, 2, [('ShowcaseArrow.bmp', mark_arrow(False)), ('ShowcaseLeftArrow.bmp', mark_arrow(True)),
                            ('ShowcaseStopWord.bmp', mark_word('STOP')), ('ShowcaseStopLine.bmp', stop_line())])
    out += category(14, 1, [('ShowcaseLimit40.bmp', sign_limit('40')), ('ShowcaseStop.bmp', sign_stop()),
                            ('ShowcaseLake.bmp', sign_board('LAKE', 1)), ('ShowcaseTunnel.bmp', sign_tunnel()),
                            ('ShowcaseHill.bmp', sign_board('HILL', -1))])
    out += category(19, 1, [('ShowcaseWaves.bmp', waves())])
    return out


def sky():
    out = lines(['  sky = SkyClass', '    colour = %d' % (190 | (212 << 8) | (240 << 16)),
                 # A few tiles of the cloud picture, each about as large as their spacing (the ground's
                 # cells times 50 m over density + 1), shifted about at random.
                 '    cloudTexture = 1', '    height = 600', '    heightPlusOrMinus = 100', '    density = 3',
                 '    randomness = 900', '    size = %d' % ((max(VERTICES_X, VERTICES_Z) - 1) * 50 // 4 + 300),
                 '    fogMode = 1', '    fogColour = %d' % (200 | (210 << 8) | (220 << 16)),
                 '    fogStart = 600', '    fogEnd = 2600', '    fogDensity = 0.0004',
                 '    textureName = "%s"' % NAME, '  end SkyClass', '  skyTextureName = "%s"' % NAME])
    for face, suffix in enumerate(('FT', 'LF', 'BK', 'RT', 'UP', 'DN'), 1):
        out += texture('skyTexture', face, '%s%s.bmp' % (NAME, suffix), sky_face(face))
    return out


# ---------------------------------------------------------------- ground

def terrain():
    # Sand on the valley floor, grass above 90 m, fields above 104 m, rock where it is steep, high rock.
    rules = [(-10000, 0, 1), (90, 0, 2), (90, 22, 4), (104, 0, 3), (104, 18, 4), (150, 0, 4)]
    extra = ['viewDistance = 2600', 'east.degrees = 139', 'east.minutes = 44', 'east.seconds = 30',
             'north.degrees = 35', 'north.minutes = 39', 'north.seconds = 10']
    return (terrain_head((VERTICES_X, VERTICES_Z), CELL, rules, extra)
            + terrain_rows((VERTICES_X, VERTICES_Z), CELL, world_ground) + ['  end TerrainClass'])


# ---------------------------------------------------------------- sections

BRIDGE_TWO = [(-6, 0), (-6, -1.2), (-4, -2.2), (4, -2.2), (6, -1.2), (6, 0)]
BRIDGE_FOUR = [(-9.5, 0), (-9.5, -1.4), (-7, -2.6), (7, -2.6), (9.5, -1.4), (9.5, 0)]
TUNNEL_TWO = [(-6, 0), (-6, 4), (-4.5, 6), (0, 7), (4.5, 6), (6, 4), (6, 0)]
TWO, FOUR, CLIMBING, CUTTING, RAMP = 1, 2, 3, 4, 5  # section numbers
SECTION_NAMES = {TWO: 'Two Lane Road', FOUR: 'Four Lane Road', CLIMBING: 'Climbing Lane', CUTTING: 'Cutting',
                 RAMP: 'Ramp'}


def ramp_section(place):
    """One carriageway of one lane, its traffic running from the road's start to its end."""
    kerb = 0.15
    points = [(-4.25, kerb), (-3.25, kerb), (-1.75, 0), (1.75, 0), (3.25, kerb), (4.25, kerb)]
    out = ['  sectionList[%d] = SectionClass' % place, '    name = "%s"' % SECTION_NAMES[RAMP],
           '    points.size = %d' % len(points)]
    for p, (x, y) in enumerate(points, 1):
        out += ['    points.point[%d][1] = %s' % (p, fmt(x)), '    points.point[%d][2] = %s' % (p, fmt(y))]
    out += ['    points.isRoad[3] = 1', '    points.numberOfLanes[3] = 1', '    points.texture[3] = 1']
    for bit in (1, 2, 4, 5):
        out.append('    points.colour[%d] = %d' % (bit, 172 | (170 << 8) | (164 << 16)))
    out += ['    leftDetails.lanes = 1', '    leftDetails.width = 3.5', '    leftDetails.size = 3']
    for item, (width, picture) in enumerate(((0.1, 2), (3.3, 1), (0.1, 2)), 1):
        out += ['    leftDetails.itemWidth[%d] = %s' % (item, fmt(width)), '    leftDetails.texture[%d] = %d' % (item, picture)]
    return out + ['    bankingAngle = 33.7', '    cuttingAngle = 45', '    bankingTexture = 1', '    cuttingTexture = 1',
                  '  end SectionClass']


def sections():
    slopes = {k: 1 for k in range(1, 6)}
    two_extra = profile('bridgePoints', BRIDGE_TWO, slopes) + profile('tunnelPoints', TUNNEL_TWO, {k: 1 for k in range(1, 7)})
    cutting_extra = two_extra + ['cuttingAngle = 55', 'useBermCutting = 1', 'bermHeightCutting = 5',
                                 'bermWidthCutting = 2.5', 'bermTextureCutting = 2']
    return (['  sectionList.size = 5'] + section_record(TWO, SECTION_NAMES[TWO], 1, extra=two_extra)
            + section_record(FOUR, SECTION_NAMES[FOUR], 2, extra=profile('bridgePoints', BRIDGE_FOUR, slopes))
            + section_record(CLIMBING, SECTION_NAMES[CLIMBING], 2, 1, extra=two_extra)
            + section_record(CUTTING, SECTION_NAMES[CUTTING], 1, extra=cutting_extra)
            + ramp_section(RAMP))


# ---------------------------------------------------------------- roads

VALLEY, NORTH, HILL_ROAD, DIAGONAL, ON_RAMP, OFF_RAMP = 1, 2, 3, 4, 5, 6  # road numbers
TOWN, COUNTRY = 1, 2  # traffic profiles
CROSSING = (900.0, 700.0)  # the signalled crossing of the Valley Road and the North Road
# The North Road begins at the town's south edge, so that its cars reach the crossing within a minute.
NORTH_START = 400.0
RAMPS_AT = 560.0  # where the Valley Road widens to four lanes and the ramps meet it
HILL_TUNNEL = (460.0, 890.0)  # where the Hill Road's tunnel begins and ends


def section_at(position, number):
    return {'what': 2, 'position': position, 'sectionIndex': number}


def transition(position):
    return {'what': 2, 'position': position, 'sectionIndex': 0}


def bridge(position, length):
    return {'what': 0, 'position': position, 'length': length}


def tunnel(position, length):
    return {'what': 1, 'position': position, 'length': length}


def tp(k, x, z, shape='TurningPointTCTClass', **design):
    wx, wz = world(x, z)
    return turning_point(k, wx, wz, shape, **design)


def obstruction(name, start, finish, lead_in, lead_out, left_lanes=(), right_lanes=()):
    # Road works are on now: neither before nor after.
    out = ['obstruction.size = 1', 'obstruction = RoadObstructionClass', '  description = "%s"' % name,
           '  displayAll = 1', '  displayBefore = 0', '  displayAfter = 0',
           '  startObstruction = %s' % fmt(start), '  endObstruction = %s' % fmt(finish),
           '  leadIn = %s' % fmt(lead_in), '  leadOut = %s' % fmt(lead_out)]
    out += ['  blockedLanes.left[%d] = 1' % lane for lane in left_lanes]
    out += ['  blockedLanes.right[%d] = 1' % lane for lane in right_lanes]
    return out + ['  displayType = "_DiaplayDefaultHole"', 'end RoadObstructionClass']


def one_road_intersection(distance, extent):
    return (['oneRoadIntersection.count = 1', 'oneRoadIntersection[1] = OneRoadIntersectionClass',
             '  DistanceAlong = %s' % fmt(distance), '  intersectionExtent = %s' % fmt(extent)]
            + ['  ' + e for e in INTERSECTION_SURFACE] + ['end OneRoadIntersectionClass'])


def roads():
    out = ['  road.size = 6']
    # Valley Road: west to east over the river on a bridge, widening to four lanes where the ramps meet
    # it, road works, the signalled crossing, back to two lanes, the crossing of the Diagonal Road, then
    # turning towards the lake.
    out += road_record('Valley Road',
                       [tp(1, 10, 700), tp(2, 1560, 700, R0=260, Lr=80), tp(3, 1990, 330)],
                       [(0, ROAD), (190, ROAD, 120), (350, 93.5, 200), (520, ROAD, 120), (2108, ROAD)],
                       [section_at(0, TWO), bridge(255, 190), section_at(RAMPS_AT, FOUR), transition(1100),
                        section_at(1160, TWO)], (300, TOWN, 50), (300, TOWN, 50),
                       obstruction('Road works', 690, 750, 40, 30, left_lanes=(1,)))
    # North Road: from the town's south edge north through the crossing and past the junction of the Hill
    # Road; a turning place at its south end.
    out += road_record('North Road', [tp(1, 900, NORTH_START), tp(2, 900, 1500)],
                       [(0, ROAD), (1500 - NORTH_START, ROAD)], [section_at(0, TWO)], (250, TOWN, 40), (250, TOWN, 40),
                       one_road_intersection(100, 20))
    # Hill Road: from a T junction on the North Road up the hill, a climbing lane, a deep cutting with
    # berms and a tunnel under the summit, down to the east.
    out += road_record('Hill Road',
                       [tp(1, 890, 1200), tp(2, 1150, 1200, R0=150, Lr=30),
                        tp(3, 1300, 1430, 'TurningPointTCClass', R0=200, R1=600, Lr=100),
                        tp(4, 1750, 1560, R0=400, Lr=60, TPParam=1, Aa=160), tp(5, 1990, 1720)],
                       [(0, ROAD), (80, ROAD, 80), (460, 118, 200), (880, 118, 200), (1200, ROAD, 120), (1266, ROAD)],
                       [section_at(0, TWO), transition(110), section_at(170, CLIMBING), transition(300),
                        section_at(360, CUTTING), tunnel(HILL_TUNNEL[0], HILL_TUNNEL[1] - HILL_TUNNEL[0]),
                        section_at(960, TWO)], None, (150, COUNTRY, 50))
    # Diagonal Road: crossing the Valley Road at 35 degrees.
    out += road_record('Diagonal Road', [tp(1, 1040, 480), tp(2, 1660, 914)],
                       [(0, ROAD), (757, ROAD)], [section_at(0, TWO)], (150, COUNTRY, 50), (150, COUNTRY, 50))
    # The ramps: one joins the eastbound lanes where the Valley Road widens, one leaves its westbound lanes
    # there; both run along the valley's rim.
    x = 10 + RAMPS_AT
    finds = ['FindSection1.name = "%s"' % SECTION_NAMES[FOUR], 'FindSection2.name = "%s"' % SECTION_NAMES[TWO]]
    out += road_record('Valley On-Ramp', [tp(1, 470, 380), tp(2, 490, 650, R0=80, Lr=20), tp(3, x, 700 - 5.25)],
                       [(0, ROAD), (350, ROAD)], [section_at(0, RAMP)], (120, TOWN, 40), None,
                       ['onRamp = 1', 'onRampRoad = %d' % VALLEY] + ['onRamp' + f for f in finds])
    out += road_record('Valley Off-Ramp', [tp(1, x, 700 + 5.25), tp(2, 490, 750, R0=80, Lr=20), tp(3, 470, 1050)],
                       [(0, ROAD), (400, ROAD)], [section_at(0, RAMP)], None, None,
                       ['offRamp = 1', 'offRampRoad = %d' % VALLEY] + ['offRamp' + f for f in finds])
    return out


# The other intersections the roads make, stored so that they keep their surfaces' pictures: the T
# junction of the Hill Road on the North Road and the Diagonal Road's crossing of the Valley Road at 35
# degrees (its acute corners need a longer stretch of each road).
T_JUNCTION = (900.0, 1200.0)
DIAGONAL_AT = 1040 + 620 * (700 - 480) / 434  # where the Diagonal Road crosses the Valley Road (z = 700)
CROSSING_EXTENT, T_EXTENT, DIAGONAL_EXTENT = 20, 20, 35
DIAGONAL_DIR = (620 / math.hypot(620, 434), 434 / math.hypot(620, 434))


# The pictures of every intersection's roadway, footway and banking (placeholders that crossing_pictures
# fills).
INTERSECTION_SURFACE = ['roadwayTexture = @ASPHALT@', 'roadwayTextureSize = 8', 'sidewalkTexture = @PAVING@',
                        'sidewalkTextureScale = 4', 'bankingTexture = @BANK@', 'bankingTextureScale = 8']


def intersection_box(centre, arms, extent, base):
    """The box round the carriageway edges at the ends of the arms, as the program's make finds it."""
    xs, zs = [], []
    for (ux, uz), half, reach in arms:
        for w in (-half, half):
            xs.append(centre[0] + reach * ux - w * uz)
            zs.append(centre[1] + reach * uz + w * ux)
    return min(xs), min(zs), max(xs), max(zs), base


def crossings():
    """The intersections: the crossing of the Valley Road and the North Road, with its signals (a longer
    green for the main road, each phase with its own times) and a signal head at each approach; the T
    junction and the crossing at 35 degrees. Each has its roadway, footway and banking pictures."""
    x, z = CROSSING
    phases = (('Valley Road', (1, 2), {'greenTime': 25, 'yellowTime': 3, 'redTime': 2}),
              ('North Road', (3, 4), {'greenTime': 15, 'yellowTime': 3, 'redTime': 2}))
    surface = INTERSECTION_SURFACE
    out = ['  intersection.size = 3']
    # The signalled crossing: each approach's head by its number among the placed models.
    centre = world(*CROSSING)
    arms = [((-1, 0), 7.0), ((0, -1), 3.5), ((1, 0), 7.0), ((0, 1), 3.5)]
    heads = {(part, side): [first_signal_model() + k] for k, (part, side) in enumerate(SIGNAL_APPROACHES)}
    out += intersection_head(1, ((VALLEY, x - 10), (NORTH, z - NORTH_START)), CROSSING_EXTENT,
                             intersection_box(centre, [(u, w, CROSSING_EXTENT) for u, w in arms], CROSSING_EXTENT, ROAD),
                             ['    typeOfTrafficControl = "_itcSignals"', '    trafficController = TrafficControllerClass'],
                             signal_models=heads)
    out += signal_phases(phases, 4) + ['    end TrafficControllerClass'] + ['    ' + e for e in surface]
    out += intersection_contours(centre, ROAD, arms, CROSSING_EXTENT) + ['  end IntersectionClass']
    # The T junction: the Hill Road begins 10 m short of the North Road's middle.
    tx, tz = T_JUNCTION
    centre = world(*T_JUNCTION)
    arms = [((1, 0), 3.5), ((0, 1), 3.5), ((0, -1), 3.5)]
    reach = [((1, 0), 3.5, T_EXTENT), ((0, 1), 3.5, T_EXTENT), ((0, -1), 3.5, T_EXTENT), ((-1, 0), 3.5, 10)]
    out += intersection_head(2, ((NORTH, tz - NORTH_START), (HILL_ROAD, tx - 890)), T_EXTENT,
                             intersection_box(centre, reach, T_EXTENT, ROAD), ['    ' + e for e in surface])
    out += intersection_contours(centre, ROAD, arms, T_EXTENT) + ['  end IntersectionClass']
    # The crossing at 35 degrees.
    dx, dz = DIAGONAL_DIR
    centre = world(DIAGONAL_AT, 700)
    arms = [((1, 0), 3.5), ((dx, dz), 3.5), ((-1, 0), 3.5), ((-dx, -dz), 3.5)]
    out += intersection_head(3, ((VALLEY, DIAGONAL_AT - 10), (DIAGONAL, (700 - 480) / dz)), DIAGONAL_EXTENT,
                             intersection_box(centre, [(u, w, DIAGONAL_EXTENT) for u, w in arms], DIAGONAL_EXTENT, ROAD),
                             ['    ' + e for e in surface])
    out += intersection_contours(centre, ROAD, arms, DIAGONAL_EXTENT) + ['  end IntersectionClass']
    return out


def crossing_pictures(text):
    """The intersections' roadway, footway and banking pictures, in place of their placeholders."""
    for key, name, picture in (('ASPHALT', 'ShowcaseCrossing.bmp', asphalt()), ('PAVING', 'ShowcasePaving.bmp', paving()),
                               ('BANK', 'ShowcaseCrossingBank.bmp', grass(21))):
        for line in [l for l in text.split(b'\n') if l.endswith(('@%s@' % key).encode())]:
            pad = line[:len(line) - len(line.lstrip())].decode()
            field = line.strip().split(b' ')[0].decode()
            text = text.replace(line + b'\n', nested_texture(field, name, picture, pad), 1)
    return text


# ---------------------------------------------------------------- models

HATCHBACK, VAN, BUS, HOUSE, OFFICE, BARN, POLE, LAMP, PLANE, SIGNAL = range(1, 11)  # model numbers (place = ID)


def car(name, model_id, length, width, height, body, bonnet=0.25):
    """A car built along +z (its front at +z, its left at +x), the origin under its middle: body, glass
    house, wheels and the lamp groups the traffic lights up."""
    L, W = length / 2, width / 2
    wheel = 0.32 if length < 6 else 0.5
    sill = wheel * 0.8
    belt = sill + (height - sill) * 0.5
    cabin = (-L + length * 0.15, L - length * bonnet) if length < 6 else (-L + 0.3, L - 0.3)
    groups = [
        ('Body', box(-W, W, sill, belt, -L, L), body, None, None),
        ('Cabin', box(-W + 0.08, W - 0.08, belt, height, cabin[0], cabin[1]), colour(70, 95, 120), None, None),
        ('Wheels', merge(*[box(x - 0.12, x + 0.12, 0, 2 * wheel, z - wheel, z + wheel)
                           for z in (-L + 0.9 * wheel + 0.3, L - 0.9 * wheel - 0.3) for x in (-W + 0.1, W - 0.1)]),
         colour(25, 25, 25), None, None),
        ('Left Indicators', merge(box(W - 0.2, W, belt - 0.15, belt - 0.05, L, L + 0.02),
                                  box(W - 0.2, W, belt - 0.15, belt - 0.05, -L - 0.02, -L)),
         colour(255, 160, 0), '_LeftIndicatorModel', None),
        ('Right Indicators', merge(box(-W, -W + 0.2, belt - 0.15, belt - 0.05, L, L + 0.02),
                                   box(-W, -W + 0.2, belt - 0.15, belt - 0.05, -L - 0.02, -L)),
         colour(255, 160, 0), '_RightIndicatorModel', None),
        ('Brake Lights', merge(box(W - 0.45, W - 0.2, belt - 0.3, belt - 0.15, -L - 0.02, -L),
                               box(-W + 0.2, -W + 0.45, belt - 0.3, belt - 0.15, -L - 0.02, -L)),
         colour(255, 0, 0), '_BrakeLightModel', None),
    ]
    return model_text(name, model_id, '_VehicleModel', groups)


def building(name, model_id, width, depth, height, walls, roof, gabled=True):
    """A house on the ground at the origin, its front along x; with gabled a pitched roof, else a flat
    roof edge."""
    x, z = width / 2, depth / 2
    groups = [('Walls', box(-x, x, 0, height, -z, z), walls, None, None)]
    if gabled:
        groups.append(('Roof', gable(-x - 0.4, x + 0.4, height, height + depth * 0.35, -z - 0.4, z + 0.4), roof, None, None))
    else:
        groups.append(('Roof', box(-x - 0.2, x + 0.2, height, height + 0.6, -z - 0.2, z + 0.2), roof, None, None))
        # Window bands on every storey.
        bands = [box(-x - 0.02, x + 0.02, y, y + 1.4, -z - 0.02, z + 0.02) for y in range(2, int(height) - 1, 3)]
        groups.append(('Windows', merge(*bands), colour(60, 80, 110), None, None))
    door = box(-0.6, 0.6, 0, 2.1, -z - 0.05, -z)
    groups.append(('Door', door, colour(90, 60, 40), None, None))
    return model_text(name, model_id, '_GeneralModel', groups)


def pole():
    """A wooden power pole 10 m high with a cross arm; wires hang at its top."""
    groups = [('Pole', box(-0.13, 0.13, 0, 10, -0.13, 0.13), colour(110, 80, 55), None, None),
              ('Arm', box(-1.4, 1.4, 9.4, 9.6, -0.08, 0.08), colour(110, 80, 55), None, None),
              ('Insulators', merge(*[box(x - 0.05, x + 0.05, 9.6, 9.9, -0.05, 0.05) for x in (-1.2, 0, 1.2)]),
               colour(230, 230, 225), None, None)]
    return model_text('Power Pole', POLE, '_GeneralModel', groups)


def lamp():
    """A street lamp 8 m high, its arm reaching over the road: a road model stands with its x along the
    road and its +z towards the road's middle (from either edge)."""
    groups = [('Post', box(-0.08, 0.08, 0, 8, -0.08, 0.08), colour(90, 95, 100), None, None),
              ('Arm', box(-0.05, 0.05, 7.8, 7.95, 0, 1.8), colour(90, 95, 100), None, None),
              ('Light', box(-0.2, 0.2, 7.6, 7.8, 1.4, 2.2), colour(255, 245, 200), None, None)]
    return model_text('Street Lamp', LAMP, '_GeneralModel', groups)


def signal_head():
    """A traffic signal: a post with a head of three lamps (red at the top, yellow, green) facing +z,
    which the crossing's phases light."""
    lamps = [('Red', 4.3, '_MainRedModel'), ('Yellow', 3.85, '_MainYellowModel'), ('Green', 3.4, '_MainGreenModel')]
    groups = [('Post', box(-0.08, 0.08, 0, 3.1, -0.08, 0.08), colour(150, 150, 145), None, None),
              ('Head', box(-0.3, 0.3, 3.1, 4.6, -0.2, 0.12), colour(40, 42, 40), None, None)]
    groups += [(name, box(-0.19, 0.19, y - 0.19, y + 0.19, 0.12, 0.2), colour(90, 90, 90), None, None)
               for name, y, _ in lamps]
    # The head dark (no shine, which the program lets glow), so that the lamps stand out.
    text = model_text('Traffic Signal', SIGNAL, '_TrafficLightModel', groups).replace(
        ' group.shininess[2] = 30\n', ' group.shininess[2] = 0\n')
    kinds = ''.join(' group.signalType[%d] = "%s"\n' % (3 + k, kind) for k, (_, _, kind) in enumerate(lamps))
    return text.replace('end ThreeDeeStudioClass\n', kinds + 'end ThreeDeeStudioClass\n')


def plane():
    """A small high-wing aircraft, its nose along +z."""
    groups = [('Fuselage', box(-0.6, 0.6, 0, 1.5, -3.5, 3.5), colour(235, 235, 240), None, None),
              ('Wing', box(-5.5, 5.5, 1.5, 1.65, -0.3, 1.2), colour(200, 40, 40), None, None),
              ('Tail', merge(box(-1.8, 1.8, 0.9, 1.0, -3.5, -2.6), box(-0.05, 0.05, 1.0, 2.4, -3.5, -2.7)),
               colour(200, 40, 40), None, None),
              ('Windows', box(-0.62, 0.62, 0.9, 1.4, 0.6, 1.6), colour(60, 80, 110), None, None)]
    return model_text('Plane', PLANE, '_AircraftModel', groups)


def models():
    texts = [car('Hatchback', HATCHBACK, 3.8, 1.7, 1.45, colour(200, 30, 30)),
             car('Van', VAN, 4.8, 1.9, 2.1, colour(240, 240, 235), bonnet=0.12),
             car('Bus', BUS, 10.5, 2.5, 3.1, colour(30, 110, 190)),
             building('House', HOUSE, 10, 8, 5.5, colour(225, 215, 190), colour(150, 60, 45)),
             building('Office', OFFICE, 18, 12, 23, colour(200, 200, 205), colour(120, 120, 125), gabled=False),
             building('Barn', BARN, 16, 10, 6, colour(150, 45, 35), colour(90, 90, 95)),
             pole(), lamp(), plane(), signal_head()]
    return scene_models(texts)


# ---------------------------------------------------------------- curves of scenery

def hermite(points, closed=False, indent='    ', tangents=None):
    """The knots of a Hermite curve, each nested in the one before it. Without tangents the program
    leaves a read curve's knots without tangents (straight pieces meeting at corners); tangents gives
    each knot its own."""
    out = []
    for depth, (x, y, z) in enumerate(points):
        x, z = world(x, z)
        pad = indent + '  ' * depth
        key = 'FirstVertex' if depth == 0 else 'DownstreamVertex'
        out += ['%s%s = PiecewiseHermiteCurveKnotClass' % (pad, key), '%s  Position0 = %s' % (pad, fmt(round(x, 2))),
                '%s  Position1 = %s' % (pad, fmt(round(y, 2))), '%s  Position2 = %s' % (pad, fmt(round(z, 2)))]
        if tangents:
            out += ['%s  Tangent%d = %s' % (pad, k, fmt(round(v, 2))) for k, v in enumerate(tangents[depth])]
    for depth in range(len(points) - 1, -1, -1):
        out.append('%s  end PiecewiseHermiteCurveKnotClass' % (indent + '  ' * depth)[:-2])
    return out + ['%sClosedCurve = %d' % (indent, 1 if closed else 0)]


def ring(cx, cz, r, y, count):
    return [(cx + r * math.cos(2 * math.pi * k / count), y, cz + r * math.sin(2 * math.pi * k / count))
            for k in range(count)]


PLANE_CIRCUIT, TOUR, PROMENADE = 1, 2, 3  # 3D flight path numbers
# The fly-over tour: over the river north of the bridge, the ramps and the town, up over the hill, round
# over the lake and back to the town, where it comes down along the Crossing camera's line of sight and
# ends at its eye, so that the camera takes over where the flight stops. Every knot stands well above the
# ground (the hill's top is 165 m).
CROSSING_EYE, CROSSING_VIEW = (862, 118, 660), (915, 102, 715)


def on_line_back(distance):
    """The point that far back from the Crossing camera's eye along its line of sight."""
    d = [v - e for v, e in zip(CROSSING_VIEW, CROSSING_EYE)]
    length = math.sqrt(sum(c * c for c in d))
    return tuple(round(e - c / length * distance, 1) for e, c in zip(CROSSING_EYE, d))


TOUR_POINTS = [(120, 230, 1050), (320, 200, 860), (560, 200, 780), (900, 220, 950), (1250, 270, 1300),
               (1560, 300, 1560), (1850, 260, 1250), (1820, 230, 700), (1560, 200, 380), (1150, 185, 300),
               (700, 170, 420), on_line_back(150), on_line_back(60), CROSSING_EYE]


def knot_tangents(knots):
    """Each knot's tangent as the program computes an automatic one for an open curve: half the span
    between an inner knot's neighbours; an end knot's from its two nearest."""
    n = len(knots)

    def tangent(i):
        if 0 < i < n - 1:
            return [0.5 * (a - b) for a, b in zip(knots[i + 1], knots[i - 1])]
        if i == 0:
            return [2 * a - 1.5 * b - 0.5 * c for a, b, c in zip(knots[1], knots[0], knots[2])]
        return [1.5 * a - 2 * b + 0.5 * c for a, b, c in zip(knots[n - 1], knots[n - 2], knots[n - 3])]
    return [tuple(round(v, 2) for v in tangent(i)) for i in range(n)]


def hermite_points(knots, steps=400):
    """Points along the open Hermite curve through the knots with their knot_tangents, as the program
    lays it."""
    n, tangents = len(knots), knot_tangents(knots)
    out = []
    for i in range(n - 1):
        p0, p1, t0, t1 = knots[i], knots[i + 1], tangents[i], tangents[i + 1]
        for k in range(steps + (1 if i == n - 2 else 0)):
            t = k / steps
            a, b, c, d = 2 * t ** 3 - 3 * t * t + 1, -2 * t ** 3 + 3 * t * t, t ** 3 - 2 * t * t + t, t ** 3 - t * t
            out.append(tuple(a * q0 + b * q1 + c * m0 + d * m1 for q0, q1, m0, m1 in zip(p0, p1, t0, t1)))
    return out


def plan_length(points):
    """The length of a polyline over the ground (x and z), as the flight counts its distance."""
    return sum(math.hypot(b[0] - a[0], b[2] - a[2]) for a, b in zip(points, points[1:]))


def flight_paths():
    out = ['  flightPath3D.size = 3']
    paths = (('Plane Circuit', [(1000 + 850 * math.cos(a), 320 + 40 * math.sin(3 * a), 1000 + 700 * math.sin(a))
                                for a in (2 * math.pi * k / 12 for k in range(12))], True),
             ('Tour', TOUR_POINTS, False),
             ('Lake Promenade', [(x, ground(x, z) + 0.05, z) for x, _, z in ring(LAKE[0], LAKE[1], 138, 0, 16)], True))
    for name, points, closed in paths:
        # The tour's knots carry their tangents: it is flown, and should turn smoothly.
        out += ['  flightPath3D = FlightPath3DClass', '    FriendlyName = "%s"' % name]
        out += hermite(points, closed, tangents=knot_tangents(points) if name == 'Tour' else None)
        out.append('  end FlightPath3DClass')
    return out


def along_ground(step, inset):
    """The square's z from the ground's south edge to its north edge, inset from both, about step apart."""
    south, north = inset - OFFSET[1], SIZE_Z - inset - OFFSET[1]
    count = math.ceil((north - south) / step)
    return [south + (north - south) * k / count for k in range(count + 1)]


RIVER_BANK = 105  # the shoreline's knots stand this far either side of the river, beyond its waterline


def rivers():
    """The river along the valley through the whole ground, and the water over it and in the lake."""
    # Plain arcs: the river's bends are too gentle for transitions.
    points = [tp(k, river_x(z), z, 'TurningPointCClass', R0=800) for k, z in enumerate(along_ground(250, 0), 1)]
    out = ['  river.size = 1', '  river = RiverClass', '    name = "River"', '    turningPoint.size = %d' % len(points)]
    for p in points:
        out += p
    out += ['    width = 40', '    texture = 1', '  end RiverClass']
    banks = [(river_x(z) - RIVER_BANK, WATER, z) for z in along_ground(140, 10)]
    banks += [(river_x(z) + RIVER_BANK, WATER, z) for z in reversed(along_ground(140, 10))]
    out += ['  shoreline.size = 2']
    for name, height, knots in (('River', WATER, banks), ('Lake', 97, ring(LAKE[0], LAKE[1], 125, 97, 14))):
        out += ['  shoreline = ShorelineClass', '    FriendlyName = "%s"' % name, '    HeightAboveSeaLevel = %d' % height,
                '    waveTexture = 1', '    waveTextureSize = 30', '    waveTextureColour[1] = 0.55',
                '    waveTextureColour[2] = 0.7', '    waveTextureColour[3] = 0.85', '    waveTextureColour[4] = 0.85']
        out += hermite([(x, height, z) for x, _, z in knots], True) + ['  end ShorelineClass']
    return out


# The far hills stand round the square this far out, their corners rounded.
HILLS_OUT, HILLS_CORNER = 500.0, 400.0


def hills_ring(step=250.0):
    """Knots spread along the four sides and round the corners of the hills' ring: a closed curve through
    them stays close to the ring, inside the ground all round."""
    lo, hi, r = -HILLS_OUT + HILLS_CORNER, EXTENT + HILLS_OUT - HILLS_CORNER, HILLS_CORNER
    knots = []
    # Each side from one corner's end to the next corner's start, then the corner in quarter steps.
    for (cx, cz), (sx, sz), a0 in (((hi, lo), (1, 0), -90), ((hi, hi), (0, 1), 0), ((lo, hi), (-1, 0), 90),
                                   ((lo, lo), (0, -1), 180)):
        start = (cx - sx * (hi - lo) + r * math.cos(math.radians(a0)), cz - sz * (hi - lo) + r * math.sin(math.radians(a0)))
        count = max(1, round((hi - lo) / step))
        knots += [(start[0] + sx * (hi - lo) * k / count, start[1] + sz * (hi - lo) * k / count) for k in range(count)]
        knots += [(cx + r * math.cos(math.radians(a0 + 30 * k)), cz + r * math.sin(math.radians(a0 + 30 * k)))
                  for k in range(3)]
    return knots


def backdrops():
    """Distant hills all round the square, on the land beyond it."""
    out = ['  backdrop.size = 1', '  backdrop = BackdropClass', '    FriendlyName = "Far hills"', '    TextureIndex = 1',
           '    Height = 60', '    Lift = -3', '    repeatIt = 1']
    return out + hermite([(x, ground(x, z), z) for x, z in hills_ring()], True) + ['  end BackdropClass']


# ---------------------------------------------------------------- placed objects

def placed(key, place, cls, fields, variants=(1, 1, 1)):
    out = ['  %s[%d] = %s' % (key, place, cls)]
    out += ['    %s = %s' % (k, v if isinstance(v, str) else fmt(v)) for k, v in fields]
    out += ['    displayAll = %d' % variants[0], '    displayBefore = %d' % variants[1], '    displayAfter = %d' % variants[2]]
    return out + ['  end %s' % cls]


def position(x, z, dy=0.0):
    wx, wz = world(x, z)
    return [('position[1]', wx), ('position[2]', round(ground(x, z) + dy, 2)), ('position[3]', wz)]


NOT_BEFORE, AFTER_ONLY = (1, 0, 1), (0, 0, 1)
# Buildings: (model, x, z, angle, variants). The second office block is new since "before"; the houses by
# the south end of the North Road are planned, shown only "after".
BUILDINGS = ([(OFFICE, 835, 650, 0, (1, 1, 1)), (OFFICE, 955, 645, 90, NOT_BEFORE), (BARN, 1150, 1060, 20, (1, 1, 1))]
             + [(HOUSE, 935, z, -90, AFTER_ONLY) for z in range(380, 560, 45)]
             + [(HOUSE, 875, z, 90, (1, 1, 1)) for z in range(780, 1120, 45)]
             + [(HOUSE, 925, z, -90, (1, 1, 1)) for z in range(800, 1120, 55)]
             + [(HOUSE, x, 728, 0, (1, 1, 1)) for x in range(600, 800, 40)]
             + [(HOUSE, x, 672, 180, (1, 1, 1)) for x in range(620, 800, 50)])


# The signal heads of the crossing, one at each approach (road part, side 0 at the end nearer the road's
# start), standing at the far corner on the driver's left as in Japan and facing the traffic that comes:
# (x, z, angle) on the footway's corners, beyond the carriageway's rounded kerb. A road's left, seen along
# it, is the side its placements call left: -z for a road running along +x, +x for one along +z.
SIGNAL_APPROACHES = [(1, 0), (1, 1), (2, 0), (2, 1)]
SIGNAL_HEADS = [(CROSSING[0] + 6, CROSSING[1] - 9.5, 270),  # along +x, the Valley Road's traffic: facing -x
                (CROSSING[0] - 6, CROSSING[1] + 9.5, 90),  # along -x: facing +x
                (CROSSING[0] + 6, CROSSING[1] + 9.5, 180),  # along +z, the North Road's: facing -z
                (CROSSING[0] - 6, CROSSING[1] - 9.5, 0)]  # along -z: facing +z


def first_signal_model():
    """The number of the first signal head among the placed models (they follow the buildings)."""
    return len(BUILDINGS) + 1


def parked_cars():
    """Cars standing in some of the car park's bays: (model, x, z, angle), nose to the aisle."""
    bays = car_park_bays()
    drive_z = (CAR_PARK[1] + CAR_PARK[3]) / 2
    chosen = [1, 4, 8, 13, 18, 23, 26, 31, 37, 40]
    cars = []
    for k in chosen:
        if k < len(bays):
            bx0, bz0, bx1, bz1 = bays[k]
            cars.append((VAN if k % 3 == 0 else HATCHBACK, (bx0 + bx1) / 2 + 0.2, (bz0 + bz1) / 2,
                         0 if bz0 < drive_z else 180))
    return cars


def model_instances():
    cars = parked_cars()
    out = ['  model.size = %d' % (len(BUILDINGS) + len(SIGNAL_HEADS) + len(cars))]
    for place, (model, x, z, angle, variants) in enumerate(BUILDINGS, 1):
        out += placed('model', place, 'ModelInstanceClass',
                      [('ID', 100 + place), ('modelNumber', model), ('angle', angle)] + position(x, z, 0.2), variants)
    for place, (x, z, angle) in enumerate(SIGNAL_HEADS, first_signal_model()):
        out += placed('model', place, 'ModelInstanceClass',
                      [('ID', 100 + place), ('modelNumber', SIGNAL), ('angle', angle)] + position(x, z, 0.45))
    for place, (model, x, z, angle) in enumerate(cars, first_signal_model() + len(SIGNAL_HEADS)):
        out += placed('model', place, 'ModelInstanceClass',
                      [('ID', 100 + place), ('modelNumber', model), ('angle', angle)] + position(x, z, ROAD - 0.1 - BASE))
    return out


# Street lamps along the Valley Road through the town, none in the crossing.
LAMPS = [(d, side) for d in range(600, 1120, 40) for side in (0, 1) if abs(d - (CROSSING[0] - 10)) > 50]
# Power poles along the North Road from z = 800 to 1400.
POLES = [z - NORTH_START for z in range(800, 1470, 60)]


def road_models():
    out = ['  roadModel.size = %d' % (len(LAMPS) + len(POLES))]
    place = 0
    for distance, side in LAMPS:
        place += 1
        out += placed('roadModel', place, 'RoadModelInstanceClass',
                      [('ID', 200 + place), ('modelNumber', LAMP), ('road', VALLEY), ('distance', distance),
                       ('placement', side), ('offset', 0.6)])
    for distance in POLES:
        place += 1
        out += placed('roadModel', place, 'RoadModelInstanceClass',
                      [('ID', 200 + place), ('modelNumber', POLE), ('road', NORTH), ('distance', distance),
                       ('placement', 1), ('offset', 4), ('rotate', 90)])
    return out


def power_lines():
    first = len(LAMPS) + 1
    out = ['  powerLine.size = %d' % (len(POLES) - 1)]
    for k in range(len(POLES) - 1):
        fields = [('description', '"Feeder %d"' % (k + 1)), ('powerPole.type[1]', 1), ('powerPole.index[1]', first + k),
                  ('powerPole.type[2]', 1), ('powerPole.index[2]', first + k + 1), ('lines.size', 3)]
        for w, across in enumerate((-1.2, 0, 1.2), 1):
            fields += [('lines.pointFrom[%d,1]' % w, across), ('lines.pointFrom[%d,2]' % w, 0.35),
                       ('lines.pointTo[%d,1]' % w, across), ('lines.pointTo[%d,2]' % w, 0.35),
                       ('lines.lineSize[%d]' % w, 1), ('lines.droop[%d]' % w, 1.2),
                       ('lines.colour[%d]' % w, colour(40, 40, 40))]
        out += placed('powerLine', k + 1, 'PowerLineClass', fields)
    return out


def flags():
    spots = [(934, 668), (940, 668), (946, 668)]
    out = ['  flag.size = %d' % len(spots)]
    for place, (x, z) in enumerate(spots, 1):
        out += placed('flag', place, 'FlagInstanceClass',
                      [('ID', 300 + place), ('texture.indexOf', 1), ('poleHeight', 8), ('flagHeight', 1.6),
                       ('poleType', 1), ('cloth', 1)] + position(x, z, 0.15))
    return out


def jitter(k, seed, spread):
    return (noise(k, seed, 50) - 0.5) * spread


FOREST = [(1260 + 40 * (k % 10) + jitter(k, 1, 30), 1660 + 40 * (k // 10) + jitter(k, 2, 30)) for k in range(60)]
RIVERSIDE = [(river_x(z) + side * (128 + jitter(k, 3, 20)), z) for k, z in enumerate(range(60, 1960, 55))
             for side in (-1, 1) if abs(z - 700) > 60]


def trees():
    out = ['  treeList.size = 2']
    for place in (1, 2):
        out += ['  treeList[%d] = TreeClass' % place, '    minHeight = 6', '    maxHeight = 12',
                '    texture = @TREE%d@' % place, '  end TreeClass']
    spots = [(x, z, 2, 9 + 4 * noise(k, 5, 51)) for k, (x, z) in enumerate(FOREST)]
    spots += [(x, z, 1, 7 + 4 * noise(k, 6, 52)) for k, (x, z) in enumerate(RIVERSIDE)]
    out.append('  tree.size = %d' % len(spots))
    for place, (x, z, kind, height) in enumerate(spots, 1):
        out += placed('tree', place, 'TreeInstanceClass',
                      [('ID', 1000 + place), ('texture.indexOf', kind), ('height', round(height, 1))] + position(x, z))
    # None inside the crossing of the Valley Road.
    along = [(d, side) for d in range(40, 740, 35) for side in (0, 1) if abs(d - DIAGONAL_CROSS) > DIAGONAL_EXTENT + 8]
    out.append('  roadTree.size = %d' % len(along))
    for place, (distance, side) in enumerate(along, 1):
        out += placed('roadTree', place, 'RoadTreeInstanceClass',
                      [('ID', 2000 + place), ('texture.indexOf', 1), ('height', 8), ('road', DIAGONAL),
                       ('distance', distance), ('placement', side), ('offset', 3)])
    return out


def tree_pictures(text):
    """The tree types carry their pictures: the placeholders of trees() become texture objects."""
    for place, (name, picture) in enumerate((('ShowcaseBroadleaf.bmp', broadleaf()), ('ShowcaseConifer.bmp', conifer())), 1):
        head = ('    texture = TextureClass\n      fileName = "%s"\n      bitmap = @\n' % name).encode()
        tail = ('      indexOf = %d\n    end TextureClass\n' % place).encode()
        text = text.replace(('    texture = @TREE%d@\n' % place).encode(), head + picture + tail)
    return text


OAK, BIRCH, PALM = 1, 2, 3
TREES_3D = ([(PALM, LAKE[0] + 150 * math.cos(a), LAKE[1] + 150 * math.sin(a)) for a in (0.3, 0.9, 1.5, 2.1, 2.7, 3.3)]
            + [(OAK, 1010, 760), (BIRCH, 1030, 780), (OAK, 1050, 755), (BIRCH, 1015, 800)])


def trees_3d():
    out = ['  tree3DList.size = 3',
           '  tree3DList[1] = Tree3DClass', '    description = "Oak"', '    indexOf = 1', '    seed = 17', '    height = 6',
           '    radius = 0.16', '    wiggly = 25', '    leafSize = 0.35', '    leafDensity = 14', '    DesignedAge = 8',
           '    leafTextureIndex = 1', '    barkTextureIndex = 1', '    trunk.branchDensity = 12', '  end Tree3DClass',
           '  tree3DList[2] = Tree3DClass', '    description = "Birch"', '    indexOf = 2', '    seed = 400',
           '    height = 9', '    radius = 0.09', '    wiggly = 15', '    leafSize = 0.25', '    leafDensity = 12',
           '    DesignedAge = 8', '    leafTextureIndex = 1', '    barkTextureIndex = 2', '    trunk.branchDensity = 10',
           '    trunk.branchMinAngle = 20', '    trunk.branchMaxAngle = 45', '  end Tree3DClass',
           '  tree3DList[3] = PalmTree3DClass', '    description = "Palm"', '    indexOf = 3', '    seed = 90',
           '    height = 8', '    radius = 0.14', '    leafSize = 0.4', '    leafDensity = 5', '    DesignedAge = 8',
           '    leafTextureIndex = 1', '    barkTextureIndex = 1', '    leafLength = 4', '    leafBend = 40',
           '  end PalmTree3DClass',
           '  tree3D.size = %d' % len(TREES_3D)]
    for place, (kind, x, z) in enumerate(TREES_3D, 1):
        out += placed('tree3D', place, 'Tree3DInstanceclass',
                      [('ID', 3000 + place), ('treeIndex', kind), ('seed', 11 * place), ('displayAge', 8)] + position(x, z))
    return out


LIMIT, STOP, LAKE_BOARD, TUNNEL_SIGN, HILL_BOARD = 1, 2, 3, 4, 5  # sign pictures
# (road, distance, placement, picture). Traffic keeps to the left: a sign at the road's left edge (0)
# faces the traffic running along the road, one at its right edge (3) the traffic running against it.
DIAGONAL_CROSS = (700 - 480) / DIAGONAL_DIR[1]  # the 35-degree crossing along the Diagonal Road
T_HILL = T_JUNCTION[0] - 890  # the T junction along the Hill Road
SIGNS = [(VALLEY, 600, 0, LIMIT), (VALLEY, 1180, 3, LIMIT), (HILL_ROAD, T_HILL + T_EXTENT + 4, 3, STOP),
         (DIAGONAL, DIAGONAL_CROSS - DIAGONAL_EXTENT - 4, 0, STOP), (DIAGONAL, DIAGONAL_CROSS + DIAGONAL_EXTENT + 4, 3, STOP),
         (HILL_ROAD, 380, 0, TUNNEL_SIGN), (VALLEY, 1040, 0, LAKE_BOARD), (NORTH, 1120 - NORTH_START, 0, HILL_BOARD)]


def signs():
    out = ['  sign.size = %d' % len(SIGNS)]
    for place, (road, distance, side, picture) in enumerate(SIGNS, 1):
        board = (2.4, 1.2) if picture in (LAKE_BOARD, HILL_BOARD) else (0.9, 0.9)
        out += placed('sign', place, 'SignInstanceClass',
                      [('ID', 400 + place), ('texture.indexOf', picture), ('road', road), ('distance', distance),
                       ('placement', side), ('offset', 1), ('poleHeight', 2.2), ('poleWidth', 0.08),
                       ('boardWidth', board[0]), ('boardHeight', board[1]), ('alpha', 1)])
    return out


ARROW, LEFT_ARROW, STOP_WORD, STOP_LINE = 2, 3, 4, 5  # road mark pictures: the marking category starts at 2
# (road, distance, placement, lane, picture, length). A mark of placement 0 lies on the carriageway of the
# traffic running along the road and reads for it, one of placement 1 on the other carriageway, for the
# traffic running against the road.
STOP_LINE_LENGTH = 4.0  # the mark's length: its line is the middle eighth, 0.5 m


def stop_lines(road, at, extent, lanes, directions=(0, 1)):
    """The stop lines of an intersection's approaches on a road: across each lane, their middle 1.25 m
    short of the intersection's surface."""
    out = []
    for placement in directions:
        middle = at - extent - 1.25 if placement == 0 else at + extent + 1.25
        out += [(road, round(middle - STOP_LINE_LENGTH / 2, 2), placement, lane, STOP_LINE, STOP_LINE_LENGTH)
                for lane in range(1, lanes + 1)]
    return out


MARKS = ([(VALLEY, 800, 0, 1, ARROW, 5), (VALLEY, 800, 0, 2, ARROW, 5), (NORTH, 630 - NORTH_START, 0, 1, LEFT_ARROW, 5),
          (HILL_ROAD, T_HILL + T_EXTENT + 2, 1, 1, STOP_WORD, 2.5),
          (DIAGONAL, round(DIAGONAL_CROSS - DIAGONAL_EXTENT - 4.5, 2), 0, 1, STOP_WORD, 2.5),
          (DIAGONAL, round(DIAGONAL_CROSS + DIAGONAL_EXTENT + 2, 2), 1, 1, STOP_WORD, 2.5)]
         + stop_lines(VALLEY, CROSSING[0] - 10, CROSSING_EXTENT, 2) + stop_lines(NORTH, CROSSING[1] - NORTH_START, CROSSING_EXTENT, 1)
         + stop_lines(HILL_ROAD, T_HILL, T_EXTENT, 1, (1,)) + stop_lines(DIAGONAL, DIAGONAL_CROSS, DIAGONAL_EXTENT, 1))


def road_marks():
    out = ['  roadMark.size = %d' % len(MARKS)]
    for place, (road, distance, side, lane, picture, length) in enumerate(MARKS, 1):
        out += placed('roadMark', place, 'MarkClass',
                      [('ID', 500 + place), ('texture.indexOf', picture), ('road', road), ('distance', distance),
                       ('placement', side), ('inLane', 1), ('lane', lane), ('length', length), ('isSquare', 0)])
    return out


def plane_instance():
    return ['  movingObject.size = 1'] + placed('movingObject', 1, 'PlaneInstanceClass',
                                                 [('ID', 600), ('modelNumber', PLANE), ('FlightpathType', 3),
                                                  ('road', PLANE_CIRCUIT), ('initialSpeed', 160), ('speed', 160),
                                                  ('initialPosition', 0), ('direction', 0)])


# The car park's level area (the square's x0, z0, x1, z1): beside the North Road's turning place, which is
# its way in; the town map paints its bays.
CAR_PARK = (760, 480, 820, 530)


def stored_height(wx, wz):
    """The ground's height at a point of a grid line, as the ground draws it: its stored points (whole
    decimetres) joined by straight lines."""
    i, j = wx / CELL, wz / CELL

    def at(a, b):
        return round(10 * world_ground(a * CELL, b * CELL)) / 10
    if i == int(i):
        j0 = math.floor(j)
        return at(i, j0) + (at(i, j0 + 1) - at(i, j0)) * (j - j0)
    i0 = math.floor(i)
    return at(i0, j) + (at(i0 + 1, j) - at(i0, j)) * (i - i0)


def car_park():
    """A car park levelled with the road beside it: its outline runs along grid lines through the ground's
    own points, at the heights the ground draws, so that the patch meets the ground without a seam and
    covers whole cells; the inside stands at the car park's level."""
    level = ROAD - 0.1
    (ax0, az0), (ax1, az1) = world(*CAR_PARK[:2]), world(*CAR_PARK[2:])
    # A cell's width beyond the cells the inside touches.
    gx0, gz0 = (math.floor(ax0 / CELL) - 1) * CELL, (math.floor(az0 / CELL) - 1) * CELL
    gx1, gz1 = (math.ceil(ax1 / CELL) + 1) * CELL, (math.ceil(az1 / CELL) + 1) * CELL
    nx, nz = int((gx1 - gx0) / 10), int((gz1 - gz0) / 10)
    outline = [(gx0 + 10 * k, gz0) for k in range(nx)] + [(gx1, gz0 + 10 * k) for k in range(nz)]
    outline += [(gx1 - 10 * k, gz1) for k in range(nx)] + [(gx0, gz1 - 10 * k) for k in range(nz)]
    inner = [(ax0 + 10 * i, az0 + 10 * j) for i in range(int((ax1 - ax0) / 10) + 1)
             for j in range(int((az1 - az0) / 10) + 1)]
    points = [(x, stored_height(x, z), z) for x, z in outline] + [(x, level, z) for x, z in inner]
    out = ['  groundPatchs = TerrainPatchsClass', '    patch.size = 1', '    patch[1] = DelaunayClass',
           '      numberOfPoints = %d' % len(points), '      edgePoints = %d' % len(outline),
           '      point.size = %d' % len(points)]
    for i, (x, y, z) in enumerate(points, 1):
        out += ['      point.point[%d,%d] = %s' % (i, k, fmt(round(v, 2))) for k, v in enumerate((x, y, z, 1), 1)]
    return out + ['    end DelaunayClass', '  end TerrainPatchsClass']


def street_map():
    """The town plan laid over the ground (plane coordinates run north from the ground's south edge, z
    from its north edge), the plain lawn round it."""
    depth = VERTICES_Z * CELL
    (x0, z0), (x1, z1) = world(*TOWN_PLAN[:2]), world(*TOWN_PLAN[2:])
    return lines(['  defaultStreetmapBackgroundColour = %d' % colour(*LAWN), '  streetMapGrid.size = 1',
                  '  streetMapGrid.coordinateSystem[1] = 0',
                  '  streetMapGrid.minX[1] = %s' % fmt(x0), '  streetMapGrid.minY[1] = %s' % fmt(depth - z1),
                  '  streetMapGrid.maxX[1] = %s' % fmt(x1), '  streetMapGrid.maxY[1] = %s' % fmt(depth - z0),
                  '  streetMapGrid.mapType[1] = 4', '  streetMapGrid.map[1] = StreetmapPictureClass',
                  '    fileName = "ShowcaseTown.bmp"', '    bitmap = @']) + town_map() + lines(['  end StreetmapPictureClass'])


# ---------------------------------------------------------------- the walker

# The walker is modelled in the units of the character format (1/40 m, z up, facing +x): legs that swing
# through eight frames, a torso with arms, a head. Each part is boxes, every face with its own vertices.
SKIN = {'shirt': 0, 'trousers': 1, 'skin': 2, 'hair': 3, 'shoes': 4}  # cells of the skin picture


def md3_box(x0, x1, y0, y1, z0, z1, cell):
    """A box's 24 vertices (x, y, z, normal, texture coordinate) and its 12 triangles (0-based)."""
    # The program's texture coordinates run up from the picture's bottom row (a character file's run down
    # from its top, and its reader turns them over).
    s, t = (cell % 4 + 0.5) / 4, 1 - (cell // 4 + 0.5) / 4
    faces = [((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
             ((-1, 0, 0), [(x0, y1, z0), (x0, y0, z0), (x0, y0, z1), (x0, y1, z1)]),
             ((0, 1, 0), [(x1, y1, z0), (x0, y1, z0), (x0, y1, z1), (x1, y1, z1)]),
             ((0, -1, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]),
             ((0, 0, 1), [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)]),
             ((0, 0, -1), [(x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0)])]
    vertices, triangles = [], []
    for normal, corners in faces:
        base = len(vertices)
        vertices += [(c, normal, (s, t)) for c in corners]
        triangles += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    return vertices, triangles


def swung(box, hip, angle):
    """A box's vertices turned about the hip (a point on the axis across the body) by angle radians,
    forward swing positive."""
    (vertices, triangles) = box
    hx, hz = hip
    c, si = math.cos(angle), math.sin(angle)

    def turn(x, z):
        return hx + (x - hx) * c + (z - hz) * si, hz - (x - hx) * si + (z - hz) * c
    out = []
    for (x, y, z), (nx, ny, nz), uv in vertices:
        x2, z2 = turn(x, z)
        out.append(((x2, y, z2), (nx * c + nz * si, ny, -nx * si + nz * c), uv))
    return out, triangles


def joined(*boxes):
    vertices, triangles = [], []
    for v, t in boxes:
        base = len(vertices)
        vertices += v
        triangles += [tuple(i + base for i in tri) for tri in t]
    return vertices, triangles


def md3_model(key, name, frames, tags, indent='    '):
    """A mesh of the character format in scene form: frames is a list of (vertices, triangles) with the
    same triangles and texture coordinates in every frame; tags a list (per frame) of (name, position)."""
    triangles = frames[0][1]
    count = len(frames[0][0])
    links = len(tags[0]) if tags else 0
    out = ['%s = TMD3Model' % key, '  header.ID = "IDP3"', '  header.version = 15',
           '  header.numberOfBoneFrames = %d' % (len(frames) - 1), '  header.numberOfLinks = %d' % links,
           '  header.numberOfMeshes = 1', '  startFrame = 0', '  endFrame = %d' % (len(frames) - 1), '  FPS = 10',
           '  MD3name = "%s.md3"' % name]
    if links:
        out.append('  tags.size = %d' % (len(frames) * links - 1))
        for f, frame_tags in enumerate(tags):
            for k, (tag, (x, y, z)) in enumerate(frame_tags):
                i = f * links + k
                out.append('  tags.name[%d] = "%s"' % (i, tag))
                out += ['  tags.position[%d,%d] = %s' % (i, c, fmt(round(v, 3))) for c, v in enumerate((x, y, z))]
                out += ['  tags.rotation[%d,%d,%d] = 1' % (i, r, r) for r in range(3)]
    out += ['  meshes.size = 0', '  meshes.meshHeader.ID[0] = "IDP3"', '  meshes.meshHeader.name[0] = "%s"' % name,
            '  meshes.meshHeader.numberOfMeshFrames[0] = %d' % len(frames),
            '  meshes.meshHeader.numberOfVertexes[0] = %d' % count,
            '  meshes.meshHeader.numberOfTriangles[0] = %d' % len(triangles),
            '  meshes.triangle.size[0] = %d' % (len(triangles) - 1)]
    body = lines([indent + line for line in out])
    points = [round(c, 3) for vertices, _ in frames for p, _, _ in vertices for c in p]
    normals = [round(c, 4) for vertices, _ in frames for _, n, _ in vertices for c in n]
    uvs = [c for _, _, uv in frames[0][0] for c in uv]
    body += binary(indent + '  meshes.triangle[0]', singles([float(i) for tri in triangles for i in tri]))
    body += lines([indent + '  meshes.texCoord.size[0] = %d' % (count - 1)])
    body += binary(indent + '  meshes.texCoord[0]', singles(uvs))
    body += lines([indent + '  meshes.point.size[0] = %d' % (count * len(frames) - 1)])
    body += binary(indent + '  meshes.point[0]', singles(points))
    body += lines([indent + '  meshes.normal.size[0] = %d' % (count * len(frames) - 1)])
    body += binary(indent + '  meshes.normal[0]', singles(normals))
    body += lines([indent + '  meshes.textureList.size[0] = 1', indent + '  meshes.textureList.skinName[0,1] = "default"',
                   indent + '  meshes.textureList.textureIndex[0,1] = 1', indent + 'end TMD3Model'])
    return body


WALK_FRAMES = 8
HIP = 36  # units above the soles


def walker_lower():
    frames = []
    for f in range(WALK_FRAMES):
        swing = math.radians(28) * math.sin(2 * math.pi * f / WALK_FRAMES)
        legs = []
        for side, sign in ((-1, 1), (1, -1)):
            y0, y1 = (-6.5, -0.5) if side < 0 else (0.5, 6.5)
            leg = md3_box(-3, 3, y0, y1, 4, HIP + 2, SKIN['trousers'])
            shoe = md3_box(-3.5, 6, y0, y1, 0, 4, SKIN['shoes'])
            legs += [swung(leg, (0, HIP), sign * swing), swung(shoe, (0, HIP), sign * swing)]
        frames.append(joined(*legs))
    return frames


def walker_upper():
    torso = md3_box(-4, 4, -8, 8, 0, 24, SKIN['shirt'])
    arms = [md3_box(-2.5, 2.5, y0, y1, 2, 23, SKIN['shirt']) for y0, y1 in ((-11, -8), (8, 11))]
    hands = [md3_box(-2.5, 2.5, y0, y1, -1, 2, SKIN['skin']) for y0, y1 in ((-11, -8), (8, 11))]
    return [joined(torso, *arms, *hands)]


def walker_head():
    face = md3_box(-4, 4, -3.5, 3.5, 0, 9, SKIN['skin'])
    hair = md3_box(-4.5, 3, -4, 4, 7, 11, SKIN['hair'])
    return [joined(face, hair)]


def skin_picture():
    colours = [(40, 90, 170), (60, 60, 70), (230, 190, 160), (80, 50, 30), (30, 30, 30)]

    def pixel(x, y):
        cell = (y // 8) * 4 + x // 8
        return colours[cell] if cell < len(colours) else (200, 200, 200)
    return bmp(32, 32, pixel)


# Animations the character format names (first frame, number of frames past the first, looping, per second):
# 11 the torso standing, 14 the legs walking; the others stand still.
def animations():
    out = []
    for a in range(26):
        first, count, fps = (0, WALK_FRAMES - 1, 10) if a in (13, 14, 15) else (0, 0, 1)
        out += ['    anim.firstFrame[%d] = %d' % (a, first), '    anim.numberOfFrames[%d] = %d' % (a, count),
                '    anim.loopingFrames[%d] = 0' % a, '    anim.FPS[%d] = %d' % (a, fps)]
    return out


def characters():
    lower = walker_lower()
    xs = [p[0] for v, _ in lower for p, _, _ in v]
    ys = [p[1] for v, _ in lower for p, _, _ in v]
    zs = [p[2] for v, _ in lower for p, _, _ in v]
    out = lines(['  characters = Q3Player', '    directoryPath = "models\\\\players\\\\walker\\\\"',
                 '    p_currentSkin = "default"', '    p_defaultSkin = "default"'])
    out += md3_model('lower', 'l_legs', lower, [[('tag_torso', (0, 0, HIP))]] * WALK_FRAMES)
    out += md3_model('upper', 'u_torso', walker_upper(), [[('tag_head', (0, 0, 24))]])
    out += md3_model('head', 'h_head', walker_head(), [])
    out += lines(animations() + ['    p_animLower = 14', '    p_animUpper = 11', '    p_scale = 1', '    p_width = 1',
                                 '    p_speed = 4.5', '    skinTextureList.size = 1'])
    out += texture('skinTextureList', 1, 'models\\\\players\\\\walker\\\\skin.bmp', skin_picture(), indent='    ')
    out += lines(['    skinList.size = 1', '    skinList[1] = "default"']
                 + ['    %s = %s' % (k, fmt(round(v, 3))) for k, v in (('minX', min(xs)), ('minY', min(ys)),
                                                                    ('minZ', min(zs)), ('maxX', max(xs)),
                                                                    ('maxY', max(ys)), ('maxZ', max(zs)))]
                 + ['  end Q3Player'])
    walk = 2 * math.pi * 138 - 10
    out += lines(['  characterInstances = CharacterInstanceClass', '    ID = 800', '    character = 1',
                  '    path = %d' % PROMENADE, '    pathStart = 0', '    pathEnd = %s' % fmt(round(walk)),
                  '    pathInitialPosition = 40', '    skin = "default"', '    scale = 1', '    width = 1',
                  '    displayAll = 1', '    displayBefore = 1', '    displayAfter = 1',
                  '  end CharacterInstanceClass'])
    return out


# ---------------------------------------------------------------- traffic

def traffic():
    """Two vehicle mixes, and waypoints that slow the cars before the signalled crossing and let them go
    again after it (each for one direction of travel)."""
    out = traffic_profile('Town traffic', [(HATCHBACK, 6), (VAN, 3), (BUS, 1)])
    out += traffic_profile('Country traffic', [(HATCHBACK, 4), (VAN, 2)])
    x, z = CROSSING
    points = [(VALLEY, x - 10 - 150, 1, 30), (VALLEY, x - 10 + 70, 1, 50), (VALLEY, x - 10 + 150, 2, 30),
              (VALLEY, x - 10 - 70, 2, 50), (NORTH, z - NORTH_START - 130, 1, 30),
              (NORTH, z - NORTH_START + 70, 1, 40), (NORTH, z - NORTH_START + 130, 2, 30),
              (NORTH, z - NORTH_START - 70, 2, 40)]
    out.append('  waypoint.size = %d' % len(points))
    for place, (road, distance, direction, speed) in enumerate(points, 1):
        out += ['  waypoint[%d] = WaypointClass' % place, '    ID = %d' % (700 + place), '    attachedToWhat = 1',
                '    path = %d' % road, '    position = %s' % fmt(distance), '    command.size = 1',
                '    command.direction[1] = %d' % direction, '    command.lane[1] = 0', '    command.activate[1] = 0',
                '    command.command[1] = "* CHANGE SPEED *"', '    command.instanceID[1] = -1',
                '    command.argument[1] = %d' % speed, '  end WaypointClass']
    return out


# ---------------------------------------------------------------- environment and presentation

def ole_date(year, month, day, hour, minute):
    """A date and time as the scene stores it: days since 30 December 1899 and the time as a fraction."""
    import datetime
    days = (datetime.date(year, month, day) - datetime.date(1899, 12, 30)).days
    return days + (hour * 60 + minute) / 1440


MORNING = ole_date(2024, 6, 15, 10, 30)
DUSK = ole_date(2024, 6, 15, 19, 12)


def environment():
    return ['  trafficCountry = "_Japan"', '  GMT = 9', '  daylightSaving = 0', '  dateTime = %s' % fmt(round(MORNING, 6)),
            '  positionSunAndMoon = 1', '  useCurrentTime = 0', '  chageOverTime = 0', '  numberOfStars = 400',
            '  visibilitySelectionList[0] = "Now"', '  visibilitySelectionList[1] = "Before"',
            '  visibilitySelectionList[2] = "After"']


def on_ground(x, y, z):
    wx, wz = world(x, z)
    return (wx, y, wz)


# (name, eye, view point, satellite), on the ground
CAMERAS = [(name, on_ground(*eye), on_ground(*view), satellite) for name, eye, view, satellite in
           [('Crossing', CROSSING_EYE, CROSSING_VIEW, False),
            ('River Bridge', (300, 91, 790), (362, 94, 700), False),
            ('Tunnel Mouth', (1228, 121.5, 1318), (1272, 117, 1384), False),
            ('Lake Promenade', (1600, 105, 480), (1440, 97, 370), False),
            ('Hill Top', (1450, 178, 1490), (900, 100, 700), False),
            ('Town From Above', (900, 700, 701), (900, 100, 700), True)]]


def cameras():
    out = ['  cameraPosition.size = %d' % len(CAMERAS)]
    for i, (name, eye, view, satellite) in enumerate(CAMERAS, 1):
        out.append('  cameraPosition.name[%d] = "%s"' % (i, name))
        out += ['  cameraPosition.eye[%d, %d] = %s' % (i, k, fmt(v)) for k, v in enumerate(eye + (1,), 1)]
        out += ['  cameraPosition.viewPoint[%d, %d] = %s' % (i, k, fmt(v)) for k, v in enumerate(view + (1,), 1)]
        out.append('  cameraPosition.bSatelliteCamera[%d] = %d' % (i, satellite))
    return out


MESSAGES = [('Welcome', ['KavroRoad showcase', 'A tour of the valley, the hill and the lake'], 0),
            ('Crossing', ['The signalled crossing', 'Valley Road and North Road'], 0),
            ('Dusk drive', ['Dusk: through the Hill Road tunnel', 'then over the river bridge'], 2)]


def messages():
    out = ['  scriptMessageList.size = %d' % len(MESSAGES)]
    for i, (name, text, corner) in enumerate(MESSAGES, 1):
        out += ['  scriptMessageList.name[%d] = "%s"' % (i, name)]
        out += ['  scriptMessageList.line[%d, %d] = "%s"' % (i, k, t) for k, t in enumerate(text, 1)]
        out += ['  scriptMessageList.width[%d] = 380' % i, '  scriptMessageList.height[%d] = 64' % i,
                '  scriptMessageList.colour[%d] = %d' % (i, colour(30, 60, 110)),
                '  scriptMessageList.position[%d] = %d' % (i, corner), '  scriptMessageList.fontName[%d] = "Sans"' % i,
                '  scriptMessageList.fontSize[%d] = 12' % i,
                '  scriptMessageList.fontColour[%d] = %d' % (i, colour(255, 255, 255)),
                '  scriptMessageList.fontStyle.fsBold[%d] = 1' % i]
    return out


SOUND = 'ShowcaseChime.wav'
VIDEO = 'ShowcaseIntro.avi'  # not shipped: the program says it has no video and goes on


def chime():
    """Two soft bell tones, 8-bit mono at 11025 Hz."""
    rate = 11025
    samples = []
    for k in range(int(rate * 0.9)):
        t = k / rate
        tone = 880 if t < 0.35 else 660
        start = 0 if t < 0.35 else 0.35
        v = math.sin(2 * math.pi * tone * t) * math.exp(-(t - start) * 6)
        samples.append(max(0, min(255, int(round(128 + 90 * v)))))
    return wave_file(rate, samples)


def sound():
    data = chime()
    return (lines(['  scriptSound.fileName = "%s"' % SOUND, '  scriptSound.fileSize = %d' % len(data)])
            + b'  scriptSound.file = *\n' + struct.pack('<i', len(data)) + data
            + lines(['  scriptSound.fileEnd = %d' % len(data)]))


def action(time, code, **args):
    return (time, code, args)


def tour_seconds():
    """The tour's flying time at its speed, over the length of its curve on the ground."""
    return plan_length(hermite_points(TOUR_POINTS)) / (TOUR_SPEED / 3.6)


TOUR_SPEED = 360  # km/h
DRIVE_SPEED = 80  # km/h
DUSK_EYE_LIGHT = 35  # per cent


# While the tour flies the view reaches this far, hazed over the last part of the way, so that all the
# ground it looks over lies on the land (the flight's distance counts over the ground, as its curve's).
TOUR_VIEW, TOUR_FOG = 1600, (700, 1550)


def scripts():
    # The camera takes over a moment before the flight would reach its end and start over.
    end = math.floor((tour_seconds() - 0.3) * 10) / 10
    tour = [action(0, 69, boolArg=1), action(0, 75, boolArg=1), action(0, 34, boolArg=1),
            action(0, 63, intArg=TOUR_VIEW), action(0, 2, intArg=3), action(0, 3, intArg=TOUR_FOG[0]),
            action(0, 4, intArg=TOUR_FOG[1]), action(0, 1, boolArg=1),
            action(0, 17, intArg=TOUR_SPEED), action(0, 18, floatArg=0), action(0, 19, boolArg=1),
            action(0, 16, intArg=TOUR, floatArg=0),
            action(0.2, 27, intArg=0), action(1, 30, strArg=VIDEO), action(6, 28, intArg=0),
            action(end, 20, strArg='Crossing'), action(end, 27, intArg=1), action(end + 10, 28, intArg=1)]
    # The drive: the Hill Road from the top of its climbing lane through the cutting and the tunnel, then
    # the Valley Road over the bridge, in the rain.
    start, leave = HILL_TUNNEL[0] - 60, HILL_TUNNEL[1] + 50
    through = (leave - start) / (DRIVE_SPEED / 3.6)
    # The rain moves with the environment, and falls round the eye once the car stands on the Valley
    # Road (the eye moves there with the frame after the jump). The eye light is dimmed with the dusk.
    jump = round(through, 1)
    drive = [action(0, 59, dateTimeArg=round(DUSK, 6)), action(0, 1, boolArg=1), action(0, 34, boolArg=1),
             action(0, 42, intArg=DUSK_EYE_LIGHT), action(0, 69, boolArg=1), action(0, 75, boolArg=1),
             action(0, 12, intArg=DRIVE_SPEED), action(0, 15, floatArg=1.2),
             action(0, 11, intArg=HILL_ROAD, floatArg=start), action(0.2, 27, intArg=2), action(0.5, 29, strArg=SOUND),
             action(6, 28, intArg=2), action(jump, 11, intArg=VALLEY, floatArg=150), action(jump + 0.5, 77, intArg=0),
             action(jump + 0.5, 6, boolArg=1), action(round(through + 330 / (DRIVE_SPEED / 3.6), 1), 28, intArg=2)]
    out = ['  scriptList.size = 2']
    for place, (name, actions) in enumerate((('Fly-over tour', tour), ('Dusk drive', drive)), 1):
        out += ['  scriptList[%d] = ScriptClass' % place, '    name = "%s"' % name,
                '    actionList.size = %d' % len(actions)]
        for i, (time, code, args) in enumerate(actions, 1):
            out += ['    actionList.time[%d] = %s' % (i, fmt(time)), '    actionList.action[%d] = %d' % (i, code)]
            for key, value in args.items():
                value = '"%s"' % value if isinstance(value, str) else fmt(value)
                out.append('    actionList.%s[%d] = %s' % (key, i, value))
        out.append('  end ScriptClass')
    return out


def scene():
    head = HEADER + 'project = ProjectClass\n  name = "KavroRoad showcase"\n'
    out = head.encode() + lines(environment()) + textures() + sky()
    out += lines(terrain() + sections() + models() + traffic() + flight_paths())
    out += crossing_pictures(lines(roads())) + crossing_pictures(lines(crossings()))
    out += lines(rivers() + backdrops() + model_instances() + road_models() + power_lines() + flags())
    out += tree_pictures(lines(trees()))
    out += lines(trees_3d() + signs() + road_marks() + plane_instance() + car_park())
    out += characters()
    out += street_map()
    out += lines(cameras() + messages() + scripts()) + sound()
    return out + b'end ProjectClass\n'


def main(argv):
    if len(argv) > 2:
        sys.stderr.write('usage: make_showcase.py [OUT_DIR]\n')
        return 2
    out = argv[1] if len(argv) == 2 else HERE
    os.makedirs(out, exist_ok=True)
    write_zip(os.path.join(out, NAME + '.zip'), [(NAME + '.rd', scene())])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
