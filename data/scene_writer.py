"""Writes the parts of a scene file that the scene scripts share: pictures stored in the scene, models in
scene form, sections, roads on their turning points with their profiles, traffic generators and profiles,
signal phases and the lines of nested records. data/demo/make_demo.py and data/showcase/make_showcase.py
import it; it writes nothing by itself.

Every function returns lines of text (a list of str, without line ends) or bytes for the parts that carry
binary payloads; lines() joins text lines into bytes. Numbers are written by fmt: at most four decimals,
integers without a point, so the output is the same on every machine and run.
"""
import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # no cache files beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools'))
from make_resources import (HEADER, bmp, box, colour, fmt, merge, model_text, point, small_car,  # noqa: E402,F401
                            write_zip)


# ---------------------------------------------------------------- pictures

def noise(x, y, seed):
    """A repeatable value in [0, 1) per pixel: an integer hash, no random state."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def clamp(v):
    # Never pure black: black pixels make a texture transparent.
    return max(8, min(255, int(round(v))))


def asphalt():
    """A 64 x 64 carriageway picture: grey with a little grit."""
    def pixel(x, y):
        n = noise(x, y, 3)
        grit = 25 if noise(x, y, 4) > 0.93 else 0
        v = 78 + 22 * n + grit
        return (clamp(v), clamp(v), clamp(v + 4))
    return bmp(64, 64, pixel)


def texture(key, place, file_name, picture, indent='  '):
    """A texture object stored with its picture; the picture's bytes follow the "@" line directly."""
    head = ('%s%s[%d] = TextureClass\n%s  fileName = "%s"\n%s  bitmap = @\n'
            % (indent, key, place, indent, file_name, indent)).encode()
    return head + picture + ('%s  indexOf = %d\n%send TextureClass\n' % (indent, place, indent)).encode()


def nested_texture(key, file_name, picture, indent='  '):
    """A texture object under a key without an index (a tree type's picture, a leaf texture)."""
    head = ('%s%s = TextureClass\n%s  fileName = "%s"\n%s  bitmap = @\n'
            % (indent, key, indent, file_name, indent)).encode()
    return head + picture + ('%send TextureClass\n' % indent).encode()


def lines(items):
    return ('\n'.join(items) + '\n').encode()


def binary(key, payload):
    """A "#" line: its payload is a 4-byte length and the bytes."""
    return ('%s = #\n' % key).encode() + struct.pack('<i', len(payload)) + payload


def singles(values):
    return struct.pack('<%df' % len(values), *values)


def wave_file(rate, samples):
    """An 8-bit mono WAV file of the given samples (0 to 255)."""
    data = bytes(samples)
    fmt_chunk = struct.pack('<4sIHHIIHH', b'fmt ', 16, 1, 1, rate, rate, 1, 8)
    body = b'WAVE' + fmt_chunk + struct.pack('<4sI', b'data', len(data)) + data
    if len(data) % 2:
        body += b'\0'
    return struct.pack('<4sI', b'RIFF', len(body)) + body


def indent(items, by='  '):
    return [by + item for item in items]


# ---------------------------------------------------------------- models

def scene_models(texts):
    """Models written as the program's resources write them (meshes added one by one) in the form a scene
    stores its models: the meshes of every model go into the first model's block, its stores sized first,
    numbered across all models, and each group names its mesh by that number. Answers the model list's
    lines."""
    mesh_keys = ('vertexList.', 'polygonList.')
    blocks, moved, total = [], [], 0
    for place, text in enumerate(texts, 1):
        body = text[len(HEADER):] if text.startswith(HEADER) else text
        body = body.rstrip('\n').split('\n')
        assert body[0] == 'model = ThreeDeeStudioClass' and body[-1] == 'end ThreeDeeStudioClass'
        own = []
        count = 0
        for line in body[1:-1]:
            key = line.strip()
            if key == 'vertexList.add = 1':
                count += 1
            if key in ('vertexList.add = 1', 'polygonList.add = 1'):
                continue
            if key.startswith(mesh_keys + ('group.polygonIndexOf[',)):
                name, rest = key.split('[', 1)
                g, tail = rest.split(']', 1)
                renumbered = int(g) + total
                if name == 'group.polygonIndexOf':
                    line = ' group.polygonIndexOf[%s] = %d' % (g, renumbered)
                else:
                    line = ' %s[%d]%s' % (name, renumbered, tail)
                if place > 1 and key.startswith(mesh_keys):
                    moved.append('  ' + line)
                    continue
            own.append('  ' + line)
        blocks.append(own)
        total += count
    out = ['  modelList.size = %d' % len(texts)]
    for place, own in enumerate(blocks, 1):
        if place == 1:
            at = next(k for k, line in enumerate(own) if line.strip().startswith('group.size = ')) + 1
            own = own[:at] + ['   vertexList.size = %d' % total, '   polygonList.size = %d' % total] + own[at:] + moved
        out += ['  modelList[%d] = ThreeDeeStudioClass' % place] + own + ['  end ThreeDeeStudioClass']
    return out


