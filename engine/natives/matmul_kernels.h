// Pieces of the product kernels: the operands of one product, the scalar
// row kernel and the packed tile kernels that work on a range of rows of P.
// Every path sums each element over k in ascending order from 0, with a
// separate multiply and add, so all give the same bits.
#pragma once

#include <cstdint>

namespace matmul {

// P (m x q) = A (m x n) B (n x q), row by row. For a complex product the
// imaginary blocks are given too (all three null for a real product).
struct ProductOperands {
  int m, n, q;
  const double* a;
  const double* aIm;
  const double* b;
  const double* bIm;
  double* p;
  double* pIm;
  bool complex() const { return aIm != nullptr; }
};

// Rows [r0, r1) of P by the i-k-j loop over contiguous rows.
void multiplyRowsScalar(const ProductOperands& o, int r0, int r1);

// C (rows x columns, ldc apart) += the tile's terms for kc steps of k; the
// packed panels hold, for each k, the tile's A column and B row (the real
// parts, then for a complex tile the imaginary parts).
using RealTileFn = void (*)(int kc, const double* ap, const double* bp, double* c, int64_t ldc);
using ComplexTileFn = void (*)(int kc, const double* ap, const double* bp, double* cr, double* ci,
                               int64_t ldc);

// A register tile for the vector instructions the processor has.
struct TileKernel {
  int rows = 0;  // 0: no vector tile on this processor
  int columns = 0;
  RealTileFn real = nullptr;
  ComplexTileFn complex = nullptr;
};
// The widest tile this processor runs for a real or a complex product.
TileKernel bestTileKernel(bool complex);

// Rows [r0, r1) of P through packed panels and the tile kernel; false when
// the packing room cannot be had (nothing has been written then).
bool multiplyRowsPacked(const TileKernel& kernel, const ProductOperands& o, int r0, int r1);

}  // namespace matmul
