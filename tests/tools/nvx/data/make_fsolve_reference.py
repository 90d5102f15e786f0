#!/usr/bin/env python3
# Writes fsolve_reference.tsv: seeded systems for fsolve at every scale (name,
# g(u) in the language, start u0, the real roots one per row (or -), K >=
# ||J(root)^-1||_inf, and the least size m of the largest residual of a
# system without a root). Roots by mpmath at 40 digits.
import random, mpmath as mp
mp.mp.dps = 40
rnd = random.Random(164)
def r17(v): return float('%.6g' % v)
rows = []  # name, g source in u, u0, root or '-', K, min residual m
# 1D cubic with one real root: a (u^3 + b u - c)
for i in range(2):
    a, b, c = r17(rnd.uniform(0.5, 3)), r17(rnd.uniform(0.5, 2)), r17(rnd.uniform(-2, 2))
    g = lambda u: a * (u**3 + b*u - c)
    r = mp.findroot(lambda u: a*(u**3 + b*u - c), 0.5)
    K = 1 / abs(a*(3*r**2 + b))
    u0 = r17(float(r) + rnd.choice([-1, 1]) * rnd.uniform(0.2, 0.5))
    rows.append(('cubic%d' % i, '%r * (u^3 + %r * u - %r)' % (a, b, c), [u0], [[r]], K, 0))
# 2D: circle and line
for i in range(2):
    R, k, c = r17(rnd.uniform(1, 3)), r17(rnd.uniform(-2, 2)), r17(rnd.uniform(-0.5, 0.5))
    f = [lambda u1, u2: u1**2 + u2**2 - R**2, lambda u1, u2: u1 - k*u2 - c]
    # the root with u2 > 0
    u2g = R / mp.sqrt(1 + k*k)
    r = mp.findroot(f, (k*u2g + c, u2g))
    r2 = mp.findroot(f, (-k*u2g + c, -u2g))
    K = max(mp.mnorm(mp.matrix([[2*v[0], 2*v[1]], [1, -k]])**-1, 'inf') for v in (r, r2))
    u0 = [r17(float(r[0]) + rnd.uniform(-0.3, 0.3)), r17(float(r[1]) + rnd.uniform(-0.3, 0.3))]
    rows.append(('circle%d' % i, '[u(1)^2 + u(2)^2 - %r^2; u(1) - %r * u(2) - %r]' % (R, k, c), u0, [[r[0], r[1]], [r2[0], r2[1]]], K, 0))
# 3D: A u + q u.^2 - b, root built near a seeded point
for i in range(2):
    A = [[r17(rnd.uniform(-1, 1) + (3 if j == l else 0)) for l in range(3)] for j in range(3)]
    q = [r17(rnd.uniform(0.1, 0.5)) for _ in range(3)]
    rr = [rnd.uniform(-1, 1) for _ in range(3)]
    b = [r17(sum(A[j][l]*rr[l] for l in range(3)) + q[j]*rr[j]**3) for j in range(3)]
    f = [lambda *u, j=j: sum(A[j][l]*u[l] for l in range(3)) + q[j]*u[j]**3 - b[j] for j in range(3)]
    r = mp.findroot(f, rr)
    J = mp.matrix([[A[j][l] + (3*q[j]*r[j]**2 if j == l else 0) for l in range(3)] for j in range(3)])
    K = mp.mnorm(J**-1, 'inf')
    u0 = [r17(float(r[j]) + rnd.uniform(-0.2, 0.2)) for j in range(3)]
    As = '[' + '; '.join(' '.join(repr(v) for v in row) for row in A) + ']'
    rows.append(('cubic3d%d' % i, '%s * u + [%s] .* u.^3 - [%s]' % (As, '; '.join(map(repr, q)), '; '.join(map(repr, b))), u0, [list(r)], K, 0))
# Without roots: (u - a)^2 + m, and [u1 - a; u2 - b; (u1 - a)^2 + (u2 - b)^2 + m]
for i in range(2):
    a, m = r17(rnd.uniform(-1, 1)), r17(rnd.uniform(0.5, 2))
    rows.append(('parabola%d' % i, '(u - %r)^2 + %r' % (a, m), [r17(a + rnd.uniform(0.3, 0.8))], None, 0, m))
for i in range(2):
    a, b, m = r17(rnd.uniform(-1, 1)), r17(rnd.uniform(-1, 1)), r17(rnd.uniform(0.5, 2))
    rows.append(('bowl%d' % i, '[u(1) - %r; u(2) - %r; (u(1) - %r)^2 + (u(2) - %r)^2 + %r]' % (a, b, a, b, m),
                 [r17(a + 0.4), r17(b - 0.3)], None, 0, m))
for name, g, u0, r, K, m in rows:
    rs = '-' if r is None else '; '.join(' '.join(mp.nstr(v, 17) for v in row) for row in r)
    print('\t'.join([name, g.replace('- -', '+ '), ' '.join(map(repr, u0)), rs, mp.nstr(K, 6), repr(m)]))
