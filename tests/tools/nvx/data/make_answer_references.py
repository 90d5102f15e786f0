#!/usr/bin/python3
# Writes the seeded tables of e2e_answer_references_test.cpp, each with its
# reference (Debian python3-mpmath, python3-scipy). Run once: python3
# make_answer_references.py; the seeds are fixed.
#
# moments_reference.tsv: 40 seeded samples (3 to 12 values, some skewed or
# with repeated values), skewness and kurtosis of the exact doubles from
# mpmath at 50 digits. Both are free of scale: the test multiplies each
# sample by 10^k for k from -300 to 300.
# Columns: values (%.17g, spaces), skewness, kurtosis.
#
# linprog_reference.tsv: 400 seeded linear programs min f x, A x <= b,
# lb <= x <= ub (2 to 4 variables, 2 to 6 rows; lower bounds 0 or -Inf,
# upper bounds finite or Inf) solved by scipy's HiGHS; a program is kept
# only when the same status comes for b scaled by 1 - 1e-6 and 1 + 1e-6,
# so that no case is decided by rounding.
# Columns: m, n, A (row by row), b, f, lb, ub (%.17g, spaces; inf as Inf),
# status (o optimal, u unbounded, i infeasible), the optimal value (or 0).
import random

import numpy as np
from mpmath import mp, mpf, sqrt
from scipy.optimize import linprog

mp.dps = 50


def moments(values):
    x = [mpf(v) for v in values]
    n = len(x)
    m = sum(x) / n
    m2 = sum((v - m) ** 2 for v in x) / n
    m3 = sum((v - m) ** 3 for v in x) / n
    m4 = sum((v - m) ** 4 for v in x) / n
    return m3 / sqrt(m2) ** 3, m4 / m2 ** 2


def write_moments(path):
    rng = random.Random(150)
    rows = [[0.0, 0.0, 1.0, 0.5, 3.0]]
    while len(rows) < 40:
        n = rng.randint(3, 12)
        kind = rng.randint(0, 2)
        if kind == 0:
            v = [rng.gauss(0, 1) for _ in range(n)]
        elif kind == 1:
            v = [rng.expovariate(1.0) for _ in range(n)]
        else:
            v = [float(rng.randint(0, 3)) for _ in range(n)]
        v = [float('%.6g' % t) for t in v]
        if len(set(v)) < 2:
            continue
        rows.append(v)
    with open(path, 'w') as out:
        for v in rows:
            s, k = moments(v)
            out.write('%s\t%s\t%s\n' % (' '.join(repr(t) for t in v), mp.nstr(s, 20),
                                        mp.nstr(k, 20)))


def text(v):
    return 'Inf' if v == np.inf else '-Inf' if v == -np.inf else '%.17g' % v


def status_of(f, A, b, bounds):
    r = linprog(f, A_ub=A, b_ub=b, bounds=bounds, method='highs')
    return {0: 'o', 2: 'i', 3: 'u'}.get(r.status), r


def write_linprog(path):
    rng = np.random.default_rng(150)
    kept = {'o': 0, 'u': 0, 'i': 0}
    want = {'o': 200, 'u': 100, 'i': 100}
    rows = []
    while sum(kept.values()) < 400:
        n = int(rng.integers(2, 5))
        m = int(rng.integers(2, 7))
        A = rng.standard_normal((m, n))
        f = rng.standard_normal(n)
        b = rng.uniform(0.001, 0.01, m)
        if rng.random() < 0.35:
            # Rows with negative right-hand sides: infeasible more often.
            b = b - rng.uniform(0, 0.02, m)
        lb = np.where(rng.random(n) < 0.8, 0.0, -np.inf)
        ub = np.where(rng.random(n) < 0.4, rng.uniform(0.5, 10, n), np.inf)
        bounds = list(zip(lb, ub))
        st, r = status_of(f, A, b, bounds)
        if st is None or kept[st] >= want[st]:
            continue
        if any(status_of(f, A, b * s, bounds)[0] != st for s in (1 - 1e-6, 1 + 1e-6)):
            continue
        kept[st] += 1
        value = r.fun if st == 'o' else 0.0
        cells = [str(m), str(n), ' '.join(text(v) for v in A.flatten()),
                 ' '.join(text(v) for v in b), ' '.join(text(v) for v in f),
                 ' '.join(text(v) for v in lb), ' '.join(text(v) for v in ub), st,
                 '%.17g' % value]
        rows.append('\t'.join(cells))
    with open(path, 'w') as out:
        out.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    write_moments('moments_reference.tsv')
    write_linprog('linprog_reference.tsv')
