#!/usr/bin/env python3
"""Arc lengths of Hermite curves with automatic tangents by numeric integration (mpmath).

Writes hermite_golden.csv: one row per curve, its knots (x y z, separated by
'|'), the plan length (x, z) and the 3D length. Names containing "closed"
are closed curves.
"""
import mpmath as mp

mp.mp.dps = 30

CURVES = {
    "open_three": [(0, 0, 0), (60, 4, 10), (100, 8, 70)],
    "open_five": [(0, 0, 0), (30, 1, 40), (80, 3, 50), (120, 2, 20), (160, 0, 60)],
    "closed_four": [(0, 0, 0), (80, 0, 0), (90, 5, 70), (10, 5, 60)],
}


def vec(a):
    return [mp.mpf(c) for c in a]


def auto_tangents(p, closed):
    n = len(p)
    t = []
    for i in range(n):
        prev = (i - 1) % n if closed or i > 0 else None
        nxt = (i + 1) % n if closed or i < n - 1 else None
        if prev is not None and nxt is not None:
            t.append([0.5 * (a - b) for a, b in zip(p[nxt], p[prev])])
        elif prev is not None:
            if i >= 2:
                t.append([1.5 * s - 2 * a + 0.5 * b for s, a, b in zip(p[i], p[i - 1], p[i - 2])])
            else:
                t.append([s - a for s, a in zip(p[i], p[i - 1])])
        elif nxt is not None:
            if i + 2 < n:
                t.append([2 * a - 1.5 * s - 0.5 * b for s, a, b in zip(p[i], p[i + 1], p[i + 2])])
            else:
                t.append([a - s for s, a in zip(p[i], p[i + 1])])
        else:
            t.append([0, 0, 0])
    return t


def piece_length(p0, p1, t0, t1, plan):
    def speed(t):
        w = [6 * t * t - 6 * t, -6 * t * t + 6 * t, 3 * t * t - 4 * t + 1, 3 * t * t - 2 * t]
        d = [w[0] * p0[a] + w[1] * p1[a] + w[2] * t0[a] + w[3] * t1[a] for a in range(3)]
        return mp.sqrt(d[0] ** 2 + d[2] ** 2) if plan else mp.sqrt(d[0] ** 2 + d[1] ** 2 + d[2] ** 2)

    return mp.quad(speed, [0, 0.25, 0.5, 0.75, 1])


with open("hermite_golden.csv", "w") as out:
    out.write("# name,knots,plan length,3D length\n")
    for name, knots in CURVES.items():
        closed = "closed" in name
        p = [vec(k) for k in knots]
        t = auto_tangents(p, closed)
        pairs = [(i, i + 1) for i in range(len(p) - 1)] + ([(len(p) - 1, 0)] if closed else [])
        plan = sum(piece_length(p[a], p[b], t[a], t[b], True) for a, b in pairs)
        full = sum(piece_length(p[a], p[b], t[a], t[b], False) for a, b in pairs)
        text = "|".join(" ".join(str(c) for c in k) for k in knots)
        out.write(f"{name},{text},{mp.nstr(plan, 20)},{mp.nstr(full, 20)}\n")
