// The packed product: blocks of B and A are copied into panels that the
// register tiles read contiguously, and each tile of P keeps its sums in
// vector registers over a block of k. The blocks of k run in ascending
// order and every lane multiplies and then adds (no fused multiply-add), so
// each element gets exactly the terms, order and roundings of the plain
// loop. The tiles are compiled for AVX2 and AVX-512 and chosen at run time.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/core/vector_instructions.h"
#include "engine/natives/matmul_kernels.h"

namespace matmul {

namespace {

constexpr int BlockK = 256;        // steps of k per packed block
constexpr int BlockRows = 96;      // rows of A per packed block (rounded to tiles)
constexpr int BlockColumns = 512;  // columns of B per packed block (rounded to tiles)
constexpr int MaxTileCells = 256;  // rows x columns of the largest tile

using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

template <class V>
constexpr int Lanes = int(sizeof(V) / sizeof(double));

// Vectors are only moved through memcpy and built lane by lane inside the
// tiles, never passed by value, so no call carries them.
#define NVX_LOAD(v, from) std::memcpy(&(v), (from), sizeof(v))
#define NVX_STORE(to, v) std::memcpy((to), &(v), sizeof(v))
#define NVX_SPLAT(v, s)                                  \
  do {                                                   \
    const double x_ = (s);                               \
    if constexpr (sizeof(v) == 32)                       \
      (v) = decltype(v){x_, x_, x_, x_};                 \
    else                                                 \
      (v) = decltype(v){x_, x_, x_, x_, x_, x_, x_, x_}; \
  } while (0)

template <class V, int MR, int NV>
[[gnu::always_inline]] inline void realTile(int kc, const double* ap, const double* bp, double* c,
                                            int64_t ldc) {
  constexpr int W = Lanes<V>;
  V acc[MR][NV];
#pragma GCC unroll 16
  for (int r = 0; r < MR; r++)
#pragma GCC unroll 4
    for (int v = 0; v < NV; v++) NVX_LOAD(acc[r][v], c + r * ldc + v * W);
  for (int k = 0; k < kc; k++) {
    V b[NV];
#pragma GCC unroll 4
    for (int v = 0; v < NV; v++) NVX_LOAD(b[v], bp + v * W);
#pragma GCC unroll 16
    for (int r = 0; r < MR; r++) {
      V a;
      NVX_SPLAT(a, ap[r]);
#pragma GCC unroll 4
      for (int v = 0; v < NV; v++) acc[r][v] = acc[r][v] + a * b[v];
    }
    ap += MR;
    bp += NV * W;
  }
#pragma GCC unroll 16
  for (int r = 0; r < MR; r++)
#pragma GCC unroll 4
    for (int v = 0; v < NV; v++) NVX_STORE(c + r * ldc + v * W, acc[r][v]);
}

// Real part: sum of (ar br - ai bi); imaginary part: sum of (ar bi + ai br).
template <class V, int MR, int NV>
[[gnu::always_inline]] inline void complexTile(int kc, const double* ap, const double* bp,
                                               double* cr, double* ci, int64_t ldc) {
  constexpr int W = Lanes<V>;
  constexpr int NR = NV * W;
  V re[MR][NV], im[MR][NV];
#pragma GCC unroll 8
  for (int r = 0; r < MR; r++)
#pragma GCC unroll 4
    for (int v = 0; v < NV; v++) {
      NVX_LOAD(re[r][v], cr + r * ldc + v * W);
      NVX_LOAD(im[r][v], ci + r * ldc + v * W);
    }
  for (int k = 0; k < kc; k++) {
    V br[NV], bi[NV];
#pragma GCC unroll 4
    for (int v = 0; v < NV; v++) {
      NVX_LOAD(br[v], bp + v * W);
      NVX_LOAD(bi[v], bp + NR + v * W);
    }
#pragma GCC unroll 8
    for (int r = 0; r < MR; r++) {
      V ar, ai;
      NVX_SPLAT(ar, ap[r]);
      NVX_SPLAT(ai, ap[MR + r]);
#pragma GCC unroll 4
      for (int v = 0; v < NV; v++) {
        re[r][v] = re[r][v] + (ar * br[v] - ai * bi[v]);
        im[r][v] = im[r][v] + (ar * bi[v] + ai * br[v]);
      }
    }
    ap += 2 * MR;
    bp += 2 * NR;
  }
#pragma GCC unroll 8
  for (int r = 0; r < MR; r++)
#pragma GCC unroll 4
    for (int v = 0; v < NV; v++) {
      NVX_STORE(cr + r * ldc + v * W, re[r][v]);
      NVX_STORE(ci + r * ldc + v * W, im[r][v]);
    }
}

// 16 vector registers: 6 x 8 real (12 sums), 2 x 8 complex (8 sums).
__attribute__((target("avx2"))) void realTileAvx2(int kc, const double* ap, const double* bp,
                                                  double* c, int64_t ldc) {
  realTile<V4, 6, 2>(kc, ap, bp, c, ldc);
}
__attribute__((target("avx2"))) void complexTileAvx2(int kc, const double* ap, const double* bp,
                                                     double* cr, double* ci, int64_t ldc) {
  complexTile<V4, 2, 2>(kc, ap, bp, cr, ci, ldc);
}
// 32 vector registers: 12 x 16 real (24 sums), 4 x 16 complex (16 sums).
__attribute__((target("avx512f"))) void realTileAvx512(int kc, const double* ap, const double* bp,
                                                       double* c, int64_t ldc) {
  realTile<V8, 12, 2>(kc, ap, bp, c, ldc);
}
__attribute__((target("avx512f"))) void complexTileAvx512(int kc, const double* ap,
                                                          const double* bp, double* cr, double* ci,
                                                          int64_t ldc) {
  complexTile<V8, 4, 2>(kc, ap, bp, cr, ci, ldc);
}

// The panels of one block of B (kc x nc from row pc, column jc): one panel
// per tile of columns, each k's row of it together, zeros past the edge.
void packB(const ProductOperands& o, int pc, int kc, int jc, int nc, int nr, double* bp) {
  const int parts = o.complex() ? 2 : 1;
  for (int t = 0; t * nr < nc; t++) {
    double* panel = bp + int64_t(t) * kc * nr * parts;
    const int width = std::min(nr, nc - t * nr);
    for (int k = 0; k < kc; k++) {
      const int64_t from = int64_t(pc + k) * o.q + jc + t * nr;
      double* to = panel + int64_t(k) * nr * parts;
      std::fill(std::copy(o.b + from, o.b + from + width, to), to + nr, 0.0);
      if (o.bIm)
        std::fill(std::copy(o.bIm + from, o.bIm + from + width, to + nr), to + 2 * nr, 0.0);
    }
  }
}

// The panels of one block of A (mc x kc from row ic, column pc): one panel
// per tile of rows, each k's column of it together, zeros past the edge.
void packA(const ProductOperands& o, int ic, int mc, int pc, int kc, int mr, double* ap) {
  const int parts = o.complex() ? 2 : 1;
  for (int t = 0; t * mr < mc; t++) {
    double* panel = ap + int64_t(t) * kc * mr * parts;
    const int height = std::min(mr, mc - t * mr);
    for (int r = 0; r < mr; r++) {
      const int64_t from = int64_t(ic + t * mr + r) * o.n + pc;
      for (int k = 0; k < kc; k++) {
        double* to = panel + int64_t(k) * mr * parts + r;
        to[0] = r < height ? o.a[from + k] : 0.0;
        if (o.aIm) to[mr] = r < height ? o.aIm[from + k] : 0.0;
      }
    }
  }
}

// One tile of P at (i, j), of rows x columns inside P; a tile cut by the
// edge of P runs on a full-size copy.
void runTile(const TileKernel& kernel, const ProductOperands& o, int kc, const double* ap,
             const double* bp, int i, int j, int rows, int columns) {
  const int64_t at = int64_t(i) * o.q + j;
  if (rows == kernel.rows && columns == kernel.columns) {
    if (kernel.complex)
      kernel.complex(kc, ap, bp, o.p + at, o.pIm + at, o.q);
    else
      kernel.real(kc, ap, bp, o.p + at, o.q);
    return;
  }
  double re[MaxTileCells] = {}, im[MaxTileCells] = {};
  const int nr = kernel.columns;
  for (int r = 0; r < rows; r++) {
    std::copy(o.p + at + int64_t(r) * o.q, o.p + at + int64_t(r) * o.q + columns, re + r * nr);
    if (o.pIm)
      std::copy(o.pIm + at + int64_t(r) * o.q, o.pIm + at + int64_t(r) * o.q + columns,
                im + r * nr);
  }
  if (kernel.complex)
    kernel.complex(kc, ap, bp, re, im, nr);
  else
    kernel.real(kc, ap, bp, re, nr);
  for (int r = 0; r < rows; r++) {
    std::copy(re + r * nr, re + r * nr + columns, o.p + at + int64_t(r) * o.q);
    if (o.pIm) std::copy(im + r * nr, im + r * nr + columns, o.pIm + at + int64_t(r) * o.q);
  }
}

int64_t roundUp(int64_t x, int64_t unit) { return (x + unit - 1) / unit * unit; }

// Packing panels are kept for the process, a few sets for the blocks that
// run at the same time, so that a product does not take (and fault in)
// fresh memory for them on every call. Each set has room for complex
// panels and starts on a large page, which a first touch then faults in
// whole.
constexpr int KeptPanels = 64;
constexpr size_t PanelAlignment = size_t(2) << 20;
std::atomic<double*> keptPanels[KeptPanels];

size_t panelBytes() {
  const int64_t aCells = roundUp(int64_t(roundUp(BlockRows, 12)) * BlockK * 2, 8);
  const int64_t bCells = int64_t(BlockColumns) * BlockK * 2;
  return size_t(roundUp((aCells + bCells) * int64_t(sizeof(double)), int64_t(PanelAlignment)));
}

double* takePanels() {
  for (std::atomic<double*>& kept : keptPanels)
    if (double* p = kept.exchange(nullptr)) return p;
  const size_t bytes = panelBytes();
  auto* p = static_cast<double*>(std::aligned_alloc(PanelAlignment, bytes));
  if (p != nullptr) madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void keepPanels(double* p) {
  for (std::atomic<double*>& kept : keptPanels) {
    double* none = nullptr;
    if (kept.compare_exchange_strong(none, p)) return;
  }
  std::free(p);
}

}  // namespace

TileKernel bestTileKernel(bool complex) {
  TileKernel k;
  if (vectorInstructions().avx512) {
    k.rows = complex ? 4 : 12;
    k.columns = 16;
  } else if (vectorInstructions().avx2) {
    k.rows = complex ? 2 : 6;
    k.columns = 8;
  } else {
    return k;
  }
  const bool wide = k.columns == 16;
  if (complex)
    k.complex = wide ? complexTileAvx512 : complexTileAvx2;
  else
    k.real = wide ? realTileAvx512 : realTileAvx2;
  return k;
}

bool multiplyRowsPacked(const TileKernel& kernel, const ProductOperands& o, int r0, int r1) {
  const int mr = kernel.rows, nr = kernel.columns;
  const int parts = o.complex() ? 2 : 1;
  const int blockRows = int(roundUp(BlockRows, mr));
  const int blockColumns = BlockColumns / nr * nr;
  const int64_t aCells = roundUp(int64_t(blockRows) * BlockK * parts, 8);
  double* work = takePanels();
  if (!work) return false;
  double* ap = work;
  double* bp = work + aCells;
  std::fill(o.p + int64_t(r0) * o.q, o.p + int64_t(r1) * o.q, 0.0);
  if (o.pIm) std::fill(o.pIm + int64_t(r0) * o.q, o.pIm + int64_t(r1) * o.q, 0.0);
  for (int jc = 0; jc < o.q; jc += blockColumns) {
    const int nc = std::min(blockColumns, o.q - jc);
    for (int pc = 0; pc < o.n; pc += BlockK) {
      const int kc = std::min(BlockK, o.n - pc);
      packB(o, pc, kc, jc, nc, nr, bp);
      for (int ic = r0; ic < r1; ic += blockRows) {
        const int mc = std::min(blockRows, r1 - ic);
        packA(o, ic, mc, pc, kc, mr, ap);
        for (int tj = 0; tj * nr < nc; tj++)
          for (int ti = 0; ti * mr < mc; ti++)
            runTile(kernel, o, kc, ap + int64_t(ti) * kc * mr * parts,
                    bp + int64_t(tj) * kc * nr * parts, ic + ti * mr, jc + tj * nr,
                    std::min(mr, mc - ti * mr), std::min(nr, nc - tj * nr));
      }
    }
  }
  keepPanels(work);
  return true;
}

}  // namespace matmul
