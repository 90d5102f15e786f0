#!/usr/bin/python3
# Writes special_reference.tsv: reference values of the special functions,
# distributions and elementary functions at random points, from mpmath
# (Debian python3-mpmath) at 50 digits or more (90 for the distributions,
# as many as a complex point's spread of magnitudes needs) of the exact
# double arguments.
# Run once: python3 make_special_reference.py (about ten minutes); the seed
# is fixed, so a rerun writes the same table.
# Columns: function, arguments (as %.17g), value (20 digits), condition.
# The condition is |x f'(x)/f| in the first argument (the probability for an
# inverse: p / (x pdf(x)); for a part of a complex value (|x d/dx| +
# |y d/dy|) / |part|), which sets the tolerance of the check to 1e-13 times
# the condition where that exceeds 1; gamma below 0 and acosh below 2 take
# it in their exact reduced arguments (see gamma_condition).
# Functions: gamma, beta, gammainc (x, a), betainc (x, a, b), tcdf, gammapdf,
# acosh, nthroot (x, n), the elementary functions of a real point (sinh ...)
# and re:f, im:f for the parts of f(x + iy) (of f(x) for a real x where the
# row has one argument: im:asin), recip for 1/z, and mode:distribution for
# pdf, cdf and icdf of each distribution (point or probability first, then
# the parameters); values below 1e-300 or above 1e300 are left out, but for
# the quantiles drawn among the subnormal numbers, gamma near its poles past
# -171, and the last section's edges, which keep values down to the
# smallest normal number.
import math
import random
from mpmath import mp, mpf, gamma, beta, gammainc, betainc, loggamma, exp, log, diff

mp.dps = 50
# Another seed and output (python3 make_special_reference.py SEED PATH) draw
# fresh points for a wider search; the checked-in table uses the default.
import sys
random.seed(int(sys.argv[1]) if len(sys.argv) > 1 else 20261215)
rows = []


def logu(lo, hi):
    return float(10 ** random.uniform(lo, hi))


def add(name, args, f, fprime=None, cond=None):
    x = [mpf(a) for a in args]
    v = f(*x)
    if v == 0 or not mp.isfinite(v) or abs(v) < mpf('1e-300') or abs(v) > mpf('1e300'):
        return
    c = cond(*x) if cond else abs(x[0] * (fprime(*x) if fprime else diff(lambda t: f(t, *x[1:]), x[0])) / v)
    rows.append('%s\t%s\t%s\t%s' % (name, ' '.join('%.17g' % a for a in args),
                                    mp.nstr(v, 20), mp.nstr(c, 3)))


def gamma_condition(x):
    # Below 0, Gamma(x) = pi / (sin(pi x) Gamma(1 - x)) depends on the
    # distance g to the nearest integer and on 1 - x, both exact in doubles,
    # so the condition is taken in those: near a pole it is about 1 (in x
    # it would be 1/g and excuse any loss of the digits of g).
    if x >= 0:
        return abs(x * mp.digamma(x))
    g = x - mp.nint(x)
    return abs(g * mp.digamma(x)) + abs((1 - x) * mp.digamma(1 - x))


def acosh_condition(x):
    # Below 2, t = x - 1 is exact, so the condition is taken in t.
    return abs((x - 1 if x < 2 else x) / (mp.sqrt(x * x - 1) * mp.acosh(x)))


for _ in range(300):  # gamma over its range, near the poles included
    r = random.random()
    if r < 0.3:
        x = random.choice([-1, 1]) * 1e-10 * random.random() - random.randint(1, 40)
    else:
        x = random.uniform(-60, 170) if r < 0.7 else logu(-12, 2.2)
    add('gamma', [x], lambda t: gamma(t), cond=gamma_condition)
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

# ---- Every distribution's pdf, cdf and icdf, acosh, and the incomplete
# functions at extreme parameters. Rows are named mode:distribution and give
# the point then the parameters. Everything below works at 90 digits, since
# the large parameters' logarithms (up to 1e10) cancel 10 or more of them;
# the incomplete functions come from their continued fractions and series
# (mpmath's hypergeometric forms do not settle for parameters near 1e9), each
# tail from the side where its fraction converges.
WP = 90
TINY, EPS = mpf('1e-400'), mpf('1e-85')


def beta_fraction(x, a, b):  # I_x(a, b) / (x^a y^b / (a B(a, b))), modified Lentz
    def guard(v):
        return v if v != 0 else TINY
    c, d = mpf(1), 1 / guard(1 - (a + b) * x / (a + 1))
    h, m = d, 1
    while True:
        for aa in (m * (b - m) * x / ((a - 1 + 2 * m) * (a + 2 * m)),
                   -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 1 + 2 * m))):
            d = 1 / guard(1 + aa * d)
            c = guard(1 + aa / c)
            h *= d * c
        if abs(d * c - 1) < EPS:
            return h
        m += 1


def ibeta(x, a, b, y=None):  # (I_x(a, b), 1 - I_x(a, b)), y = 1 - x given exactly
    y = 1 - x if y is None else y
    if x <= 0 or y <= 0:
        return (mpf(0), mpf(1)) if x <= 0 else (mpf(1), mpf(0))
    pre = exp(a * log(x) + b * log(y) - (loggamma(a) + loggamma(b) - loggamma(a + b)))
    if x * (a + b + 2) < a + 1:
        v = pre * beta_fraction(x, a, b) / a
        return v, 1 - v
    v = pre * beta_fraction(y, b, a) / b
    return 1 - v, v


def igamma(a, x):  # (P(a, x), Q(a, x)): the series below a + 1, Legendre's fraction above
    if x <= 0:
        return mpf(0), mpf(1)
    pre = exp(a * log(x) - x - loggamma(a))
    if x < a + 1:
        term = s = 1 / a
        n = 1
        while abs(term) > EPS * s:
            term *= x / (a + n)
            s += term
            n += 1
        return pre * s, 1 - pre * s
    b, c, d = x + 1 - a, 1 / TINY, 1 / (x + 1 - a)
    h, i = d, 1
    while True:
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = 1 / (d if d != 0 else TINY)
        c = b + an / c
        c = c if c != 0 else TINY
        h *= d * c
        if abs(d * c - 1) < EPS:
            return 1 - pre * h, pre * h
        i += 1


