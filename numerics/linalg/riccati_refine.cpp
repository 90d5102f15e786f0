// Newton refinement and closed-loop checks for care; the doubling
// iteration for dare.
#include "numerics/linalg/riccati_refine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/natives/matmul.h"
#include "numerics/linalg/elimination.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/lyapunov.h"
#include "numerics/linalg/spectrum.h"

namespace {

double frobenius(const double* a, int64_t count) {
  double s = 0;
  for (int64_t k = 0; k < count; k++) s = std::hypot(s, a[k]);
  return s;
}

void symmetrise(double* x, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < i; j++) {
      const double v = (x[int64_t(i) * n + j] + x[int64_t(j) * n + i]) / 2;
      x[int64_t(i) * n + j] = x[int64_t(j) * n + i] = v;
    }
}

// out = a' (n x n).
void transposeInto(const double* a, int n, double* out) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) out[int64_t(i) * n + j] = a[int64_t(j) * n + i];
}

// Newton's method in correction form over the first 3 n^2 doubles of work
// (the residual, the step, the next X): residual(X, res) gives the
// normalised residual and fills res; step(X, d) turns the residual in d
// into the correction, false when it cannot. Steps go on while the
// residual halves, until `patience` steps in a row do not (or maxSteps);
// X keeps the best met, whose residual is the return.
template <class Residual, class Step>
double refineByNewton(int n, bool symmetric, double* x, double* work, int maxSteps, int patience,
                      Residual residual, Step step) {
  const int64_t nn = int64_t(n) * n;
  double *res = work, *d = work + nn, *next = work + 2 * nn;
  double best = residual(x, res);
  std::memcpy(next, x, size_t(nn) * 8);
  int stalls = 0;
  for (int k = 0; k < maxSteps && best > 0 && std::isfinite(best) && stalls < patience; k++) {
    std::memcpy(d, res, size_t(nn) * 8);
    if (!step(next, d)) break;
    for (int64_t i = 0; i < nn; i++) next[i] += d[i];
    if (symmetric) symmetrise(next, n);
    if (!allFinite(next, nullptr, nn)) break;
    const double r = residual(next, res);
    stalls = r < best / 2 ? 0 : stalls + 1;
    if (r < best) {
      best = r;
      std::memcpy(x, next, size_t(nn) * 8);
    }
  }
  return best;
}

// The workspace's parts: the closed loop's scratch and the quadratic term's
// factors M = XB + S and N = M R^-1 (n x m), R's copy and the solver's
// permutation.
struct Parts {
  double *m, *nn, *rCopy;
  int32_t* perm;
};

Parts partsAt(const ContinuousRiccati& p, double* at) {
  const int64_t nm = int64_t(p.n) * p.m;
  Parts t{at, at + nm, at + 2 * nm, nullptr};
  t.perm = reinterpret_cast<int32_t*>(t.rCopy + int64_t(p.m) * p.m);
  return t;
}

int64_t partsSize(int n, int m) { return 2 * int64_t(n) * m + int64_t(m) * m + m / 2 + 1; }

// M = XB + S and N = M R^-1; false for the gramian form (no factors).
bool formFactors(const ContinuousRiccati& p, const double* x, const Parts& t) {
  if (p.gramian) return false;
  const int n = p.n, m = p.m;
  const int64_t nm = int64_t(n) * m;
  multiplyRealMatrices(n, n, m, x, p.b, t.m);
  if (p.s)
    for (int64_t k = 0; k < nm; k++) t.m[k] += p.s[k];
  std::memcpy(t.nn, t.m, size_t(nm) * 8);
  if (p.r) {
    std::memcpy(t.rCopy, p.r, size_t(m) * size_t(m) * 8);
    solveRealLinearSystemByColumns(t.rCopy, t.nn, m, n, t.perm);
  }
  return true;
}

// out = A - B N' (the closed loop A - B K), or A - G X.
void closedLoop(const ContinuousRiccati& p, const double* x, const Parts& t, double* out) {
  const int n = p.n, m = p.m;
  if (!formFactors(p, x, t)) {
    multiplyRealMatrices(n, n, n, p.b, x, out);
    for (int64_t k = 0; k < int64_t(n) * n; k++) out[k] = p.a[k] - out[k];
    return;
  }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = 0;
      for (int l = 0; l < m; l++) s += p.b[int64_t(i) * m + l] * t.nn[int64_t(j) * m + l];
      out[int64_t(i) * n + j] = p.a[int64_t(i) * n + j] - s;
    }
}

