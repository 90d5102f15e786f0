#include "figures/linear_simulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/status.h"
#include "figures/time_response.h"
#include "kernel/base/kernel_status.h"

namespace {

bool usableStep(double dt) { return std::isfinite(dt) && dt > 0; }

// The instant count from grid index `first` to t1 on the grid of dt; an end
// that lies on the grid but for rounding adds no instant. Grids that start
// further out than the sample limit are too large.
int instantCount(double first, double t1, double dt, int64_t* n) {
  if (!(std::fabs(first) <= double(TimeResponseSampleLimit))) return ErrorObjTooLarge;
  double count = std::ceil(t1 / dt - first + 1 - 1e-9);
  if (!(count <= double(TimeResponseSampleLimit))) return ErrorObjTooLarge;
  *n = count < 0 ? 0 : int64_t(count);
  return 0;
}

// Doubles every sample of the arrays (n each, 2n apart) from the end, the
// times as (t, t + dt).
void expandToStairs(double* out, int64_t n, int arrays, double dt) {
  for (int a = arrays - 1; a >= 0; a--) {
    const double* from = out + a * n;
    double* to = out + a * 2 * n;
    for (int64_t k = n - 1; k >= 0; k--) {
      double v = from[k];
      to[2 * k] = v;
      to[2 * k + 1] = a == 0 ? v + dt : v;
    }
  }
}

// The value at time x, between the ends, of the curve of n points at times
// t with values y[0], y[stride], ...; *i is the search start and is left at
// the segment found.
double interpolate(const double* t, const double* y, int64_t stride, int64_t n, double x,
                   int64_t* i) {
  if (*i > 0 && t[*i] > x) *i = 0;
  while (*i + 1 < n && t[*i + 1] < x) ++*i;
  if (*i + 1 >= n) return y[(n - 1) * stride];
  double t0 = t[*i], t1 = t[*i + 1];
  double y0 = y[*i * stride], y1 = y[(*i + 1) * stride];
  if (!(t1 > t0)) return y1;
  return y0 + (x - t0) / (t1 - t0) * (y1 - y0);
}

}  // namespace

int simulateDiscreteTransferFunction(const double* b, int nb, const double* a, int na,
                                     const double* u, int64_t k, double dt, double t0, double t1,
                                     double delay, bool stairs, double* out, int64_t room,
                                     int32_t* count) {
  *count = 0;
  if (!usableStep(dt)) return 0;
  double firstKept = std::floor((t0 - delay) / dt);
  double start = std::min(firstKept, 0.0);
  int64_t n = 0;
  int st = instantCount(start, t1 - delay, dt, &n);
  if (st != 0) return st;
  if ((stairs ? 4 : 2) * n > room) return KernelErrorPlotOverflow;
  double* t = out;
  double* y = out + n;
  int64_t s = int64_t(start);
  for (int64_t i = 0; i < n; i++) t[i] = double(s + i) * dt + delay;
  // Before time 0 and for the relative degree the output is 0.
  int64_t lead = -s + (na - nb);
  for (int64_t i = 0; i < n; i++) {
    if (i < lead) {
      y[i] = 0;
      continue;
    }
    int64_t j = i - lead;
    double sum = 0;
    for (int64_t q = 0; q <= std::min<int64_t>(nb, j); q++)
      if (j - q < k) sum += b[q] * u[j - q];
    for (int64_t l = 1; l <= std::min<int64_t>(na, j); l++) sum -= a[l] * y[i - l];
    y[i] = sum / a[0];
  }
  int64_t drop = std::min(int64_t(firstKept) - s, n);
  if (drop > 0) {
    n -= drop;
    std::memmove(t, t + drop, size_t(n) * 8);
    std::memmove(t + n, y + drop, size_t(n) * 8);
  }
  if (stairs) expandToStairs(out, n, 2, dt);
  *count = int32_t(stairs ? 2 * n : n);
  return 0;
}