def ncdf(z):
    return (mp.erfc(-z / mp.sqrt(2)) / 2, mp.erfc(z / mp.sqrt(2)) / 2)


def lognpdf_normal(z):
    return -z * z / 2 - log(mp.sqrt(2 * mp.pi))


# Each distribution: its parameter sampler, the tails (lower, upper) of its
# cdf and the logarithm of its density, as functions of (x, *params).
def t_tails(x, n):
    i, j = ibeta(n / (n + x * x), n / 2, mpf(1) / 2, x * x / (n + x * x))
    return (i / 2, 1 - i / 2) if x < 0 else (1 - i / 2, i / 2)


def f_tails(x, d1, d2):
    s = d1 * x + d2
    return ibeta(d1 * x / s, d1 / 2, d2 / 2, d2 / s)


def cauchy_tails(x, x0, g):
    z = (x - x0) / g
    lo = mp.acot(-z) / mp.pi if z < 0 else 1 - mp.acot(z) / mp.pi
    return lo, 1 - lo


def laplace_tails(x, mu, b):
    e = exp(-abs(x - mu) / b) / 2
    return (e, 1 - e) if x < mu else (1 - e, e)


def weib_tails(x, k, lam):
    t = (x / lam) ** k
    return -mp.expm1(-t), exp(-t)


def logbeta(a, b):
    return loggamma(a) + loggamma(b) - loggamma(a + b)


DIST = {
    'norm': (lambda x, m, s: ncdf((x - m) / s), lambda x, m, s: lognpdf_normal((x - m) / s) - log(s)),
    'unif': (lambda x, a, b: ((x - a) / (b - a), (b - x) / (b - a)), lambda x, a, b: -log(b - a)),
    'chi2': (lambda x, k: igamma(k / 2, x / 2),
             lambda x, k: (k / 2 - 1) * log(x / 2) - x / 2 - loggamma(k / 2) - log(2)),
    't': (t_tails, lambda x, n: -(n + 1) / 2 * log(1 + x * x / n) - log(mp.sqrt(n)) - logbeta(n / 2, mpf(1) / 2)),
    'f': (f_tails, lambda x, d1, d2: (d1 / 2) * log(d1 * x / (d1 * x + d2)) + (d2 / 2) * log(d2 / (d1 * x + d2))
          - log(x) - logbeta(d1 / 2, d2 / 2)),
    'exp': (lambda x, m: (-mp.expm1(-x / m), exp(-x / m)), lambda x, m: -x / m - log(m)),
    'beta': (lambda x, a, b: ibeta(x, a, b),
             lambda x, a, b: (a - 1) * log(x) + (b - 1) * log(1 - x) - logbeta(a, b)),
    'rayl': (lambda x, b: (-mp.expm1(-x * x / (2 * b * b)), exp(-x * x / (2 * b * b))),
             lambda x, b: log(x / (b * b)) - x * x / (2 * b * b)),
    'cauchy': (cauchy_tails, lambda x, x0, g: -log(((x - x0) / g) ** 2 + 1) - log(g * mp.pi)),
    'chi': (lambda x, k: igamma(k / 2, x * x / 2),
            lambda x, k: (k - 1) * log(x) - x * x / 2 - (k / 2 - 1) * log(2) - loggamma(k / 2)),
    'gamma': (lambda x, k, th: igamma(k, x / th),
              lambda x, k, th: (k - 1) * log(x) - x / th - loggamma(k) - k * log(th)),
    'half-normal': (lambda x, th: (mp.erf(th * x / mp.sqrt(mp.pi)), mp.erfc(th * x / mp.sqrt(mp.pi))),
                    lambda x, th: log(2 * th / mp.pi) - th * th * x * x / mp.pi),
    'laplace': (laplace_tails, lambda x, mu, b: -abs(x - mu) / b - log(2 * b)),
    'logn': (lambda x, m, s: ncdf((log(x) - m) / s),
             lambda x, m, s: lognpdf_normal((log(x) - m) / s) - log(s * x)),
    'weib': (weib_tails, lambda x, k, lam: log(k / lam) + (k - 1) * log(x / lam) - (x / lam) ** k),
}
POSITIVE = {'chi2', 'f', 'exp', 'beta', 'rayl', 'chi', 'gamma', 'half-normal', 'logn', 'weib'}


def in_range(v):
    return v != 0 and mp.isfinite(v) and mpf('1e-300') <= abs(v) <= mpf('1e300')


def put(name, args, v, c):
    rows.append('%s\t%s\t%s\t%s' % (name, ' '.join('%.17g' % a for a in args), mp.nstr(v, 20), mp.nstr(c, 3)))


def quantile(dist, p, x, params):
    # The x with cdf(x) = p for the double p, by Newton's method on the log of
    # the smaller tail from a nearby x; None when it does not settle.
    tails, logpdf = DIST[dist]
    lower = p <= mpf(1) / 2
    target = log(p if lower else 1 - p)
    for _ in range(200):
        t = tails(x, *params)[0 if lower else 1]
        if t <= 0:
            return None
        g = log(t) - target
        step = g * t / exp(logpdf(x, *params)) * (1 if lower else -1)
        if dist in POSITIVE:
            step = max(min(step / x, 2), -2)  # multiplicative, so x stays positive
            if dist == 'beta' and x * exp(-step) >= 1:
                x = (x + 1) / 2
            else:
                x = x * exp(-step)
            if abs(step) < mpf('1e-60'):
                return x
        else:
            x -= step
            if abs(step) <= mpf('1e-60') * abs(x):
                return x
    return None


