#!/usr/bin/python3
# Prints the rows of the two seeded tables in e2e_quad_grids_test.cpp, from
# mpmath at 30 digits:
# - whole periods of powers and products of sines and cosines, at
#   frequencies that line up with every power-of-two grid (2^j periods on
#   [0, 1], or [0, 2^j 2 pi]) and at frequencies that line up with none;
# - (x - a)^-p and log|x - a| with the singular point at the left or the
#   right end, p up to 0.9, a anywhere in [-6, 6] (closed forms, taken on
#   the doubles that the table prints).
import random
from mpmath import mp, mpf, quad, linspace, sin, cos, log, pi, fabs, binomial, fsum
mp.dps = 30
rng = random.Random(164)
periodic = []
dyadic = [1, 2, 4, 8, 16, 32]
odd = [3, 5, 6, 7, 11, 13, 24, 45]
for i in range(48):
    lined = i % 2 == 0
    k = rng.choice(dyadic if lined else odd)
    m = rng.choice(dyadic if lined else odd)
    # Mostly even powers (integrals other than 0), some odd ones (0).
    p = rng.choice([1, 3, 5]) if i % 12 in (4, 5) else 2 * rng.randint(1, 3)
    q = rng.choice([0, 2, 4])
    kind = i % 4
    if kind in (0, 1):
        # sin(2 pi k x)^p cos(2 pi m x)^q on [0, 1]: whole periods of both.
        src = '@(x) sin(2*pi*%d*x)^%d*cos(2*pi*%d*x)^%d' % (k, p, m, q)
        # A trigonometric polynomial of degree below N: the N-point
        # trapezoidal rule over its period is exact.
        n = p * k + q * m + 1
        r = fsum(sin(2*pi*k*j/n)**p * cos(2*pi*m*j/n)**q for j in range(n)) / n
    elif kind == 2:
        # |sin(x)|^p cos(m x / n)^2 ... on [0, 2 pi n].
        n = rng.choice([1, 2, 4, 8] if lined else [3, 5, 7])
        m = rng.choice([2, 4, 8] if lined else [3, 5, 7])
        src = '@(x) abs(sin(x))^%d*cos(%d*x)^%d' % (p, m, q)
        # Period pi, analytic on [0, pi]: 2 n times the integral there.
        f = lambda x, m=m, p=p, q=q: sin(x)**p * cos(m*x)**q
        r = 2 * n * quad(f, linspace(0, pi, 2 * m + 1))
    else:
        n = rng.choice([1, 2, 4, 8] if lined else [3, 5, 7])
        m = rng.choice([2, 4, 8] if lined else [3, 5, 7])
        src = '@(x) cos(x)^%d + sin(%d*x)^2' % (2 * p, m)
        r = 2 * pi * n * (binomial(2 * p, p) / mpf(4) ** p + mpf(1) / 2)
    bsrc = '1' if kind in (0, 1) else '%d*pi' % (2 * n)
    periodic.append((src, bsrc, r))
singular = []
for i in range(48):
    p = round(rng.uniform(0.05, 0.9), 3) if i % 8 else 0.9
    a = round(rng.uniform(-6, 6), rng.choice([1, 3, 16]))
    w = round(rng.uniform(0.25, 4), 3)
    left = i % 2 == 0
    b = a + w if left else a - w
    A, B = mpf(a), mpf(b)  # the doubles the table prints
    W = fabs(B - A)
    if i % 6 < 4:
        src = '@(x) (x - %r)^-%r' % (a, p) if left else '@(x) (%r - x)^-%r' % (a, p)
        r = W ** (1 - mpf(p)) / (1 - mpf(p))
    else:
        src = '@(x) log(abs(x - %r))' % a
        r = W * log(W) - W
    lo, hi = (A, B) if left else (B, A)
    singular.append((src, float(lo), float(hi), r))
print('// periodic')
for src, bsrc, r in periodic:
    print('    {"%s", "%s", %s},' % (src, bsrc, mp.nstr(r, 20, min_fixed=-5, max_fixed=5)))
print('// singular')
for src, lo, hi, r in singular:
    print('    {"%s", %.17g, %.17g, %s},' % (src, lo, hi, mp.nstr(r, 20, min_fixed=-5, max_fixed=5)))