int simulateDiscreteStateSpace(const DiscreteStateSpace& s, const double* u, int64_t k, double dt,
                               double t0, double t1, double delay, const double* x0, bool x0Given,
                               bool stairs, double* out, int64_t room, int32_t* count) {
  *count = 0;
  if (!usableStep(dt)) return 0;
  if (x0Given && t0 < 0) t0 = 0;
  double first = std::floor((t0 - delay) / dt);
  if (x0Given && first < 0) first = 0;
  // The state is advanced over every sample before the first instant.
  int64_t n = 0;
  int st = instantCount(first, t1 - delay, dt, &n);
  if (st != 0) return st;
  int n2 = s.n;
  if ((s.p + 1) * n * (stairs ? 2 : 1) + 2 * int64_t(n2) > room) return KernelErrorPlotOverflow;
  int64_t stride = n;
  double* x = out + (s.p + 1) * n * (stairs ? 2 : 1);
  double* next = x + n2;
  for (int i = 0; i < n2; i++) x[i] = x0 != nullptr ? x0[i] : 0;
  // x = A x + B u_j, the input only while there are samples.
  auto advance = [&](int64_t j) {
    for (int i = 0; i < n2; i++) {
      double sum = 0;
      for (int q = 0; q < n2; q++) sum += s.a[int64_t(i) * n2 + q] * x[q];
      if (j < k)
        for (int q = 0; q < s.m; q++) sum += s.b[int64_t(i) * s.m + q] * u[j * s.m + q];
      next[i] = sum;
    }
    std::memcpy(x, next, size_t(n2) * 8);
  };
  int64_t j0 = int64_t(first);
  for (int64_t j = 0; j < j0; j++) advance(j);
  for (int64_t i = 0; i < n; i++) {
    int64_t j = j0 + i;
    out[i] = double(j) * dt + delay;
    for (int r = 0; r < s.p; r++) {
      double sum = 0;
      if (j >= 0) {
        for (int q = 0; q < n2; q++) sum += s.c[int64_t(r) * n2 + q] * x[q];
        if (s.d != nullptr && j < k)
          for (int q = 0; q < s.m; q++) sum += s.d[int64_t(r) * s.m + q] * u[j * s.m + q];
      }
      out[(r + 1) * stride + i] = sum;
    }
    if (j >= 0) advance(j);
  }
  if (stairs) expandToStairs(out, n, s.p + 1, dt);
  *count = int32_t(stairs ? 2 * n : n);
  return 0;
}

namespace {

double onInputSpan(double x, double first, double last) {
  const double slack = 0x1p-40 * std::fmax(std::fabs(first), std::fabs(last));
  if (x > last && x - last <= slack) return last;
  if (x < first && first - x <= slack) return first;
  return x;
}

}  // namespace

void resampleInputColumn(const double* t, const double* u, int64_t k, int m, int c, double dt,
                         int64_t count, double* out) {
  int64_t i = 0;
  for (int64_t j = 0; j < count; j++) {
    double x = double(j) * dt;
    // An instant a few roundings past the first or last input time (the
    // grid's end, j dt for the span's dt) is that time, not outside.
    if (k > 0) x = onInputSpan(x, t[0], t[k - 1]);
    bool inside = k > 0 && x >= t[0] && x <= t[k - 1];
    out[j * m + c] = inside ? interpolate(t, u + c, m, k, x, &i) : 0;
  }
}

void resampleAtInputTimes(const double* in, int32_t n, int curves, const double* at, int64_t k,
                          double* out) {
  std::memmove(out, at, size_t(k) * 8);
  const double* t = in;
  for (int c = 0; c < curves; c++) {
    const double* y = in + int64_t(c + 1) * n;
    double* z = out + (c + 1) * k;
    int64_t i = 0;
    double last = 0;
    for (int64_t q = 0; q < k; q++) {
      double x = at[q];
      if (n == 0 || x < t[0]) {
        z[q] = 0;
      } else if (x > t[n - 1]) {
        z[q] = last;
      } else {
        z[q] = last = interpolate(t, y, 1, n, x, &i);
      }
    }
  }
}