def add_distribution(dist, x, params, modes='pci'):
    x = float(x)
    params = [float(q) for q in params]
    with mp.workdps(WP):
        X, P = mpf(x), [mpf(q) for q in params]
        if dist == 'beta' and not (0 < X < 1) or dist in POSITIVE and X <= 0:
            return
        tails, logpdf = DIST[dist]
        lo, up = tails(X, *P)
        lf = logpdf(X, *P)
        f = exp(lf)
        if 'p' in modes and in_range(f):
            c = abs(X * mp.diff(lambda t: logpdf(t, *P), X)) if dist != 'unif' else 0
            put('pdf:' + dist, [x] + params, f, c)
        if 'c' in modes and in_range(lo):
            put('cdf:' + dist, [x] + params, lo, abs(X * f / lo))
        if 'i' in modes and dist in ('norm', 'unif', 'chi2', 't', 'f', 'beta', 'gamma', 'logn'):
            p = float(lo) if lo <= up else 1 - float(up)
            if not 0 < p < 1 or min(lo, up) < mpf('1e-300'):
                return
            q = quantile(dist, mpf(p), X, P) if dist != 'unif' else P[0] + (P[1] - P[0]) * mpf(p)
            if q is None or not in_range(q):
                return
            f = exp(logpdf(q, *P))
            put('icdf:' + dist, [p] + params, q, abs(mpf(p) / (f * q)) if dist != 'unif' else 1)


def shape(lo, hi):
    # A shape parameter over [10^lo, 10^hi]: a quarter are integers and
    # half-integers, some of them off by a few ulps (near-integers).
    v = logu(lo, hi)
    r = random.random()
    if r < 0.25 and v >= 1:
        v = float(round(2 * v) / 2)
        if random.random() < 0.3:
            v = v * (1 + random.choice([-1, 1]) * random.randint(1, 4) * 2.0 ** -52)
    return v


def signed(lo, hi):
    return random.choice([-1, 1]) * logu(lo, hi)


def bulk(mean, sd, spread):
    # A point around a law's bulk: mean + z sd, or mean times a power of ten.
    if random.random() < 0.5:
        return mean + sd * signed(-3, spread)
    return mean * logu(-8, 1)


for _ in range(300):
    m, s = (0 if random.random() < 0.3 else signed(-2, 3)), logu(-3, 3)
    add_distribution('norm', m + s * signed(-4, 1.6), [m, s])
for _ in range(150):
    a = signed(-2, 3)
    b = a + logu(-3, 3)
    add_distribution('unif', a + (b - a) * random.random(), [a, b])
for _ in range(300):
    k = shape(-3, 9) if random.random() < 0.7 else float(random.randint(1, 30))
    add_distribution('chi2', bulk(k, (2 * k) ** 0.5, 1.6) if k > 1 else k * logu(-10, 1.5), [k])
    add_distribution('chi', bulk(k ** 0.5, 0.7, 1.5) if k > 1 else logu(-6, 0.8), [k], 'pc')
for _ in range(300):
    n = float(round(logu(0, 9.5)))
    x = signed(-8, 2) * (1 if n > 10 else logu(0, 8 / n))
    add_distribution('t', x, [n])
for _ in range(300):
    d1, d2 = shape(-3, 10), shape(-3, 10)
    w = (2 / d1 + 2 / d2) ** 0.5
    x = 1 + w * signed(-3, 1) if w < 0.3 and random.random() < 0.6 else logu(-8, 4)
    add_distribution('f', x, [d1, d2])
for _ in range(300):
    a, b = shape(-3, 9), shape(-3, 9)
    mean, sd = a / (a + b), (a * b / (a + b + 1)) ** 0.5 / (a + b)
    x = bulk(mean, sd, 1.5) if random.random() < 0.7 else (logu(-12, -0.3) if random.random() < 0.5 else 1 - logu(-12, -0.3))
    add_distribution('beta', x, [a, b])
for _ in range(300):
    k, th = shape(-3, 9), logu(-3, 3)
    add_distribution('gamma', th * (bulk(k, k ** 0.5, 1.6) if k > 1 else k * logu(-12, 1.5)), [k, th])
for _ in range(250):
    m = logu(-3, 3)
    add_distribution('exp', m * logu(-20, 2.8), [m])
    b = logu(-3, 3)
    add_distribution('rayl', b * logu(-10, 1.5), [b])
    th = logu(-3, 3)
    add_distribution('half-normal', logu(-10, 1.4) / th, [th])
    x0, g = (0 if random.random() < 0.3 else signed(-2, 3)), logu(-3, 3)
    add_distribution('cauchy', x0 + g * signed(-5, 17), [x0, g])
    mu, b = (0 if random.random() < 0.3 else signed(-2, 3)), logu(-3, 3)
    add_distribution('laplace', mu + b * signed(-5, 2.8), [mu, b])
    m, s = signed(-2, 2), logu(-2, 1)
    add_distribution('logn', float(exp(mpf(m) + mpf(s) * signed(-4, 1.5))), [m, s])
    k, lam = logu(-2, 2), logu(-3, 3)
    add_distribution('weib', lam * logu(-20, 2.8) ** (1 / k), [k, lam])

for _ in range(300):  # acosh near 1 and over the whole range
    x = 1 + logu(-16, 0) if random.random() < 0.5 else logu(0, 308)
    with mp.workdps(WP):
        add('acosh', [x], lambda t: mp.acosh(t), cond=acosh_condition)

for _ in range(300):  # the incomplete functions at extreme parameters and in the tails
    a = shape(-3, 9.5)
    x = bulk(a, a ** 0.5, 1.6) if a > 1 else a * logu(-12, 1.5)
    if x > 0:
        with mp.workdps(WP):
            add('gammainc', [x, a], lambda x, a: igamma(a, x)[0], lambda x, a: exp((a - 1) * log(x) - x - loggamma(a)))
    a, b = shape(-3, 9), shape(-3, 9)
    mean, sd = a / (a + b), (a * b / (a + b + 1)) ** 0.5 / (a + b)
    x = bulk(mean, sd, 1.5)
    if 0 < x < 1:
        with mp.workdps(WP):
            add('betainc', [x, a, b], lambda x, a, b: ibeta(x, a, b)[0],
                lambda x, a, b: exp((a - 1) * log(x) + (b - 1) * log(1 - x) - logbeta(a, b)))

