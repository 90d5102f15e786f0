#!/usr/bin/python3
# Writes std_reference.tsv: seeded real and complex matrices (2 to 5 rows
# and columns, elements spread over two decades, some with a large mean
# beside a small spread) with their standard deviations along dimensions 1
# and 2 (normalised by n - 1) from mpmath at 40 digits. The test scales
# each matrix by 10^-300 .. 10^300. Run once; the seed is fixed.
# Columns: rows, columns, real parts (row by row), imaginary parts ("-" for
# a real matrix), std along 1 (one per column), std along 2 (one per row).
import random
from mpmath import mp, mpf, sqrt, fsum

mp.dps = 40
rng = random.Random(7164)


def std(values):
    n = len(values)
    mean = fsum(values) / n
    return sqrt(fsum(abs(v - mean) ** 2 for v in values) / (n - 1))


def main():
    lines = []
    for case in range(24):
        rows, cols = rng.randint(2, 5), rng.randint(2, 5)
        complex_ = case % 3 == 2
        offset = 10 ** rng.uniform(0, 3) if case % 4 == 1 else 0
        re = [offset + rng.choice([-1, 1]) * 10 ** rng.uniform(-1, 1) for _ in range(rows * cols)]
        im = [rng.choice([-1, 1]) * 10 ** rng.uniform(-1, 1) for _ in range(rows * cols)] \
            if complex_ else None
        vals = [mpf(r) + (1j * mpf(i) if im else 0) for r, i in zip(re, im or [0] * len(re))]
        along1 = [std([vals[i * cols + j] for i in range(rows)]) for j in range(cols)]
        along2 = [std([vals[i * cols + j] for j in range(cols)]) for i in range(rows)]
        f = lambda v: " ".join("%.17g" % float(x) for x in v)
        lines.append("\t".join([str(rows), str(cols), f(re), f(im) if im else "-", f(along1),
                                f(along2)]))
    with open("std_reference.tsv", "w") as out:
        out.write("\n".join(lines) + "\n")


main()
