#!/usr/bin/env python3
"""Writes the character test files: a two-frame mesh with one tag, and a player package.

Usage: tools/make_md3.py OUTDIR
Writes OUTDIR/quad.md3 and OUTDIR/player.zip. Both are ours, made by this script.

quad.md3: one surface "quad", a 1 x 1 square in the x-y plane facing +z (normals straight
up the z axis), centred on x = -1 in frame 0 and on x = +1 in frame 1; one tag "tag_torso"
at (0, 1, 0) in frame 0 and (0, -1, 0) in frame 1, unrotated.

player.zip: models/players/tester/ with lower.md3 (the square, tag "tag_torso"), upper.md3
(a smaller square, tag "tag_head"), head.md3 (a smaller square, no tag), animation.cfg, the
skins "default" (all three parts, red texture) and "half" (lower and upper only), the
texture red.tga and icon_default.tga; and one entry outside the players folder.
"""
import struct
import sys
import zipfile
from pathlib import Path


def fixed(text, size):
    data = text.encode()
    return data + b"\0" * (size - len(data))


def mesh(name, frames_points, triangles, texcoords):
    """One surface: frames_points is a list (per frame) of (x, y, z) points in model units."""
    nv = len(texcoords)
    nframes = len(frames_points)
    nskins = 1
    tri_start = 108 + 68 * nskins
    tex_start = tri_start + 12 * len(triangles)
    vert_start = tex_start + 8 * nv
    size = vert_start + 8 * nv * nframes
    out = b"IDP3" + fixed(name, 68)
    out += struct.pack("<9i", nframes, nskins, nv, len(triangles), tri_start, 108, tex_start, vert_start, size)
    out += fixed("shader", 68)
    for t in triangles:
        out += struct.pack("<3i", *t)
    for s, t in texcoords:
        out += struct.pack("<2f", s, t)
    for points in frames_points:
        for x, y, z in points:
            # Coordinates in 1/64 units; normal bytes (0, 0) point along +z.
            out += struct.pack("<3h2B", round(x * 64), round(y * 64), round(z * 64), 0, 0)
    assert len(out) == size
    return out


def md3(surfaces, tags_per_frame, nframes):
    nlinks = len(tags_per_frame[0]) if tags_per_frame else 0
    tag_start = 108 + 56 * nframes
    tag_end = tag_start + 112 * nframes * nlinks
    body = b""
    for f in range(nframes):
        body += struct.pack("<3f3f3f", -1, -1, -1, 1, 1, 1, 0, 0, 0) + fixed("frame%d" % f, 16) + struct.pack("<f", 1.5)
    for f in range(nframes):
        for name, pos in tags_per_frame[f]:
            body += fixed(name, 64) + struct.pack("<3f", *pos) + struct.pack("<9f", 1, 0, 0, 0, 1, 0, 0, 0, 1)
    data = b"".join(surfaces)
    size = tag_end + len(data)
    head = b"IDP3" + struct.pack("<i", 15) + fixed("generated", 68)
    head += struct.pack("<8i", nframes, nlinks, len(surfaces), 1, 108, tag_start, tag_end, size)
    return head + body + data


def square(cx, cy, half, z=0.0):
    return [(cx - half, cy - half, z), (cx + half, cy - half, z), (cx + half, cy + half, z), (cx - half, cy + half, z)]


SQUARE_TRIANGLES = [(0, 1, 2), (0, 2, 3)]
SQUARE_UV = [(0, 0), (1, 0), (1, 1), (0, 1)]


def quad_md3():
    surface = mesh("quad", [square(-1, 0, 0.5), square(1, 0, 0.5)], SQUARE_TRIANGLES, SQUARE_UV)
    return md3([surface], [[("tag_torso", (0, 1, 0))], [("tag_torso", (0, -1, 0))]], 2)


def tga(width, height, bgr):
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    return head + bytes(bgr) * (width * height)


# Legs standing in the player's x-z plane (z is up in these files), facing -y.
def upright(cx, cz, half):
    return [(cx - half, 0, cz - half), (cx + half, 0, cz - half), (cx + half, 0, cz + half), (cx - half, 0, cz + half)]


class Stamped:
    """Writes entries with a fixed date, so that the package is the same on every run."""

    def __init__(self, archive):
        self.archive = archive

    def writestr(self, name, data):
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        self.archive.writestr(info, data)


def player_zip(path):
    folder = "models/players/tester/"
    lower = md3([mesh("l_legs", [upright(0, 10, 10), upright(0, 10, 10)], SQUARE_TRIANGLES, SQUARE_UV)],
                [[("tag_torso", (0, 0, 20))], [("tag_torso", (0, 0, 20))]], 2)
    upper = md3([mesh("u_torso", [upright(0, 5, 5), upright(0, 5, 5)], SQUARE_TRIANGLES, SQUARE_UV)],
                [[("tag_head", (0, 0, 10))], [("tag_head", (0, 0, 10))]], 2)
    head = md3([mesh("h_head", [upright(0, 2, 2)], SQUARE_TRIANGLES, SQUARE_UV)], [[]], 1)
    cfg = ["// animation config file", "sex m", "", "headoffset 0 0 0", "footsteps normal", ""]
    rows = [(0, 1, 0, 10)] * 6 + [(0, 2, 0, 10)] * 7 + [(2, 2, 2, 10)] * 12
    names = ["BOTH_DEATH1", "BOTH_DEAD1", "BOTH_DEATH2", "BOTH_DEAD2", "BOTH_DEATH3", "BOTH_DEAD3",
             "TORSO_GESTURE", "TORSO_ATTACK", "TORSO_ATTACK2", "TORSO_DROP", "TORSO_RAISE", "TORSO_STAND",
             "TORSO_STAND2", "LEGS_WALKCR", "LEGS_WALK", "LEGS_RUN", "LEGS_BACK", "LEGS_SWIM", "LEGS_JUMP",
             "LEGS_LAND", "LEGS_JUMPB", "LEGS_LANDB", "LEGS_IDLE", "LEGS_IDLECR", "LEGS_TURN"]
    for row, name in zip(rows, names):
        cfg.append("%d\t%d\t%d\t%d\t\t// %s" % (row + (name,)))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        z = Stamped(archive)
        z.writestr(folder + "lower.md3", lower)
        z.writestr(folder + "upper.md3", upper)
        z.writestr(folder + "head.md3", head)
        z.writestr(folder + "animation.cfg", "\r\n".join(cfg) + "\r\n")
        z.writestr(folder + "lower_default.skin", "tag_torso,\r\nl_legs,models/players/tester/red.tga\r\n")
        z.writestr(folder + "upper_default.skin", "tag_head,\r\nu_torso,models/players/tester/red.tga\r\n")
        z.writestr(folder + "head_default.skin", "h_head,models/players/tester/red.tga\r\n")
        z.writestr(folder + "lower_half.skin", "l_legs,models/players/tester/red.tga\r\n")
        z.writestr(folder + "upper_half.skin", "u_torso,models/players/tester/red.tga\r\n")
        z.writestr(folder + "red.tga", tga(4, 4, (0, 0, 255)))
        z.writestr(folder + "icon_default.tga", tga(8, 8, (255, 0, 0)))
        z.writestr("readme.txt", "made by tools/make_md3.py\n")


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out.mkdir(parents=True, exist_ok=True)
    (out / "quad.md3").write_bytes(quad_md3())
    player_zip(out / "player.zip")


if __name__ == "__main__":
    main()