for _ in range(300):  # one parameter far below 1: the tail that is not near 1
    a, b = logu(-3, 3), logu(-12, -1)
    if random.random() < 0.5:
        a, b = b, a
    x = 1 - logu(-15, -0.3) if b < a else logu(-15, -0.3)
    with mp.workdps(WP):
        add('betainc', [x, a, b], lambda x, a, b: ibeta(x, a, b)[0],
            lambda x, a, b: exp((a - 1) * log(x) + (b - 1) * log(1 - x) - logbeta(a, b)))
    k = logu(-12, -0.3)
    add_distribution('gamma', logu(-3, 0.5), [k, 1], 'ci')
    add_distribution('beta', 1 - logu(-15, -0.3), [k, logu(-3, 3)], 'ci')
    add_distribution('f', logu(-3, 0.5), [2 * k, logu(-3, 3)], 'ci')


for _ in range(100):  # both parameters large, the smaller near the larger's 2/3 power
    b = logu(5, 9.5)
    a = b ** (2 / 3) * logu(-1.5, 0.3)
    if random.random() < 0.5:
        a, b = b, a
    mean, sd = a / (a + b), (a * b / (a + b + 1)) ** 0.5 / (a + b)
    x = mean + sd * signed(-2, 1.3)
    if 0 < x < 1:
        with mp.workdps(WP):
            add('betainc', [x, a, b], lambda x, a, b: ibeta(x, a, b)[0],
                lambda x, a, b: exp((a - 1) * log(x) + (b - 1) * log(1 - x) - logbeta(a, b)))
        add_distribution('beta', x, [a, b])
    k = logu(-2, 2)
    add_distribution('weib', 5e-324 * random.randint(1, 2 ** 20), [k, logu(-1, 2)], 'c')


# Fixed points: cases once seen to fail, each with the regime it stands for.
def add_quantile(dist, p, params, start):
    with mp.workdps(WP):
        P = [mpf(q) for q in params]
        q = quantile(dist, mpf(p), mpf(start), P)
        if q is None or not in_range(q):
            return
        f = exp(DIST[dist][1](q, *P))
        put('icdf:' + dist, [p] + params, q, abs(mpf(p) / (f * q)))


add_quantile('beta', 0.5, [5000, 1e8], 4.9994e-5)  # both parameters large, one far larger
add_quantile('f', 0.342, [4.7e6, 5.9e9], 0.99974)
add_quantile('gamma', 1e-280, [11, 1], 1.7237e-25)  # a quantile far below the shape
add_quantile('t', 1e-200, [1], -3.18e199)  # a quantile near the top of the doubles
add_quantile('chi2', 1e-300, [2.5], 1e-120)
for dist, x, params in [
        ('t', -2e-5, [1e8]), ('f', 3.0757602270992285e-8, [0.0032943800664802605, 1147083621.6631439]),
        ('beta', 9.78e-17, [10.566, 265.33]), ('exp', 1e-20, [1]), ('rayl', 1e-10, [1]),
        ('weib', 1e-20, [1, 1]), ('weib', 1e-3, [0.05, 1e-2]), ('laplace', -50, [0, 1]),
        ('cauchy', -1e17, [0, 1]), ('f', 0.368097, [442739355.4, 289.47]),
        ('beta', 0.0010387, [8013.3, 7260567]), ('chi', 1364, [1791548]), ('weib', 3.5e3, [150, 3e3]),
        ('gamma', 1e-300, [0.001, 1]), ('norm', -37.5, [0, 1]), ('logn', 1e-100, [0, 10])]:
    add_distribution(dist, x, params)
add_quantile('beta', 0.50064929942256331, [661070.01257129887, 218499416.47493252], 0.003016378605235)
for dist, x, params in [('weib', 9.8813129168249309e-324, [0.049242251865273326, 2.3052775143730404]),
                        ('f', 1.0161464967069398, [1227564310.6000862, 1322024.4168123519])]:
    add_distribution(dist, x, params, 'c')
for x, a in [(1e-16, 10), (1e-8, 20), (9.9e8, 1e9), (1e-300, 1e-3)]:
    with mp.workdps(WP):
        add('gammainc', [x, a], lambda x, a: igamma(a, x)[0], lambda x, a: exp((a - 1) * log(x) - x - loggamma(a)))
for x, a, b in [(1e-12, 15, 40), (0.99974, 3438.2, 1.35e-10), (4.9994e-5, 5000, 1e8)]:
    with mp.workdps(WP):
        add('betainc', [x, a, b], lambda x, a, b: ibeta(x, a, b)[0],
            lambda x, a, b: exp((a - 1) * log(x) + (b - 1) * log(1 - x) - logbeta(a, b)))
for x in [-1.9999999999, -20.000000001, 170.5, -170.5 + 1e-9]:
    add('gamma', [x], lambda t: gamma(t), cond=gamma_condition)
for x in [1 + 2.0 ** -52, 1e308, 1 + 1e-10, 2.0 ** 1023 * 1.9999]:
    with mp.workdps(WP):
        add('acosh', [x], lambda t: mp.acosh(t), cond=acosh_condition)


# ---- The edges of the later regimes, drawn with a seed of their own so that
# the rows above keep theirs.
random.seed(int(sys.argv[1]) + 1 if len(sys.argv) > 1 else 20261216)

