// delaunayn, delaunay, voronoin and voronoi. Each keeps the stack as it
// found it until its results are complete, so an overflow or a break
// leaves the arguments for the retry.
#include <cmath>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/interrupts.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/geometry_builtins.h"
#include "numerics/analysis/geometry_stack.h"
#include "numerics/analysis/triangulation.h"
#include "numerics/linalg/sorting.h"

namespace {

struct Saved {
  int32_t descTop, dataUsed;
};

Saved save(EngineContext* ctx) { return {ctx->descTop, ctx->dataUsed}; }

int fail(EngineContext* ctx, Saved s, int st) {
  ctx->descTop = s.descTop;
  ctx->dataUsed = s.dataUsed;
  return st;
}

// T (and onHull below it) for the points at the top; `below` values under
// the points are dropped with them.
int delaunayOfTop(EngineContext* ctx, int nargout, int below, Saved s) {
  PointMatrix x;
  int st = readPointMatrix(ctx, 0, &x);
  if (st) return fail(ctx, s, st);
  StackTriangulation t;
  const bool hull = nargout >= 2;
  if ((st = triangulateOnStack(ctx, x, hull, &t))) return fail(ctx, s, st);
  if ((st = pushSimplexMatrix(ctx, t))) return fail(ctx, s, st);
  // [args, points, work copy, (onHull), T]
  if (hull) {
    dropValuesBelowTop(ctx, 2, 1);
    dropValuesBelowTop(ctx, 2, below + 1);
  } else {
    dropValuesBelowTop(ctx, 1, below + 2);
  }
  return StatusOk;
}

// V: the point at infinity, then the circumcentre of each simplex.
int pushVoronoiVertices(EngineContext* ctx, const StackTriangulation& t, const double* points) {
  const int d = t.d;
  const int64_t e = circumsphereWorkCells(d);
  if (!fitsBelow(ctx, t, int64_t(t.count + 1) * d + e + d + 2)) return ErrorDataOverflow;
  double* v;
  int st = pushDoubleMatrix(ctx, t.count + 1, d, &v, nullptr);
  if (st) return st;
  for (int c = 0; c < d; c++) v[c] = INFINITY;
  double* work = reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed);
  for (int k = 0; k < t.count; k++)
    computeCircumsphere(points, d, t.simplices + int64_t(k) * (d + 1), v + int64_t(k + 1) * d,
                        nullptr, work);
  return StatusOk;
}

// C: for each point, 1 when it is on the hull, then the V rows (k + 2) of
// the simplices k that contain it.
int pushVoronoiCells(EngineContext* ctx, const StackTriangulation& t, int n, const uint8_t* hull) {
  const int e = t.d + 1;
  // The rows, then a header of two cells for each in the list.
  const int64_t cells = 3 * int64_t(n) + int64_t(t.count) * e;
  if (!fitsBelow(ctx, t, cells)) return ErrorDataOverflow;
  for (int i = 0; i < n; i++) {
    int length = hull[i] ? 1 : 0;
    for (int64_t k = 0; k < int64_t(t.count) * e; k++) length += t.simplices[k] == i;
    double* row;
    int st = pushDoubleMatrix(ctx, 1, length, &row, nullptr);
    if (st) return st;
    int o = 0;
    if (hull[i]) row[o++] = 1;
    for (int k = 0; k < t.count; k++)
      for (int j = 0; j < e; j++)
        if (t.simplices[int64_t(k) * e + j] == i) row[o++] = k + 2;
    if (pollUserInterrupt(ctx)) return StatusHalted;
  }
  return buildListOrStruct(ctx, n, false, nullptr, 0);
}

