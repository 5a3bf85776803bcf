#!/usr/bin/python3
"""Writes the demo scene package, every byte of it drawn or modelled here.

    python3 data/demo/make_demo.py
        writes data/demo/KavroDemo.zip: one member, "KavroDemo.rd", the scene:
        a 51 x 51 ground at 40 m with gentle hills, a sky box, one section
        (a carriageway with a lane each way), the small car and a traffic
        profile of it, two straight roads crossing at a signalled
        intersection, and a traffic generator at every road end. The ground,
        road and sky pictures are drawn below and stored in the scene.

    python3 data/demo/make_demo.py --grid OUT.zip
        writes the grid scene of the opening benchmark instead: 10 roads
        running east and 10 running north, each line cut into 5 straight
        roads, so 100 roads in all, crossing at 100 signalled intersections.
        The package is named after OUT, its scene after OUT's base name.

    python3 data/demo/make_demo.py --traffic-grid OUT.zip [CARS_PER_HOUR]
        writes the traffic benchmark's grid: 6 roads running east and 6
        north, 400 m apart, two lanes each way, crossing at 36 signalled
        intersections, every road end a generator of CARS_PER_HOUR
        (default 1200).

The output is the same on every run (fixed member times, no random state).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, os.path.dirname(HERE))
from scene_writer import (HEADER, asphalt, bmp, clamp, fmt, lines, noise,  # noqa: E402,F401
                          road_record, scene_models, section_record, signalled_crossing, small_car, terrain_head,
                          terrain_rows, texture, turning_point, write_zip)
from scene_writer import generator as shared_generator, traffic_profile as shared_profile  # noqa: E402

CELL = 40.0  # metres between ground vertices
VERTICES = 51  # 50 cells a side: two whole blocks of 25 cells
BASE = 100.0  # height of the roads and of the flat ground under them

# The eye of a newly opened scene stands at GridSize / 200 x 5000 m on both axes: the east road runs
# through it, so the first frame looks along that road towards the crossing.
EYE = VERTICES / 200 * 5000
EAST_ROAD = ((250.0, EYE), (1750.0, EYE))
NORTH_ROAD = ((1500.0, 250.0), (1500.0, 1750.0))
EXTENT = 50  # metres of road either side of a crossing that belong to the intersection


# ---------------------------------------------------------------- pictures

def grass():
    def pixel(x, y):
        n = noise(x, y, 1)
        blade = 18 * math.sin(x * 0.9 + y * 0.35) * noise(x // 3, y // 3, 2)
        return (clamp(70 + 30 * n + blade * 0.3), clamp(120 + 45 * n + blade), clamp(45 + 20 * n))
    return bmp(128, 128, pixel)


def road_line():
    """A lane line: white at both edges of the picture and in its middle. A carriageway's edge lines (and
    with a lane each way every line is one) sample the picture's left edge, where its repeat meets the
    right edge; lines between lanes sample its middle."""
    def pixel(x, y):
        if x < 4 or x >= 60 or 24 <= x < 40:
            v = 232 + 14 * noise(x, y, 5)
            return (clamp(v), clamp(v), clamp(v - 6))
        n = noise(x, y, 3)
        return (clamp(78 + 22 * n), clamp(78 + 22 * n), clamp(82 + 22 * n))
    return bmp(64, 64, pixel)


def sky_face(face):
    """Faces 1 to 4 are the sides (horizon at the bottom edge of the upper half), 5 the top, 6 below."""
    size = 128

    def pixel(x, y):
        if face == 5:
            return (70, 130, 225)
        if face == 6:
            return (96, 110, 92)
        t = y / (size - 1)  # 0 at the top edge, 1 at the bottom
        if t > 0.5:  # below the horizon: a far haze
            return (150, 165, 170)
        up = 1 - t / 0.5  # 1 at the top, 0 at the horizon
        cloud = 40 if noise(x // 8, y // 5, 10 + face) > 0.85 and 0.15 < up < 0.7 else 0
        return (clamp(185 - 115 * up + cloud), clamp(210 - 80 * up + cloud), clamp(240 - 15 * up + cloud // 4))
    return bmp(size, size, pixel)


# ---------------------------------------------------------------- scene parts

def hill(u, wave):
    """Rises from a flat band either side of a road into waves of the given half length."""
    fade = min(1.0, max(0.0, (abs(u) - 60) / 120))
    return math.sin(math.pi * u / wave) * fade


def height(x, z):
    """Gentle hills; a flat band along both roads, a little below them so that the ground never shows
    through a carriageway."""
    (_, road_z), _ = EAST_ROAD
    (road_x, _), _ = NORTH_ROAD
    return BASE - 0.3 + 9 * hill(x - road_x, 450) * hill(z - road_z, 500)


def terrain(vertices, cell, flat):
    out = terrain_head(vertices, cell, [(-10000, 0, 1)])
    out += terrain_rows(vertices, cell, lambda x, z: BASE - 0.3 if flat else height(x, z))
    return out + ['  end TerrainClass']


def section(lanes=1):
    """Two carriageways of one lane (or of the lanes given), 3.5 m a lane and meeting at the centre line
    (a carriageway carries the lanes of one direction), kerbs and a footway either side."""
    name = 'Two Lane Road' if lanes == 1 else '%d Lane Road' % (2 * lanes)
    return ['  sectionList.size = 1'] + section_record(1, name, lanes)


def car_model():
    """The program's small car, as the first model of the scene."""
    return scene_models([small_car()])