# The incomplete gamma function for shapes from 20 to 1e17 about x = a, where
# the uniform expansion serves (|eta| <= 1/2, and points about that edge),
# and beyond. References: mpmath's own gammainc up to 1e4; above, the
# series or the fraction at 90 digits where they settle (|eta| >= 0.3), and
# Temme's expansion (C_0 in closed form, C_1 .. C_13 as Taylor series of
# degree 80 from the recursion C_k = (C'_(k-1) + c_k / (lambda - 1)) / eta)
# at 60 digits near eta = 0, where for a > 1e4 its remainder is far below
# 1e-40; the two agree to 1e-50 where both serve.
TEMME_DEGREE, TEMME_ORDERS = 80, 14


def temme_coefficients():
    def series_mul(a, b):
        r = [mpf(0)] * TEMME_DEGREE
        for i, u in enumerate(a):
            if u:
                for j in range(TEMME_DEGREE - i):
                    r[i + j] += u * b[j]
        return r

    def series_inv(a):
        r = [1 / a[0]] + [mpf(0)] * (TEMME_DEGREE - 1)
        for n in range(1, TEMME_DEGREE):
            r[n] = -sum(a[k] * r[n - k] for k in range(1, n + 1)) / a[0]
        return r

    def series_sqrt(a):
        r = [mp.sqrt(a[0])] + [mpf(0)] * (TEMME_DEGREE - 1)
        for n in range(1, TEMME_DEGREE):
            r[n] = (a[n] - sum(r[k] * r[n - k] for k in range(1, n))) / (2 * r[0])
        return r

    with mp.workdps(100):
        # eta = mu h(mu) with eta^2/2 = mu - log(1 + mu); mu(eta) by Lagrange.
        g = [2 * mpf((-1) ** n) / (n + 2) for n in range(TEMME_DEGREE)]
        hinv = series_inv(series_sqrt(g))
        mu, power = [mpf(0)] * TEMME_DEGREE, [mpf(1)] + [mpf(0)] * (TEMME_DEGREE - 1)
        for n in range(1, TEMME_DEGREE):
            power = series_mul(power, hinv)
            mu[n] = power[n - 1] / n
        eta_over_mu = series_inv(mu[1:] + [mpf(0)])
        c = [eta_over_mu[1:] + [mpf(0)]]
        for k in range(1, TEMME_ORDERS):
            d = [c[-1][n + 1] * (n + 1) for n in range(TEMME_DEGREE - 1)] + [mpf(0)]
            c.append([d[n + 1] - d[0] * eta_over_mu[n + 1] for n in range(TEMME_DEGREE - 1)] + [mpf(0)])
    return c


TEMME = temme_coefficients()


def temme_eta(a, x):
    lam = x / a
    e = mp.sqrt(2 * (lam - 1 - log(lam)))
    return e if lam >= 1 else -e


def igamma_temme(a, x):  # (P, Q) by the expansion, for a > 1e4
    with mp.workdps(60):
        eta = temme_eta(a, x)
        mu = x / a - 1
        s = (1 / mu - 1 / eta) if abs(eta) > mpf('1e-20') else TEMME[0][0] + TEMME[0][1] * eta
        for k in range(1, TEMME_ORDERS):
            s += mp.polyval(TEMME[k][::-1], eta) / a ** k
        r = exp(-a * eta * eta / 2) / mp.sqrt(2 * mp.pi * a) * s
        return mp.erfc(-eta * mp.sqrt(a / 2)) / 2 - r, mp.erfc(eta * mp.sqrt(a / 2)) / 2 + r


def igamma_large(a, x):  # (P, Q) for any shape >= 20
    if a <= 1e4:
        with mp.workdps(50):
            p = mp.gammainc(a, 0, x, regularized=True)
            return p, 1 - p
    if abs(temme_eta(a, x)) >= 0.3:
        with mp.workdps(WP):
            return igamma(a, x)
    return igamma_temme(a, x)


def add_gammainc_large(x, a):
    with mp.workdps(WP):
        X, A = mpf(x), mpf(a)
        p, q = igamma_large(A, X)
        if not in_range(p):
            return
        put('gammainc', [x, a], p, abs(X * exp((A - 1) * log(X) - X - loggamma(A)) / p))


def x_for_eta(a, eta):  # a lambda with lambda - 1 - log(lambda) = eta^2/2 on eta's side of 1
    with mp.workdps(40):
        c = mpf(eta) ** 2 / 2
        bracket = (mpf('1e-300'), mpf(1)) if eta < 0 else (mpf(1), 3 + 4 * c)
        lam = mp.findroot(lambda l: l - 1 - log(l) - c, bracket, solver='anderson')
        return float(a * lam)


for _ in range(400):
    a = logu(math.log10(20), 17)
    r = random.random()
    eta = (random.uniform(-0.6, 0.6) if r < 0.5 else
           random.choice([-1, 1]) * random.uniform(0.45, 0.55) if r < 0.75 else random.uniform(-1.5, 1.5))
    add_gammainc_large(x_for_eta(a, eta), a)
for a in [20.0, 1e6, 1e14, 3e15, 2.0 ** 53, 1e16, 1e17]:
    for x in [a, math.nextafter(a, 0), math.nextafter(a, math.inf), a * (1 + 1e-9), a * (1 - 1e-9)]:
        add_gammainc_large(x, a)
for x, k in [(2e16, 2e16), (1e16 + 3e8, 1e16), (3e15 - 1e8, 3e15)]:
    with mp.workdps(WP):
        p, _ = igamma_large(mpf(k) / 2, mpf(x) / 2)
        lf = (mpf(k) / 2 - 1) * log(mpf(x) / 2) - mpf(x) / 2 - loggamma(mpf(k) / 2) - log(2)
        put('cdf:chi2', [x, k], p, abs(mpf(x) * exp(lf) / p))