def prism(outline, y0, y1):
    """An upright prism over a convex plan outline (x, z) given counter-clockwise seen from above: its
    sides and its top, each face with its own normal."""
    vertices, triangles = [], []
    n = len(outline)
    for k in range(n):
        (ax, az), (bx, bz) = outline[k], outline[(k + 1) % n]
        length = math.hypot(bx - ax, bz - az)
        normal = (round((bz - az) / length, 4), 0, round(-(bx - ax) / length, 4))
        base = len(vertices) + 1
        vertices += [((ax, y0, az), normal), ((bx, y0, bz), normal), ((bx, y1, bz), normal), ((ax, y1, az), normal)]
        triangles += [((base, base + 2, base + 1), normal), ((base, base + 3, base + 2), normal)]
    base = len(vertices) + 1
    vertices += [((x, y1, z), (0, 1, 0)) for x, z in outline]
    for k in range(1, n - 1):
        triangles.append(((base, base + k + 1, base + k), (0, 1, 0)))
    return vertices, triangles


def gable(x0, x1, y0, y1, z0, z1):
    """A gable roof over the box x0..x1, z0..z1: eaves at y0, the ridge along x at y1."""
    zm = (z0 + z1) / 2
    slope = math.hypot(y1 - y0, zm - z0)
    nz = round((y1 - y0) / slope, 4)
    ny = round((zm - z0) / slope, 4)
    south, north = (0, ny, -nz), (0, ny, nz)
    vertices = [((x0, y0, z0), south), ((x1, y0, z0), south), ((x1, y1, zm), south), ((x0, y1, zm), south),
                ((x1, y0, z1), north), ((x0, y0, z1), north), ((x0, y1, zm), north), ((x1, y1, zm), north),
                ((x0, y0, z0), (-1, 0, 0)), ((x0, y1, zm), (-1, 0, 0)), ((x0, y0, z1), (-1, 0, 0)),
                ((x1, y0, z0), (1, 0, 0)), ((x1, y0, z1), (1, 0, 0)), ((x1, y1, zm), (1, 0, 0))]
    triangles = [((1, 3, 2), south), ((1, 4, 3), south), ((5, 7, 6), north), ((5, 8, 7), north),
                 ((9, 11, 10), (-1, 0, 0)), ((12, 14, 13), (1, 0, 0))]
    return vertices, triangles


# ---------------------------------------------------------------- traffic

def generator(key, rate=300, profile=1, speed=40, indent='    '):
    return ['%s%s = TrafficGeneratorClass' % (indent, key), '%s  enabled = 1' % indent,
            '%s  basicRate = %d' % (indent, rate), '%s  basicProfile = %d' % (indent, profile),
            '%s  initialSpeed = %d' % (indent, speed), '%send TrafficGeneratorClass' % indent]


def traffic_profile(name, options):
    """options: (model place, weight) pairs."""
    out = ['  trafficProfile = TrafficProfileClass', '    name = "%s"' % name]
    for model, weight in options:
        out += ['    option = TrafficProfileOptionClass', '      model = %d' % model, '      trailer = 0',
                '      weight = %d' % weight, '    end TrafficProfileOptionClass']
    return out + ['  end TrafficProfileClass']


