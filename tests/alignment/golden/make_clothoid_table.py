#!/usr/bin/env python3
"""Golden clothoid values from mpmath, independent of the code under test.

clothoid_table.csv: on a clothoid of parameter A starting at the origin along
+x with zero curvature, the point at arc length L is
    x = A sqrt(pi) C(L / (A sqrt(pi))),  y = A sqrt(pi) S(L / (A sqrt(pi)))
with C, S the normalised Fresnel integrals. The tangent angle there is
tau = L^2 / (2 A^2). Besides a grid of angles up to 1,000 rad, the table holds
the two ends of the egg-shaped transitions below.

egg_transitions.csv: whole curves of one turning point whose transitions join
near-equal radii. The model knows nothing of clothoid coordinates: it
integrates the heading of the curve's own curvature diagram (linear along
each transition, constant along the arc) from the curve start, then meets the
two tangents. Layout: first point (0, 0), turning point (leg, 0), last point
leg further on at the deflection (positive: towards +z). Each row gives the
back and ahead tangent lengths, the curve length, an offset s from the curve
start and the plan point (x, z) at that offset; offsets beyond the curve lie
on the ahead straight.

Run: python3 make_clothoid_table.py   (writes both files beside this script)
"""
import os

import mpmath

mpmath.mp.dps = 40
HERE = os.path.dirname(os.path.abspath(__file__))
LEG = 3000


def fmt(v):
    return mpmath.nstr(v, 20, min_fixed=-30, max_fixed=30)


def clothoid(a, L):
    k = a * mpmath.sqrt(mpmath.pi)
    return k * mpmath.fresnelc(L / k), k * mpmath.fresnels(L / k)


def inv(r):
    return mpmath.mpf(0) if r == 0 else 1 / mpmath.mpf(r)


# Egg-shaped transitions: (name, shape, R0, R1, R4, Lr, deflection).
EGGS = [
    ("TC 203 to 200", "TC", 200, 203, 0, 0, 1),
    ("TC 202 to 200", "TC", 200, 202, 0, 0, 1),
    ("TC 200.1 to 200", "TC", 200, "200.1", 0, 0, 1),
    ("T 203 to 200", "T", 0, 203, 200, 0, 1),
    ("T 200 to 203 right", "T", 0, 200, 203, 0, -1),
    ("CT 200 to 202", "CT", 200, 0, 202, 30, "1.15"),
    ("TCT 201 200 201", "TCT", 200, 201, 201, 20, "1.1"),
]


def diagram(shape, R0, R1, R4, Lr, delta):
    """Pieces (length, curvature at start, curvature at end) of the curve."""
    k0, k1, k4 = inv(R0), inv(R1), inv(R4)
    d = abs(mpmath.mpf(delta))
    turn = d - (mpmath.mpf(Lr) * k0 if R0 else 0)
    if shape == "TC":
        return [(2 * turn / (k0 + k1), k1, k0), (mpmath.mpf(Lr), k0, k0)]
    if shape == "CT":
        return [(mpmath.mpf(Lr), k0, k0), (2 * turn / (k0 + k4), k0, k4)]
    if shape == "T":
        return [(2 * d / (k1 + k4), k1, k4)]
    # symmetric clothoid-arc-clothoid: both transitions share one parameter
    a = 2 * turn / ((k0**2 - k1**2) + (k0**2 - k4**2))
    return [(a * (k0 - k1), k1, k0), (mpmath.mpf(Lr), k0, k0), (a * (k0 - k4), k0, k4)]


def heading(pieces, s):
    h, start = mpmath.mpf(0), mpmath.mpf(0)
    for length, ka, kb in pieces:
        t = min(max(s - start, 0), length)
        if length > 0:
            h += ka * t + (kb - ka) * t * t / (2 * length)
        start += length
    return h