# Elementary functions of complex arguments over |z| from 1e-300 to 1e300:
# rows re:f and im:f give each part of f(x + iy) with its condition
# (|x d/dx| + |y d/dy|) / |part|. Points: any magnitude and angle, near the
# axes, near +-1 and +-i, near the unit circle, and one part moderate with
# the other anything. acosh is ln(z + sqrt(z^2 - 1)) with the principal
# square root. Each is evaluated with the digits its parts' spread needs.
CX = {'exp': (mp.exp, mp.exp), 'expm1': (mp.expm1, mp.exp),
      'log': (mp.log, lambda z: 1 / z), 'log1p': (lambda z: mp.log(1 + z), lambda z: 1 / (1 + z)),
      'sqrt': (mp.sqrt, lambda z: 1 / (2 * mp.sqrt(z))),
      'sin': (mp.sin, mp.cos), 'cos': (mp.cos, lambda z: -mp.sin(z)), 'tan': (mp.tan, lambda z: 1 / mp.cos(z) ** 2),
      'asin': (mp.asin, lambda z: 1 / mp.sqrt(1 - z * z)), 'acos': (mp.acos, lambda z: -1 / mp.sqrt(1 - z * z)),
      'atan': (mp.atan, lambda z: 1 / (1 + z * z)),
      'sinh': (mp.sinh, mp.cosh), 'cosh': (mp.cosh, mp.sinh), 'tanh': (mp.tanh, lambda z: 1 / mp.cosh(z) ** 2),
      'asinh': (mp.asinh, lambda z: 1 / mp.sqrt(1 + z * z)),
      'acosh': (lambda z: log(z + mp.sqrt(z * z - 1)), lambda z: 1 / mp.sqrt(z * z - 1)),
      'atanh': (mp.atanh, lambda z: 1 / (1 - z * z))}


def add_complex(name, x, y):
    digits = 60 + 1.2 * sum(abs(math.log10(abs(v))) for v in (x, y) if v != 0)
    with mp.workdps(int(digits)):
        z = mp.mpc(x, y)
        f, d = CX[name]
        w = f(z)
        if not (mp.isfinite(w.real) and mp.isfinite(w.imag)):
            return
        g = d(z)
        for part, v, dx, dy in (('re', w.real, g.real, -g.imag), ('im', w.imag, g.imag, g.real)):
            if in_range(v):
                put(part + ':' + name, [x, y], v, (abs(x * dx) + abs(y * dy)) / abs(v))


def complex_point():
    r = random.random()
    if r < 0.4:  # any magnitude and angle
        m, t = logu(-300, 300), random.uniform(-math.pi, math.pi)
        return m * math.cos(t), m * math.sin(t)
    if r < 0.55:  # near an axis
        m = logu(-300, 300)
        t = random.choice([0, math.pi / 2, math.pi, -math.pi / 2]) + signed(-17, -1)
        return m * math.cos(t), m * math.sin(t)
    if r < 0.7:  # near +-1 and +-i
        c = random.choice([(1, 0), (-1, 0), (0, 1), (0, -1)])
        d, t = logu(-16, -1), random.uniform(-math.pi, math.pi)
        return c[0] + d * math.cos(t), c[1] + d * math.sin(t)
    if r < 0.8:  # near the unit circle
        t, s = random.uniform(-math.pi, math.pi), 1 + signed(-16, -2)
        return s * math.cos(t), s * math.sin(t)
    x, y = signed(-3, 2.5), signed(-300, 2.5)  # one part moderate, the other anything
    return (x, y) if random.random() < 0.5 else (y, x)


for name in CX:
    for _ in range(70):
        x, y = complex_point()
        if x != 0 and y != 0:
            add_complex(name, x, y)
for name, x, y in [('expm1', 0, 4), ('expm1', 1e-10, 10), ('expm1', -1e-20, 7), ('sin', 0, 1e-20), ('tan', 0, 1e-20),
                   ('asin', 0, 1e-20), ('atan', 0, 1e-20), ('sinh', 1e-20, 1e-20), ('tanh', 1e-20, 1e-20),
                   ('asinh', 1e-20, 1e-20), ('atanh', 1e-20, 1e-20), ('sin', 1e-300, 700), ('cosh', 710.3, 1e-3),
                   ('exp', 709.9, 1.5707963267948966), ('log1p', -1e-20, 1e-10), ('sqrt', 1e-310, 3e-310)]:
    add_complex(name, x, y)


# Real elementary functions of tiny and huge arguments: sinh, tanh and csch
# keep their digits from 1e-300 to 1e-5; cosh and sinh hold to 710.47.
REAL = {'sinh': (mp.sinh, mp.cosh), 'cosh': (mp.cosh, mp.sinh), 'tanh': (mp.tanh, lambda t: 1 / mp.cosh(t) ** 2),
        'csch': (lambda t: 1 / mp.sinh(t), lambda t: -mp.cosh(t) / mp.sinh(t) ** 2)}
for name in REAL:
    for _ in range(25):
        x = signed(-300, -5) if random.random() < 0.6 else random.choice([-1, 1]) * random.uniform(1, 710.47)
        with mp.workdps(60):
            f, d = REAL[name]
            v = f(mpf(x))
            if in_range(v):
                put(name, [x], v, abs(x * d(mpf(x)) / v))


# nthroot over 1e-300 .. 1e300, odd roots of negative numbers included.
for _ in range(150):
    n = float(random.choice([2, 3, 4, 5, 7, 9, 17, -3, 2.5, 1.5]))
    x = logu(-300, 300) * (-1 if n in (3, 5, 7, 9, 17, -3) and random.random() < 0.3 else 1)
    with mp.workdps(60):
        v = abs(mpf(x)) ** (1 / mpf(n)) * (-1 if x < 0 else 1)
        put('nthroot', [x, n], v, abs(1 / mpf(n)))


# Gamma where Gamma(1 - x) overflows, down to the normal numbers' end (near
# the poles from -171 to -174).
for x in [-170.9999999, -171.0000001, -172.00000001] + \
        [-random.randint(171, 174) + signed(-12, -4) for _ in range(40)]:
    v = gamma(mpf(x))
    if abs(v) > mpf(2) ** -1022:
        put('gamma', [x], v, gamma_condition(mpf(x)))


