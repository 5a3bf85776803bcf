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
sys.path.insert(0, os.path.join(os.path.dirname(HERE), '..', 'tools'))
from make_resources import HEADER, bmp, fmt, small_car, write_zip  # noqa: E402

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

def noise(x, y, seed):
    """A repeatable value in [0, 1) per pixel: an integer hash, no random state."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def clamp(v):
    # Never pure black: black pixels make a texture transparent.
    return max(8, min(255, int(round(v))))


def grass():
    def pixel(x, y):
        n = noise(x, y, 1)
        blade = 18 * math.sin(x * 0.9 + y * 0.35) * noise(x // 3, y // 3, 2)
        return (clamp(70 + 30 * n + blade * 0.3), clamp(120 + 45 * n + blade), clamp(45 + 20 * n))
    return bmp(128, 128, pixel)


def asphalt():
    def pixel(x, y):
        n = noise(x, y, 3)
        grit = 25 if noise(x, y, 4) > 0.93 else 0
        v = 78 + 22 * n + grit
        return (clamp(v), clamp(v), clamp(v + 4))
    return bmp(64, 64, pixel)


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


def texture(key, place, file_name, picture, indent='  '):
    """A texture object stored with its picture; the picture's bytes follow the "@" line directly."""
    head = ('%s%s[%d] = TextureClass\n%s  fileName = "%s"\n%s  bitmap = @\n'
            % (indent, key, place, indent, file_name, indent)).encode()
    return head + picture + ('%s  indexOf = %d\n%send TextureClass\n' % (indent, place, indent)).encode()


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
    out = ['  terrain = TerrainClass', '    gridDeltaX = %s' % fmt(cell), '    gridDeltaZ = %s' % fmt(cell),
           '    GridSizeX = %d' % vertices, '    GridSizeZ = %d' % vertices,
           '    terrainTextures = TerrainTextureClass', '      texture.size = 1',
           '      texture.height[1] = -10000', '      texture.angle[1] = 0', '      texture.texture[1] = 1',
           '      texture.order[1] = 1', '    end TerrainTextureClass']
    for i in range(1, vertices + 1):
        row = [round(10 * (BASE - 0.3 if flat else height((i - 1) * cell, (j - 1) * cell))) for j in range(1, vertices + 1)]
        out.append('    vertexGrid.point[%d] = <%s>' % (i, ', '.join(str(v) for v in row)))
    out.append('  end TerrainClass')
    return out


def section(lanes=1):
    """Two carriageways of one lane (or of the lanes given), 3.5 m a lane and meeting at the centre line
    (a carriageway carries the lanes of one direction), kerbs and a footway either side."""
    kerb = 0.15
    w = 3.5 * lanes
    points = [(-w - 2.5, kerb), (-w - 1.5, kerb), (-w, 0), (0, 0), (w, 0), (w + 1.5, kerb), (w + 2.5, kerb)]
    name = 'Two Lane Road' if lanes == 1 else '%d Lane Road' % (2 * lanes)
    out = ['  sectionList.size = 1', '  sectionList[1] = SectionClass', '    name = "%s"' % name,
           '    points.size = %d' % len(points)]
    for p, (x, y) in enumerate(points, 1):
        out += ['    points.point[%d][1] = %s' % (p, fmt(x)), '    points.point[%d][2] = %s' % (p, fmt(y))]
    for bit in (3, 4):
        out += ['    points.isRoad[%d] = 1' % bit, '    points.numberOfLanes[%d] = %d' % (bit, lanes),
                '    points.texture[%d] = 1' % bit]
    # Footways and kerbs are plain colours (0x00BBGGRR).
    for bit, (r, g, b) in ((1, (172, 170, 164)), (2, (205, 203, 198)), (5, (205, 203, 198)), (6, (172, 170, 164))):
        out.append('    points.colour[%d] = %d' % (bit, r | (g << 8) | (b << 16)))
    # Each side: a line, then each lane and a line; the lines drawn from the line picture, the lanes
    # from asphalt.
    items = [(0.1, 2)]
    for _ in range(lanes):
        items += [(3.4 - 0.1 / lanes if lanes > 1 else 3.3, 1), (0.1, 2)]
    for detail in ('leftDetails', 'rightDetails'):
        out += ['    %s.lanes = %d' % (detail, lanes), '    %s.width = %s' % (detail, fmt(w)),
                '    %s.size = %d' % (detail, len(items))]
        for item, (width, picture) in enumerate(items, 1):
            out += ['    %s.itemWidth[%d] = %s' % (detail, item, fmt(width)),
                    '    %s.texture[%d] = %d' % (detail, item, picture)]
    out += ['    bankingAngle = 33.7', '    cuttingAngle = 45', '    bankingTexture = 1', '    cuttingTexture = 1',
            '  end SectionClass']
    return out