// dare's residual: XA, A'XA, A'XB K (n x n), XB, A'XB (n x m), the gain K
// (m x n), R + B'XB (m x m) and a permutation.
struct DiscreteParts {
  double *xa, *axa, *axbk, *xb, *p, *k, *w;
  int32_t* perm;
};

int64_t discretePartsSize(int n, int m) {
  return 3 * int64_t(n) * n + 3 * int64_t(n) * m + int64_t(m) * m + std::max(n, m) / 2 + 1;
}

DiscreteParts discretePartsAt(const DiscreteRiccati& p, double* at) {
  const int64_t nn = int64_t(p.n) * p.n, nm = int64_t(p.n) * p.m;
  DiscreteParts d{};
  d.xa = at;
  d.axa = at + nn;
  d.axbk = at + 2 * nn;
  d.xb = at + 3 * nn;
  d.p = d.xb + nm;
  d.k = d.p + nm;
  d.w = d.k + nm;
  d.perm = reinterpret_cast<int32_t*>(d.w + int64_t(p.m) * p.m);
  return d;
}

// out (r x c) = x' y for x (k x r) and y (k x c).
void transposedProduct(const double* x, const double* y, int k, int r, int c, double* out) {
  for (int i = 0; i < r; i++)
    for (int j = 0; j < c; j++) {
      double s = 0;
      for (int l = 0; l < k; l++) s += x[int64_t(l) * r + i] * y[int64_t(l) * c + j];
      out[int64_t(i) * c + j] = s;
    }
}

}  // namespace

int64_t getRiccatiRefineWorkspaceSize(int n, int m) {
  const int64_t nn = int64_t(n) * n;
  return 6 * nn + std::max(partsSize(n, m), discretePartsSize(n, m)) +
         std::max({getLyapunovWorkspaceSize(n, n), 2 * nn + n / 2 + 1,
                   getRealEigenvalueWorkspaceSize(n)});
}

double continuousResidual(const ContinuousRiccati& p, const double* x, double* res, double* work) {
  const int n = p.n, m = p.m;
  const int64_t nn = int64_t(n) * n;
  double *xa = work, *quad = work + nn;
  const Parts t = partsAt(p, work + 2 * nn);
  multiplyRealMatrices(n, n, n, x, p.a, xa);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double s = 0;  // (A'X)(i, j)
      for (int k = 0; k < n; k++) s += p.a[int64_t(k) * n + i] * x[int64_t(k) * n + j];
      res[int64_t(i) * n + j] = p.q[int64_t(i) * n + j] + s + xa[int64_t(i) * n + j];
    }
  if (formFactors(p, x, t)) {
    // (XB + S) R^-1 (XB + S)' as N M'.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        double s = 0;
        for (int l = 0; l < m; l++) s += t.nn[int64_t(i) * m + l] * t.m[int64_t(j) * m + l];
        quad[int64_t(i) * n + j] = s;
      }
  } else {
    multiplyRealMatrices(n, n, n, x, p.b, xa);
    multiplyRealMatrices(n, n, n, xa, x, quad);
  }
  for (int64_t k = 0; k < nn; k++) res[k] -= quad[k];
  const double size =
      frobenius(p.q, nn) + 2 * frobenius(p.a, nn) * frobenius(x, nn) + frobenius(quad, nn);
  const double r = frobenius(res, nn);
  return size > 0 ? r / size : r;
}

double refineContinuousByNewton(const ContinuousRiccati& p, double* x, double* work, bool far) {
  const int n = p.n;
  const int64_t nn = int64_t(n) * n;
  double *loop = work + 3 * nn, *scratch = work + 4 * nn;
  double* lyapunovWork = work + 6 * nn + partsSize(n, p.m);
  const Parts t = partsAt(p, work + 6 * nn);
  // From a far start Kleinman's steps shrink X monotonically while the
  // residual may grow for a while.
  return refineByNewton(
      n, p.symmetric, x, work, far ? 60 : 20, far ? 60 : 2,
      [&](const double* at, double* res) { return continuousResidual(p, at, res, scratch); },
      [&](const double* at, double* step) {
        // (A - BK)' D + D (A - BK) + Res = 0: the Lyapunov solver's A is
        // the closed loop transposed.
        closedLoop(p, at, t, scratch);
        transposeInto(scratch, n, loop);
        return solveSylvesterEquation(loop, n, nullptr, n, step, lyapunovWork);
      });
}

