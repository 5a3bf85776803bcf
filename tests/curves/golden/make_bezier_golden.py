#!/usr/bin/env python3
"""Arc lengths of cubic Bezier pieces by numeric integration (mpmath).

Writes bezier_golden.csv: one row per curve, the vertices' control points
(in-handle, vertex, out-handle, each x y z) separated by '|', then the plan
length (x, z) and the 3D length of the whole curve.
"""
import mpmath as mp

mp.mp.dps = 30

CURVES = {
    "single": [
        [(-20, 0, -10), (0, 0, 0), (40, 0, 0)],
        [(60, 5, 80), (100, 5, 100), (100, 5, 100)],
    ],
    "s_bend": [
        [(0, 0, 0), (0, 0, 0), (30, 1, 10)],
        [(40, 2, 30), (60, 2, 40), (80, 2, 50)],
        [(90, 4, 120), (130, 6, 110), (170, 8, 100)],
        [(180, 8, 40), (220, 3, 60), (220, 3, 60)],
    ],
}


def piece_length(p, plan):
    def speed(t):
        s = 1 - t
        w = [-3 * s * s, 3 * s * (1 - 3 * t), 3 * t * (2 - 3 * t), 3 * t * t]
        d = [sum(w[i] * mp.mpf(p[i][a]) for i in range(4)) for a in range(3)]
        return mp.sqrt(d[0] ** 2 + d[2] ** 2) if plan else mp.sqrt(d[0] ** 2 + d[1] ** 2 + d[2] ** 2)

    return mp.quad(speed, [0, 0.25, 0.5, 0.75, 1])


def curve_length(vertices, plan):
    total = mp.mpf(0)
    for k in range(len(vertices) - 1):
        p = [vertices[k][1], vertices[k][2], vertices[k + 1][0], vertices[k + 1][1]]
        total += piece_length(p, plan)
    return total


with open("bezier_golden.csv", "w") as out:
    out.write("# name,vertices,plan length,3D length\n")
    for name, vertices in CURVES.items():
        text = "|".join(" ".join(f"{c}" for point in v for c in point) for v in vertices)
        out.write(f"{name},{text},{mp.nstr(curve_length(vertices, True), 20)},"
                  f"{mp.nstr(curve_length(vertices, False), 20)}\n")
