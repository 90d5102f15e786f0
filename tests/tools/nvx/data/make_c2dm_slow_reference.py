#!/usr/bin/python3
# Prints the table of c2dm references at long sampling periods (p T up to
# 50) for e2e_control_sampling_test.cpp: the discrete models of four plants
# by zero-order and first-order hold evaluated at z = e^(0.3i), e^(1.5i) and
# e^(3i), from the exponential of the companion form at 80 digits (mpmath,
# Debian python3-mpmath): C (zI - Ad)^-1 Bd + Dd with Ad, Bd, Dd of each
# hold. Run: python3 make_c2dm_slow_reference.py.
from mpmath import mp, mpf, matrix, expm, eye, exp, mpc, inverse

mp.dps = 80

PLANTS = [
    ([1], [1, -4.3, -2.4], [1, 4, 6, 8, 10]),
    ([1, 2], [1, 1.4, 4.4, 4], [2, 10, 25]),
    ([1, 2, -3], [1, 7, 10, 0], [1, 4, 10]),
    ([1, 0, 1], [1, 3, 2], [5, 25]),
]


def companion(num, den):
    n = len(den) - 1
    a0 = mpf(den[0])
    num = [mpf(0)] * (n + 1 - len(num)) + [mpf(x) for x in num]
    A = matrix(n, n)
    for i in range(n):
        A[0, i] = -mpf(den[i + 1]) / a0
    for r in range(1, n):
        A[r, r - 1] = 1
    B = matrix(n, 1)
    B[0, 0] = 1
    d = num[0] / a0
    C = matrix(1, n)
    for j in range(n):
        C[0, j] = num[j + 1] / a0 - d * mpf(den[j + 1]) / a0
    return A, B, C, d


def held(num, den, T, foh):
    A, B, C, d = companion(num, den)
    n = A.rows
    N = n + 2
    M = matrix(N, N)
    for i in range(n):
        for j in range(n):
            M[i, j] = A[i, j] * T
        M[i, n] = B[i, 0] * T
    M[n, n + 1] = 1
    E = expm(M)
    Phi = E[0:n, 0:n]
    G1 = E[0:n, n:n + 1]
    G2 = E[0:n, n + 1:n + 2]
    if not foh:
        return Phi, G1, C, d
    return Phi, G1 - G2 + Phi * G2, C, d + (C * G2)[0, 0]


def main():
    for num, den, periods in PLANTS:
        for T in periods:
            for foh in (False, True):
                Ad, Bd, C, d = held(num, den, mpf(T), foh)
                vals = []
                for th in ('0.3', '1.5', '3'):
                    z = exp(mpc(0, mpf(th)))
                    g = (C * inverse(z * eye(Ad.rows) - Ad) * Bd)[0, 0] + d
                    vals.append(g)
                print('{"%s", "%s", %d, %s, "%s", "%s"},' % (
                    ' '.join(str(x) for x in num), ' '.join(str(x) for x in den), T,
                    'true' if foh else 'false',
                    ' '.join(mp.nstr(v.real, 20) for v in vals),
                    ' '.join(mp.nstr(v.imag, 20) for v in vals)))


main()