bool startFromStabilisingGain(const ContinuousRiccati& p, double* x, double* work) {
  if (p.gramian) return false;
  const int n = p.n, m = p.m;
  const int64_t nn = int64_t(n) * n, nm = int64_t(n) * m;
  double *z = work, *loop = work + nn, *zCopy = work + 2 * nn, *w = work + 3 * nn;
  double *k0t = work + 6 * nn, *rk = k0t + nm;  // K0' (n x m) and R K0 (m x n)
  int32_t* perm = reinterpret_cast<int32_t*>(work + 4 * nn);
  double* lyapunovWork = work + 6 * nn + partsSize(n, m);
  // -(A + bI) Z - Z (A + bI)' + 2 B B' = 0, b = 1 + |A|_F.
  const double b = 1 + frobenius(p.a, nn);
  for (int64_t k = 0; k < nn; k++) loop[k] = -p.a[k];
  for (int i = 0; i < n; i++) loop[int64_t(i) * n + i] -= b;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double t = 0;
      for (int l = 0; l < m; l++) t += p.b[int64_t(i) * m + l] * p.b[int64_t(j) * m + l];
      z[int64_t(i) * n + j] = 2 * t;
    }
  if (!solveSylvesterEquation(loop, n, nullptr, n, z, lyapunovWork)) return false;
  // K0' = Z^-1 B.
  std::memcpy(zCopy, z, size_t(nn) * 8);
  std::memcpy(k0t, p.b, size_t(nm) * 8);
  solveRealLinearSystemByRows(zCopy, k0t, n, m, perm, false);
  if (!allFinite(k0t, nullptr, nm)) return false;
  // The loop's transpose (A - B K0)' = A' - K0' B' and W = Q + K0'R K0 -
  // S K0 - K0'S'.
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) {
      double t = 0;
      for (int l = 0; l < m; l++)
        t += (p.r ? p.r[int64_t(i) * m + l] : (i == l)) * k0t[int64_t(j) * m + l];
      rk[int64_t(i) * n + j] = t;
    }
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double bk = 0, cost = p.q[int64_t(i) * n + j];
      for (int l = 0; l < m; l++) {
        bk += k0t[int64_t(i) * m + l] * p.b[int64_t(j) * m + l];
        cost += k0t[int64_t(i) * m + l] * rk[int64_t(l) * n + j];
        if (p.s)
          cost -= p.s[int64_t(i) * m + l] * k0t[int64_t(j) * m + l] +
                  k0t[int64_t(i) * m + l] * p.s[int64_t(j) * m + l];
      }
      loop[int64_t(i) * n + j] = p.a[int64_t(j) * n + i] - bk;
      w[int64_t(i) * n + j] = cost;
    }
  std::memcpy(x, w, size_t(nn) * 8);
  if (!solveSylvesterEquation(loop, n, nullptr, n, x, lyapunovWork)) return false;
  if (p.symmetric) symmetrise(x, n);
  return allFinite(x, nullptr, nn);
}

bool continuousClosedLoop(const ContinuousRiccati& p, const double* x, double* re, double* im,
                          double* work) {
  const int64_t nn = int64_t(p.n) * p.n;
  closedLoop(p, x, partsAt(p, work + 6 * nn), work);
  if (!allFinite(work, nullptr, nn)) return false;
  return computeRealEigenvalues(work, p.n, re, im, work + 6 * nn + partsSize(p.n, p.m));
}

double discreteResidual(const DiscreteRiccati& p, const double* x, double* res, double* work) {
  const int n = p.n, m = p.m;
  const int64_t nn = int64_t(n) * n;
  const DiscreteParts d = discretePartsAt(p, work);
  multiplyRealMatrices(n, n, n, x, p.a, d.xa);
  multiplyRealMatrices(n, n, m, x, p.b, d.xb);
  // W = R + B'(XB); K = W^-1 B'(XA); A'XA; P = A'(XB); then P K.
  transposedProduct(p.b, d.xb, n, m, m, d.w);
  for (int i = 0; i < m; i++)
    for (int j = 0; j < m; j++) d.w[int64_t(i) * m + j] += p.r ? p.r[int64_t(i) * m + j] : i == j;
  transposedProduct(p.b, d.xa, n, m, n, d.k);
  solveRealLinearSystemByRows(d.w, d.k, m, n, d.perm, false);
  transposedProduct(p.a, d.xa, n, n, n, d.axa);
  transposedProduct(p.a, d.xb, n, n, m, d.p);
  multiplyRealMatrices(n, m, n, d.p, d.k, d.axbk);
  for (int64_t k = 0; k < nn; k++) res[k] = p.q[k] - x[k] + d.axa[k] - d.axbk[k];
  const double size =
      frobenius(p.q, nn) + frobenius(x, nn) + frobenius(d.axa, nn) + frobenius(d.axbk, nn);
  const double r = frobenius(res, nn);
  return size > 0 ? r / size : r;
}