def traffic_profile():
    return shared_profile('Small cars', [(1, 1)])


def generator(key, rate=300):
    return shared_generator(key, rate)


def road(name, start, finish, rate=300):
    points = [turning_point(k, x, z, R0=300, Lr=80, indent='    ') for k, (x, z) in enumerate((start, finish), 1)]
    profile = [(0, BASE), (math.dist(start, finish), BASE)]
    return road_record(name, points, profile, [{'what': 2, 'position': 0, 'sectionIndex': 1}], (rate,), (rate,))


def signalled_intersection(place, first, second, first_name='East', second_name='North', lanes=1):
    """A signalled crossing of two roads, given as road number and distance of the crossing along it: its
    box and stretches are those the roads' own crossing gets, so opening the scene keeps its signals."""
    (road1, at1, centre), (road2, at2, _) = first, second
    # One phase per road, as a new signalled crossing gets: green for both approaches of that road, red
    # for the other's, no arrows; the lamps choose the drive paths that go.
    phases = (('%s road' % first_name, (1, 2), {}), ('%s road' % second_name, (3, 4), {}))
    return signalled_crossing(place, ((road1, at1), (road2, at2)), centre, BASE, (3.5 * lanes, 3.5 * lanes), phases,
                              EXTENT)


def textures():
    """The ground's grass (ground category, number 1); the carriageway's asphalt and lane line (numbers
    1 and 2 of the carriageway category, whose first place stays empty); grass again on the slopes
    beside the roads (number 1 of the cutting and banking category)."""
    out = b'  textureList.setup = 1\n'
    out += b'  textureList.list = 15\n  textureList.start = 1\n  textureList.size = 1\n'
    out += texture('textureList', 1, 'KavroDemoGrass.bmp', grass())
    out += b'  textureList.list = 8\n  textureList.start = 2\n  textureList.size = 3\n'
    out += texture('textureList', 2, 'KavroDemoAsphalt.bmp', asphalt())
    out += texture('textureList', 3, 'KavroDemoLine.bmp', road_line())
    out += b'  textureList.list = 10\n  textureList.start = 2\n  textureList.size = 2\n'
    out += texture('textureList', 2, 'KavroDemoBank.bmp', grass())
    return out


def sky():
    out = '\n'.join(['  sky = SkyClass', '    colour = %d' % (185 | (210 << 8) | (240 << 16)),
                     '    textureName = "KavroDemo"', '  end SkyClass', '  skyTextureName = "KavroDemo"', ''])
    out = out.encode()
    for face, suffix in enumerate(('FT', 'LF', 'BK', 'RT', 'UP', 'DN'), 1):
        out += texture('skyTexture', face, 'KavroDemo%s.bmp' % suffix, sky_face(face))
    return out


def along(start, point):
    """Distance of a point on a straight road from its start."""
    return math.dist(start, point)


