// Crossings of a loop along its frequency axis: candidates from polynomial
// roots, checked and bisected on the loop itself (see axis_crossings.h).
#include "numerics/analysis/axis_crossings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "numerics/analysis/double_double.h"
#include "numerics/linalg/polynomial_roots.h"

namespace {

constexpr double Epsilon = 0x1p-52;
constexpr double Pi = 3.14159265358979323846;
// Fill ratio between scanned points, and how far the scan reaches beyond
// the lowest and highest point the loop gives.
constexpr double FillRatio = 1.189207115002721;  // 2^(1/4)
constexpr double Reach = 1e4;
// Brackets about each candidate root: u (1 +- 2^-j).
constexpr int BracketExponents[] = {46, 36, 26, 18, 12, 8, 5, 3};
constexpr int CandidatePoints = 1 + 2 * int(sizeof(BracketExponents) / sizeof(int));
// Points about a pole or zero: its magnitude, its frequency and the
// frequency +- 0.5, 1, 2, 4 times its distance from the axis.
constexpr double LadderSteps[] = {0.5, 1, 2, 4};
constexpr int RootPoints = 2 + 2 * int(sizeof(LadderSteps) / sizeof(double));

// p (degree d, highest power first) at z = zr + j zi in double-double; size
// is sum |p_k| |z|^k.
void horner(const double* p, int d, double zr, double zi, double* re, double* im, double* size) {
  DoubleDouble a = ddFromDouble(p[0]), b;
  const double r = std::hypot(zr, zi);
  double s = std::fabs(p[0]);
  for (int k = 1; k <= d; k++) {
    const DoubleDouble t = ddAdd(ddSub(ddMulDouble(a, zr), ddMulDouble(b, zi)), ddFromDouble(p[k]));
    b = ddAdd(ddMulDouble(a, zi), ddMulDouble(b, zr));
    a = t;
    s = s * r + std::fabs(p[k]);
  }
  *re = a.hi;
  *im = b.hi;
  *size = s;
}

}  // namespace

void evaluateOnAxis(const AxisLoop& l, double u, AxisValue* v) {
  double zr = 0, zi = u;
  if (l.discrete) {
    // e^(j theta) from u = tan(theta / 2), by 1/u past 1 so neither end
    // overflows.
    if (u <= 1) {
      const double q = 1 + u * u;
      zr = (1 - u * u) / q;
      zi = 2 * u / q;
    } else {
      const double t = 1 / u, q = 1 + t * t;
      zr = (t * t - 1) / q;
      zi = 2 * t / q;
    }
  }
  double ns, ds;
  horner(l.num, l.numDegree, zr, zi, &v->nr, &v->ni, &ns);
  horner(l.den, l.denDegree, zr, zi, &v->dr, &v->di, &ds);
  // A discrete loop's values near z = 1 are sums that cancel far below
  // the rounding of doubles (poles crowded there by fast sampling), which
  // double-double keeps: only its own rounding counts as zero.
  const double unit = l.discrete ? Epsilon * Epsilon : Epsilon;
  v->numLevel = 4 * (l.numDegree + 1) * unit * ns;
  v->denLevel = 4 * (l.denDegree + 1) * unit * ds;
}

bool isInsideUnitCircle(const AxisValue& v) {
  return std::hypot(v.nr, v.ni) < std::hypot(v.dr, v.di);
}

bool isBelowRealAxis(const AxisValue& v) {
  // Im(num conj(den)) = ni dr - nr di, each factor scaled to size 1 first
  // (a positive scale keeps the sign) and the difference formed exactly.
  const double sn = std::max(std::fabs(v.nr), std::fabs(v.ni));
  const double sd = std::max(std::fabs(v.dr), std::fabs(v.di));
  if (sn == 0 || sd == 0 || !std::isfinite(sn) || !std::isfinite(sd)) return false;
  const double nr = v.nr / sn, ni = v.ni / sn, dr = v.dr / sd, di = v.di / sd;
  const DoubleDouble a = ddMulDouble(ddFromDouble(ni), dr);
  const DoubleDouble b = ddMulDouble(ddFromDouble(nr), di);
  return ddSub(a, b).hi < 0;
}