// Pushes V and, with two outputs, C below it for the points on top:
// [args, points, work copy, onHull, (C), V].
int voronoiOfTop(EngineContext* ctx, int nargout) {
  PointMatrix x;
  int st = readPointMatrix(ctx, 0, &x);
  if (st) return st;
  StackTriangulation t;
  if ((st = triangulateOnStack(ctx, x, true, &t))) return st;
  double *points, *im;
  int rows, columns;
  getDoubleMatrix(ctx, 1, &rows, &columns, &points, &im);
  if (nargout >= 2 && (st = pushVoronoiCells(ctx, t, x.rows, t.onHull))) return st;
  return pushVoronoiVertices(ctx, t, points);
}

// Sorts each cell of C (second on the stack) by the angle of its vertices
// around its point; the point at infinity goes into the first gap of at
// least pi, or stays last.
int sortCellsByAngle(EngineContext* ctx, const double* xy) {
  int rows, columns;
  double *v, *im;
  getDoubleMatrix(ctx, 0, &rows, &columns, &v, &im);
  int records;
  ContainerElementHeader* rec;
  int st = getContainerElements(ctx, 1, &records, &rec);
  if (st) return st;
  auto* p = reinterpret_cast<uint64_t*>(rec);
  for (int i = 0; i < records; i++) {
    const ContainerElementHeader h = loadElementHeader(p);
    double* cell = reinterpret_cast<double*>(p + ContainerHeaderCells);
    const int length = h.cellCount;
    if (!hasDataRoom(ctx, length)) return ErrorDataOverflow;
    double* key = reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed);
    for (int j = 0; j < length; j++) {
      const int64_t r = int64_t(cell[j]) - 1;
      if (r == 0) {
        key[j] = 10;
        continue;
      }
      double a = std::atan2(v[r * 2 + 1] - xy[2 * i + 1], v[r * 2] - xy[2 * i]);
      if (a < 0) a += 2 * M_PI;
      key[j] = a;
    }
    shellSortDoublesWithCompanion(key, cell, length, 1, false);
    if (length > 0 && cell[length - 1] == 1) {
      for (int j = 1; j < length - 1; j++)
        if (key[j] - key[j - 1] >= M_PI) {
          for (int k = length - 1; k > j; k--) cell[k] = cell[k - 1];
          cell[j] = 1;
          break;
        }
    }
    p += ContainerHeaderCells + h.cellCount;
  }
  return StatusOk;
}

}  // namespace

int natives::delaunaynBuiltin(EngineContext* ctx, int, int nargout, void*) {
  int st = checkArgumentSignature(ctx, 1, "C");
  if (st) return st;
  return delaunayOfTop(ctx, nargout, 0, save(ctx));
}

int natives::delaunayBuiltin(EngineContext* ctx, int, int nargout, void*) {
  const Saved s = save(ctx);
  int st = pushPackedPoints(ctx, 1, 0);
  if (st) return fail(ctx, s, st);
  return delaunayOfTop(ctx, nargout, 2, s);
}

int natives::voronoinBuiltin(EngineContext* ctx, int, int nargout, void*) {
  int st = checkArgumentSignature(ctx, 1, "C");
  if (st) return st;
  const Saved s = save(ctx);
  if ((st = voronoiOfTop(ctx, nargout))) return fail(ctx, s, st);
  dropValuesBelowTop(ctx, nargout >= 2 ? 2 : 1, 3);
  return StatusOk;
}

int natives::voronoiBuiltin(EngineContext* ctx, int, int nargout, void*) {
  const Saved s = save(ctx);
  int st = pushPackedPoints(ctx, 1, 0);
  if (!st) st = voronoiOfTop(ctx, nargout);
  if (st) return fail(ctx, s, st);
  const int results = nargout >= 2 ? 2 : 1;
  // [x, y, points, work copy, onHull, (C), V]
  if (results == 2) {
    double *xy, *im;
    int rows, columns;
    getDoubleMatrix(ctx, 3, &rows, &columns, &xy, &im);
    if ((st = sortCellsByAngle(ctx, xy))) return fail(ctx, s, st);
  }
  dropValuesBelowTop(ctx, results, 5);
  return StatusOk;
}