def demo_scene():
    crossing = (NORTH_ROAD[0][0], EAST_ROAD[0][1])
    head = HEADER + 'project = ProjectClass\n  name = "KavroRoad demo"\n'
    scene = head.encode() + textures() + sky()
    scene += lines(terrain(VERTICES, CELL, flat=False) + section() + car_model() + traffic_profile())
    scene += lines(['  road.size = 2'] + road('East Road', *EAST_ROAD) + road('North Road', *NORTH_ROAD))
    scene += lines(['  intersection.size = 1'] + signalled_intersection(
        1, (1, along(EAST_ROAD[0], crossing), crossing), (2, along(NORTH_ROAD[0], crossing), crossing)))
    return scene + b'end ProjectClass\n'


# ---------------------------------------------------------------- the benchmarks' grids

GRID_GAP = 20.0  # between the pieces of one line, halfway between two crossings


def grid_scene(grid_lines=10, spacing=200.0, pieces=5, lanes=1, rate=300, vertices=76):
    """grid_lines roads' worth running east and as many north, spacing apart, each line cut into pieces
    straight roads that share its crossings equally; every crossing signalled. The ground (vertices a
    side, 40 m apart) is flat and centred on the grid."""
    per_piece = grid_lines // pieces
    assert per_piece * pieces == grid_lines
    first = ((vertices - 1) * CELL - spacing * (grid_lines - 1)) / 2
    crossings = [first + spacing * k for k in range(grid_lines)]
    roads, records = [], []
    numbers = {}  # (line, piece, east) -> road number
    for east in (True, False):
        for line, across in enumerate(crossings):
            for piece in range(pieces):
                a = crossings[per_piece * piece] - spacing / 2 + GRID_GAP / 2
                b = crossings[per_piece * piece + per_piece - 1] + spacing / 2 - GRID_GAP / 2
                start, finish = ((a, across), (b, across)) if east else ((across, a), (across, b))
                numbers[(line, piece, east)] = len(roads) + 1
                roads.append(('%s %d.%d' % ('East' if east else 'North', line + 1, piece + 1), start, finish))
    for i, x in enumerate(crossings):  # east road lines are numbered by z, north road lines by x
        for j, z in enumerate(crossings):
            east_number = numbers[(j, i // per_piece, True)]
            north_number = numbers[(i, j // per_piece, False)]
            _, east_start, _ = roads[east_number - 1]
            _, north_start, _ = roads[north_number - 1]
            records.append(((east_number, x - east_start[0], (x, z)), (north_number, z - north_start[1], (x, z))))
    head = HEADER + 'project = ProjectClass\n  name = "KavroRoad grid"\n'
    scene = head.encode() + textures() + sky()
    scene += lines(terrain(vertices, CELL, flat=True) + section(lanes) + car_model() + traffic_profile())
    body = ['  road.size = %d' % len(roads)]
    for name, start, finish in roads:
        body += road(name, start, finish, rate)
    body.append('  intersection.size = %d' % len(records))
    for place, (first_road, second_road) in enumerate(records, 1):
        body += signalled_intersection(place, first_road, second_road, lanes=lanes)
    return scene + lines(body) + b'end ProjectClass\n'


def traffic_grid_scene(rate):
    """The traffic benchmark's grid: 6 x 6 signalled crossings 400 m apart, one straight road of two
    lanes each way per line, reaching 200 m past the outer crossings, generators at both ends."""
    return grid_scene(grid_lines=6, spacing=400.0, pieces=1, lanes=2, rate=rate, vertices=76)


def main(argv):
    if len(argv) == 3 and argv[1] == '--grid':
        out = argv[2]
        name = os.path.splitext(os.path.basename(out))[0]
        write_zip(out, [(name + '.rd', grid_scene())])
    elif len(argv) in (3, 4) and argv[1] == '--traffic-grid':
        out = argv[2]
        rate = int(argv[3]) if len(argv) == 4 else 1200
        if rate < 1:
            sys.stderr.write('make_demo.py: the rate must be a positive number of cars an hour\n')
            return 2
        name = os.path.splitext(os.path.basename(out))[0]
        write_zip(out, [(name + '.rd', traffic_grid_scene(rate))])
    elif len(argv) == 1:
        write_zip(os.path.join(HERE, 'KavroDemo.zip'), [('KavroDemo.rd', demo_scene())])
    else:
        sys.stderr.write('usage: make_demo.py [--grid OUT.zip | --traffic-grid OUT.zip [CARS_PER_HOUR]]\n')
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
