#!/usr/bin/python3
# Writes tustin_conditioned_reference.tsv: seeded state-space models of
# orders 4 to 14 whose M = I - A T/2 has condition numbers from 10 to 1e12:
# a real modal form (lightly damped pairs and real poles at |p| T from 0.01
# to 1e4, one real pole at (2/T)(1 - d) with d from 1e-1 to 1e-8), as it
# is or seen through a random similarity V (every second model), random B
# (n x 1),
# C (1 x n) and D. The reference is the exact bilinear map's response,
# which at z = e^(iw) is the continuous model's at s = (2/T)(z - 1)/(z + 1):
# C (sI - A)^-1 B + D from mpmath (Debian python3-mpmath) at 60 digits of
# the exact double matrices. Run once: python3
# make_tustin_conditioned_reference.py; the seed is fixed.
# Columns: name, n, T, A (row by row), B, C, D (as %.17g), cond(M) (2-norm,
# from mpmath's singular values), the points w, then for each point the real
# and imaginary parts of the response.
import random
from mpmath import mp, mpf, mpc, matrix, exp, lu_solve, svd_r, eye

mp.dps = 60
rng = random.Random(1717)


def modal(n, t, d):
    a = [[0.0] * n for _ in range(n)]
    i = 0
    a[0][0] = 2 / t * (1 - d)
    i = 1
    while i < n:
        w = 10 ** rng.uniform(-2, 4) / t
        if i + 2 <= n and rng.random() < 0.6:
            z = 10 ** rng.uniform(-3, -0.5)
            a[i][i] = a[i + 1][i + 1] = -z * w
            a[i][i + 1] = w
            a[i + 1][i] = -w
            i += 2
        else:
            a[i][i] = -w
            i += 1
    return a


def main():
    lines = []
    for index in range(24):
        n = 4 + index % 11
        t = 10 ** rng.uniform(-3, 1)
        d = 10 ** -(1 + 7 * (index % 12) / 11)
        lam = modal(n, t, d)
        spread = 0.8 if index % 2 else 0.0
        v = [[(1.0 if r == c else 0.0) + rng.uniform(-1, 1) * spread for c in range(n)]
             for r in range(n)]
        vm = matrix(v)
        am = vm * matrix(lam) * vm ** -1
        a = [[float(am[r, c]) for c in range(n)] for r in range(n)]
        b = [rng.uniform(-1, 1) for _ in range(n)]
        c = [rng.uniform(-1, 1) for _ in range(n)]
        dd = rng.uniform(-1, 1)
        A = matrix(a)
        M = eye(n) - A * mpf(t) / 2
        sv = svd_r(M, compute_uv=False)
        cond = max(sv) / min(sv)
        ws = [0.001, 0.03, 0.3, 1.0, 2.0, 3.0]
        cells = []
        for w in ws:
            z = exp(mpc(0, w))
            s = (2 / mpf(t)) * (z - 1) / (z + 1)
            x = lu_solve(s * eye(n) - A, matrix(b))
            g = sum(mpf(c[k]) * x[k] for k in range(n)) + dd
            cells.append("%.17g %.17g" % (float(g.real), float(g.imag)))
        lines.append("\t".join([
            "m%d_n%d" % (index, n), str(n), "%.17g" % t,
            " ".join("%.17g" % x for row in a for x in row), " ".join("%.17g" % x for x in b),
            " ".join("%.17g" % x for x in c), "%.17g" % dd, "%.3g" % cond,
            " ".join("%.17g" % w for w in ws), ";".join(cells)]))
    with open("tustin_conditioned_reference.tsv", "w") as out:
        out.write("\n".join(lines) + "\n")


main()
