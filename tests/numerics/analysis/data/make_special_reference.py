#!/usr/bin/python3
# Writes special_reference.tsv: reference values of the special functions and
# distributions at random points, from mpmath (Debian python3-mpmath) at 50
# digits of the exact double arguments. Run once: python3 make_special_reference.py
# Columns: function, arguments (as %.17g), value, condition (|x f'(x)/f| in
# the first argument, which sets the tolerance of the check).
import random
from mpmath import mp, mpf, gamma, beta, gammainc, betainc, loggamma, exp, log, diff

mp.dps = 50
random.seed(20261215)
rows = []


def logu(lo, hi):
    return float(10 ** random.uniform(lo, hi))


def add(name, args, f, fprime=None):
    x = [mpf(a) for a in args]
    v = f(*x)
    if v == 0 or not mp.isfinite(v) or abs(v) < mpf('1e-300') or abs(v) > mpf('1e300'):
        return
    c = abs(x[0] * (fprime(*x) if fprime else diff(lambda t: f(t, *x[1:]), x[0])) / v)
    rows.append('%s\t%s\t%s\t%s' % (name, ' '.join('%.17g' % a for a in args),
                                    mp.nstr(v, 20), mp.nstr(c, 3)))


for _ in range(300):  # gamma over its range, near the poles included
    r = random.random()
    if r < 0.3:
        x = random.choice([-1, 1]) * 1e-10 * random.random() - random.randint(1, 40)
    else:
        x = random.uniform(-60, 170) if r < 0.7 else logu(-12, 2.2)
    add('gamma', [x], lambda t: gamma(t))
for _ in range(300):
    add('beta', [logu(-3, 3), logu(-3, 3)], lambda a, b: beta(a, b),
        lambda a, b: beta(a, b) * (mp.digamma(a) - mp.digamma(a + b)))
for _ in range(300):
    a = logu(-2, 3)
    x = a * logu(-3, 0.7) if random.random() < 0.8 else logu(-20, 3)
    add('gammainc', [x, a], lambda x, a: gammainc(a, 0, x, regularized=True),
        lambda x, a: exp((a - 1) * log(x) - x - loggamma(a)))
for _ in range(300):
    a, b = logu(-2, 2.5), logu(-2, 2.5)
    x = min(max(a / (a + b) * logu(-1, 0.3), 1e-30), 0.999999)
    if random.random() < 0.2:
        x = logu(-20, -2)
    add('betainc', [x, a, b], lambda x, a, b: betainc(a, b, 0, x, regularized=True),
        lambda x, a, b: exp((a - 1) * log(x) + (b - 1) * log(1 - x) - log(beta(a, b))))

for _ in range(300):  # Student t and F distribution functions
    n = float(random.randint(1, 10 ** random.randint(1, 3)))
    t = random.choice([-1, 1]) * logu(-4, 3)
    z = mpf(n) / (n + mpf(t) ** 2)
    add('tcdf', [t, n], lambda t, n: (lambda v: v if t < 0 else 1 - v)(
        betainc(n / 2, mpf(1) / 2, 0, n / (n + t * t), regularized=True) / 2),
        lambda t, n: exp(-(n + 1) / 2 * log(1 + t * t / n) - log(mp.sqrt(n)) - log(beta(n / 2, mpf(1) / 2))))
for _ in range(300):  # gamma and beta densities
    k, x = logu(-1, 3), 0
    x = k * logu(-1, 0.5)
    add('gammapdf', [x, k], lambda x, k: exp((k - 1) * log(x) - x - loggamma(k)),
        lambda x, k: exp((k - 1) * log(x) - x - loggamma(k)) * ((k - 1) / x - 1))
open('special_reference.tsv', 'w').write('\n'.join(rows) + '\n')
