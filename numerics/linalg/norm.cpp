// The built-in norm: vector norms (1, 2, p, Inf, -Inf) and matrix norms (1,
// 2, Inf, Frobenius). Sums of powers that overflow to Inf, or underflow to 0
// beside a non-zero element, are computed again scaled by the largest
// magnitude, so that norm([1e200 1e200]) is finite.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "numerics/linalg/complex_arith.h"
#include "numerics/linalg/svd.h"
#include "numerics/linalg/svd_builtins.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

enum class NormKind { One, Two, Frobenius, Infinity, MinusInfinity, General };

struct NormChoice {
  NormKind kind;
  double p;
};

// The option that names no norm, quoted, and the ones that do.
int reportUnknownNorm(EngineContext* ctx, const std::string& option, bool matrix) {
  std::string text = "Unknown option '" + option + "': ";
  text += matrix ? "the norms of a matrix are 1, 2, Inf, -Inf, 'inf' and 'fro'"
                 : "the norms of a vector are a number p, Inf, -Inf, 'inf' and 'fro'";
  return reportErrorWithText(ctx, ErrorUnknownOption, text.c_str());
}

// The kind from the second argument, which stays on the stack as it was
// given: a norm that runs short after reading it is run again on it.
int readNormKind(EngineContext* ctx, bool matrix, NormChoice* c) {
  if (isCharValue(ctx, 0)) {
    const uint8_t* units = nullptr;
    int length = 0;
    int st = getCharArrayUnits(ctx, 0, &units, &length);
    if (st) return st;
    std::string text;
    for (int i = 0; i < length && i < 40; i++) {
      const int unit = units[2 * i] | units[2 * i + 1] << 8;  // little-endian units
      text.push_back(unit >= 32 && unit < 127 ? char(unit) : '?');
    }
    if (matchByteStrings(text.data(), int(text.size()), "fro", 3, 0))
      c->kind = NormKind::Frobenius;
    else if (matchByteStrings(text.data(), int(text.size()), "inf", 3, 0))
      c->kind = NormKind::Infinity;
    else
      return reportUnknownNorm(ctx, text, matrix);
    return StatusOk;
  }
  double p;
  int st = getRealScalar(ctx, 0, &p);
  if (st) return st;
  // NaN names no norm: refused rather than read as the minus-infinity norm.
  if (std::isnan(p)) return ErrorBadArgument;
  c->p = p;
  if (p == 1)
    c->kind = NormKind::One;
  else if (p == 2)
    c->kind = NormKind::Two;
  else if (p > 1e30)
    c->kind = NormKind::Infinity;
  else if (p < -1e30)
    c->kind = NormKind::MinusInfinity;
  else
    c->kind = NormKind::General;
  return StatusOk;
}

// |x_i| of a real or complex element.
inline double magnitude(const double* re, const double* im, int64_t i) {
  return im ? scaledModulus(re[i], im[i]) : std::fabs(re[i]);
}

// The sum of |x_i / scale|^p over count elements; squares when p is 2.
double powerSum(const double* re, const double* im, int64_t count, double p, double scale) {
  double sum = 0;
  for (int64_t i = 0; i < count; i++) {
    const double x = re[i] / scale, y = im ? im[i] / scale : 0;
    if (p == 2)
      sum += im ? x * x + y * y : x * x;
    else if (p == 1)
      sum += im ? scaledModulus(x, y) : std::fabs(x);
    else
      sum += im ? std::pow(x * x + y * y, p / 2) : std::pow(std::fabs(x), p);
  }
  return sum;
}

// (sum of |x_i|^p)^(1/p), the square root for p = 2; rescaled by the largest
// magnitude when the plain sum overflows or underflows.
double powerNorm(const double* re, const double* im, int64_t count, double p) {
  double sum = powerSum(re, im, count, p, 1);
  double scale = 1;
  if (std::isinf(sum) || sum == 0) {
    double largest = 0;
    for (int64_t i = 0; i < count; i++)
      largest = std::max(largest, im ? std::hypot(re[i], im[i]) : std::fabs(re[i]));
    if (largest > 0 && std::isfinite(largest)) {
      scale = largest;
      sum = powerSum(re, im, count, p, scale);
    }
  }
  return scale * (p == 2 ? std::sqrt(sum) : std::pow(sum, 1 / p));
}

