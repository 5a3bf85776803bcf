#!/usr/bin/env python3
"""Writes a random terrain scene and the heights an independent model expects of it.

The model splits grid cell (i, j) into triangle A = (i, j), (i+1, j+1), (i+1, j) and
triangle B = (i, j), (i, j+1), (i+1, j+1), finds the cell by truncating x / dx and z / dz
toward zero, and interpolates the corner heights with barycentric weights. A point that
neither triangle of its cell holds (possible only just below 0, where truncation still
gives cell 1) takes B when its fraction across the cell along z exceeds that along x, else A,
on the triangle's extended plane. Cells exist for 1 <= i < GridSizeX and 1 <= j < GridSizeZ;
elsewhere the height is 0.

Run from the repository root:  python3 tests/terrain/make_height_table.py
It rewrites tests/fixtures/terrain/height_grid.rd and tests/fixtures/terrain/height_table.txt.
"""
import math
import os
import random
import struct

NX, NZ = 9, 6
DX, DZ = 12.5, 7.0
SEED = 20240611

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fixtures", "terrain")


def single(v):
    """The value as the program stores it, a 32-bit float."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def main():
    rng = random.Random(SEED)
    # Heights in decimetres, as the scene keys store them.
    decimetres = {(i, j): rng.randint(-500, 3000) for i in range(1, NX + 1) for j in range(1, NZ + 1)}

    def vertex(i, j):
        return ((i - 1) * DX, single(decimetres[(i, j)] / 10), (j - 1) * DZ)

    def barycentric(tri, x, z):
        (x1, _, z1), (x2, _, z2), (x3, _, z3) = tri
        det = (z2 - z3) * (x1 - x3) + (x3 - x2) * (z1 - z3)
        l1 = ((z2 - z3) * (x - x3) + (x3 - x2) * (z - z3)) / det
        l2 = ((z3 - z1) * (x - x3) + (x1 - x3) * (z - z3)) / det
        return l1, l2, 1 - l1 - l2

    def interpolate(tri, weights):
        return sum(w * c[1] for w, c in zip(weights, tri))

    def height(x, z):
        qi, qj = math.trunc(x / DX), math.trunc(z / DZ)
        i, j = qi + 1, qj + 1
        if i < 1 or i >= NX or j < 1 or j >= NZ:
            return 0.0
        a = (vertex(i, j), vertex(i + 1, j + 1), vertex(i + 1, j))
        b = (vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1))
        for tri in (b, a):
            weights = barycentric(tri, x, z)
            if min(weights) >= -1e-12:
                return interpolate(tri, weights)
        fx, fz = x / DX - (qi + 1), z / DZ - (qj + 1)
        tri = b if fz > fx else a
        return interpolate(tri, barycentric(tri, x, z))

    width, depth = (NX - 1) * DX, (NZ - 1) * DZ
    points = []
    for _ in range(60):  # inside
        points.append((rng.uniform(0, width), rng.uniform(0, depth)))
    for _ in range(15):  # on vertical and horizontal grid lines
        points.append((rng.randint(0, NX - 2) * DX, rng.uniform(0, depth)))
        points.append((rng.uniform(0, width), rng.randint(0, NZ - 2) * DZ))
    for _ in range(15):  # on cell diagonals
        i, j, t = rng.randint(0, NX - 2), rng.randint(0, NZ - 2), rng.random()
        points.append(((i + t) * DX, (j + t) * DZ))
    for i in range(NX):  # every vertex, the last column and row (no cell) included
        for j in list(range(0, NZ, 2)) + [NZ - 1]:
            points.append((i * DX, j * DZ))
    for _ in range(10):  # just below 0, still cell 1
        points.append((-rng.uniform(0, DX * 0.999), rng.uniform(0, depth)))
        points.append((rng.uniform(0, width), -rng.uniform(0, DZ * 0.999)))
    for x, z in [(-DX, 5.0), (width, 5.0), (width + 3, 10.0), (20.0, depth), (20.0, depth + 1),
                 (-1000.0, -1000.0), (1e6, 20.0)]:  # outside
        points.append((x, z))

    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "height_grid.rd"), "w", newline="\n") as f:
        f.write('product = "KavroRoad"\nversion = "2.00.43"\nproject = ProjectClass\n')
        f.write("  terrain = TerrainClass\n")
        f.write(f"    gridDeltaX = {DX!r}\n    gridDeltaZ = {DZ!r}\n")
        f.write(f"    GridSizeX = {NX}\n    GridSizeZ = {NZ}\n")
        for i in range(1, NX + 1):
            row = ", ".join(str(decimetres[(i, j)]) for j in range(1, NZ + 1))
            f.write(f"    vertexGrid.point[{i}] = <{row}>\n")
        f.write("  end TerrainClass\nend ProjectClass\n")
    with open(os.path.join(OUT, "height_table.txt"), "w", newline="\n") as f:
        f.write("# x z height, from tests/terrain/make_height_table.py on height_grid.rd\n")
        for x, z in points:
            f.write(f"{x!r} {z!r} {height(x, z)!r}\n")


if __name__ == "__main__":
    main()