def local_point(pieces, s):
    if s == 0:
        return mpmath.mpf(0), mpmath.mpf(0)
    bounds = [mpmath.mpf(0)]
    for length, _, _ in pieces:
        bounds.append(bounds[-1] + length)
    cuts = [b for b in bounds if b < s] + [s]
    x = mpmath.quad(lambda t: mpmath.cos(heading(pieces, t)), cuts)
    y = mpmath.quad(lambda t: mpmath.sin(heading(pieces, t)), cuts)
    return x, y


def egg_params(shape, R0, R1, R4, Lr, delta):
    """(A, L) of the ends of each transition, as the curve places its clothoids."""
    k0, k1, k4 = inv(R0), inv(R1), inv(R4)
    d = abs(mpmath.mpf(delta))
    turn = d - (mpmath.mpf(Lr) * k0 if R0 else 0)
    if shape == "TC":
        a = 2 * turn / (k0**2 - k1**2)
        return [(a, a * k1), (a, a * k0)]
    if shape == "CT":
        a = 2 * turn / (k0**2 - k4**2)
        return [(a, a * k0), (a, a * k4)]
    if shape == "T":
        a = 2 * d / abs(k4**2 - k1**2)
        return [(a, a * k1), (a, a * k4)]
    a = 2 * turn / ((k0**2 - k1**2) + (k0**2 - k4**2))
    return [(a, a * k1), (a, a * k0), (a, a * k4)]


def write_clothoid_table():
    with open(os.path.join(HERE, "clothoid_table.csv"), "w") as out:
        out.write("# A,L,tau,x,y\n")
        rows = []
        for A in ("35", "100", "173.205080756887729", "600", "2500"):
            a = mpmath.mpf(A)
            for tau in ("0", "0.001", "0.1", "0.5", "1", "2", "3", "4", "5", "6", "8", "10", "12", "20",
                        "34", "50", "100", "300", "1000"):
                rows.append((a, a * mpmath.sqrt(2 * mpmath.mpf(tau))))
        for _, shape, R0, R1, R4, Lr, delta in EGGS:
            for a2, L in egg_params(shape, R0, R1, R4, Lr, delta):
                rows.append((mpmath.sqrt(a2), L))
        seen = set()
        for a, L in rows:
            if (a, L) in seen:
                continue
            seen.add((a, L))
            x, y = clothoid(a, L)
            out.write(",".join(fmt(v) for v in (a, L, L * L / (2 * a * a), x, y)) + "\n")


def write_egg_table():
    with open(os.path.join(HERE, "egg_transitions.csv"), "w") as out:
        out.write("# name,shape,R0,R1,R4,Lr,deflection,T1,T2,length,s,x,z\n")
        for name, shape, R0, R1, R4, Lr, delta in EGGS:
            pieces = diagram(shape, R0, R1, R4, Lr, delta)
            length = sum(p[0] for p in pieces)
            d = abs(mpmath.mpf(delta))
            sign = 1 if mpmath.mpf(delta) > 0 else -1
            X, Y = local_point(pieces, length)
            T1 = X - Y / mpmath.tan(d)
            T2 = Y / mpmath.sin(d)
            start = LEG - T1
            for f in ("0", "0.125", "0.25", "0.5", "0.75", "0.875", "0.999"):
                s = length * mpmath.mpf(f)
                x, y = local_point(pieces, s)
                row = (start + x, sign * y)
                out.write("%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n" % (
                    name, shape, R0, R1, R4, Lr, delta, fmt(T1), fmt(T2), fmt(length), fmt(s),
                    fmt(row[0]), fmt(row[1])))
            # 100 m along the ahead straight
            s = length + 100
            t = T2 + 100
            row = (LEG + t * mpmath.cos(d), sign * t * mpmath.sin(d))
            out.write("%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n" % (
                name, shape, R0, R1, R4, Lr, delta, fmt(T1), fmt(T2), fmt(length), fmt(s), fmt(row[0]),
                fmt(row[1])))


write_clothoid_table()
write_egg_table()
