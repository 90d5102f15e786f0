#!/usr/bin/python3
# Writes c2dm_hold_reference.tsv: seeded transfer functions of orders 1 to
# 20 (real poles and lightly to well damped pairs spread over up to four
# decades, some with one or two integrators, zeros on either side, proper
# and biproper), each sampled by zero-order and first-order hold at T from
# 0.01 to 300 time constants of its slowest, middle or fastest pole, with
# the exact sampled model from mpmath (Debian python3-mpmath) at 100
# digits, of the exact double coefficients: the partial fractions of
# num/den, each mapped exactly (r/(s - p) to r (e^pT - 1)/p / (z - e^pT) by
# the zero-order hold, r T (f z + g)/(z - e^x) with x = pT, f = (e^x - 1 -
# x)/x^2, g = (1 - e^x + x e^x)/x^2 by the first-order hold; 1/s^k to
# T^k E_k(z) / (k! (z - 1)^k), resp. T^k E_(k+1)(z) / ((k+1)! (z - 1)^k),
# E_k the Eulerian polynomials), checked against a run at 150 digits.
# Run once: python3 make_c2dm_hold_reference.py; the seed is fixed.
# Columns: name, method letter, T, num, den (as %.17g), then the points
# w (z = e^(iw)) and for each point the real part, the imaginary part and
# the condition of the sampled model's value there from its coefficients,
# sum |n_k| / |N(z)| + sum |d_k| / |D(z)| (points where that exceeds 1e11
# are left out: no double coefficients tell them), then the same three at
# z = 1 (the gain at s = 0; "-" with an integrator).
import random
from mpmath import mp, mpf, mpc, exp, expm1, fsum

EULERIAN = {1: [1], 2: [1, 1], 3: [1, 4, 1], 4: [1, 11, 11, 1]}


def poly_mul(p, q):
    out = [0] * (len(p) + len(q) - 1)
    for i, a in enumerate(p):
        for j, b in enumerate(q):
            out[i + j] += a * b
    return out


def poly_add(p, q):
    n = max(len(p), len(q))
    p = [0] * (n - len(p)) + list(p)
    q = [0] * (n - len(q)) + list(q)
    return [a + b for a, b in zip(p, q)]


def polyval(p, x):
    v = 0
    for c in p:
        v = v * x + c
    return v


def plant(rng, index):
    n = 1 + index % 20
    decades = rng.uniform(0.5, 4)
    base = 10 ** rng.uniform(-3, 3)
    integrators = 0
    if index % 7 == 3:
        integrators = 1
    elif index % 11 == 5 and n >= 2:
        integrators = 2
    poles = [0.0] * integrators
    while len(poles) < n:
        w = base * 10 ** rng.uniform(0, decades)
        if len(poles) + 2 <= n and rng.random() < 0.6:
            z = 10 ** rng.uniform(-2.5, -0.05)
            poles.append(complex(-z * w, w * (1 - z * z) ** 0.5))
            poles.append(poles[-1].conjugate())
        else:
            poles.append(-w)
    m = n if index % 4 == 0 else rng.randint(0, n - 1)
    zeros = []
    while len(zeros) < m:
        w = base * 10 ** rng.uniform(-0.5, decades + 0.5)
        if len(zeros) + 2 <= m and rng.random() < 0.3:
            z = 10 ** rng.uniform(-2, -0.05)
            zeros.append(complex(-z * w, w * (1 - z * z) ** 0.5))
            zeros.append(zeros[-1].conjugate())
        else:
            zeros.append(rng.choice([-1, 1]) * w)
    k = rng.choice([-1, 1]) * 10 ** rng.uniform(-2, 2)
    mp.dps = 50
    den = [float(mpc(c).real) for c in poly_mul_roots(poles)]
    num = [float(k * mpc(c).real) for c in poly_mul_roots(zeros)]
    # With integrators the product leaves exact zeros at the end.
    for i in range(integrators):
        den[-1 - i] = 0.0
    return num, den, integrators, [p for p in poles if p != 0]


def poly_mul_roots(roots):
    c = [mpc(1)]
    for r in roots:
        c = poly_mul(c, [mpc(1), -mpc(r)])
    return c


def polish(coeffs, starts):
    # The roots of coeffs by Newton's iteration from the poles chosen (the
    # exact roots of the rounded coefficients lie beside them); distinct.
    dp = [c * (len(coeffs) - 1 - i) for i, c in enumerate(coeffs[:-1])]
    roots = []
    for s in starts:
        x = mpc(s)
        for _ in range(200):
            step = polyval(coeffs, x) / polyval(dp, x)
            x -= step
            if abs(step) <= abs(x) * mpf(10) ** (-mp.dps + 5):
                break
        else:
            raise RuntimeError("no convergence")
        roots.append(x)
    for i in range(len(roots)):
        for j in range(i):
            assert abs(roots[i] - roots[j]) > 1e-6 * abs(roots[i])
    return roots


