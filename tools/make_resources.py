#!/usr/bin/python3
"""Writes the resources the program ships, all drawn or modelled here:

- data/resources/RT_RCDATA/KavroRoadSmallCar: the default car, one model in
  scene-file form (a low-polygon body and cabin, four wheels and the lamp
  groups: left and right indicators, brake lights);
- data/packages/<Country>Resource.bpl for Japanese, NewZealand, Korean and
  Chinese: ZIP archives holding "<type>/<name>" members: four section lists
  in scene-file form under RT_RCDATA and the car and plane cockpit pictures
  under BITMAP.

The output is the same on every run (fixed member times), so the files in
the repository change only when this script does. Run it from anywhere:
    python3 tools/make_resources.py
"""
import os
import struct
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = 'product = "KavroRoad"\nversion = "2.00.43"\n'


def fmt(v):
    return ('%.4f' % v).rstrip('0').rstrip('.') if v != int(v) else str(int(v))


def point(p):
    return '<' + ','.join(fmt(c) for c in p) + '>'


# ---------------------------------------------------------------- the car

def box(x0, x1, y0, y1, z0, z1):
    """24 vertices (four per face, so each face keeps its own normal) and 12 triangles."""
    faces = [  # (normal, four corners counter-clockwise seen from outside)
        ((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
        ((-1, 0, 0), [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)]),
        ((0, 1, 0), [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)]),
        ((0, -1, 0), [(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)]),
        ((0, 0, 1), [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)]),
        ((0, 0, -1), [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)]),
    ]
    vertices, triangles = [], []
    for normal, corners in faces:
        base = len(vertices) + 1
        vertices += [(c, normal) for c in corners]
        triangles += [((base, base + 1, base + 2), normal), ((base, base + 2, base + 3), normal)]
    return vertices, triangles


def merge(*boxes):
    vertices, triangles = [], []
    for v, t in boxes:
        offset = len(vertices)
        vertices += v
        triangles += [(tuple(i + offset for i in tri), n) for tri, n in t]
    return vertices, triangles


def colour(r, g, b):  # stored as 0x00BBGGRR
    return r | (g << 8) | (b << 16)


def model_text(name, model_id, model_group, groups, extra=()):
    """A model in the resources' form: groups are (name, (vertices, triangles), colour, lamp type or None,
    texture place or None). Vertices carry their normals; the box of all vertices is the model's extent."""
    xs = [p[0] for _, (vs, _), *_ in groups for p, _ in vs]
    ys = [p[1] for _, (vs, _), *_ in groups for p, _ in vs]
    zs = [p[2] for _, (vs, _), *_ in groups for p, _ in vs]
    out = [HEADER + 'model = ThreeDeeStudioClass', ' name = "%s"' % name, ' ID = %d' % model_id,
           ' modelGroup = "%s"' % model_group,
           ' minimum[1] = %s' % fmt(min(xs)), ' minimum[2] = %s' % fmt(min(ys)), ' minimum[3] = %s' % fmt(min(zs)),
           ' maximum[1] = %s' % fmt(max(xs)), ' maximum[2] = %s' % fmt(max(ys)), ' maximum[3] = %s' % fmt(max(zs))]
    out += [' ' + e for e in extra]
    out.append(' group.size = %d' % len(groups))
    for g, (gname, (vertices, triangles), rgb, lamp, picture) in enumerate(groups, 1):
        out.append(' vertexList.add = 1')
        out.append(' vertexList.array.size[%d] = %d' % (g, len(vertices)))
        for i, (p, n) in enumerate(vertices, 1):
            out.append(' vertexList.vertex[%d][%d] = %s' % (g, i, point(p)))
            out.append(' vertexList.normal[%d][%d] = %s' % (g, i, point(n)))
        out.append(' polygonList.add = 1')
        out.append(' polygonList.array.size[%d] = %d' % (g, len(triangles)))
        for k, (tri, n) in enumerate(triangles, 1):
            for c, v in enumerate(tri, 1):
                out.append(' polygonList.vertexIndex[%d][%d][%d] = %d' % (g, k, c, v))
            out.append(' polygonList.normal[%d][%d] = %s' % (g, k, point(n)))
        out += [' group.name[%d] = "%s"' % (g, gname), ' group.polygonIndexOf[%d] = %d' % (g, g),
                ' group.colour[%d] = %d' % (g, rgb), ' group.useColour[%d] = 1' % g,
                ' group.shininess[%d] = 30' % g]
        if lamp:
            out.append(' group.carLightType[%d] = "%s"' % (g, lamp))
        if picture:
            out += [' group.useColour[%d] = 0' % g, ' group.texture.indexOf[%d] = %d' % (g, picture)]
    out.append('end ThreeDeeStudioClass')
    return '\n'.join(out) + '\n'


