#!/usr/bin/python3
# Prints the rows of the singular integrals' table in
# e2e_answer_references_test.cpp: x^-a for a from 0.05 to 0.95 with the
# singularity at either end (scaled by 1e-20 to 1e20, times exp(-x) and
# cos(x)) and log singularities at either end, from mpmath at 40 digits:
# closed forms, the incomplete gamma function and the series of cos(t) t^-a
# (mpmath's own quadrature misses 0.6 % of it at a = 0.95).
from mpmath import mp, mpf, quad, gammainc, log, exp, cos, power, nsum, factorial, inf
mp.dps = 40
rows = []
scales = ['1e-20', '1e-8', '1', '1e8', '1e20']
i = 0
for k, a in enumerate([0.05,0.15,0.25,0.35,0.45,0.5,0.55,0.6,0.65,0.7,0.74,0.75,0.8,0.85,0.9,0.95]):
    A = mpf(repr(a))
    s = scales[k % 5]
    S = mpf(s)
    rows.append(('@(x) %s*x^-%r' % (s, a), 0.0, 1.0, S / (1 - A)))
    rows.append(('@(x) %s*(-x)^-%r' % (s, a), -1.0, 0.0, S / (1 - A)))
    rows.append(('@(x) x^-%r*exp(-x)' % a, 0.0, 3.0, gammainc(1 - A, 0, 3)))
    rows.append(('@(x) cos(x)*abs(x)^-%r' % a, -2.0, 0.0, nsum(lambda k: (-1)**k * mpf(2)**(2*k + 1 - A) / (factorial(2*k) * (2*k + 1 - A)), [0, inf])))
for s in scales:
    S = mpf(s)
    rows.append(('@(x) %s*log(x)' % s, 0.0, 1.0, -S))
    rows.append(('@(x) %s*log(1 - x)' % s, 0.0, 1.0, -S))
rows.append(('@(x) log(x)*cos(x)', 0.0, 1.0, quad(lambda t: log(t) * cos(t), [0, 1])))
rows.append(('@(x) log(-x)*exp(x)', -2.0, 0.0, quad(lambda t: log(-t) * exp(t), [-2, 0])))
rows.append(('@(x) log(x)^2', 0.0, 1.0, mpf(2)))
rows.append(('@(x) log(2 - x)', 0.0, 2.0, quad(lambda t: log(2 - t), [0, 2])))
rows.append(('@(x) log(x)/sqrt(x)', 0.0, 1.0, mpf(-4)))
for f, a, b, r in rows:
    print('    {"%s", %.17g, %.17g, %s},' % (f, a, b, mp.nstr(r, 20, min_fixed=1, max_fixed=0)))