double vectorNorm(const double* re, const double* im, int64_t count, const NormChoice& c) {
  switch (c.kind) {
    case NormKind::Infinity: {
      double best = 0;
      for (int64_t i = 0; i < count; i++) best = std::max(best, magnitude(re, im, i));
      return best;
    }
    case NormKind::MinusInfinity: {
      double best = Inf;
      for (int64_t i = 0; i < count; i++) best = std::min(best, magnitude(re, im, i));
      return best;
    }
    case NormKind::One:
      return powerNorm(re, im, count, 1);
    case NormKind::General:
      return powerNorm(re, im, count, c.p);
    default:
      return powerNorm(re, im, count, 2);
  }
}

// The largest sum of magnitudes over columns (byColumns) or rows.
double largestLineSum(const double* re, const double* im, int m, int n, bool byColumns) {
  const int lines = byColumns ? n : m, length = byColumns ? m : n;
  double best = 0;
  for (int l = 0; l < lines; l++) {
    double sum = 0;
    for (int k = 0; k < length; k++)
      sum += magnitude(re, im, byColumns ? int64_t(k) * n + l : int64_t(l) * n + k);
    best = std::max(best, sum);
  }
  return best;
}

// Cells for the 2-norm of a matrix (at least singularValueCells).
int64_t twoNormCells(int m, int n, bool complex) {
  if (complex) return 5 * int64_t(n) + 6 * int64_t(m) * n + 1;
  return n / 2 + int64_t(m) * n + n + 1;
}

// The largest singular value, with workspace from the data stack's free end;
// a real matrix is decomposed in place (it is dropped afterwards). False when
// the iteration does not converge.
bool largestSingularValue(EngineContext* ctx, double* re, double* im, int m, int n,
                          double* result) {
  void* tail;
  getDataStackTail(ctx, int(twoNormCells(m, n, im != nullptr)), &tail);
  double* values;
  if (!computeSingularValues(re, im, m, n, static_cast<double*>(tail), &values)) return false;
  *result = values[0];
  return true;
}

// NaN when an element is NaN, else Inf when one is infinite (the -Inf
// norm of a vector excepted: its smallest magnitude may be finite), else 0.
double nonFiniteNorm(const double* re, const double* im, int64_t count, bool minimum) {
  bool infinite = false;
  for (int64_t i = 0; i < count; i++) {
    const double a = re[i], b = im ? im[i] : 0;
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    infinite = infinite || std::isinf(a) || std::isinf(b);
  }
  return infinite && !minimum ? Inf : 0;
}

}  // namespace

int natives::norm(EngineContext* ctx, int nargin, int /*nargout*/, void* /*data*/) {
  if (nargin < 1 || nargin > 2) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  int m, n;
  double *re, *im;
  st = getDoubleMatrix(ctx, nargin - 1, &m, &n, &re, &im);
  if (st) return st;
  const bool vector = m == 1 || n == 1;
  NormChoice c{NormKind::Two, 2};
  if (nargin == 2) {
    st = readNormKind(ctx, !vector, &c);
    if (st) return st;
  }
  if (!vector && c.kind == NormKind::General) {
    char p[32];
    std::snprintf(p, sizeof p, "%.6g", c.p);
    return reportUnknownNorm(ctx, p, true);
  }
  const bool svdNeeded = !vector && m > 0 && c.kind == NormKind::Two;
  // The result is pushed after the arguments are dropped, which may free
  // nothing: its room is checked with the workspace, before anything changes.
  st = reserveRoom(ctx, 1, 1 + (svdNeeded ? twoNormCells(m, n, im != nullptr) : 0));
  if (st) return st;

  double result = std::numeric_limits<double>::quiet_NaN();
  const int64_t count = int64_t(m) * n;
  const double special =
      count > 0 ? nonFiniteNorm(re, im, count, vector && c.kind == NormKind::MinusInfinity) : 0;
  if (m == 0 || n == 0) {
    // NaN: the norm of an empty matrix.
  } else if (special != 0) {
    result = special;  // a NaN or Inf element decides without the SVD
  } else if (vector) {
    result = vectorNorm(re, im, int64_t(m) * n, c);
  } else if (c.kind == NormKind::One) {
    result = largestLineSum(re, im, m, n, true);
  } else if (c.kind == NormKind::Infinity || c.kind == NormKind::MinusInfinity) {
    result = largestLineSum(re, im, m, n, false);
  } else if (c.kind == NormKind::Frobenius) {
    result = powerNorm(re, im, int64_t(m) * n, 2);
  } else if (!largestSingularValue(ctx, re, im, m, n, &result)) {
    return ErrorNoConvergence;
  }
  popValues(ctx, nargin);
  pushRealScalar(ctx, result);
  return StatusOk;
}