def small_car():
    # z forward (cars are drawn with +z along their travel, and the driver model takes the bumpers from
    # the z extents), y up, x to the left; the origin under the middle of the car.
    L, W = 1.8, 0.75  # half length, half width
    wheel = 0.3
    groups = [
        ('Body', box(-W, W, 0.25, 0.85, -L, L), colour(200, 30, 30), None),
        ('Cabin', box(-0.68, 0.68, 0.85, 1.45, -1.0, 0.6), colour(90, 110, 130), None),
        ('Wheels', merge(*[box(x - 0.12, x + 0.12, 0, 2 * wheel, z - wheel, z + wheel)
                           for z in (-1.15, 1.15) for x in (-W + 0.12, W - 0.12)]), colour(20, 20, 20), None),
        ('Left Indicators', merge(box(W - 0.15, W, 0.6, 0.7, L, L + 0.02),
                                  box(W - 0.15, W, 0.6, 0.7, -L - 0.02, -L)),
         colour(255, 160, 0), '_LeftIndicatorModel'),
        ('Right Indicators', merge(box(-W, -W + 0.15, 0.6, 0.7, L, L + 0.02),
                                   box(-W, -W + 0.15, 0.6, 0.7, -L - 0.02, -L)),
         colour(255, 160, 0), '_RightIndicatorModel'),
        ('Brake Lights', merge(box(W - 0.45, W - 0.2, 0.45, 0.58, -L - 0.02, -L),
                               box(-W + 0.2, -W + 0.45, 0.45, 0.58, -L - 0.02, -L)),
         colour(255, 0, 0), '_BrakeLightModel'),
    ]
    return model_text('Small Car', 1, '_VehicleModel', [g + (None,) for g in groups])


# ---------------------------------------------------------------- sections

def section(i, name, xs, roads, lanes):
    """One cross-section: profile points at xs (height 0 but kerbs), bits in roads are carriageways
    with lanes[bit] lanes; the lane layouts give each side its lanes 3.5 m wide with 0.1 m lines."""
    out = [' section[%d] = SectionClass' % i, '  name = "%s"' % name, '  points.size = %d' % len(xs)]
    for p, (x, y) in enumerate(xs, 1):
        out += ['  points.point[%d][1] = %s' % (p, fmt(x)), '  points.point[%d][2] = %s' % (p, fmt(y))]
    for bit in roads:
        out += ['  points.isRoad[%d] = 1' % bit, '  points.numberOfLanes[%d] = %d' % (bit, lanes[bit])]
    side = max(lanes.values())
    for detail in ('leftDetails', 'rightDetails'):
        items = 2 * side + 1
        out += ['  %s.lanes = %d' % (detail, side), '  %s.width = %s' % (detail, fmt(3.5 * side)),
                '  %s.size = %d' % (detail, items)]
        for k in range(1, items + 1):
            out.append('  %s.itemWidth[%d] = %s' % (detail, k, '3.4' if k % 2 == 0 else '0.1'))
    out += ['  bankingAngle = 33.7', '  cuttingAngle = 45', ' end SectionClass']
    return out


