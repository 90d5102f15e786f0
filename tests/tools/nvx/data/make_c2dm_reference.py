#!/usr/bin/python3
# Writes c2dm_reference.tsv: the discrete models that c2dm gives for 20
# seeded continuous plants (orders 1-5, real and complex poles from 0.1 to
# 10 rad/s, integrators, zeros on either side, proper and biproper), each
# sampled at T = 1e-6, 1e-5, ..., 1 by zero-order hold, first-order hold,
# Tustin and pole-zero matching, from mpmath (Debian python3-mpmath) at 80
# digits of the exact double coefficients. Run once: python3
# make_c2dm_reference.py; the seed is fixed.
# Columns: method letter, T, num, den (as %.17g), then the discrete
# numerator and denominator (20 digits), coefficients separated by spaces,
# then the roots of each in y = z - 1 (zeros, then poles; 25 digits, each
# root as re,im), which keep the digits that poles crowded at z = 1 leave.
import random
from mpmath import mp, mpf, matrix, expm, polyroots, exp, mpc, re as mre

mp.dps = 80


def poly_from_roots(roots):
    c = [1.0]
    for r in roots:
        c = [a - r * b for a, b in zip(c + [0.0], [0.0] + c)]
    return c


def plant(rng, index):
    n = rng.randint(1, 5)
    poles = []
    while len(poles) < n:
        if len(poles) + 2 <= n and rng.random() < 0.5:
            w = 10 ** rng.uniform(-1, 1)
            z = rng.uniform(0.05, 0.9)
            poles.append(complex(-z * w, w * (1 - z * z) ** 0.5))
            poles.append(poles[-1].conjugate())
        else:
            poles.append(-10 ** rng.uniform(-1, 1))
    if index % 5 == 3:
        poles[-1] = 0.0
    m = rng.randint(0, n) if index % 4 else n
    zeros = [rng.choice([-1, 1]) * 10 ** rng.uniform(-1, 1) for _ in range(m)]
    k = rng.choice([-1, 1]) * 10 ** rng.uniform(-1, 1)
    den = [c.real for c in poly_from_roots(poles)]
    num = [k * c for c in poly_from_roots(zeros)]
    return num, den


def charpoly(a):
    # Faddeev-LeVerrier: det(zI - A), highest power first.
    n = a.rows
    c = [mpf(1)]
    mk = matrix(n, n)
    for k in range(1, n + 1):
        mk = a * mk
        for i in range(n):
            mk[i, i] += c[-1]
        amk = a * mk
        c.append(-sum(amk[i, i] for i in range(n)) / k)
    return c


def companion(num, den):
    n = len(den) - 1
    a0 = mpf(den[0])
    a = matrix(n, n)
    for j in range(n):
        a[0, j] = -mpf(den[j + 1]) / a0
    for r in range(1, n):
        a[r, r - 1] = 1
    b = matrix(n, 1)
    if n:
        b[0, 0] = 1
    pad = [mpf(0)] * (n + 1 - len(num)) + [mpf(x) for x in num]
    d = pad[0] / a0
    c = matrix(1, n)
    for j in range(n):
        c[0, j] = pad[j + 1] / a0 - d * mpf(den[j + 1]) / a0
    return a, b, c, d


def ss_to_tf(ad, bd, c, d, strictly):
    n = ad.rows
    den = charpoly(ad)
    w = charpoly(ad - bd * c)
    numz = [d * den[j] + w[j] - den[j] for j in range(n + 1)]
    return (numz[1:] if strictly else numz), den


def zoh(num, den, t):
    a, b, c, d = companion(num, den)
    n = a.rows
    m = matrix(n + 1, n + 1)
    for i in range(n):
        for j in range(n):
            m[i, j] = a[i, j] * t
        m[i, n] = b[i, 0] * t
    e = expm(m)
    ad = matrix(n, n)
    bd = matrix(n, 1)
    for i in range(n):
        for j in range(n):
            ad[i, j] = e[i, j]
        bd[i, 0] = e[i, n]
    return ss_to_tf(ad, bd, c, d, len(num) < len(den))


def foh(num, den, t):
    a, b, c, d = companion(num, den)
    n = a.rows
    big = n + 2
    m = matrix(big, big)
    for i in range(n):
        for j in range(n):
            m[i, j] = a[i, j] * t
        m[i, n] = b[i, 0] * t
    m[n, n + 1] = 1
    e = expm(m)
    ad = matrix(n, n)
    g1 = matrix(n, 1)
    g2 = matrix(n, 1)
    for i in range(n):
        for j in range(n):
            ad[i, j] = e[i, j]
        g1[i, 0] = e[i, n]
        g2[i, 0] = e[i, n + 1]
    bd = g1 - g2 + ad * g2
    dd = d + (c * g2)[0, 0]
    return ss_to_tf(ad, bd, c, dd, False)


def pmul(p, q):
    r = [mpf(0)] * (len(p) + len(q) - 1)
    for i, x in enumerate(p):
        for j, y in enumerate(q):
            r[i + j] += x * y
    return r


