// interp1 and interpn: options are read from the end of the arguments, the
// numeric ones converted to double in place, and the result is a new array
// pushed before anything is computed, so an overflow leaves the (converted)
// arguments for the retry.
#include "numerics/analysis/interpolation_builtins.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/vm/subscripts.h"
#include "numerics/analysis/interpolation.h"

namespace {

constexpr int MaxGridDims = 16;

// The options at the end of the arguments and where the numeric ones end.
struct InterpOptions {
  int method;
  double outsideRe, outsideIm;
  int top;   // stack position of the last numeric argument
  int rest;  // the count of numeric arguments
};

// A method is one character, or the word of the method that character
// selects; a longer word is never taken by its first character ('previous'
// is not 'p', 'next' not 'n').
int methodOfText(const uint8_t* units, int count) {
  auto unit = [&](int i) {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, sizeof u);
    return u;
  };
  if (count == 0) return InterpolateLinear;
  if (unit(0) >= 128) return -1;
  const int method = interpolationMethodOf(char(unit(0)));
  if (count == 1 || method < 0) return method;
  static const char* const words[] = {"linear", "nearest", "cubic", "pchip"};
  for (const char* word : words) {
    if (int(std::strlen(word)) != count) continue;
    int i = 0;
    while (i < count && unit(i) == uint8_t(word[i])) i++;
    if (i == count) return method;
  }
  return -1;
}

int reportUnknownMethod(EngineContext* ctx, const uint8_t* units, int count) {
  std::string text = "Unknown option '";
  for (int i = 0; i < count && i < 40; i++) {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, sizeof u);
    text.push_back(u < 128 && u >= 32 ? char(u) : '?');
  }
  text.append(
      "': the interpolation methods are 'linear' ('l', '1'), 'nearest' ('n', '0'), '<' "
      "(previous), '>' (next), "
      "'cubic' ('c', '3') or 'pchip' ('p')");
  return reportErrorWithText(ctx, ErrorUnknownOption, text.c_str());
}

// A word after the method: interpolation does not extrapolate, the last
// argument is the value of the points outside the range.
int reportTextOutsideValue(EngineContext* ctx, const char* name) {
  char text[300];
  std::snprintf(text, sizeof text,
                "Bad argument '%s': the argument after the method is the value given to points "
                "outside the range, a number (default NaN), not a word; %s does not "
                "extrapolate, and the form is %s(..., method, value)",
                name, name, name);
  return reportErrorWithText(ctx, ErrorBadArgument, text);
}

int readInterpOptions(EngineContext* ctx, int nargin, InterpOptions* o, const char* name) {
  o->method = InterpolateLinear;
  o->outsideRe = std::numeric_limits<double>::quiet_NaN();
  o->outsideIm = 0;
  o->top = 0;
  if (nargin >= 2 && isCharValue(ctx, 1)) {
    if (isCharValue(ctx, 0)) return reportTextOutsideValue(ctx, name);
    int st = getComplexScalar(ctx, 0, &o->outsideRe, &o->outsideIm);
    if (st) return toNativeStatus(st);
    o->top = 1;
  }
  if (isCharValue(ctx, o->top)) {
    const uint8_t* units;
    int count;
    int st = getCharArrayUnits(ctx, o->top, &units, &count);
    if (st) return toNativeStatus(st);
    o->method = methodOfText(units, count);
    if (o->method < 0) return reportUnknownMethod(ctx, units, count);
    o->top++;
  }
  o->rest = nargin - o->top;
  for (int p = o->top; p < nargin; p++) {
    bool changed;
    int st = convertArgsToFloat(ctx, p, false, &changed);
    if (st) return toNativeStatus(st);
  }
  return StatusOk;
}

int reportUnsorted(EngineContext* ctx) {
  return reportErrorByIdentifier(ctx, "Nuvex:unsorted", -1, "Coordinates are not monotonic", -1);
}

bool isNonDecreasing(const double* x, int n) {
  for (int i = 0; i + 1 < n; i++)
    if (!(x[i + 1] >= x[i])) return false;
  return true;
}

bool isMonotonic(const double* x, int n) {
  if (isNonDecreasing(x, n)) return true;
  for (int i = 0; i + 1 < n; i++)
    if (!(x[i + 1] <= x[i])) return false;
  return true;
}

struct DoubleArg {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  double *re, *im;
};

int readDoubleArg(EngineContext* ctx, int position, DoubleArg* a) {
  return toNativeStatus(getDoubleArray(ctx, position, &a->d, a->dims, &a->count, &a->re, &a->im));
}