def section_list(names, right):
    kerb = 0.15
    two = [(-6, kerb), (-5, kerb), (-3.5, 0), (3.5, 0), (5, kerb), (6, kerb)]
    single = [(-4, kerb), (-3, kerb), (-1.75, 0), (1.75, 0), (3, kerb), (4, kerb)]
    narrow = [(-3, kerb), (-2, kerb), (-1.5, 0), (1.5, 0), (2, kerb), (3, kerb)]
    divided = [(-10, kerb), (-9, kerb), (-8, 0), (-1, 0), (-0.5, kerb), (0.5, kerb), (1, 0), (8, 0),
               (9, kerb), (10, kerb)]
    kinds = {
        'KavroRoadDefaultSection': (two, [3], {3: 2}),
        'KavroRoadDefaultSectionSingle': (single, [3], {3: 1}),
        'KavroRoadDefaultSection2': (divided, [3, 7], {3: 2, 7: 2}),
        'KavroRoadDefaultSectionOneLane': (narrow, [3], {3: 1}),
    }
    result = {}
    for resource, title in names.items():
        xs, roads, lanes = kinds[resource]
        body = [HEADER + 'project = SectionListClass',
                ' drivingOnTheWrongSideOfTheRoad = %d' % (1 if right else 0), ' section.size = 1']
        body += section(1, title, xs, roads, lanes)
        body.append('end SectionListClass')
        result[resource] = '\n'.join(body) + '\n'
    return result


# ---------------------------------------------------------------- pictures

def bmp(width, height, pixel):
    """24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y counted from the top."""
    pad = (4 - (width * 3) % 4) % 4
    rows = []
    for row in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, row)
            line += bytes((b, g, r))
        rows.append(bytes(line) + b'\0' * pad)
    data = b''.join(rows)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54) + info + data


def car_cockpit(wheel_on_right):
    # Black is transparent when the cockpit is drawn: the windscreen stays black.
    w, h = 256, 128
    cx = 176 if wheel_on_right else 80

    def pixel(x, y):
        if y < 70:
            return (0, 0, 0)
        d = ((x - cx) ** 2 + (y - 112) ** 2) ** 0.5
        if 34 <= d <= 42:  # the steering wheel's rim
            return (40, 40, 45)
        for gx in (cx - 14, cx + 14):  # two gauges behind it
            if ((x - gx) ** 2 + (y - 92) ** 2) ** 0.5 <= 9:
                return (230, 230, 220)
        return (70, 72, 80)  # the dashboard

    return bmp(w, h, pixel)


def plane_cockpit():
    w, h = 256, 128

    def pixel(x, y):
        if y < 80 and 8 < x < 248 and y > 6:
            return (0, 0, 0)  # canopy
        for gx in range(40, 240, 44):
            if ((x - gx) ** 2 + (y - 104) ** 2) ** 0.5 <= 13:
                return (220, 225, 230) if ((x - gx) ** 2 + (y - 104) ** 2) ** 0.5 <= 11 else (20, 20, 20)
        return (55, 60, 52)  # frame and panel

    return bmp(w, h, pixel)


# ---------------------------------------------------------------- output

COUNTRIES = [  # file, drives on the right, section names
    ('JapaneseResource.bpl', False),
    ('NewZealandResource.bpl', False),
    ('KoreanResource.bpl', True),
    ('ChineseResource.bpl', True),
]
SECTION_NAMES = {
    'KavroRoadDefaultSection': 'Two Lane Road',
    'KavroRoadDefaultSectionSingle': 'Single Lane Each Way',
    'KavroRoadDefaultSection2': 'Four Lane Divided Road',
    'KavroRoadDefaultSectionOneLane': 'One Lane Road',
}


def write_zip(path, members):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, data)


def main():
    resources = os.path.join(ROOT, 'data', 'resources', 'RT_RCDATA')
    packages = os.path.join(ROOT, 'data', 'packages')
    os.makedirs(resources, exist_ok=True)
    os.makedirs(packages, exist_ok=True)
    with open(os.path.join(resources, 'KavroRoadSmallCar'), 'w', newline='\n') as f:
        f.write(small_car())
    for file, right in COUNTRIES:
        members = [('RT_RCDATA/' + name, text.encode())
                   for name, text in section_list(SECTION_NAMES, right).items()]
        members.append(('BITMAP/KavroRoadCarCockpitTexture', car_cockpit(wheel_on_right=not right)))
        members.append(('BITMAP/KavroRoadPlaneCockpitTexture', plane_cockpit()))
        write_zip(os.path.join(packages, file), members)


if __name__ == '__main__':
    main()
