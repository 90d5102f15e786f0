#!/usr/bin/python3
# Writes linprog_equalities.tsv: linear programs that hold equations written
# as pairs of inequalities (a x <= c and -a x <= -c), some of them repeated
# or combinations of others (redundant rows), with bounds; half of them with
# rows scaled by 10^-8 .. 10^8 and columns by 10^-4 .. 10^4. A few have two
# equations that contradict each other. The reference is scipy's HiGHS
# (Debian python3-scipy) on the unscaled program with the equations given
# as equations. Run once; the seed is fixed.
# Columns: name, m, n, A (row by row), b, f (minimised), lb, ub, status
# (0 optimal, 2 infeasible), optimal f x, x; lists are space-separated
# %.17g values ("-" for an empty list).
import random
from scipy.optimize import linprog

rng = random.Random(171)


def fmt(v):
    return " ".join("%.17g" % x for x in v) if v else "-"


def dot(u, v):
    return sum(p * q for p, q in zip(u, v))


def problem(index):
    n = rng.randint(2, 6)
    lb = [rng.uniform(-2, 0) for _ in range(n)]
    ub = [rng.uniform(0.5, 2) for _ in range(n)]
    x0 = [rng.uniform(l, u) for l, u in zip(lb, ub)]
    ineq = [[rng.uniform(-1, 1) for _ in range(n)] for _ in range(rng.randint(0, 4))]
    bineq = [dot(r, x0) + rng.uniform(0, 0.5) for r in ineq]
    k = rng.randint(1, max(1, n - 1))
    eq = [[rng.uniform(-1, 1) for _ in range(n)] for _ in range(k)]
    # Redundant equations: a repeat, or a combination of two others.
    kind = index % 4
    if kind == 1:
        eq.append(list(eq[0]))
    elif kind == 2 and k >= 2:
        w = rng.uniform(-2, 2)
        eq.append([p + w * q for p, q in zip(eq[0], eq[1])])
    beq = [dot(r, x0) for r in eq]
    status = 0
    if index % 10 == 9:
        # The first equation again with another right side: infeasible.
        eq.append(list(eq[0]))
        beq.append(beq[0] + rng.uniform(0.05, 0.5))
        status = 2
    f = [rng.uniform(-1, 1) for _ in range(n)]
    return n, ineq, bineq, eq, beq, f, lb, ub, status


def main():
    lines = []
    for index in range(60):
        n, ineq, bineq, eq, beq, f, lb, ub, want = problem(index)
        ref = linprog(f, A_ub=ineq or None, b_ub=bineq or None, A_eq=eq, b_eq=beq,
                      bounds=list(zip(lb, ub)), method="highs")
        assert ref.status == want, (index, ref.status)
        # Each equation as the pair a x <= c, -a x <= -c, the pair placed
        # at a random position among the rows.
        rows, rhs = [list(r) for r in ineq], list(bineq)
        for r, c in zip(eq, beq):
            at = rng.randint(0, len(rows))
            rows[at:at] = [list(r), [-v for v in r]]
            rhs[at:at] = [c, -c]
        scaled = index % 2 == 1
        rs = [10 ** rng.uniform(-8, 8) if scaled else 1.0 for _ in rows]
        cs = [10 ** rng.uniform(-4, 4) if scaled else 1.0 for _ in range(n)]
        sa = [[r * v * c for v, c in zip(row, cs)] for r, row in zip(rs, rows)]
        sb = [r * v for r, v in zip(rs, rhs)]
        sf = [v * c for v, c in zip(f, cs)]
        slb = [l / c for l, c in zip(lb, cs)]
        sub = [u / c for u, c in zip(ub, cs)]
        x = [v / c for v, c in zip(ref.x, cs)] if want == 0 else []
        fun = "%.17g" % ref.fun if want == 0 else "nan"
        flat = [v for row in sa for v in row]
        name = "%s%d" % ("scaled" if scaled else "plain", index)
        lines.append("\t".join([name, str(len(sa)), str(n), fmt(flat), fmt(sb), fmt(sf), fmt(slb),
                                fmt(sub), str(want), fun, fmt(x)]))
    with open("linprog_equalities.tsv", "w") as out:
        out.write("\n".join(lines) + "\n")


main()
