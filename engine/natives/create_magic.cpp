// magic: odd orders by the Siamese method, singly even orders from four
// shifted odd squares with some columns exchanged, doubly even orders by the
// complement rule.
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"

void fillOddMagicSquare(double* values, int m, int stride) {
  int r = 0, c = (m - 1) / 2;
  for (int i = 0; i < m; i++) {
    for (int j = 0; j < m; j++) {
      values[int64_t(r) * stride + c] = double(i * m + j + 1);
      r = r == 0 ? m - 1 : r - 1;
      c = c == m - 1 ? 0 : c + 1;
    }
    // Net effect: the next number goes one row below the last one placed.
    r = (r + 2) % m;
    c = c == 0 ? m - 1 : c - 1;
  }
}

namespace {

void swapCells(double* values, int64_t a, int64_t b) {
  double t = values[a];
  values[a] = values[b];
  values[b] = t;
}

// Exchanges the top and bottom halves (q rows each) of column j.
void swapColumnHalves(double* values, int n, int q, int j) {
  for (int i = 0; i < q; i++) swapCells(values, int64_t(i) * n + j, int64_t(i + q) * n + j);
}

void fillSinglyEven(double* values, int n) {
  int q = n / 2;
  fillOddMagicSquare(values, q, n);
  double qq = double(q) * q;
  for (int i = 0; i < q; i++) {
    for (int j = 0; j < q; j++) {
      double a = values[int64_t(i) * n + j];
      values[int64_t(i) * n + j + q] = a + 2 * qq;
      values[int64_t(i + q) * n + j] = a + 3 * qq;
      values[int64_t(i + q) * n + j + q] = a + qq;
    }
  }
  int k = (q - 1) / 2;
  for (int j = 0; j < k; j++) swapColumnHalves(values, n, q, j);
  swapCells(values, int64_t(k) * n, int64_t(q + k) * n);
  swapCells(values, int64_t(k) * n + k, int64_t(q + k) * n + k);
  for (int j = n - (q - 3) / 2; j < n; j++) swapColumnHalves(values, n, q, j);
}

void fillDoublyEven(double* values, int n) {
  double nn = double(n) * n;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      bool rowBand = (i + 1) % 4 < 2, columnBand = (j + 1) % 4 < 2;
      int64_t k = int64_t(i) * n + j;
      values[k] = rowBand != columnBand ? double(k + 1) : nn - double(k);
    }
  }
}

}  // namespace

void fillMagicSquare(double* values, int n) {
  if (n % 2 == 1)
    fillOddMagicSquare(values, n, n);
  else if (n % 4 == 2)
    fillSinglyEven(values, n);
  else if (n > 0)
    fillDoublyEven(values, n);
}

int natives::magic(EngineContext* ctx) {
  if (!isPlainMatrix(ctx, 0)) return ErrorWrongType;
  bool complex = valueFlags(ctx, 0) & ValueFlagComplex;
  if (valueCells(ctx, 0) != (complex ? 2 : 1)) return ErrorWrongType;
  double x = loadDouble(dataAt(ctx, 0));
  // The order is a whole number (a negative one or -Inf gives []).
  if (std::isnan(x) || (std::isfinite(x) && x != std::floor(x))) return ErrorNonIntegerArg;
  int n = 0;
  if (x > 0) {
    if (x > 16383) return ErrorObjTooLarge;
    n = int(x);
  }
  // The square takes the argument's place: room is checked before the
  // argument goes, so a full stack leaves it as it was.
  int64_t cells = int64_t(n) * n;
  if (ctx->dataCapacity - (ctx->dataUsed - valueCells(ctx, 0)) < cells) return ErrorDataOverflow;
  popValues(ctx, 1);
  if (n == 0) return pushEmptyMatrix(ctx);
  double* values = nullptr;
  int st = pushDoubleMatrix(ctx, n, n, &values, nullptr);
  if (st) return st;
  fillMagicSquare(values, n);
  return StatusOk;
}
