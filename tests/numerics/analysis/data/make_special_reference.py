#!/usr/bin/python3
# Writes special_reference.tsv: reference values of the special functions and
# distributions at random points, from mpmath (Debian python3-mpmath) at 50
# digits or more (90 for the distributions) of the exact double arguments.
# Run once: python3 make_special_reference.py (about ten minutes); the seed
# is fixed, so a rerun writes the same table.
# Columns: function, arguments (as %.17g), value (20 digits), condition.
# The condition is |x f'(x)/f| in the first argument (the probability for an
# inverse: p / (x pdf(x))), which sets the tolerance of the check to 1e-13
# times the condition where that exceeds 1; gamma below 0 and acosh below 2
# take it in their exact reduced arguments (see gamma_condition).
# Functions: gamma, beta, gammainc (x, a), betainc (x, a, b), tcdf, gammapdf,
# acosh, and mode:distribution for pdf, cdf and icdf of each distribution
# (point or probability first, then the parameters); values below 1e-300 or
# above 1e300 are left out.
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
open(sys.argv[2] if len(sys.argv) > 2 else 'special_reference.tsv', 'w').write('\n'.join(rows) + '\n')
