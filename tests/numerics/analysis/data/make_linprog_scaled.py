#!/usr/bin/python3
# Writes linprog_scaled.tsv: linear programs whose rows are scaled by
# 10^-8 .. 10^8 (a quarter of them with columns scaled by 10^-4 .. 10^4 as
# well), feasible, infeasible and unbounded, with the answer of scipy's
# HiGHS (Debian python3-scipy) for the same program before scaling, which
# has the same solution. Run once; the seed is fixed.
# Columns: name, m, n, A (row by row), b, f (minimised), lb, ub, status
# (0 optimal, 2 infeasible, 3 unbounded), x; lists are space-separated
# %.17g values ("-" for an empty list).
import random
from scipy.optimize import linprog

rng = random.Random(164)


def fmt(v):
    return " ".join("%.17g" % x for x in v) if v else "-"


def base_problem(kind, m, n):
    a = [[rng.uniform(-1, 1) for _ in range(n)] for _ in range(m)]
    f = [rng.uniform(-1, 1) for _ in range(n)]
    if kind == "unbounded":
        k = rng.randrange(n)
        for row in a:
            row[k] = -abs(row[k])
        f[k] = -abs(f[k]) - 0.1
        lb, ub = [0.0] * n, [float("inf")] * n
        x0 = [rng.uniform(0, 1) for _ in range(n)]
    else:
        lb = [rng.uniform(-2, 0) for _ in range(n)]
        ub = [rng.uniform(0.5, 2) for _ in range(n)]
        x0 = [rng.uniform(l, u) for l, u in zip(lb, ub)]
    b = [sum(r * x for r, x in zip(row, x0)) + rng.uniform(0, 0.5) for row in a]
    if kind == "infeasible":
        # a x <= c beside -a x <= -(c + margin): no x meets both.
        row = [rng.uniform(-1, 1) for _ in range(n)]
        c = sum(r * x for r, x in zip(row, x0))
        a += [row, [-r for r in row]]
        b += [c, -(c + rng.uniform(0.05, 0.5))]
    return a, b, f, lb, ub


def main():
    lines = []
    kinds = ["feasible"] * 24 + ["infeasible"] * 8 + ["unbounded"] * 8
    for index, kind in enumerate(kinds):
        m, n = rng.randint(3, 7), rng.randint(2, 5)
        a, b, f, lb, ub = base_problem(kind, m, n)
        ref = linprog(f, A_ub=a, b_ub=b, bounds=list(zip(lb, ub)), method="highs")
        status = ref.status
        want = {"feasible": 0, "infeasible": 2, "unbounded": 3}[kind]
        assert status == want, (kind, status)
        rows = [10 ** rng.uniform(-8, 8) for _ in a]
        cols = [10 ** rng.uniform(-4, 4) if index % 4 == 3 else 1.0 for _ in range(n)]
        # Scaled program: rows r_i a_ij c_j, r_i b_i; x = c y, so the costs
        # become f_j c_j and the bounds of y are those of x over c.
        sa = [[r * v * c for v, c in zip(row, cols)] for r, row in zip(rows, a)]
        sb = [r * v for r, v in zip(rows, b)]
        sf = [v * c for v, c in zip(f, cols)]
        slb = [l / c for l, c in zip(lb, cols)]
        sub = [u / c for u, c in zip(ub, cols)]
        x = [v / c for v, c in zip(ref.x, cols)] if status == 0 else []
        flat = [v for row in sa for v in row]
        name = "%s%d" % (kind, index)
        lines.append("\t".join([name, str(len(sa)), str(n), fmt(flat), fmt(sb), fmt(sf), fmt(slb),
                                fmt(sub), str(status), fmt(x)]))
    with open("linprog_scaled.tsv", "w") as out:
        out.write("\n".join(lines) + "\n")


main()
