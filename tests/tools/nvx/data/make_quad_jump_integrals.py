#!/usr/bin/python3
# Prints the rows of the seeded table in e2e_quad_jumps_test.cpp: integrands
# with jumps, each with its exact integral (rational arithmetic on the
# doubles that the table prints; mpmath at 40 digits where a power or a
# square root enters), written with 20 digits.
# - floor(k x), round(k x), mod(k x, m) and c (x - floor(x)) at random k, m
#   and spans, up to about a dozen jumps;
# - two jumps almost symmetric about the centre of [a, b] or of one of its
#   halves, quarters or eighths (the pieces that a bisecting rule makes),
#   of equal or nearly equal heights, with or without a smooth part;
# - a jump beside an integrable singularity at an end: sqrt(x - a) or
#   (x - a)^-p up to the jump, and the same mirrored at the right end.
import random
from fractions import Fraction as Q
from mpmath import mp, mpf, nstr
mp.dps = 40
rng = random.Random(171)


def F(x):
    return Q(x)  # the double exactly


def G(u):
    # The integral of floor(t) from 0 to u.
    n = u.numerator // u.denominator
    return Q(n * (n - 1), 2) + n * (u - n)


def floor_integral(k, a, b):
    # floor(k x) over [a, b], k > 0.
    return (G(k * b) - G(k * a)) / k


def fmt(r):
    return nstr(mpf(r.numerator) / r.denominator if isinstance(r, Q) else r, 20,
                min_fixed=-5, max_fixed=5)


def span(jumps, k):
    # a and b for about `jumps` jumps of floor(k x).
    a = round(rng.uniform(-3, 3), rng.choice([2, 16]))
    w = round(jumps / k + rng.uniform(-0.4, 0.4) / k, rng.choice([3, 16]))
    return a, a + max(w, 0.25 / k)


rows = []
for i in range(24):
    kind = i % 4
    k = round(rng.uniform(0.3, 8), rng.choice([1, 3, 16]))
    a, b = span(rng.randint(1, 12), k)
    K, A, B = F(k), F(a), F(b)
    if kind == 0:
        src = '@(x) floor(%r*x)' % k
        r = floor_integral(K, A, B)
    elif kind == 1:
        # round(u) = floor(u + 1/2) but at the half-way points.
        src = '@(x) round(%r*x)' % k
        r = (G(K * B + Q(1, 2)) - G(K * A + Q(1, 2))) / K
    elif kind == 2:
        m = round(rng.uniform(0.5, 3), rng.choice([1, 16]))
        M = F(m)
        src = '@(x) mod(%r*x, %r)' % (k, m)
        # k x - m floor(k x / m)
        r = K * (B * B - A * A) / 2 - M * floor_integral(K / M, A, B)
    else:
        c = round(rng.uniform(-3, 3), rng.choice([1, 16]))
        C = F(c)
        a, b = span(rng.randint(1, 12), 1)
        A, B = F(a), F(b)
        src = '@(x) %r*(x - floor(x))' % c
        r = C * ((B * B - A * A) / 2 - floor_integral(Q(1), A, B))
    rows.append((src, a, b, r))

for i in range(24):
    a = round(rng.uniform(-4, 4), rng.choice([2, 16]))
    w = round(rng.uniform(0.5, 12), rng.choice([2, 16]))
    b = a + w
    A, B = F(a), F(b)
    # A piece of the bisection: level 0 to 3, any index. A plateau lies in
    # a half at most, at least 0.4 of its width across, so that the first
    # rule's nodes see it (narrower ones between the nodes are hidden peaks,
    # which no rule sees).
    shape = i % 6
    box = shape in (1, 4)
    level = i % 2 if box else i % 4
    j = rng.randrange(2 ** level)
    lo = A + (B - A) * j / 2 ** level
    hi = lo + (B - A) / 2 ** level
    c, h = (lo + hi) / 2, (hi - lo) / 2
    d = h * Q(rng.uniform(0.2 if box else 0.05, 0.95))
    skew = h * Q(10 ** rng.uniform(-7, -1.5)) * rng.choice([-1, 1])
    p1, p2 = float(c - d), float(c + d + skew)
    P1, P2 = F(p1), F(p2)
    j1 = round(rng.uniform(0.2, 5), rng.choice([1, 16]))
    j2 = j1 if i % 3 else round(j1 * (1 + rng.uniform(-1e-3, 1e-3)), 16)
    J1, J2 = F(j1), F(j2)
    if shape in (0, 3):
        src = '@(x) %r*(x > %r) + %r*(x > %r)' % (j1, p1, j2, p2)
        r = J1 * (B - P1) + J2 * (B - P2)
    elif box:
        # Up and down: a plateau, with a smooth rational part.
        src = '@(x) %r*(x > %r)*(x < %r) + x^2/4' % (j1, p1, p2)
        r = J1 * (P2 - P1) + (B ** 3 - A ** 3) / 12
    else:
        # A sawtooth whose teeth end at the two points.
        src = '@(x) %r*(x > %r) + %r*(x > %r) - x/3' % (j1, p1, j2, p2)
        r = J1 * (B - P1) + J2 * (B - P2) - (B * B - A * A) / 6
    rows.append((src, a, b, r))

for i in range(12):
    a = round(rng.uniform(-3, 3), rng.choice([2, 16]))
    w = round(rng.uniform(0.2, 4), 3)
    b = a + w
    t = round(rng.uniform(0.02, 0.98), rng.choice([2, 16]))
    left = i % 2 == 0
    A, B = mpf(a), mpf(b)
    c = float(A + (B - A) * mpf(t))  # the jump
    C = mpf(c)
    p = round(rng.uniform(0.1, 0.8), 2)
    height = round(rng.uniform(-2, 2), 1)
    if i % 4 < 2:
        if left:
            src = '@(x) sqrt(x - %r)*(x < %r) + %r' % (a, c, height)
            r = mpf(2) / 3 * (C - A) ** 1.5 + height * (B - A)
        else:
            src = '@(x) sqrt(%r - x)*(x > %r) + %r' % (b, c, height)
            r = mpf(2) / 3 * (B - C) ** 1.5 + height * (B - A)
    else:
        if left:
            src = '@(x) (x - %r)^-%r*(x < %r) + %r' % (a, p, c, height)
            r = (C - A) ** (1 - mpf(p)) / (1 - mpf(p)) + height * (B - A)
        else:
            src = '@(x) (%r - x)^-%r*(x > %r) + %r' % (b, p, c, height)
            r = (B - C) ** (1 - mpf(p)) / (1 - mpf(p)) + height * (B - A)
    rows.append((src, a, b, r))

for src, a, b, r in rows:
    print('    {"%s", %r, %r, %s},' % (src, a, b, fmt(r)))
