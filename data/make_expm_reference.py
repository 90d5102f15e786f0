#!/usr/bin/env python3
"""Writes data/expm_reference.txt: exp(A) of companion matrices to 60
significant digits, computed with mpmath at two working precisions that
must agree (so every printed digit is settled).

Each case is four lines:
    case <name> <bound>
    A = [...];
    X = [...];
    (blank)
A is exact in double precision (its entries are printed in the shortest
form that reads back to the same double); X is the reference exp(A). The
bound is ten times the relative forward error ||expm(A) - X||_1 / ||X||_1
of scipy.linalg.expm when scipy is installed, else the figure written
below.

Needs mpmath and scipy (Debian: python3-mpmath, python3-scipy). Run from the
repository root: python3 data/make_expm_reference.py
"""
import random

import mpmath

DIGITS = 60


def poly_from_roots(roots):
    c = [1]
    for r in roots:
        c = [a - r * b for a, b in zip(c + [0], [0] + c)]
    return c


def companion(p):
    """The companion matrix of the monic p: -p(2:end) in the first row,
    ones below the diagonal."""
    n = len(p) - 1
    a = [[0.0] * n for _ in range(n)]
    a[0] = [-float(x) for x in p[1:]]
    for i in range(1, n):
        a[i][i - 1] = 1.0
    return a


def exp_at(a, dps):
    with mpmath.workdps(dps):
        return mpmath.expm(mpmath.matrix(a))


def reference(a):
    lo, hi = exp_at(a, 150), exp_at(a, 200)
    n = len(a)
    with mpmath.workdps(200):
        for i in range(n):
            for j in range(n):
                if abs(lo[i, j] - hi[i, j]) > abs(hi[i, j]) * mpmath.mpf(10) ** (-DIGITS - 5):
                    raise SystemExit("working precision too low")
    return hi


def scipy_error(a, x):
    try:
        import numpy
        import scipy.linalg
    except ImportError:
        return None
    e = scipy.linalg.expm(numpy.array(a))
    n = len(a)
    with mpmath.workdps(100):
        diff = max(sum(abs(mpmath.mpf(e[i][j]) - x[i, j]) for i in range(n)) for j in range(n))
        size = max(sum(abs(x[i, j]) for i in range(n)) for j in range(n))
        return float(diff / size)


def literal(rows):
    return "[" + "; ".join(" ".join(rows_item for rows_item in row) for row in rows) + "]"


def main():
    rng = random.Random(20261215)
    cases = [
        ("companion_poly_1_to_10", companion(poly_from_roots(range(1, 11)))),
        # The monic polynomial of ten random roots in (-8, 2), its
        # coefficients rounded to doubles.
        ("companion_random_roots",
         companion([float(c) for c in poly_from_roots([rng.uniform(-8, 2) for _ in range(10)])])),
    ]
    out = [
        "# exp(A) of companion matrices to 60 digits (mpmath); made by",
        "# data/make_expm_reference.py. 'case <name> <bound on the relative",
        "# 1-norm forward error>', then A, then the reference X.",
        "",
    ]
    for name, a in cases:
        x = reference(a)
        err = scipy_error(a, x)
        if err is None:
            raise SystemExit("scipy is needed to record its forward error")
        bound = 10 * err
        print(f"{name}: scipy forward error {err:.3g}")
        out.append(f"case {name} {bound:.3g}")
        out.append("A = " + literal([[repr(v) for v in row] for row in a]) + ";")
        with mpmath.workdps(DIGITS):
            xs = [[mpmath.nstr(x[i, j], DIGITS, min_fixed=1, max_fixed=0)
                   for j in range(len(a))] for i in range(len(a))]
        out.append("X = " + literal(xs) + ";")
        out.append("")
    with open("data/expm_reference.txt", "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
