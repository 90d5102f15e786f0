#!/usr/bin/python3
# Writes tustin_reference.tsv: flexible models of orders 8 to 16 (4 to 8
# lightly damped modes, unit gain at s = 0), slow (w T from 1e-3 to 0.1) and
# fast (w T from 0.3 to 30) against their sampling period, at time scales
# from 1e-3 to 1e3, with the exact bilinear map from mpmath at 40 digits:
# the continuous model at s = (2/T)(z - 1)/(z + 1) for points z = e^(i w)
# on the unit circle between and around the modes. Run once; the seed is
# fixed.
# Columns: name, T, den (the exact doubles given to nvx), num (one
# coefficient), w of the points, then for each point the real part, the
# imaginary part and the condition of the denominator's evaluation there
# (sum |d_k s^k| / |den(s)|), which sets the tolerance.
import math
import random
from mpmath import mp, mpf, mpc, exp, fsum, polyval

mp.dps = 40
rng = random.Random(1164)


def poly_mul(p, q):
    out = [0.0] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            out[i + j] += a * b
    return out


def main():
    lines = []
    index = 0
    for scale in [1e-3, 1e-2, 1e-1, 1, 10, 100, 1000]:
        for kind in ["slow", "fast"]:
            modes = rng.randint(4, 8)
            w0 = 1 / scale
            freqs = sorted(w0 * 10 ** rng.uniform(-1, 1) for _ in range(modes))
            zetas = [rng.uniform(0.005, 0.2) for _ in range(modes)]
            den = [mpf(1)]
            for w, z in zip(freqs, zetas):
                den = poly_mul(den, [mpf(1), 2 * z * w, mpf(w) ** 2])
            den = [float(d) for d in den]
            num = den[-1]
            wt = 10 ** rng.uniform(-3, -1) if kind == "slow" else 10 ** rng.uniform(-0.5, 1.5)
            t = wt / freqs[0] if kind == "slow" else wt / freqs[-1]
            # Points at the modes' geometric midpoints, below the first and
            # above the last, mapped onto the circle: w = 2 atan(W T / 2).
            omegas = [freqs[0] / 3] + [math.sqrt(a * b) for a, b in zip(freqs, freqs[1:])]
            omegas += [freqs[-1] * 3]
            ws = [2 * math.atan(o * t / 2) for o in omegas]
            cells = []
            for w in ws:
                zz = exp(mpc(0, w))
                s = (2 / mpf(t)) * (zz - 1) / (zz + 1)
                dv = polyval([mpf(d) for d in den], s)
                g = mpf(num) / dv
                cond = fsum(abs(mpf(d)) * abs(s) ** (len(den) - 1 - k)
                            for k, d in enumerate(den)) / abs(dv)
                cells.append("%.17g %.17g %.3g" % (float(g.real), float(g.imag), float(cond)))
            name = "%s%d_n%d" % (kind, index, 2 * modes)
            index += 1
            lines.append("\t".join([name, "%.17g" % t, " ".join("%.17g" % d for d in den),
                                    "%.17g" % num, " ".join("%.17g" % w for w in ws),
                                    ";".join(cells)]))
    with open("tustin_reference.tsv", "w") as out:
        out.write("\n".join(lines) + "\n")


main()
