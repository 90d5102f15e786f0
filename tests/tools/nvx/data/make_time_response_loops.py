#!/usr/bin/python3
# Writes time_response_loops.h: 100 seeded stable loops of orders 1-20 for
# the step, impulse and lsim tests, with references from their residues at
# 50 digits (mpmath, Debian python3-mpmath) of the exact double
# coefficients. Loops 0-59: distinct poles of damping 0.05 and more from
# 0.1 to 10 rad/s, zeros on either side, every fifth with an integrator,
# some biproper. Loops 60-99: flexible structures, a real pole and 1-9
# lightly damped modes (damping 0.002-0.03) from 0.3 to 30 rad/s.
# For each loop: num, den, the poles p and residues r of num/den (an
# integrator's pole left out), k0 and k1 of the part at s = 0, so that
#   step(t) = k0 + k1 t + sum(r / p e^(p t)), impulse(t) = k1 + sum(r e^(p t)),
# and `drift`: the largest change of either response, relative to its
# largest magnitude over the response's span, that a relative perturbation
# of 1e-14 of the coefficients makes (the most of four random sign
# patterns), which is what double coefficients allow for ill-conditioned
# loops; and the largest magnitudes of the step and impulse responses over
# that span. Run once: python3 make_time_response_loops.py; the seed is fixed.
import random
import sys
from mpmath import mp, mpf, mpc, polyroots, exp, fabs, re as mre

mp.dps = 50


def poly_from_roots(roots):
    c = [complex(1.0)]
    for r in roots:
        c = [a - r * b for a, b in zip(c + [0j], [0j] + c)]
    return [x.real for x in c]


def pair(w, z):
    p = complex(-z * w, w * (1 - z * z) ** 0.5)
    return [p, p.conjugate()]


def ordinary(rng, i):
    n = 1 + i % 20
    poles = []
    while len(poles) < n:
        if len(poles) + 2 <= n and rng.random() < 0.6:
            poles += pair(10 ** rng.uniform(-1, 1), rng.uniform(0.05, 1.0))
        else:
            poles.append(complex(-10 ** rng.uniform(-1, 1)))
    integrator = i % 5 == 3 and any(p.imag == 0 for p in poles)
    if integrator:
        k = max(j for j, p in enumerate(poles) if p.imag == 0)
        poles[k] = 0j
    m = rng.randint(0, n) if i % 7 else n
    zeros = []
    while len(zeros) < m:
        if len(zeros) + 2 <= m and rng.random() < 0.3:
            zeros += pair(10 ** rng.uniform(-1, 1), rng.uniform(-0.5, 1.0))
        else:
            zeros.append(complex(rng.choice([-1, 1]) * 10 ** rng.uniform(-1, 1)))
    return zeros, poles


def flexible(rng, i):
    modes = 1 + (i - 60) % 9
    w = sorted(10 ** rng.uniform(-0.5, 1.5) for _ in range(modes))
    poles = [complex(-10 ** rng.uniform(-0.5, 0.5))]
    for wk in w:
        poles += pair(wk, rng.uniform(0.002, 0.03))
    # A modal sum: g0 / (s + a) + sum b_k w_k^2 / (s^2 + 2 z w s + w^2).
    num = [0.0] * len(poles)
    terms = [(poles[0:1], 1.0)] + [(poles[1 + 2 * k:3 + 2 * k], rng.uniform(-1, 1) * w[k] ** 2)
                                   for k in range(modes)]
    terms[0] = (poles[0:1], -poles[0].real)
    for own, gain in terms:
        rest = [p for p in poles if p not in own]
        part = [gain * c for c in poly_from_roots(rest)]
        part = [0.0] * (len(num) - len(part)) + part
        num = [a + b for a, b in zip(num, part)]
    return num, poles


def loop(rng, i):
    if i < 60:
        zeros, poles = ordinary(rng, i)
        den = poly_from_roots(poles)
        num = poly_from_roots(zeros)
        g = abs(den[-1] / num[-1]) if den[-1] != 0 else abs(den[-2] / num[-1])
        num = [g * c for c in num]
    else:
        num, poles = flexible(rng, i)
        den = poly_from_roots(poles)
    while len(num) > 1 and num[0] == 0:
        num = num[1:]
    return [float(c) for c in num], [float(c) for c in den], poles


