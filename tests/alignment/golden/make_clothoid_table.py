#!/usr/bin/env python3
"""Golden clothoid coordinates from mpmath's Fresnel integrals.

On a clothoid of parameter A starting at the origin along +x with zero
curvature, the point at arc length L is
    x = A sqrt(pi) C(L / (A sqrt(pi))),  y = A sqrt(pi) S(L / (A sqrt(pi)))
with C, S the normalised Fresnel integrals. The tangent angle there is
tau = L^2 / (2 A^2). Run: python3 make_clothoid_table.py > clothoid_table.csv
"""
import mpmath

mpmath.mp.dps = 40

print("# A,L,tau,x,y")
for A in ("35", "100", "173.205080756887729", "600", "2500"):
    a = mpmath.mpf(A)
    for tau in ("0", "0.001", "0.1", "0.5", "1", "2", "3", "4", "5", "6", "8", "10", "12"):
        L = a * mpmath.sqrt(2 * mpmath.mpf(tau))
        k = a * mpmath.sqrt(mpmath.pi)
        x = k * mpmath.fresnelc(L / k)
        y = k * mpmath.fresnels(L / k)
        print(",".join(mpmath.nstr(v, 20, min_fixed=-30, max_fixed=30) for v in (a, L, mpmath.mpf(tau), x, y)))