# ---------------------------------------------------------------- alignments

def turning_point(k, x, z, shape='TurningPointTCTClass', indent='    ', **design):
    """Turning point k of a path; design holds the p_ values (R0, R1, R4, Lr, Aa, Ab) and TPParam."""
    out = ['%sturningPoint[%d] = %s' % (indent, k, shape), '%s  p_number = %d' % (indent, k),
           '%s  p_point[1] = %s' % (indent, fmt(x)), '%s  p_point[2] = %s' % (indent, fmt(z))]
    for name in ('R0', 'R1', 'R4', 'Lr', 'Aa', 'Ab'):
        if name in design:
            out.append('%s  p_%s = %s' % (indent, name, fmt(design[name])))
    if 'TPParam' in design:
        out.append('%s  TPParam = %d' % (indent, design['TPParam']))
    return out + ['%send %s' % (indent, shape)]


def vertical_curve(points, indent='    '):
    """points: (distance, height) or (distance, height, length of the vertical curve there)."""
    out = ['%sverticalCurve = VerticalCurveClass' % indent, '%s  name = "v"' % indent]
    for k, p in enumerate(points, 1):
        x, y = p[0], p[1]
        out += ['%s  point = VCTurningPointClass' % indent, '%s    point.x = %s' % (indent, fmt(x)),
                '%s    point.y = %s' % (indent, fmt(y)), '%s    index = %d' % (indent, k),
                '%s    totalNumber = %d' % (indent, len(points))]
        if len(p) > 2 and 1 < k < len(points):
            before, after = points[k - 2], points[k]
            out += ['%s    leftSlope = %s' % (indent, fmt(round((y - before[1]) / (x - before[0]), 5))),
                    '%s    rightSlope = %s' % (indent, fmt(round((after[1] - y) / (after[0] - x), 5))),
                    '%s    leftL = %s' % (indent, fmt(p[2] / 2)), '%s    rightL = %s' % (indent, fmt(p[2] / 2))]
        out.append('%s  end VCTurningPointClass' % indent)
    return out + ['%send VerticalCurveClass' % indent]


def things(items, indent='    '):
    """items: dicts of thing keys (what, position, length, sectionIndex, startAngle, ...)."""
    out = ['%sthing.size = %d' % (indent, len(items))]
    for i, item in enumerate(items, 1):
        for key, value in item.items():
            out.append('%sthing.%s[%d] = %s' % (indent, key, i, fmt(value)))
    return out


# ---------------------------------------------------------------- intersections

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


def signal_phases(phases, boundaries, indent='      '):
    """Phases of a signal controller: (name, green boundaries, times) with times a dict of the phase's own
    greenTime, yellowTime, redTime (or empty for the project's defaults). Every boundary 1..boundaries gets
    its main light; the arrows stay off."""
    out = []
    for name, green, times in phases:
        out += ['%sphase = TrafficPhaseClass' % indent, '%s  name = "%s"' % (indent, name),
                '%s  drivepathsControlledByLights = 1' % indent]
        for key, value in times.items():
            out += ['%s  override%s%s = 1' % (indent, key[0].upper(), key[1:]), '%s  %s = %s' % (indent, key, fmt(value))]
        for boundary in range(1, boundaries + 1):
            main = '_scGreenOn' if boundary in green else '_scRedOn'
            out += ['%s  signalSetting = TrafficPhaseSignalSettingClass' % indent,
                    '%s    roadBoundary = %d' % (indent, boundary),
                    '%s    setting = "_sdMainLight/%s"' % (indent, main)]
            out += ['%s    setting = "%s/_scOff"' % (indent, arrow)
                    for arrow in ('_sdStraight', '_sdLeftTurn', '_sdRightTurn')]
            out.append('%s  end TrafficPhaseSignalSettingClass' % indent)
        out.append('%send TrafficPhaseClass' % indent)
    return out


# ---------------------------------------------------------------- ground and sections

def grid_counts(vertices):
    """(points along x, points along z): vertices is one count for both or a pair."""
    return (vertices, vertices) if isinstance(vertices, int) else tuple(vertices)