// An empty query array counts as a vector of no queries.
bool isVectorShape(const DoubleArg& a) {
  return a.count == 0 || (a.d == 2 && (a.dims[0] == 1 || a.dims[1] == 1));
}

// Sizes of y's dimensions after the first (1 when y has fewer).
int32_t sizeAt(const DoubleArg& a, int k) { return k < a.d ? a.dims[k] : 1; }

// How interp1 walks y: `series` series of n samples at the given stride;
// series s starts at (s / columns) * n * columns + s % columns.
struct SeriesLayout {
  int n, series, columns;
};

int64_t seriesStart(const SeriesLayout& l, int64_t s, int64_t rows) {
  return (s / l.columns) * rows * l.columns + s % l.columns;
}

}  // namespace

int natives::interp1Builtin(EngineContext* ctx, int nargin, int, void*) {
  InterpOptions o;
  int st = readInterpOptions(ctx, nargin, &o, "interp1");
  if (st) return st;
  if (o.rest < 2) return ErrorTooFewArgin;
  if (o.rest > 3) return ErrorWrongType;
  DoubleArg x{}, y, q;
  if ((st = readDoubleArg(ctx, o.top, &q)) || (st = readDoubleArg(ctx, o.top + 1, &y))) return st;
  const bool hasX = o.rest == 3;
  if (hasX && (st = readDoubleArg(ctx, o.top + 2, &x))) return st;

  SeriesLayout l;
  const bool yIsLine = y.dims[0] == 1 || sizeAt(y, 1) == 1;
  const bool oneSeries = (!hasX || x.count == y.count) && ((y.d == 2) == yIsLine);
  int32_t outDims[MaxArrayDims];
  int outD;
  bool shared = true;  // every series takes all the queries
  if (oneSeries) {
    l = {y.count, 1, 1};
    if (!isVectorShape(q)) return ErrorBadDimension;
    outD = q.d;
    for (int k = 0; k < q.d; k++) outDims[k] = q.dims[k];
  } else {
    l.n = y.dims[0];
    l.columns = sizeAt(y, 1);
    l.series = 1;
    for (int k = 1; k < y.d; k++) l.series *= y.dims[k];
    if (hasX && x.count != l.n) return ErrorBadDimension;
    outD = y.d;
    for (int k = 0; k < y.d; k++) outDims[k] = y.dims[k];
    if (isVectorShape(q)) {
      outDims[0] = q.count;
    } else {
      if (q.d != y.d) return ErrorBadDimension;
      for (int k = 1; k < y.d; k++)
        if (q.dims[k] != y.dims[k]) return ErrorBadDimension;
      outDims[0] = q.dims[0];
      shared = false;
    }
  }
  if (hasX && !isNonDecreasing(x.re, x.count)) return reportUnsorted(ctx);

  const bool complex = y.im || o.outsideIm != 0;
  double *outRe, *outIm = nullptr;
  st = pushDoubleArray(ctx, outD, outDims, &outRe, complex ? &outIm : nullptr);
  if (st) return st;
  const int64_t m = oneSeries ? q.count : outDims[0];
  const ptrdiff_t stride = oneSeries ? 1 : l.columns;
  for (int64_t s = 0; s < l.series; s++) {
    const int64_t from = oneSeries ? 0 : seriesStart(l, s, l.n);
    const int64_t to = oneSeries ? 0 : seriesStart(l, s, m);
    InterpolationSeries re{hasX ? x.re : nullptr, y.re + from, stride, l.n};
    InterpolationSeries im = re;
    if (y.im) im.y = y.im + from;
    InterpolationPiece rePiece, imPiece;
    for (int64_t i = 0; i < m; i++) {
      const double v = shared ? q.re[i] : q.re[to + i * stride];
      outRe[to + i * stride] = interpolateSeries(re, o.method, v, o.outsideRe, &rePiece);
      if (outIm)
        outIm[to + i * stride] =
            y.im ? interpolateSeries(im, o.method, v, o.outsideIm, &imPiece)
                 : (findInterpolationInterval(re.x, l.n, v) < 0 ? o.outsideIm : 0);
    }
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

namespace {

// One query point's corner indices and weights in each grid dimension.
struct GridCell {
  int32_t lo[MaxGridDims];
  double t[MaxGridDims];  // weight of the upper corner; 0 keeps the lower alone
};

// The cell of q along coordinates x (n of them); false outside. A single
// coordinate holds only its own value.
bool locate(const double* x, int n, double q, int method, int32_t* lo, double* t) {
  if (n == 1) {
    *lo = 0;
    *t = 0;
    return q == x[0];
  }
  const int i = findInterpolationInterval(x, n, q);
  if (i < 0) return false;
  *lo = i;
  const double a = x[i], b = x[i + 1];
  switch (method) {
    case InterpolateNearest:
      *t = std::fabs(q - a) <= std::fabs(b - q) ? 0 : 1;
      break;
    case InterpolatePrevious:
      *t = q == b ? 1 : 0;  // only at the last coordinate, a sample of its own
      break;
    case InterpolateNext:
      *t = q == a ? 0 : 1;
      break;
    default:
      *t = a == b ? 0 : (q - a) / (b - a);
  }
  return true;
}

// The weighted sum over the 2^d corners of the cell, zero weights skipped.
double gridValue(const double* v, int dV, const int32_t* dimsV, int d, const GridCell& c) {
  double sum = 0;
  int32_t subs[MaxGridDims];
  for (uint32_t corner = 0; corner < (1u << d); corner++) {
    double w = 1;
    for (int k = 0; k < d && w != 0; k++) {
      const bool upper = (corner >> k) & 1;
      w *= upper ? c.t[k] : 1 - c.t[k];
      subs[k] = c.lo[k] + (upper ? 1 : 0);
    }
    if (w != 0) sum += w * v[subscriptsToLinearIndex(dV, dimsV, d, subs)];
  }
  return sum;
}

}  // namespace

int natives::interpnBuiltin(EngineContext* ctx, int nargin, int, void*) {
  InterpOptions o;
  int st = readInterpOptions(ctx, nargin, &o, "interpn");
  if (st) return st;
  // The method, read by the shared reader, lies just below the numbers.
  if (o.method > InterpolateNext)
    return reportUnknownOptionArgument(ctx, o.top - 1,
                                       "interpn takes 'linear' ('l', '1'), 'nearest' ('n', '0'), "
                                       "'<' (previous) or '>' (next)");
  const int d = o.rest / 2;
  if (o.rest % 2 == 0 || d < 1 || d > MaxGridDims) return ErrorBadDimension;
  // Argument k of the rest (x1 .. xd, V, q1 .. qd) lies at this position.
  auto position = [&](int k) { return o.top + o.rest - 1 - k; };
  DoubleArg xs[MaxGridDims], qs[MaxGridDims], v;
  for (int k = 0; k < d; k++) {
    if ((st = readDoubleArg(ctx, position(k), &xs[k]))) return st;
    if ((st = readDoubleArg(ctx, position(d + 1 + k), &qs[k]))) return st;
  }
  if ((st = readDoubleArg(ctx, position(d), &v))) return st;
  if (v.d > d && v.d != 2) return ErrorBadDimension;
  if (d == 1) {
    if (v.count != xs[0].count) return ErrorBadSize;
  } else {
    for (int k = 0; k < d; k++)
      if (xs[k].count != (k < v.d ? v.dims[k] : 1)) return ErrorBadSize;
  }
  for (int k = 0; k < d; k++)
    if (!isMonotonic(xs[k].re, xs[k].count)) return reportUnsorted(ctx);
  for (int k = 1; k < d; k++) {
    if (qs[k].d != qs[0].d) return ErrorBadSize;
    for (int j = 0; j < qs[0].d; j++)
      if (qs[k].dims[j] != qs[0].dims[j]) return ErrorBadSize;
  }

  const bool complex = v.im || o.outsideIm != 0;
  double *outRe, *outIm = nullptr;
  st = pushDoubleArray(ctx, qs[0].d, qs[0].dims, &outRe, complex ? &outIm : nullptr);
  if (st) return st;
  // A vector V of a one-dimensional grid is addressed by its linear index.
  const int dV = d == 1 ? 1 : v.d;
  const int32_t vectorDims[1] = {v.count};
  const int32_t* dimsV = d == 1 ? vectorDims : v.dims;
  for (int e = 0; e < qs[0].count; e++) {
    GridCell c;
    bool inside = true;
    for (int k = 0; k < d && inside; k++)
      inside = locate(xs[k].re, xs[k].count, qs[k].re[e], o.method, &c.lo[k], &c.t[k]);
    outRe[e] = inside ? gridValue(v.re, dV, dimsV, d, c) : o.outsideRe;
    if (outIm) outIm[e] = !inside ? o.outsideIm : (v.im ? gridValue(v.im, dV, dimsV, d, c) : 0);
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
