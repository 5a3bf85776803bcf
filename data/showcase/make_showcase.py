#!/usr/bin/python3
"""Writes the showcase scene package, every byte of it drawn or modelled here:

    python3 data/showcase/make_showcase.py
        writes data/showcase/KavroShowcase.zip: one member, "KavroShowcase.rd".

The scene is 2 x 2 km of ground (201 x 201 points, 10 m apart) with a river valley in the west, a hill in
the north-east, a lake in the south-east and a plain between them, and every kind of object the program
reads, placed as a road designer would place it. The output is the same on every run (fixed member times,
no random state).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, os.path.dirname(HERE))
from scene_writer import (HEADER, bmp, clamp, fmt, lines, noise, profile, road_record, section_record,  # noqa: E402
                          signal_phases, terrain_head, terrain_rows, texture, turning_point, write_zip)

NAME = 'KavroShowcase'
CELL = 10.0  # metres between ground points
VERTICES = 201
SIZE = CELL * (VERTICES - 1)
BASE = 100.0  # height of the plain
ROAD = BASE + 0.3  # roads on the plain stand a little above it

# ---------------------------------------------------------------- the land

RIVER_X = 330.0  # the river's mean line along z
HILL = (1450.0, 1500.0, 420.0, 65.0)  # centre x, z, radius, rise
LAKE = (1520.0, 300.0, 160.0, 8.0)  # centre x, z, radius, depth


def river_x(z):
    """The river winds a little about its mean line."""
    return RIVER_X + 40 * math.sin(z / 300)


def smooth(t):
    """1 at 0, falling smoothly to 0 at 1 and beyond."""
    t = min(1.0, max(0.0, t))
    return (1 + math.cos(math.pi * t)) / 2


def ground(x, z):
    """The valley: a floor 30 m either side of the river at 86 m, rising to the plain 160 m out; the hill
    and the lake's hollow; a little swell elsewhere that fades out near the valley."""
    d = abs(x - river_x(z))
    h = 86 + 14 * (1 - smooth((d - 30) / 130))
    hx, hz, hr, rise = HILL
    h += rise * smooth(math.hypot(x - hx, z - hz) / hr)
    lx, lz, lr, depth = LAKE
    h -= depth * smooth(math.hypot(x - lx, z - lz) / lr)
    return h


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
        return (clamp(150 + 40 * row + 20 * n), clamp(150 + 30 * row + 25 * n), clamp(70 + 20 * n))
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


def asphalt():
    def pixel(x, y):
        n = noise(x, y, 3)
        grit = 25 if noise(x, y, 4) > 0.93 else 0
        v = 78 + 22 * n + grit
        return (clamp(v), clamp(v), clamp(v + 4))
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
        if t > 0.5:
            return (150, 165, 170)
        up = 1 - t / 0.5
        return (clamp(190 - 125 * up), clamp(212 - 90 * up), clamp(240 - 20 * up))
    return bmp(size, size, pixel)


def cloud():
    """Brightness is opacity: white puffs on black."""
    def pixel(x, y):
        v = 0.0
        for cx, cy, r in ((20, 30, 14), (36, 26, 16), (50, 34, 12), (30, 40, 12)):
            d = math.hypot(x - cx, y - cy) / r
            v = max(v, 1 - d)
        v = max(0.0, v) ** 0.7 * (0.85 + 0.15 * noise(x, y, 17))
        return (clamp(255 * v) if v > 0.04 else 0,) * 3
    return bmp(64, 64, pixel)


def textures():
    """The scene's pictures by category: ground 1 sand, 2 grass, 3 field, 4 rock; carriageway 1 asphalt,
    2 paint; slopes 1 grass, 2 gravel berm; bridge 1 concrete; tunnel 1 tiles; clouds 1."""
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
    return out