# Distribution edges: Weibull densities at subnormal and tiny points,
# Rayleigh laws at scales near the ends of the doubles.
for _ in range(60):
    k, lam = logu(-1, 1), logu(-3, 3)
    x = 5e-324 * random.randint(1, 2 ** 52) if random.random() < 0.5 else logu(-307, -250)
    add_distribution('weib', x, [k, lam], 'p')
for _ in range(60):
    b = logu(150, 300) if random.random() < 0.5 else logu(-300, -150)
    add_distribution('rayl', b * logu(-3, 1.3), [b], 'pc')


# Quantiles among the subnormal numbers: every inverse with a quantile drawn
# there (log-uniform from 1e-323 to 2e-308) and shapes in [0.3, 3] (gamma,
# chi2, beta, F), a lognormal of large sigma and the uniform law on [0, 1];
# the probability is that quantile's lower tail, and the quantile of that
# double probability is found again by Newton's method at 90 digits.
def subnormal_quantile(dist, q, params):
    with mp.workdps(WP):
        P = [mpf(v) for v in params]
        p = float(DIST[dist][0](mpf(q), *P)[0])
        if not 1e-323 < p < 1e-100:
            return
        x = quantile(dist, mpf(p), mpf(q), P)
        if x is None or not (mpf(2) ** -1075 < x < mpf(2) ** -1022):
            return
        f = exp(DIST[dist][1](x, *P))
        put('icdf:' + dist, [p] + params, x, abs(mpf(p) / (f * x)))


for _ in range(40):
    q = logu(-323, math.log10(2.2e-308))
    subnormal_quantile('gamma', q, [random.uniform(0.3, 3), logu(-1, 1)])
    subnormal_quantile('chi2', q, [random.uniform(0.6, 6)])
    subnormal_quantile('beta', q, [random.uniform(0.3, 3), random.uniform(0.3, 3)])
    subnormal_quantile('f', q, [random.uniform(0.6, 6), random.uniform(0.6, 6)])
    subnormal_quantile('logn', q, [0, random.uniform(20, 40)])
    subnormal_quantile('unif', q, [0, 1])
a, th = 0.5211711807273549, 0.8078560242187771
with mp.workdps(WP):
    x = quantile('gamma', mpf(2.949013689437667e-165), mpf(1.3e-316), [mpf(a), mpf(th)])
    put('icdf:gamma', [2.949013689437667e-165, a, th], x, abs(mpf(2.949013689437667e-165) / (exp(DIST['gamma'][1](x, a, th)) * x)))

# ---- The edges of the fourth round, with a seed of their own again.
random.seed(int(sys.argv[1]) + 2 if len(sys.argv) > 1 else 20261217)


# Densities and distribution functions near 0: x log-uniform from the
# smallest subnormal to 1e-100, shapes in [0.3, 5], scales about 1. Values
# down to the smallest normal number are kept; conditions are taken in
# log x (an absolute step in x would leave the domain).
def normal_value(v):
    return v != 0 and mp.isfinite(v) and mpf(2) ** -1022 <= abs(v) <= mpf('1e300')


def add_near_zero(dist, x, params):
    with mp.workdps(WP):
        X, P = mpf(x), [mpf(q) for q in params]
        tails, logpdf = DIST[dist]
        f = exp(logpdf(X, *P))
        if normal_value(f):
            c = abs(mp.diff(lambda u: logpdf(X * exp(u), *P), 0))
            put('pdf:' + dist, [x] + params, f, c)
        lo = tails(X, *P)[0]
        if normal_value(lo) and lo < mpf(1) / 2:
            put('cdf:' + dist, [x] + params, lo, abs(X * f / lo))


NEAR_ZERO = {
    'norm': lambda: [signed(-1, 1), logu(-1, 1)], 'unif': lambda: [0, logu(-1, 1)],
    'chi2': lambda: [2 * random.uniform(0.3, 5)], 't': lambda: [float(random.randint(1, 5))],
    'f': lambda: [2 * random.uniform(0.3, 5), 2 * random.uniform(0.3, 5)], 'exp': lambda: [logu(-1, 1)],
    'beta': lambda: [random.uniform(0.3, 5), random.uniform(0.3, 5)], 'rayl': lambda: [logu(-1, 1)],
    'cauchy': lambda: [signed(-1, 1), logu(-1, 1)], 'chi': lambda: [random.uniform(0.3, 5)],
    'gamma': lambda: [random.uniform(0.3, 5), logu(-1, 1)], 'half-normal': lambda: [logu(-1, 1)],
    'laplace': lambda: [signed(-1, 1), logu(-1, 1)], 'logn': lambda: [-random.uniform(0, 700), logu(0, 2)],
    'weib': lambda: [random.uniform(0.3, 5), logu(-1, 1)],
}
for dist, draw in NEAR_ZERO.items():
    for _ in range(40):
        x = 5e-324 * random.randint(1, 2 ** 52) if random.random() < 0.25 else logu(-323.3, -100)
        add_near_zero(dist, x, draw())
for dist, x, params in [('chi', 1e-200, [1]), ('chi', 1e-200, [0.5]), ('gamma', 1e-250, [1.5, 1]),
                        ('beta', 1e-200, [2, 3]), ('chi2', 1e-300, [2.5]), ('f', 1e-200, [4, 5])]:
    add_near_zero(dist, x, params)


# Elementary functions at the ends of the range: expm1 from 700 to its
# overflow; the reciprocal and sec, csc, sech, csch of points with a part
# beyond 700 (values down to the smallest normal number); log, log2 and
# log10 within 1e-12 .. 1e-4 of the unit circle; the real inverse
# functions at 1e+-250 .. 1e+-308 and among the subnormal numbers, by the
# real-element rules (asin(x) = pi/2 - i acosh(x) beyond 1, acos(x) =
# i acosh(x); acosh(x) = -acosh(-x) + i pi below -1 and i acos(x) on
# [-1, 1); atanh(x) = atanh(1/x) + i pi/2 beyond 1; a reciprocal form of
# 1/x exactly). Rows re:f and im:f of one argument are the parts for a real
# argument.
def put_parts(name, args, w, dw, x, y):
    for part, v, dx, dy in (('re', w.real, dw.real, -dw.imag), ('im', w.imag, dw.imag, dw.real)):
        if normal_value(v):
            put(part + ':' + name, args, v, (abs(x * dx) + abs(y * dy)) / abs(v))