def terrain_head(vertices, cell, rules, extra=()):
    """The terrain's grid keys and its texture rules: (height above which, slope from which, texture
    number) each. vertices: the points along both axes, or (along x, along z)."""
    nx, nz = grid_counts(vertices)
    out = ['  terrain = TerrainClass'] + ['    ' + e for e in extra]
    out += ['    gridDeltaX = %s' % fmt(cell), '    gridDeltaZ = %s' % fmt(cell),
            '    GridSizeX = %d' % nx, '    GridSizeZ = %d' % nz,
            '    terrainTextures = TerrainTextureClass', '      texture.size = %d' % len(rules)]
    for k, (above, slope, picture) in enumerate(rules, 1):
        out += ['      texture.height[%d] = %d' % (k, above), '      texture.angle[%d] = %d' % (k, slope),
                '      texture.texture[%d] = %d' % (k, picture), '      texture.order[%d] = %d' % (k, k)]
    return out + ['    end TerrainTextureClass']


def terrain_rows(vertices, cell, height):
    """The heights in decimetres, one line per point along x holding the points along z; height(x, z) in
    metres."""
    nx, nz = grid_counts(vertices)
    out = []
    for i in range(1, nx + 1):
        row = [round(10 * height((i - 1) * cell, (j - 1) * cell)) for j in range(1, nz + 1)]
        out.append('    vertexGrid.point[%d] = <%s>' % (i, ', '.join(str(v) for v in row)))
    return out


def section_record(place, name, left, right=None, kerb=0.15, footway=(1.5, 1.0), lane_texture=1,
                   line_texture=2, slope_texture=1, extra=()):
    """A section of two carriageways meeting at the centre line, left lanes on the left and right lanes on
    the right (3.5 m each; a carriageway carries the lanes of one direction), kerbs and a footway either
    side: footway (kerb slope, footway) wide, the footway kerb high. Extra lines (bridge and tunnel
    profiles, berms) follow the slope keys."""
    right = left if right is None else right
    wl, wr = 3.5 * left, 3.5 * right
    k1, k2 = footway
    points = [(-wl - k1 - k2, kerb), (-wl - k1, kerb), (-wl, 0), (0, 0), (wr, 0), (wr + k1, kerb), (wr + k1 + k2, kerb)]
    out = ['  sectionList[%d] = SectionClass' % place, '    name = "%s"' % name, '    points.size = %d' % len(points)]
    for p, (x, y) in enumerate(points, 1):
        out += ['    points.point[%d][1] = %s' % (p, fmt(x)), '    points.point[%d][2] = %s' % (p, fmt(y))]
    for bit, lanes in ((3, left), (4, right)):
        out += ['    points.isRoad[%d] = 1' % bit, '    points.numberOfLanes[%d] = %d' % (bit, lanes),
                '    points.texture[%d] = %d' % (bit, lane_texture)]
    # Footways and kerbs are plain colours (0x00BBGGRR).
    for bit, (r, g, b) in ((1, (172, 170, 164)), (2, (205, 203, 198)), (5, (205, 203, 198)), (6, (172, 170, 164))):
        out.append('    points.colour[%d] = %d' % (bit, r | (g << 8) | (b << 16)))
    # Each side: a line, then each lane and a line; the lines drawn from the line picture, the lanes
    # from asphalt.
    for detail, lanes, w in (('leftDetails', left, wl), ('rightDetails', right, wr)):
        items = [(0.1, line_texture)]
        for _ in range(lanes):
            items += [(3.4 - 0.1 / lanes if lanes > 1 else 3.3, lane_texture), (0.1, line_texture)]
        out += ['    %s.lanes = %d' % (detail, lanes), '    %s.width = %s' % (detail, fmt(w)),
                '    %s.size = %d' % (detail, len(items))]
        for item, (width, picture) in enumerate(items, 1):
            out += ['    %s.itemWidth[%d] = %s' % (detail, item, fmt(width)),
                    '    %s.texture[%d] = %d' % (detail, item, picture)]
    out += ['    bankingAngle = 33.7', '    cuttingAngle = 45', '    bankingTexture = %d' % slope_texture,
            '    cuttingTexture = %d' % slope_texture]
    return out + ['    ' + e for e in extra] + ['  end SectionClass']