def sky():
    out = lines(['  sky = SkyClass', '    colour = %d' % (190 | (212 << 8) | (240 << 16)),
                 '    cloudTexture = 1', '    height = 600', '    heightPlusOrMinus = 100', '    density = 40',
                 '    randomness = 50', '    size = 300',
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
    return terrain_head(VERTICES, CELL, rules, extra) + terrain_rows(VERTICES, CELL, ground) + ['  end TerrainClass']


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
CROSSING = (900.0, 700.0)  # the signalled crossing of the Valley Road and the North Road
RAMPS_AT = 560.0  # where the Valley Road widens to four lanes and the ramps meet it


def section_at(position, number):
    return {'what': 2, 'position': position, 'sectionIndex': number}


def transition(position):
    return {'what': 2, 'position': position, 'sectionIndex': 0}


def bridge(position, length):
    return {'what': 0, 'position': position, 'length': length}


def tunnel(position, length):
    return {'what': 1, 'position': position, 'length': length}


def tp(k, x, z, shape='TurningPointTCTClass', **design):
    return turning_point(k, x, z, shape, **design)


def obstruction(name, start, finish, lead_in, lead_out, left_lanes=(), right_lanes=()):
    out = ['obstruction.size = 1', 'obstruction = RoadObstructionClass', '  description = "%s"' % name,
           '  displayAll = 1', '  displayBefore = 1', '  displayAfter = 0',
           '  startObstruction = %s' % fmt(start), '  endObstruction = %s' % fmt(finish),
           '  leadIn = %s' % fmt(lead_in), '  leadOut = %s' % fmt(lead_out)]
    out += ['  blockedLanes.left[%d] = 1' % lane for lane in left_lanes]
    out += ['  blockedLanes.right[%d] = 1' % lane for lane in right_lanes]
    return out + ['  displayType = "_DiaplayDefaultHole"', 'end RoadObstructionClass']


def one_road_intersection(distance, extent):
    return ['oneRoadIntersection.count = 1', 'oneRoadIntersection[1] = OneRoadIntersectionClass',
            '  DistanceAlong = %s' % fmt(distance), '  intersectionExtent = %s' % fmt(extent),
            'end OneRoadIntersectionClass']


def roads():
    out = ['  road.size = 6']
    # Valley Road: west to east over the river on a bridge, widening to four lanes where the ramps meet
    # it, road works, the signalled crossing, back to two lanes, the crossing of the Diagonal Road, then
    # turning towards the lake.
    out += road_record('Valley Road',
                       [tp(1, 10, 700), tp(2, 1560, 700, R0=260, Lr=80), tp(3, 1990, 330)],
                       [(0, ROAD), (190, ROAD, 120), (350, 93.5, 200), (520, ROAD, 120), (2108, ROAD)],
                       [section_at(0, TWO), bridge(255, 190), section_at(RAMPS_AT, FOUR), transition(1100),
                        section_at(1160, TWO)], (300,), (300,),
                       obstruction('Road works', 690, 750, 40, 30, left_lanes=(1,)))
    # North Road: south to north through the crossing and past the junction of the Hill Road; a turning
    # place at the car park.
    out += road_record('North Road', [tp(1, 900, 40), tp(2, 900, 1500)],
                       [(0, ROAD), (1460, ROAD)], [section_at(0, TWO)], (300,), (300,),
                       one_road_intersection(250, 20))
    # Hill Road: from a T junction on the North Road up the hill, a climbing lane, a deep cutting with
    # berms and a tunnel under the summit, down to the east.
    out += road_record('Hill Road',
                       [tp(1, 890, 1200), tp(2, 1150, 1200, R0=220, Lr=60),
                        tp(3, 1300, 1430, 'TurningPointTCClass', R0=260, R1=900, Lr=40),
                        tp(4, 1750, 1560, R0=400, Lr=60, TPParam=1, Aa=160), tp(5, 1990, 1720)],
                       [(0, ROAD), (80, ROAD, 80), (520, 114, 200), (1000, 114, 200), (1433, 104)],
                       [section_at(0, TWO), transition(120), section_at(180, CLIMBING), transition(380),
                        section_at(440, CUTTING), tunnel(600, 420), section_at(1150, TWO)], None, (240,))
    # Diagonal Road: crossing the Valley Road at 35 degrees.
    out += road_record('Diagonal Road', [tp(1, 1040, 480), tp(2, 1660, 914)],
                       [(0, ROAD), (757, ROAD)], [section_at(0, TWO)], (200,), (200,))
    # The ramps: one joins the eastbound lanes where the Valley Road widens, one leaves its westbound lanes
    # there; both run along the valley's rim.
    x = 10 + RAMPS_AT
    finds = ['FindSection1.name = "%s"' % SECTION_NAMES[FOUR], 'FindSection2.name = "%s"' % SECTION_NAMES[TWO]]
    out += road_record('Valley On-Ramp', [tp(1, 470, 380), tp(2, 490, 650, R0=80, Lr=20), tp(3, x, 700 - 5.25)],
                       [(0, ROAD), (350, ROAD)], [section_at(0, RAMP)], (150,), None,
                       ['onRamp = 1', 'onRampRoad = %d' % VALLEY] + ['onRamp' + f for f in finds])
    out += road_record('Valley Off-Ramp', [tp(1, x, 700 + 5.25), tp(2, 490, 750, R0=80, Lr=20), tp(3, 470, 1050)],
                       [(0, ROAD), (400, ROAD)], [section_at(0, RAMP)], None, None,
                       ['offRamp = 1', 'offRampRoad = %d' % VALLEY] + ['offRamp' + f for f in finds])
    return out


def signalled_crossing():
    """The crossing of the Valley Road and the North Road as the crossing of those roads is found, with its
    signals: a longer green for the main road, each phase with its own times."""
    x, z = CROSSING
    at_valley, at_north = x - 10, z - 40
    out = ['  intersection.size = 1', '  intersection[1] = IntersectionClass', '    roadInIntersection.size = 2']
    for k, (number, at) in enumerate(((VALLEY, at_valley), (NORTH, at_north)), 1):
        out += ['    roadInIntersection[%d] = %d' % (k, number), '    startDistance[%d] = %s' % (k, fmt(at - 50)),
                '    finishDistance[%d] = %s' % (k, fmt(at + 50))]
    half = 15
    out += ['    min[1] = %s' % fmt(x - half), '    min[2] = %s' % fmt(ROAD), '    min[3] = %s' % fmt(z - half),
            '    max[1] = %s' % fmt(x + half), '    max[2] = %s' % fmt(ROAD), '    max[3] = %s' % fmt(z + half),
            '    typeOfTrafficControl = "_itcSignals"', '    trafficController = TrafficControllerClass']
    out += signal_phases((('Valley Road', (1, 2), {'greenTime': 25, 'yellowTime': 3, 'redTime': 2}),
                          ('North Road', (3, 4), {'greenTime': 15, 'yellowTime': 3, 'redTime': 2})), 4)
    return out + ['    end TrafficControllerClass', '  end IntersectionClass']


def scene():
    head = HEADER + 'project = ProjectClass\n  name = "KavroRoad showcase"\n'
    out = head.encode() + textures() + sky()
    out += lines(terrain() + sections() + roads() + signalled_crossing())
    return out + b'end ProjectClass\n'


def main(argv):
    if len(argv) != 1:
        sys.stderr.write('usage: make_showcase.py\n')
        return 2
    write_zip(os.path.join(HERE, NAME + '.zip'), [(NAME + '.rd', scene())])
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