for _ in range(60):
    x = random.uniform(700, 709.78)
    with mp.workdps(60):
        put('expm1', [x], mp.expm1(mpf(x)), abs(mpf(x) * mp.exp(mpf(x)) / mp.expm1(mpf(x))))
CX_EDGE = {'recip': (lambda z: 1 / z, lambda z: -1 / (z * z)),
           'sec': (lambda z: 1 / mp.cos(z), lambda z: mp.sin(z) / mp.cos(z) ** 2),
           'csc': (lambda z: 1 / mp.sin(z), lambda z: -mp.cos(z) / mp.sin(z) ** 2),
           'sech': (lambda z: 1 / mp.cosh(z), lambda z: -mp.sinh(z) / mp.cosh(z) ** 2),
           'csch': (lambda z: 1 / mp.sinh(z), lambda z: -mp.cosh(z) / mp.sinh(z) ** 2),
           'log': (mp.log, lambda z: 1 / z), 'log2': (lambda z: mp.log(z) / mp.log(2), lambda z: 1 / (z * mp.log(2))),
           'log10': (lambda z: mp.log(z) / mp.log(10), lambda z: 1 / (z * mp.log(10)))}


def add_complex_edge(name, x, y):
    digits = 60 + 1.2 * sum(abs(math.log10(abs(v))) for v in (x, y) if v != 0)
    with mp.workdps(int(digits)):
        z = mp.mpc(x, y)
        f, d = CX_EDGE[name]
        put_parts(name, [x, y], f(z), d(z), mpf(x), mpf(y))


for _ in range(60):
    big, other = random.choice([-1, 1]) * logu(math.log10(700), 300), signed(-300, 300)
    add_complex_edge('recip', *((big, other) if random.random() < 0.5 else (other, big)))
    add_complex_edge('recip', signed(2.85, 300), signed(2.85, 300))
for name in ('sec', 'csc', 'sech', 'csch'):
    for _ in range(50):
        big, other = random.choice([-1, 1]) * random.uniform(700, 708.3), signed(-3, 1)
        add_complex_edge(name, *((other, big) if name in ('sec', 'csc') else (big, other)))
for name in ('log', 'log2', 'log10'):
    for _ in range(60):
        t, s = random.uniform(-math.pi, math.pi), 1 + signed(-12, -4)
        add_complex_edge(name, s * math.cos(t), s * math.sin(t))
for name, x, y in [('log', 1, 1e-10), ('log', 1.000000007825434, -5.775197989512062e-09),
                   ('recip', 1e300, 1e300), ('sec', 1, 705), ('csch', 705, 1)]:
    add_complex_edge(name, x, y)


def real_inverse(name, x):
    # f(x) of a real x as the real-element rules give it (see above).
    def asin(t):
        if abs(t) <= 1:
            return mp.mpc(mp.asin(t))
        a = mp.acosh(abs(t))
        return mp.mpc(mp.pi / 2, -a) if t > 0 else mp.mpc(-mp.pi / 2, a)

    def acos(t):
        if abs(t) <= 1:
            return mp.mpc(mp.acos(t))
        a = mp.acosh(abs(t))
        return mp.mpc(0, a) if t > 0 else mp.mpc(mp.pi, -a)

    def acosh(t):
        if t >= 1:
            return mp.mpc(mp.acosh(t))
        return mp.mpc(-mp.acosh(-t), mp.pi) if t < -1 else mp.mpc(0, mp.acos(t))

    def atanh(t):
        return mp.mpc(mp.atanh(t)) if abs(t) < 1 else mp.mpc(mp.atanh(1 / t), mp.pi / 2)

    f = {'asin': asin, 'acos': acos, 'atan': lambda t: mp.mpc(mp.atan(t)), 'asinh': lambda t: mp.mpc(mp.asinh(t)),
         'acosh': acosh, 'atanh': atanh}
    if name in f:
        return f[name](x)
    return f[{'asec': 'acos', 'acsc': 'asin', 'acot': 'atan', 'acsch': 'asinh', 'asech': 'acosh',
              'acoth': 'atanh'}[name]](1 / x)


for name in ('asin', 'acos', 'atan', 'asinh', 'acosh', 'atanh', 'asec', 'acsc', 'acot', 'acsch', 'asech', 'acoth'):
    for _ in range(30):
        r = random.random()
        x = random.choice([-1, 1]) * (logu(250, 308.2) if r < 0.4 else logu(-307.6, -250) if r < 0.8
                                     else 5e-324 * random.randint(1, 2 ** 52))
        with mp.workdps(WP):
            X = mpf(x)
            w = real_inverse(name, X)
            h = abs(X) * mpf(10) ** -40
            dw = (real_inverse(name, X + h) - real_inverse(name, X - h)) / (2 * h)
            put_parts(name, [x], w, dw, X, 0)
for name, x in [('acos', 1e308), ('acsc', 1e-310), ('asin', -1.7e308), ('asec', 2e-320), ('acsch', -3e-315),
                ('asech', 4e-311), ('asech', -0.5)]:
    with mp.workdps(WP):
        X = mpf(x)
        h = abs(X) * mpf(10) ** -40
        put_parts(name, [x], real_inverse(name, X),
                  (real_inverse(name, X + h) - real_inverse(name, X - h)) / (2 * h), X, 0)
open(sys.argv[2] if len(sys.argv) > 2 else 'special_reference.tsv', 'w').write('\n'.join(rows) + '\n')