void axisLoopValue(const AxisValue& v, double* re, double* im) {
  const double a = v.nr, b = v.ni, u = v.dr, t = v.di;
  if (std::fabs(t) < std::fabs(u)) {
    const double r = t / u, f = 1 / (u + r * t);
    *re = (a + r * b) * f;
    *im = (b - r * a) * f;
  } else if (t != 0) {
    const double r = u / t, f = 1 / (t + r * u);
    *re = (r * a + b) * f;
    *im = (r * b - a) * f;
  } else {
    *re = a / u;
    *im = b / u;
  }
}

namespace {

bool testAt(const AxisValue& v, bool unit) {
  return unit ? isInsideUnitCircle(v) : isBelowRealAxis(v);
}

// Bisects (a, b), where the test changes, to adjacent doubles; geometric
// steps while the ends are far apart. The crossing and the value there.
double bisect(const AxisLoop& l, bool unit, double a, double b, bool atB, AxisValue* value) {
  for (int i = 0; i < 400; i++) {
    const double m = b > 4 * a ? std::sqrt(a) * std::sqrt(b) : a + (b - a) / 2;
    if (!(m > a && m < b)) break;
    AxisValue v;
    evaluateOnAxis(l, m, &v);
    if (testAt(v, unit) == atB)
      b = m;
    else
      a = m;
  }
  const double u = a + (b - a) / 2;
  evaluateOnAxis(l, u, value);
  return u;
}

struct Scan {
  const AxisLoop& l;
  const CrossingSink& sink;
  double prev = 0;
  bool inside = false, below = false;

  void start(double u) {
    AxisValue v;
    evaluateOnAxis(l, u, &v);
    prev = u;
    inside = isInsideUnitCircle(v);
    below = isBelowRealAxis(v);
  }

  void step(double u) {
    AxisValue v, c;
    evaluateOnAxis(l, u, &v);
    // Past the range of doubles (a high degree far beyond the loop's
    // frequencies) the signs say nothing: the scan moves on, keeping them.
    if (!std::isfinite(v.nr + v.ni + v.dr + v.di)) {
      prev = u;
      return;
    }
    const bool in = isInsideUnitCircle(v), bl = isBelowRealAxis(v);
    if (in != inside) sink.unit(sink.context, bisect(l, true, prev, u, in, &c), c);
    if (bl != below) sink.real(sink.context, bisect(l, false, prev, u, bl, &c), c);
    prev = u;
    inside = in;
    below = bl;
  }

