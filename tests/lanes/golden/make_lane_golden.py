#!/usr/bin/env python3
"""Golden values for lane curves, independent of the code under test.

curvature: three plan points (x, z); the circle through them has radius
abc / (4 * area), so curvature = 4 * area / (abc).
speed: on a curve of radius R with bank term e = tan(bank) and speeds below
165 km/h, v = sqrt((0.17 - 0.0032 (v - 25/3) + e) g R) squares to
v^2 + 0.0032 g R v - (0.17 + 0.0032 * 25/3 + e) g R = 0, whose positive root
is taken. Run: python3 make_lane_golden.py > lane_golden.csv
"""
import mpmath

mpmath.mp.dps = 40
g = mpmath.mpf("9.80665")

print("# curvature,x1,z1,x2,z2,x3,z3,kappa")
for pts in [((0, 0), (10, 1), (20, 0)), ((-3, 7), (4, 2), (12, 9)), ((100, 100), (130, 140), (170, 150)),
            ((0, 0), (35.355339, 14.644661), (50, 50)),
            # radius 20 km, both turns; exact in single precision
            ((0, 0), (100, 0.25), (200, 0)), ((0, 0), (100, -0.25), (200, 0))]:
    (x1, z1), (x2, z2), (x3, z3) = [tuple(mpmath.mpf(v) for v in p) for p in pts]
    a = mpmath.sqrt((x2 - x1) ** 2 + (z2 - z1) ** 2)
    b = mpmath.sqrt((x3 - x2) ** 2 + (z3 - z2) ** 2)
    c = mpmath.sqrt((x3 - x1) ** 2 + (z3 - z1) ** 2)
    area = abs((x2 - x1) * (z3 - z1) - (x3 - x1) * (z2 - z1)) / 2
    print("curvature,%s,%s,%s,%s,%s,%s,%s" % (x1, z1, x2, z2, x3, z3, mpmath.nstr(4 * area / (a * b * c), 15)))

print("# speed,R,bank,v")
for R, bank in [("50", "0"), ("20", "0"), ("200", "0"), ("50", "0.05"), ("120", "0.08")]:
    r, e = mpmath.mpf(R), mpmath.tan(mpmath.mpf(bank))
    B = mpmath.mpf("0.0032") * g * r
    C = (mpmath.mpf("0.17") + mpmath.mpf("0.0032") * mpmath.mpf(25) / 3 + e) * g * r
    v = (-B + mpmath.sqrt(B * B + 4 * C)) / 2
    print("speed,%s,%s,%s" % (R, bank, mpmath.nstr(v, 15)))
