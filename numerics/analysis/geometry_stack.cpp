// Point matrices and triangulations on the value stack. The triangulation's
// bookkeeping takes the whole free data stack; what survives (the simplices)
// moves to its top end, so that the results can be pushed below it.
#include "numerics/analysis/geometry_stack.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/triangulation.h"

// Reads coordinates from the value stack, triangulates a padded copy of them in the free data
// stack, and turns the resulting simplices into a pushed matrix. triangulateOnStack parks the
// simplices at the very top of the data stack without counting them in dataUsed, so a later push
// could overwrite them. Callers therefore ask fitsBelow before each push, as pushSimplexMatrix
// does.
int readPointMatrix(EngineContext* ctx, int position, PointMatrix* m) {
  double *re, *im;
  int st = toNativeStatus(getDoubleMatrix(ctx, position, &m->rows, &m->columns, &re, &im));
  m->data = re;
  return st;
}

int pushPackedPoints(EngineContext* ctx, int xPos, int yPos) {
  int nx, ny;
  double *x, *y, *im;
  int st = toNativeStatus(getDoubleArray(ctx, xPos, nullptr, nullptr, &nx, &x, &im));
  if (!st) st = toNativeStatus(getDoubleArray(ctx, yPos, nullptr, nullptr, &ny, &y, &im));
  if (st) return st;
  if (nx != ny) return ErrorIncompatibleSize;
  double* out;
  if ((st = pushDoubleMatrix(ctx, nx, 2, &out, nullptr))) return st;
  for (int i = 0; i < nx; i++) {
    // Matrices are stored row by row, so point i takes cells 2i and 2i + 1.
    out[2 * i] = x[i];
    out[2 * i + 1] = y[i];
  }
  return StatusOk;
}

namespace {

// Resetting both tops drops everything pushed since they were saved.
int restore(EngineContext* ctx, int32_t descTop, int32_t dataUsed, int st) {
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
  return st;
}

}  // namespace

int triangulateOnStack(EngineContext* ctx, const PointMatrix& points, bool onHull,
                       StackTriangulation* t) {
  const int n = points.rows, d = points.columns;
  if (d < 1 && n > 0) return ErrorBadSize;
  if (d > 63) return ErrorObjTooLarge;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  double* work;
  int st = pushDoubleMatrix(ctx, n + d + 1, d, &work, nullptr);
  if (st) return st;
  // Only the first n rows are filled; the other d + 1 are left for the triangulation.
  std::memcpy(work, points.data, sizeof(double) * size_t(n) * size_t(d));
  uint8_t* hull = nullptr;
  if (onHull) {
    const int32_t dims[2] = {n, n > 0 ? 1 : 0};
    if ((st = pushLogicalArray(ctx, 2, dims, &hull))) return restore(ctx, descTop, dataUsed, st);
  }
  t->d = d;
  t->onHull = hull;
  if (n == 0) {  // nothing to triangulate
    t->count = 0;
    t->simplices = nullptr;
    t->limit = ctx->dataBase + ctx->dataCapacity;
    return StatusOk;
  }
  int bytes;
  void* area;
  getDataStackFreeSpace(ctx, &bytes, &area);
  // This is only the least room to start with, enough for n + d simplices; the triangulation can
  // still run out and return TriangulationFull.
  const int64_t needed = 8 * circumsphereWorkCells(d) + (int64_t(n) + d) * bytesPerSimplex(d);
  if (bytes < needed) {
    noteShortfall(ctx, ErrorDataOverflow, needed - bytes + 8);
    return restore(ctx, descTop, dataUsed, ErrorDataOverflow);
  }
  int32_t* simplices;
  int count;
  st = triangulatePoints(work, n, d, hull, area, bytes, &simplices, &count, ctx);
  if (st == TriangulationFull) {
    // The final simplex count is unknown here, so the shortfall noted is the whole area just
    // tried.
    noteShortfall(ctx, ErrorDataOverflow, bytes);
    return restore(ctx, descTop, dataUsed, ErrorDataOverflow);
  }
  if (st) return restore(ctx, descTop, dataUsed, StatusHalted);
  const int64_t size = 4 * int64_t(count) * (d + 1);
  // Rounded up to whole cells: 3 triangles (d = 2) take 36 bytes, hence 5 cells.
  uint64_t* top = ctx->dataBase + ctx->dataCapacity - (size + 7) / 8;
  // The source lies in the same free space and may overlap the target, hence memmove.
  std::memmove(top, simplices, size_t(size));
  t->simplices = reinterpret_cast<int32_t*>(top);
  t->count = count;
  t->limit = top;
  return StatusOk;
}

bool fitsBelow(EngineContext* ctx, const StackTriangulation& t, int64_t cells) {
  // One cell is held back: with limit at cell 1000 and 900 used, room is 99, and asking for 120
  // notes 168 bytes.
  const int64_t room = (t.limit - ctx->dataBase) - int64_t(ctx->dataUsed) - 1;
  if (cells <= room) return true;
  noteShortfall(ctx, ErrorDataOverflow, 8 * (cells - room));
  return false;
}

int pushSimplexMatrix(EngineContext* ctx, const StackTriangulation& t) {
  const int e = t.d + 1;
  if (!fitsBelow(ctx, t, int64_t(t.count) * e)) return ErrorDataOverflow;
  double* out;
  int st = pushDoubleMatrix(ctx, t.count, e, &out, nullptr);
  if (st) return st;
  for (int64_t k = 0; k < int64_t(t.count) * e; k++) out[k] = t.simplices[k] + 1;
  return StatusOk;
}