def car_model():
    """The program's small car, as the first model of the scene."""
    lines = small_car()[len(HEADER):].rstrip('\n').split('\n')
    assert lines[0] == 'model = ThreeDeeStudioClass' and lines[-1] == 'end ThreeDeeStudioClass'
    # A resource adds its meshes one by one; a scene sizes its stores first and indexes every mesh.
    meshes = sum(1 for line in lines if line.strip() == 'vertexList.add = 1')
    body = []
    for line in lines[1:-1]:
        if line.strip() in ('vertexList.add = 1', 'polygonList.add = 1'):
            continue
        body.append('  ' + line)
        if line.strip().startswith('group.size = '):
            body += ['   vertexList.size = %d' % meshes, '   polygonList.size = %d' % meshes]
    return ['  modelList.size = 1', '  modelList[1] = ThreeDeeStudioClass'] + body + ['  end ThreeDeeStudioClass']


def traffic_profile():
    return ['  trafficProfile = TrafficProfileClass', '    name = "Small cars"',
            '    option = TrafficProfileOptionClass', '      model = 1', '      trailer = 0', '      weight = 1',
            '    end TrafficProfileOptionClass', '  end TrafficProfileClass']


def generator(key, rate=300):
    return ['    %s = TrafficGeneratorClass' % key, '      enabled = 1', '      basicRate = %d' % rate,
            '      basicProfile = 1', '      initialSpeed = 40', '    end TrafficGeneratorClass']


def road(name, start, finish, rate=300):
    length = math.dist(start, finish)
    out = ['  road = RoadClass', '    name = "%s"' % name, '    turningPoint.size = 2']
    for k, (x, z) in enumerate((start, finish), 1):
        out += ['    turningPoint[%d] = TurningPointTCTClass' % k, '      p_number = %d' % k,
                '      p_point[1] = %s' % fmt(x), '      p_point[2] = %s' % fmt(z),
                '      p_R0 = 300', '      p_Lr = 80', '    end TurningPointTCTClass']
    out += ['    verticalCurve = VerticalCurveClass', '      name = "v"']
    for k, x in enumerate((0, length), 1):
        out += ['      point = VCTurningPointClass', '        point.x = %s' % fmt(x),
                '        point.y = %s' % fmt(BASE), '        index = %d' % k, '        totalNumber = 2',
                '      end VCTurningPointClass']
    out += ['    end VerticalCurveClass', '    thing.size = 1', '    thing.what[1] = 2',
            '    thing.position[1] = 0', '    thing.sectionIndex[1] = 1']
    out += generator('trafficGeneratorStart', rate) + generator('trafficGeneratorFinish', rate)
    out.append('  end RoadClass')
    return out


# Outlines of a crossing of two straight roads of the section above, as the crossing's own make draws
# them: per level its offset from the centre lines and its height above the roads.
def levels(lanes=1):
    w = 3.5 * lanes
    return (('center', 0.0, 0.0), ('road', w, 0.0), ('side', w + 2.5, 0.15), ('ground', w + 2.5 + 2 / 3, -0.3))
ARMS = ((-1, 0), (0, -1), (1, 0), (0, 1))  # west, south, east, north: each outline runs to the next arm