def profile(key, points, textures=None):
    """A bridge or tunnel profile: key is "bridgePoints" or "tunnelPoints"; textures maps a bit to its
    texture number."""
    out = ['%s.size = %d' % (key, len(points))]
    for p, (x, y) in enumerate(points, 1):
        out += ['%s.point[%d][1] = %s' % (key, p, fmt(x)), '%s.point[%d][2] = %s' % (key, p, fmt(y))]
    for bit, picture in sorted((textures or {}).items()):
        out.append('%s.texture[%d] = %d' % (key, bit, picture))
    return out


def road_record(name, points, profile_points, thing_items, start=None, finish=None, extra=()):
    """A road: its turning points (the lines of turning_point), its profile (vertical_curve), its things,
    the two generators (generator's lines, or None for none written) and extra keys."""
    out = ['  road = RoadClass', '    name = "%s"' % name, '    turningPoint.size = %d' % len(points)]
    for p in points:
        out += p
    out += vertical_curve(profile_points) + things(thing_items)
    for key, gen in (('trafficGeneratorStart', start), ('trafficGeneratorFinish', finish)):
        if gen is not None:
            out += generator(key, *gen)
    return out + ['    ' + e for e in extra] + ['  end RoadClass']


# The four arms of a crossing of a road along x with a road along z: west, south, east, north; each
# outline runs from one arm to the next.
ARMS = ((-1, 0), (0, -1), (1, 0), (0, 1))


def intersection_contours(centre, base, arms, extent):
    """The outlines of every level of an intersection, as its own make draws them. arms: (direction,
    carriageway half width) of each arm, the direction a unit (x, z) pointing out along it, in the order
    of their angles counter-clockwise (x east, z north); each outline runs from one arm's end along its
    edge, round the corner and out along the next arm's edge (straight on where the two arms are one road
    running through). Each level lies at its offset beyond the carriageway edges and its height above base
    (a kerbed footway 2.5 m wide, the ground beyond it)."""
    levels = (('center', None, 0.0), ('road', 0.0, 0.0), ('side', 2.5, 0.15), ('ground', 2.5 + 2 / 3, -0.3))
    cx, cz = centre
    out = []
    for key, extra, lift in levels:
        y = base + lift
        out.append('    %s.size = %d' % (key, len(arms)))
        for i, ((ua, wa), (ub, wb)) in enumerate(zip(arms, arms[1:] + arms[:1])):
            # The edge of arm a toward arm b lies on a's left, that of b toward a on b's right.
            na, nb = (-ua[1], ua[0]), (ub[1], -ub[0])
            wa = 0 if extra is None else wa + extra
            wb = 0 if extra is None else wb + extra

            def at(u, n, s, w):
                return (cx + s * u[0] + w * n[0], y, cz + s * u[1] + w * n[1])
            if extra is None:
                points, alone = [at(ua, na, extent, 0)] * 3 + [at(ua, na, 0, 0)] * 3 + [at(ub, nb, extent, 0)] * 3, (2, 5, 8)
            elif abs(ua[0] * ub[1] - ua[1] * ub[0]) < 1e-9:
                # One road running through: its edge, straight.
                points = [at(ua, na, extent, wa)] * 2 + [at(ua, na, extent - 2, wa), at(ub, nb, extent - 2, wb)]
                points += [at(ub, nb, extent, wb)] * 2
                alone = (2, 5)
            else:
                # The corner where the two edges meet: s along a and t along b from the centre.
                cross = ua[0] * ub[1] - ua[1] * ub[0]
                rx, rz = wb * nb[0] - wa * na[0], wb * nb[1] - wa * na[1]
                s = (rx * -ub[1] - rz * -ub[0]) / -cross
                t = (ua[0] * rz - ua[1] * rx) / -cross
                points = [at(ua, na, extent, wa)] * 2 + [at(ua, na, extent - 2, wa)]
                points += [at(ua, na, s + k, wa) for k in (6, 4, 2)] + [at(ub, nb, t + k, wb) for k in (2, 4, 6)]
                points += [at(ub, nb, extent - 2, wb)] + [at(ub, nb, extent, wb)] * 2
                alone = (2, 11)
            out += ['    %s[%d] = IntersectionContourClass' % (key, i + 1), '      Flavour = 2']
            out += control_points(points, alone, '      ')
            out += ['      StartHeight = 0.15', '      EndHeight = 0.15', '    end IntersectionContourClass']
    return out