  // Steps to u through the geometric fill.
  void walkTo(double u) {
    while (u / prev > FillRatio * 1.0001) step(prev * FillRatio);
    if (u > prev) step(u);
  }
};

// The power of two near the geometric mean of the magnitudes of p's nonzero
// roots (p ascending, degree d), from its lowest and highest nonzero
// coefficients; false when p has no such roots.
bool rootScale(const double* p, int d, int* exponent) {
  int lo = 0, hi = d;
  while (lo <= d && p[lo] == 0) lo++;
  while (hi >= 0 && p[hi] == 0) hi--;
  if (hi <= lo) return false;
  const double e = (std::log2(std::fabs(p[lo])) - std::log2(std::fabs(p[hi]))) / (hi - lo);
  if (!std::isfinite(e)) return false;
  *exponent = int(std::lround(std::clamp(e, -300.0, 300.0)));
  return true;
}

// The loop in s (ascending a and b, degree n) with s = 2^e v exactly, both
// divided by the same power of two so that the largest coefficient is near 1.
void scaleAscending(double* a, double* b, int n, int e) {
  int top = -100000;
  for (int k = 0; k <= n; k++)
    for (double c : {a[k], b[k]})
      if (c != 0) top = std::max(top, std::ilogb(c) + e * k);
  if (top == -100000) return;
  for (int k = 0; k <= n; k++) {
    a[k] = std::ldexp(a[k], e * k - top);
    b[k] = std::ldexp(b[k], e * k - top);
  }
}

// The even and odd parts of p (ascending, degree n) at s = j u as
// polynomials in v = u^2: p(j u) = even(v) + j u odd(v).
void splitParts(const double* p, int n, double* even, double* odd) {
  for (int m = 0; 2 * m <= n; m++) even[m] = (m % 2 ? -1 : 1) * p[2 * m];
  for (int m = 0; 2 * m + 1 <= n; m++) odd[m] = (m % 2 ? -1 : 1) * p[2 * m + 1];
}

// c (ascending, length cn) += sign x * y at offset (x, y of lengths xn, yn).
void addProduct(double* c, int cn, const double* x, int xn, const double* y, int yn, double sign,
                int offset) {
  for (int i = 0; i < xn; i++)
    for (int j = 0; j < yn; j++)
      if (i + j + offset < cn) c[i + j + offset] += sign * x[i] * y[j];
}

// The positive real roots (or nearly real: within a half-plane wedge, left
// to the bracket checks) of q (ascending, length len) in v, as u = 2^e
// sqrt(v), each with its brackets added to points.
int addCandidates(const double* q, int len, int e, double* points, int count, double* work) {
  int hi = len - 1, lo = 0;
  while (hi >= 0 && q[hi] == 0) hi--;
  while (lo < hi && q[lo] == 0) lo++;
  const int g = hi - lo;
  if (g < 1) return count;
  double* p = work;
  double* re = p + g + 1;
  double* im = re + g;
  for (int k = 0; k <= g; k++) p[k] = q[hi - k];
  findRealPolynomialRoots(p, g, re, im, im + g);
  for (int i = 0; i < g; i++) {
    if (!(re[i] > 0) || !(std::fabs(im[i]) <= re[i])) continue;
    const double u = std::ldexp(std::sqrt(re[i]), e);
    if (!(u > 0) || !std::isfinite(u)) continue;
    points[count++] = u;
    for (int j : BracketExponents) {
      points[count++] = u * (1 - std::ldexp(1.0, -j));
      points[count++] = u * (1 + std::ldexp(1.0, -j));
    }
  }
  return count;
}

// A pole or zero as a frequency and a distance from the axis (sigma), in
// u; magnitude the frequency of a real one.
int addRootPoints(const AxisLoop& l, double rr, double ri, double* points, int count) {
  double sigma, omega, magnitude;
  if (l.discrete) {
    const double rho = std::hypot(rr, ri);
    if (!(rho > 0) || !std::isfinite(rho)) return count;
    sigma = std::fabs(std::log(rho));
    omega = std::fabs(std::atan2(ri, rr));
    magnitude = std::min(std::hypot(sigma, omega), 3.0);
  } else {
    sigma = std::fabs(rr);
    omega = std::fabs(ri);
    magnitude = std::hypot(rr, ri);
  }
  auto add = [&](double w) {
    const double u = l.discrete ? (w > 0 && w < Pi ? std::tan(w / 2) : 0) : w;
    if (u > 0 && std::isfinite(u)) points[count++] = u;
  };
  add(magnitude);
  add(omega);
  if (omega > 0 && sigma < omega / 2)
    for (double k : LadderSteps) {
      add(omega - k * sigma);
      add(omega + k * sigma);
    }
  return count;
}

// The poles (or zeros) of p, degree d highest first, by their ladders.
int addPolynomialPoints(const AxisLoop& l, const double* p, int d, double* points, int count,
                        double* work) {
  int lo = 0, hi = d;
  while (lo < d && p[lo] == 0) lo++;
  while (hi > lo && p[hi] == 0) hi--;
  const int g = hi - lo;
  if (g < 1) return count;
  double* q = work;
  double* re = q + g + 1;
  double* im = re + g;
  std::copy(p + lo, p + hi + 1, q);
  findRealPolynomialRoots(q, g, re, im, im + g);
  for (int i = 0; i < g; i++) count = addRootPoints(l, re[i], im[i], points, count);
  return count;
}

// z = (1 + s)/(1 - s) substituted in p (degree pd, padded to n): out(s) =
// p(z) (1 - s)^n, in double-double so that sums cancelling near z = 1 keep
// their digits; out ascending in s, n + 1 coefficients. hiWork, loWork,
// powHi, powLo: n + 1 doubles each.
void bilinearAscending(const double* p, int pd, int n, double* out, double* accHi, double* accLo,
                       double* powHi, double* powLo) {
  // acc = sum_i p_i (1 + s)^(n - i) (1 - s)^i by Horner in the factor
  // (1 + s) against powers of (1 - s): acc_i = acc_{i-1} (1 + s) + p_i (1 - s)^i.
  std::fill(accHi, accHi + n + 1, 0.0);
  std::fill(accLo, accLo + n + 1, 0.0);
  std::fill(powHi, powHi + n + 1, 0.0);
  std::fill(powLo, powLo + n + 1, 0.0);
  powHi[0] = 1;
  const int offset = n - pd;
  for (int i = 0; i <= n; i++) {
    if (i > 0) {
      // acc *= (1 + s); pow *= (1 - s), from the top down.
      for (int k = i; k >= 1; k--) {
        const DoubleDouble a = ddAdd({accHi[k], accLo[k]}, {accHi[k - 1], accLo[k - 1]});
        accHi[k] = a.hi;
        accLo[k] = a.lo;
        const DoubleDouble w = ddSub({powHi[k], powLo[k]}, {powHi[k - 1], powLo[k - 1]});
        powHi[k] = w.hi;
        powLo[k] = w.lo;
      }
    }
    const double c = i >= offset ? p[i - offset] : 0;
    if (c == 0) continue;
    for (int k = 0; k <= i; k++) {
      const DoubleDouble a = ddAdd({accHi[k], accLo[k]}, ddMulDouble({powHi[k], powLo[k]}, c));
      accHi[k] = a.hi;
      accLo[k] = a.lo;
    }
  }
  for (int k = 0; k <= n; k++) out[k] = accHi[k];
}

}  // namespace