def control_points(points, alone, indent):
    """A Bezier curve's control points; those at the places in alone stand alone."""
    out = ['%sBezierPoints = BezierControlpointsClass' % indent, '%s  arrayCount = %d' % (indent, len(points))]
    for k, (x, y, z) in enumerate(points, 1):
        out.append('%s  arrayItem[%d] = BezierControlpointClass' % (indent, k))
        out += ['%s    position[%d] = %s' % (indent, c, fmt(round(v, 4))) for c, v in enumerate((x, y, z), 1)]
        if k in alone:
            out.append('%s    independent = 1' % indent)
        out.append('%s  end BezierControlpointClass' % indent)
    return out + ['%send BezierControlpointsClass' % indent]


def contours(centre, lanes=1):
    """The four outlines of every level: from one arm's end along its edge, round the corner and out
    along the next arm's edge."""
    cx, cz = centre
    out = []
    for key, w, lift in levels(lanes):
        y = BASE + lift
        out.append('    %s.size = 4' % key)
        for i, (ax, az) in enumerate(ARMS):
            bx, bz = ARMS[(i + 1) % 4]

            def at(a, b):
                return (cx + a * ax + b * bx, y, cz + a * az + b * bz)
            if w == 0:
                points, alone = [at(EXTENT, 0)] * 3 + [at(0, 0)] * 3 + [at(0, EXTENT)] * 3, (2, 5, 8)
            else:
                points = [at(EXTENT, w), at(EXTENT, w), at(EXTENT - 2, w), at(w + 6, w), at(w + 4, w),
                          at(w + 2, w), at(w, w + 2), at(w, w + 4), at(w, w + 6), at(w, EXTENT - 2),
                          at(w, EXTENT), at(w, EXTENT)]
                alone = (2, 11)
            out += ['    %s[%d] = IntersectionContourClass' % (key, i + 1), '      Flavour = 2']
            out += control_points(points, alone, '      ')
            out += ['      StartHeight = 0.15', '      EndHeight = 0.15', '    end IntersectionContourClass']
    return out


def signalled_intersection(place, first, second, first_name='East', second_name='North', lanes=1):
    """A signalled crossing of two roads, given as road number and distance of the crossing along it: its
    box and stretches are those the roads' own crossing gets, so opening the scene keeps its signals."""
    (road1, at1, centre), (road2, at2, _) = first, second
    x, z = centre
    out = ['  intersection[%d] = IntersectionClass' % place, '    roadInIntersection.size = 2']
    for k, (number, at) in enumerate(((road1, at1), (road2, at2)), 1):
        out += ['    roadInIntersection[%d] = %d' % (k, number),
                '    startDistance[%d] = %s' % (k, fmt(at - EXTENT)),
                '    finishDistance[%d] = %s' % (k, fmt(at + EXTENT))]
    half = 3.5 * lanes + 4.5
    out += ['    min[1] = %s' % fmt(x - half), '    min[2] = %s' % fmt(BASE), '    min[3] = %s' % fmt(z - half),
            '    max[1] = %s' % fmt(x + half), '    max[2] = %s' % fmt(BASE), '    max[3] = %s' % fmt(z + half),
            '    typeOfTrafficControl = "_itcSignals"', '    trafficController = TrafficControllerClass']
    # One phase per road, as a new signalled crossing gets: green for both approaches of that road, red
    # for the other's, no arrows; the lamps choose the drive paths that go.
    for phase, name in enumerate(('%s road' % first_name, '%s road' % second_name), 1):
        out += ['      phase = TrafficPhaseClass', '        name = "%s"' % name,
                '        drivepathsControlledByLights = 1']
        for boundary in range(1, 5):
            main = '_scGreenOn' if (boundary + 1) // 2 == phase else '_scRedOn'
            out += ['        signalSetting = TrafficPhaseSignalSettingClass',
                    '          roadBoundary = %d' % boundary, '          setting = "_sdMainLight/%s"' % main]
            out += ['          setting = "%s/_scOff"' % arrow for arrow in ('_sdStraight', '_sdLeftTurn', '_sdRightTurn')]
            out.append('        end TrafficPhaseSignalSettingClass')
        out.append('      end TrafficPhaseClass')
    out += ['    end TrafficControllerClass'] + contours(centre, lanes) + ['  end IntersectionClass']
    return out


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


def lines(items):
    return ('\n'.join(items) + '\n').encode()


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