def crossing_contours(centre, base, half_widths, extent):
    """The four outlines of every level of a right-angled crossing of a road along x (half_widths[0]) with
    a road along z (half_widths[1])."""
    return intersection_contours(centre, base, [(arm, half_widths[k % 2]) for k, arm in enumerate(ARMS)], extent)


def intersection_head(place, parts, extent, box, extra=(), signal_models=None):
    """An intersection's first lines: its roads as (road number, distance of the crossing along it), their
    stretches of extent either side (none before a road's start), its extent and its box (min x, z, max x,
    z, height). signal_models, when given, maps (road part, side) (side 0 the approach nearer the road's
    start) to the numbers of the placed models that stand there as its signals; the road parts are then
    written whole, each approach with its models."""
    out = ['  intersection[%d] = IntersectionClass' % place]
    if signal_models is None:
        out.append('    roadInIntersection.size = %d' % len(parts))
        for k, (number, at) in enumerate(parts, 1):
            out += ['    roadInIntersection[%d] = %d' % (k, number),
                    '    startDistance[%d] = %s' % (k, fmt(max(0, at - extent))),
                    '    finishDistance[%d] = %s' % (k, fmt(at + extent))]
    else:
        out += ['    intersectionRoads = IntersectionRoadsClass', '      arrayCount = %d' % len(parts)]
        for k, (number, at) in enumerate(parts, 1):
            ends = (max(0, at - extent), at + extent)
            out += ['      arrayItem[%d] = IntersectionRoadClass' % k, '        roadID = %d' % number,
                    '        startDistance = %s' % fmt(ends[0]), '        endDistance = %s' % fmt(ends[1])]
            for side, key in enumerate(('BoundaryClosestToRoadStart', 'BoundaryClosestToRoadEnd')):
                out += ['        %s = IntersectionRoadBoundaryClass' % key, '          Distance = %s' % fmt(ends[side]),
                        '          SignalModels = ObjectInstanceListManagerClass']
                for i, model in enumerate(signal_models.get((k, side), []), 1):
                    out += ['            Classname[%d] = "ModelInstanceClass"' % i, '            ExportID[%d] = %d' % (i, model)]
                out += ['          end ObjectInstanceListManagerClass', '        end IntersectionRoadBoundaryClass']
            out.append('      end IntersectionRoadClass')
        out.append('    end IntersectionRoadsClass')
    if extent != 50:  # the program's own when none is given
        out.append('    intersectionExtent = %d' % extent)
    x0, z0, x1, z1, y = box
    return out + ['    min[1] = %s' % fmt(x0), '    min[2] = %s' % fmt(y), '    min[3] = %s' % fmt(z0),
                  '    max[1] = %s' % fmt(x1), '    max[2] = %s' % fmt(y), '    max[3] = %s' % fmt(z1)] + list(extra)


def signalled_crossing(place, parts, centre, base, half_widths, phases, extent=50, extra=()):
    """A signalled crossing of a road along x and a road along z, given as (road number, distance of the
    crossing along it) for each: its box and stretches are those the roads' own crossing gets, so opening
    the scene keeps its signals. phases as signal_phases takes them; extra lines follow the controller."""
    x, z = centre
    hx, hz = half_widths[1] + 4.5, half_widths[0] + 4.5
    out = intersection_head(place, parts, extent, (x - hx, z - hz, x + hx, z + hz, base),
                            ['    typeOfTrafficControl = "_itcSignals"', '    trafficController = TrafficControllerClass'])
    out += signal_phases(phases, 4) + ['    end TrafficControllerClass'] + ['    ' + e for e in extra]
    return out + crossing_contours(centre, base, half_widths, extent) + ['  end IntersectionClass']
