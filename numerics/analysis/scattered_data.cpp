// tsearchn, griddatan and their 2-D forms tsearch and griddata: point
// location in a triangulation and linear or nearest-sample interpolation of
// scattered data (NaN outside the triangulation either way). The result array is pushed first and
// filled last; on any failure the stack is restored as it was found.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/geometry_builtins.h"
#include "numerics/analysis/geometry_stack.h"
#include "numerics/analysis/triangulation.h"

namespace {

int fail(EngineContext* ctx, int32_t descTop, int32_t dataUsed, int st) {
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
  return st;
}

// The method option: linear (empty, 'l' or '1') or nearest ('n' or '0').
int readMethod(EngineContext* ctx, int position, bool* nearest) {
  const uint8_t* units;
  int count;
  int st = getCharArrayUnits(ctx, position, &units, &count);
  if (st) return toNativeStatus(st);
  uint16_t first = 0;
  if (count > 0) std::memcpy(&first, units, sizeof first);
  *nearest = first == 'n' || first == '0';
  if (count == 0 || first == 'l' || first == '1' || *nearest) return StatusOk;
  return reportUnknownOptionArgument(
      ctx, position, "the methods are 'linear' ('l', '1') and 'nearest' ('n', '0')");
}

struct Queries {
  PointMatrix x;  // n x d points
  const double* xi;
  int m;
  double* out;  // m results
};

// out: the one-based simplex of each query, NaN for none.
int locateQueries(EngineContext* ctx, const Queries& q, const double* t, int nt) {
  const int d = q.x.columns;
  const int64_t cells = locationWorkCells(d) + (int64_t(q.m) + 1) / 2;
  void* tail;
  if (!hasDataRoom(ctx, cells) || getDataStackTail(ctx, int(cells), &tail))
    return ErrorDataOverflow;
  double* work = static_cast<double*>(tail);
  int32_t* index = reinterpret_cast<int32_t*>(work + locationWorkCells(d));
  int st = locateInSimplices(q.x.data, q.x.rows, d, t, nt, q.xi, q.m, index, nullptr, work);
  if (st) return st;
  for (int i = 0; i < q.m; i++) q.out[i] = index[i] ? index[i] : NAN;
  return StatusOk;
}

// The power of two that keeps squared distances between the points and the
// queries in range.
int distanceScale(const Queries& q) {
  double largest = 0;
  const int d = q.x.columns;
  for (int64_t k = 0; k < int64_t(q.x.rows) * d; k++)
    if (std::isfinite(q.x.data[k])) largest = std::fmax(largest, std::fabs(q.x.data[k]));
  for (int64_t k = 0; k < int64_t(q.m) * d; k++)
    if (std::isfinite(q.xi[k])) largest = std::fmax(largest, std::fabs(q.xi[k]));
  return largest > 0 ? -std::ilogb(largest) : 0;
}

// The point nearest to the query (the first of equally near ones).
int nearestPoint(const PointMatrix& x, const double* query, int scale) {
  const int d = x.columns;
  int best = 0;
  double bestDistance = INFINITY;
  for (int i = 0; i < x.rows; i++) {
    double distance = 0;
    for (int c = 0; c < d; c++) {
      const double delta = std::ldexp(x.data[int64_t(i) * d + c] - query[c], scale);
      distance += delta * delta;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return best;
}

// out: y interpolated over the triangulation of the points; the work copy
// of the points is pushed and dropped again.
int interpolateQueries(EngineContext* ctx, const Queries& q, const double* y, bool nearest) {
  const int n = q.x.rows, d = q.x.columns, e = d + 1;
  StackTriangulation t;
  int st = triangulateOnStack(ctx, q.x, false, &t);
  if (st) return st;
  const int64_t cells = locationWorkCells(d) + (int64_t(q.m) + 1) / 2 + int64_t(q.m) * e;
  if (!fitsBelow(ctx, t, cells)) return ErrorDataOverflow;
  double* work = reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed);
  double* bary = work + locationWorkCells(d);
  int32_t* index = reinterpret_cast<int32_t*>(bary + int64_t(q.m) * e);
  st = locateInTriangulation(q.x.data, n, d, t.simplices, t.count, q.xi, q.m, index, bary, work);
  if (st) return st;
  const int scale = nearest ? distanceScale(q) : 0;
  for (int i = 0; i < q.m; i++) {
    if (!index[i]) {
      q.out[i] = NAN;
      continue;
    }
    const int32_t* v = t.simplices + int64_t(index[i] - 1) * e;
    const double* b = bary + int64_t(i) * e;
    if (nearest) {
      q.out[i] = y[nearestPoint(q.x, q.xi + int64_t(i) * d, scale)];
    } else {
      double s = 0;
      for (int k = 0; k < e; k++) s += b[k] * y[v[k]];
      q.out[i] = s;
    }
  }
  popValues(ctx, 1);  // the work copy
  return StatusOk;
}

}  // namespace

int natives::tsearchnBuiltin(EngineContext* ctx, int, int, void*) {
  int st = checkArgumentSignature(ctx, 3, "RRR");
  if (st) return st;
  Queries q;
  PointMatrix t, xi;
  readPointMatrix(ctx, 2, &q.x);
  readPointMatrix(ctx, 1, &t);
  readPointMatrix(ctx, 0, &xi);
  if (t.columns != q.x.columns + 1 || xi.columns != q.x.columns) return ErrorIncompatibleSize;
  q.xi = xi.data;
  q.m = xi.rows;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  if ((st = pushDoubleMatrix(ctx, q.m, 1, &q.out, nullptr))) return st;
  if ((st = locateQueries(ctx, q, t.data, t.rows))) return fail(ctx, descTop, dataUsed, st);
  dropValuesBelowTop(ctx, 1, 3);
  return StatusOk;
}

int natives::griddatanBuiltin(EngineContext* ctx, int nargin, int, void*) {
  int st = checkArgumentSignature(ctx, nargin, "RRR[S");
  if (st) return st;
  bool nearest = false;
  if (nargin == 4 && (st = readMethod(ctx, 0, &nearest))) return st;
  const int base = nargin - 3;
  Queries q;
  PointMatrix y, xi;
  readPointMatrix(ctx, base + 2, &q.x);
  readPointMatrix(ctx, base + 1, &y);
  readPointMatrix(ctx, base, &xi);
  if (y.rows != q.x.rows || y.columns != 1) return ErrorBadSize;
  if (xi.columns != q.x.columns) return ErrorIncompatibleSize;
  q.xi = xi.data;
  q.m = xi.rows;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  if ((st = pushDoubleMatrix(ctx, q.m, 1, &q.out, nullptr))) return st;
  if ((st = interpolateQueries(ctx, q, y.data, nearest))) return fail(ctx, descTop, dataUsed, st);
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::griddataBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  const bool locateOnly = reinterpret_cast<intptr_t>(data) == 't';
  int st = checkArgumentSignature(ctx, nargin, "RRRRR[S");
  if (st) return st;
  bool nearest = false;
  if (nargin == 6 && (st = readMethod(ctx, 0, &nearest))) return st;
  const int base = nargin - 5;  // yi; xi, z (or tri), y and x above it
  int dx, dy;
  int32_t xiDims[MaxArrayDims], yiDims[MaxArrayDims];
  int m, my;
  double *re, *im;
  getDoubleArray(ctx, base + 1, &dx, xiDims, &m, &re, &im);
  getDoubleArray(ctx, base, &dy, yiDims, &my, &re, &im);
  bool same = dx == dy;
  for (int k = 0; same && k < dx; k++) same = xiDims[k] == yiDims[k];
  if (!same) return ErrorIncompatibleSize;
  PointMatrix values;
  readPointMatrix(ctx, base + 2, &values);
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  // [x, y, z, xi, yi, (method), points, queries, result]
  if ((st = pushPackedPoints(ctx, base + 4, base + 3)) ||
      (st = pushPackedPoints(ctx, base + 2, base + 1)))
    return fail(ctx, descTop, dataUsed, st);
  Queries q;
  PointMatrix queries;
  readPointMatrix(ctx, 1, &q.x);
  readPointMatrix(ctx, 0, &queries);
  q.xi = queries.data;
  q.m = queries.rows;
  // The result takes xi's shape when xi has more than one column.
  const bool shaped = dx > 2 || xiDims[1] > 1;
  const int32_t column[2] = {m, 1};
  st = pushDoubleArray(ctx, shaped ? dx : 2, shaped ? xiDims : column, &q.out, nullptr);
  if (!st && locateOnly) {
    if (values.columns != 3) st = ErrorIncompatibleSize;
    if (!st) st = locateQueries(ctx, q, values.data, values.rows);
  } else if (!st) {
    // z is read in storage order, whatever its shape.
    if (int64_t(values.rows) * values.columns != q.x.rows) st = ErrorBadSize;
    if (!st) st = interpolateQueries(ctx, q, values.data, nearest);
  }
  if (st) return fail(ctx, descTop, dataUsed, st);
  dropValuesBelowTop(ctx, 1, nargin + 2);
  return StatusOk;
}