def pv(c, s):
    v = mpf(0)
    for x in c:
        v = v * s + x
    return v


def dpv(c, s):
    n = len(c) - 1
    return pv([x * (n - k) for k, x in enumerate(c[:-1])], s)


def residues(num, den):
    num = [mpf(x) for x in num]
    den = [mpf(x) for x in den]
    integ = den[-1] == 0
    d1 = den[:-1] if integ else den
    roots = polyroots(d1, maxsteps=400, extraprec=400) if len(d1) > 1 else []
    pr = []
    for p in roots:
        r = pv(num, p) / (dpv(den, p))
        pr.append((mpc(p), mpc(r)))
    if integ:
        n0, d0 = num[-1], d1[-1]
        dn = num[-2] if len(num) > 1 else mpf(0)
        dd = d1[-2] if len(d1) > 1 else mpf(0)
        k1 = n0 / d0
        k0 = (dn * d0 - n0 * dd) / d0 ** 2
    else:
        k1 = mpf(0)
        k0 = pv(num, 0) / pv(den, 0)
    return pr, k0, k1


def responses(pr, k0, k1, ts):
    step, imp = [], []
    for t in ts:
        s = k0 + k1 * t
        g = k1
        for p, r in pr:
            e = exp(p * t)
            s += mre(r / p * e)
            g += mre(r * e)
        step.append(s)
        imp.append(g)
    return step, imp


def span(poles):
    s = sum(10 / abs(p) for p in poles if abs(p) ** 2 > 1e-6)
    for p in poles:
        if p.imag > 0:
            s = max(s, 9.3 / -p.real)
    return min(s, 1e6)


def drift(num, den, pr, k0, k1, poles, rng):
    ts = [mpf(span(poles)) * k / 400 for k in range(401)]
    step, imp = responses(pr, k0, k1, ts)
    sp = max(fabs(v) for v in step)
    ip = max(fabs(v) for v in imp)
    worst = mpf(0)
    for _ in range(4):
        pn = [mpf(c) * (1 + mpf(rng.choice([-1, 1])) * mpf('1e-14')) for c in num]
        pd = [mpf(c) * (1 + mpf(rng.choice([-1, 1])) * mpf('1e-14')) for c in den]
        pd[-1] = mpf(den[-1]) * (1 + mpf('1e-14')) if den[-1] != 0 else mpf(0)
        q, a0, a1 = residues(pn, pd)
        s2, i2 = responses(q, a0, a1, ts)
        worst = max(worst, max(fabs(a - b) for a, b in zip(step, s2)) / sp,
                    max(fabs(a - b) for a, b in zip(imp, i2)) / ip)
    return worst, sp, ip


def text(x):
    return '%.17g' % float(x)


def main():
    rng = random.Random(148)
    out = ['// Generated by make_time_response_loops.py: do not edit.',
           '// num; den; poles re,im; residues re,im (same order); k0 k1 drift and\n'
           '// the peaks of the step and impulse responses over their spans.',
           '#pragma once', '', 'namespace time_response_loops {', '',
           'const char* const loops[] = {']
    for i in range(100):
        num, den, poles = loop(rng, i)
        pr, k0, k1 = residues(num, den)
        d, sp, ip = drift(num, den, pr, k0, k1, poles, rng)
        row = ' '.join(text(c) for c in num) + ';' + ' '.join(text(c) for c in den) + ';'
        row += ' '.join(text(mre(p)) + ',' + text(p.imag) for p, _ in pr) + ';'
        row += ' '.join(text(mre(r)) + ',' + text(r.imag) for _, r in pr) + ';'
        row += text(k0) + ' ' + text(k1) + ' ' + ('%.3g' % float(d))
        row += ' ' + ('%.6g' % float(sp)) + ' ' + ('%.6g' % float(ip))
        out.append('    "' + row + '",')
        print(i, len(den) - 1, '%.3g' % float(d), file=sys.stderr)
    out += ['};', '', '}  // namespace time_response_loops', '']
    open('time_response_loops.h', 'w').write('\n'.join(out))


main()