def partial_fractions(num, den, m, starts):
    # num/den = direct + sum r_i/(s - p_i) + sum_k c_k / s^k (k <= m).
    num = [mpf(x) for x in num]
    den = [mpf(x) for x in den]
    n = len(den) - 1
    reduced = den[:len(den) - m] if m else den
    roots = polish(reduced, starts)
    direct = num[0] / den[0] if len(num) == len(den) else mpf(0)
    dprime = [c * (n - i) for i, c in enumerate(den[:-1])]
    residues = [polyval(num, p) / polyval(dprime, p) for p in roots]
    # Taylor coefficients of num / reduced at 0 (reversed series division).
    lows = []
    if m:
        a = list(reversed(num)) + [mpf(0)] * m
        b = list(reversed(reduced))
        q = []
        for j in range(m):
            v = a[j] - fsum(q[i] * b[j - i] for i in range(j) if j - i < len(b))
            q.append(v / b[0])
        lows = [(m - j, q[j]) for j in range(m)]
    return direct, list(zip(roots, residues)), lows


def sampled(num, den, m, t, method, starts):
    # The sampled model as a function of z and its exact numerator and
    # denominator coefficients (denominator monic, from the mapped poles).
    t = mpf(t)
    direct, fracs, lows = partial_fractions(num, den, m, starts)
    lam = [exp(p * t) for p, _ in fracs] + [mpf(1)] * m
    dpoly = [mpc(1)]
    for l in lam:
        dpoly = poly_mul(dpoly, [1, -l])
    npoly = [direct * c for c in dpoly]
    for i, (p, r) in enumerate(fracs):
        x = p * t
        if method == "z":
            term = [r * expm1(x) / p]
        else:
            e = exp(x)
            term = [r * t * (expm1(x) - x) / x ** 2, r * t * (1 - e + x * e) / x ** 2]
        for j, l in enumerate(lam):
            if j != i:
                term = poly_mul(term, [1, -l])
        npoly = poly_add(npoly, term)
    for k, c in lows:
        e = k if method == "z" else k + 1
        f = 1
        for i in range(2, e + 1):
            f *= i
        term = [c * t ** k / f * x for x in EULERIAN[e]]
        for _ in range(m - k):
            term = poly_mul(term, [1, -1])
        for j, l in enumerate(lam[:len(fracs)]):
            term = poly_mul(term, [1, -l])
        npoly = poly_add(npoly, term)
    npoly = [mpc(x).real for x in npoly]
    dpoly = [mpc(x).real for x in dpoly]
    # The hold's numerator has n coefficients for a strictly proper model
    # by zero-order hold (its leading one is then exactly 0).
    if method == "z" and len(num) < len(den):
        npoly = npoly[1:]
    return npoly, dpoly


def condition(npoly, dpoly, z):
    nv = polyval(npoly, z)
    dv = polyval(dpoly, z)
    cond = fsum(abs(c) for c in npoly) / abs(nv) + fsum(abs(c) for c in dpoly) / abs(dv)
    return nv / dv, cond


def main():
    rng = random.Random(171)
    lines = []
    for index in range(40):
        num, den, m, poles = plant(rng, index)
        sizes = sorted(abs(p) for p in poles)
        refs = [sizes[0], sizes[len(sizes) // 2], sizes[-1]]
        for which, p in enumerate(refs):
            t = 10 ** rng.uniform(-2, 2.477) / p
            for method in "zf":
                mp.dps = 100
                npoly, dpoly = sampled(num, den, m, t, method, poles)
                mp.dps = 150
                check, _ = sampled(num, den, m, t, method, poles)
                big = max(abs(c) for c in check)
                assert all(abs(a - b) <= big * mpf(10) ** -40 for a, b in zip(npoly, check)), index
                mp.dps = 100
                ws = [10 ** (-4 + 4.5 * i / 9) for i in range(10)]
                ws = [w for w in ws if w < 3.14]
                cells = []
                kept = []
                for w in ws:
                    g, cond = condition(npoly, dpoly, exp(mpc(0, w)))
                    if cond <= 1e11:
                        kept.append(w)
                        cells.append("%.17g %.17g %.3g" % (float(g.real), float(g.imag), cond))
                if m == 0:
                    g, cond = condition(npoly, dpoly, mpf(1))
                    dc = "%.17g %.3g" % (float(g.real), cond) if cond <= 1e11 else "-"
                else:
                    dc = "-"
                name = "p%d_n%d_%s" % (index, len(den) - 1, "slow mid fast".split()[which])
                lines.append("\t".join([
                    name, method, "%.17g" % t, " ".join("%.17g" % c for c in num),
                    " ".join("%.17g" % c for c in den), " ".join("%.17g" % w for w in kept),
                    ";".join(cells), dc]))
    with open("c2dm_hold_reference.tsv", "w") as out:
        out.write("\n".join(lines) + "\n")


main()