double refineDiscreteByNewton(const DiscreteRiccati& p, double* x, double* work) {
  const int n = p.n, m = p.m;
  const int64_t nn = int64_t(n) * n;
  double *loop = work + 3 * nn, *parts = work + 4 * nn;
  double* lyapunovWork = parts + discretePartsSize(n, m);
  const DiscreteParts d = discretePartsAt(p, parts);
  return refineByNewton(
      n, p.symmetric, x, work, 20, 2,
      [&](const double* at, double* res) { return discreteResidual(p, at, res, parts); },
      [&](const double*, double* step) {
        // (A - BK)' D (A - BK) - D + Res = 0 with K from the last residual:
        // the Stein solver's A is the closed loop transposed.
        multiplyRealMatrices(n, m, n, p.b, d.k, d.axa);
        for (int64_t i = 0; i < nn; i++) d.axa[i] = p.a[i] - d.axa[i];
        transposeInto(d.axa, n, loop);
        return solveDiscreteLyapunovEquation(loop, n, step, lyapunovWork);
      });
}

bool solveDiscreteByDoubling(const DiscreteRiccati& p, double* x, double* work) {
  constexpr int MaxSteps = 100;
  const int n = p.n;
  const int64_t nn = int64_t(n) * n;
  double *a = work, *g = work + nn, *w = work + 2 * nn, *t = work + 3 * nn;
  double *rhs = work + 4 * nn, *u = work + 6 * nn;
  int32_t* perm = reinterpret_cast<int32_t*>(work + 7 * nn);
  double* h = x;
  std::memcpy(a, p.a, size_t(nn) * 8);
  std::memcpy(g, p.g, size_t(nn) * 8);
  std::memcpy(h, p.q, size_t(nn) * 8);
  for (int k = 0; k < MaxSteps; k++) {
    // W = I + G H; [Y1 Y2] = W^-1 [A G] (rows of A and G side by side).
    multiplyRealMatrices(n, n, n, g, h, w);
    for (int i = 0; i < n; i++) w[int64_t(i) * n + i] += 1;
    for (int i = 0; i < n; i++) {
      std::memcpy(rhs + 2 * int64_t(i) * n, a + int64_t(i) * n, size_t(n) * 8);
      std::memcpy(rhs + (2 * int64_t(i) + 1) * n, g + int64_t(i) * n, size_t(n) * 8);
    }
    solveRealLinearSystemByRows(w, rhs, n, 2 * n, perm, false);
    // H += A' H Y1.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        double s = 0;
        for (int l = 0; l < n; l++) s += a[int64_t(l) * n + i] * h[int64_t(l) * n + j];
        t[int64_t(i) * n + j] = s;
      }
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        double s = 0;
        for (int l = 0; l < n; l++) s += t[int64_t(i) * n + l] * rhs[2 * int64_t(l) * n + j];
        u[int64_t(i) * n + j] = s;
      }
    const double change = frobenius(u, nn);
    for (int64_t i = 0; i < nn; i++) h[i] += u[i];
    // G += A Y2 A'.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        double s = 0;
        for (int l = 0; l < n; l++) s += a[int64_t(i) * n + l] * rhs[(2 * int64_t(l) + 1) * n + j];
        t[int64_t(i) * n + j] = s;
      }
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        double s = 0;
        for (int l = 0; l < n; l++) s += t[int64_t(i) * n + l] * a[int64_t(j) * n + l];
        g[int64_t(i) * n + j] += s;
      }
    // A = A Y1.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        double s = 0;
        for (int l = 0; l < n; l++) s += a[int64_t(i) * n + l] * rhs[2 * int64_t(l) * n + j];
        t[int64_t(i) * n + j] = s;
      }
    std::memcpy(a, t, size_t(nn) * 8);
    if (!allFinite(h, nullptr, nn) || !allFinite(g, nullptr, nn)) return false;
    if (change <= 0x1p-52 * frobenius(h, nn)) return true;
  }
  return false;
}