int64_t axisCrossingWorkCells(int denDegree) {
  const int64_t n = int64_t(denDegree) + 1;
  return n * n + (4 * CandidatePoints + 2 * RootPoints + 24) * n + 16;
}

void findAxisCrossings(const AxisLoop& l, const CrossingSink& sink, double* work) {
  const int n = l.denDegree;
  const int64_t len = int64_t(n) + 1;
  double* a = work;  // num in s, ascending, padded to degree n
  double* b = a + len;
  double* parts = b + len;  // four parts of len each
  double* m = parts + 4 * len;
  double* im = m + len;
  double* scratch = im + len;  // 4 len, then the roots' room
  double* points = scratch + 4 * len + len * len + 4 * len;
  if (l.discrete) {
    bilinearAscending(l.num, l.numDegree, n, a, scratch, scratch + len, scratch + 2 * len,
                      scratch + 3 * len);
    bilinearAscending(l.den, n, n, b, scratch, scratch + len, scratch + 2 * len, scratch + 3 * len);
  } else {
    for (int k = 0; k <= n; k++) {
      a[k] = k <= l.numDegree ? l.num[l.numDegree - k] : 0;
      b[k] = l.den[n - k];
    }
  }
  int e = 0;
  if (!rootScale(b, n, &e) && !rootScale(a, n, &e)) e = 0;
  scaleAscending(a, b, n, e);
  double *ne = parts, *no = parts + len, *de = parts + 2 * len, *dO = parts + 3 * len;
  std::fill(parts, parts + 4 * len, 0.0);
  splitParts(a, n, ne, no);
  splitParts(b, n, de, dO);
  const int evens = n / 2 + 1, odds = (n + 1) / 2;
  // |num|^2 - |den|^2 = ne^2 + v no^2 - de^2 - v do^2 and
  // Im(num conj(den)) / u = no de - ne do, in v = u^2.
  std::fill(m, m + 2 * len, 0.0);
  addProduct(m, int(len), ne, evens, ne, evens, 1, 0);
  addProduct(m, int(len), no, odds, no, odds, 1, 1);
  addProduct(m, int(len), de, evens, de, evens, -1, 0);
  addProduct(m, int(len), dO, odds, dO, odds, -1, 1);
  addProduct(im, int(len), no, odds, de, evens, 1, 0);
  addProduct(im, int(len), ne, evens, dO, odds, -1, 0);
  int count = addCandidates(m, int(len), e, points, 0, scratch);
  count = addCandidates(im, int(len), e, points, count, scratch);
  count = addPolynomialPoints(l, l.den, n, points, count, scratch);
  count = addPolynomialPoints(l, l.num, l.numDegree, points, count, scratch);
  if (count == 0) points[count++] = l.discrete ? 1 : std::ldexp(1.0, e);
  std::sort(points, points + count);
  const double lowest = points[0] / Reach, highest = points[count - 1] * Reach;
  Scan scan{l, sink};
  scan.start(lowest);
  for (int i = 0; i < count; i++) scan.walkTo(points[i]);
  scan.walkTo(highest);
}