def ppow(p, k):
    r = [mpf(1)]
    for _ in range(k):
        r = pmul(r, p)
    return r


def tustin(num, den, t):
    n = len(den) - 1
    q = 2 / mpf(t)

    def sub(p):
        deg = len(p) - 1
        out = [mpf(0)] * (n + 1)
        for k, coef in enumerate(p):
            term = pmul(ppow([q, -q], deg - k), ppow([mpf(1), mpf(1)], n - deg + k))
            term = [mpf(coef) * x for x in term]
            off = n + 1 - len(term)
            for i, x in enumerate(term):
                out[off + i] += x
        return out

    dz = sub(den)
    nz = sub(num)
    lead = dz[0]
    return [x / lead for x in nz], [x / lead for x in dz]


def without_origin(coeffs):
    # The coefficients without their exact roots at s = 0, and their count.
    c = [mpf(x) for x in coeffs]
    zeros = 0
    while len(c) > 1 and c[-1] == 0:
        c.pop()
        zeros += 1
    return c, zeros


def mapped(coeffs, t, extra):
    c, zeros = without_origin(coeffs)
    roots = polyroots(c, maxsteps=500, extraprec=200) if len(c) > 1 else []
    zs = [exp(r * t) for r in roots] + [mpf(1)] * zeros + [mpf(-1)] * extra
    prod = mpc(1)
    for z in zs:
        if z != 1:
            prod *= 1 - z
    p = [mpc(1)]
    for z in zs:
        p = [x - z * y for x, y in zip(p + [mpc(0)], [mpc(0)] + p)]
    return [mre(x) for x in p], mre(prod), zeros, c[-1]


def matched(num, den, t):
    n = len(den) - 1
    nd = len(num) - 1
    extra = n - nd - 1 if nd < n else 0
    dz, dp, poles, dlow = mapped(den, t, 0)
    nz, np_, zeros, nlow = mapped(num, t, extra)
    g = nlow / dlow
    gain = g * mpf(t) ** (poles - zeros) * dp / np_
    return [x * gain for x in nz], dz


def sroots(coeffs):
    # Roots of a continuous polynomial, its exact zeros at s = 0 included.
    c, zeros = without_origin(coeffs)
    found = polyroots(c, maxsteps=500, extraprec=200) if len(c) > 1 else []
    return list(found) + [mpf(0)] * zeros


def yroots_numeric(coeffs):
    # p(y + 1) by repeated synthetic division, then its roots (distinct).
    c = [mpf(x) for x in coeffs]
    big = max(abs(x) for x in c)
    # A leading coefficient at the rounding of 80 digits is an exact 0.
    while len(c) > 1 and abs(c[0]) <= big * mpf(10) ** -60:
        c.pop(0)
    n = len(c) - 1
    q = list(c)
    for k in range(n):
        for i in range(1, n + 1 - k):
            q[i] += q[i - 1]
    if n < 1:
        return []
    return polyroots(q, maxsteps=2000, extraprec=800)


def yroots(letter, num, den, t, nz):
    # The discrete zeros and poles in y = z - 1: poles (and the zeros of
    # the matching methods) mapped from the continuous ones, z = e^(sT)
    # or z = (1 + sT/2)/(1 - sT/2), a relative degree r giving r zeros at
    # z = -1 (r - 1 when matched); the zeros of the holds from the discrete
    # numerator.
    t = mpf(t)
    n, nd = len(den) - 1, len(num) - 1
    if letter == "t":
        f = lambda s: s * t / (1 - s * t / 2)
        extra = n - nd
    else:
        f = lambda s: mp.expm1(s * t)
        extra = n - nd - 1 if nd < n else 0
    poles = [f(s) for s in sroots(den)]
    if letter in "tm":
        zeros = [f(s) for s in sroots(num)] + [mpf(-2)] * extra
    else:
        zeros = yroots_numeric(nz)
    return zeros, poles


def fmtroots(v):
    return " ".join("%s,%s" % (mp.nstr(mpc(x).real, 25, min_fixed=1, max_fixed=0),
                                mp.nstr(mpc(x).imag, 25, min_fixed=1, max_fixed=0)) for x in v)


def fmt(v):
    return " ".join(mp.nstr(x, 20, min_fixed=1, max_fixed=0) for x in v)


def main():
    rng = random.Random(113)
    methods = {"z": zoh, "f": foh, "t": tustin, "m": matched}
    with open("c2dm_reference.tsv", "w") as out:
        for index in range(20):
            num, den = plant(rng, index)
            for e in range(-6, 1):
                t = 10.0 ** e
                for letter, fn in methods.items():
                    nz, dz = fn(num, den, mpf(t))
                    yz, yp = yroots(letter, num, den, t, nz)
                    out.write("%s\t%.17g\t%s\t%s\t%s\t%s\t%s\t%s\n" % (
                        letter, t, " ".join("%.17g" % x for x in num),
                        " ".join("%.17g" % x for x in den), fmt(nz), fmt(dz),
                        fmtroots(yz), fmtroots(yp)))


main()
