// The product kernels: the scalar row kernel, the choice between it and the
// packed vector tiles, and the split of a large product over threads by
// blocks of rows. An element is always computed whole by one thread, so
// the thread count never changes a result.
#include "engine/natives/matmul_kernels.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "engine/natives/matmul.h"

namespace matmul {

namespace {

constexpr int BlockK = 64;
constexpr int BlockJ = 256;
// Multiply-adds below which packing costs more than it saves, and below
// which starting threads does.
constexpr int64_t PackedWork = int64_t(1) << 14;
constexpr int64_t ThreadedWork = int64_t(1) << 23;

std::atomic<int> threadSetting{0};
std::atomic<bool> vectorSetting{true};

// p[j] += x b[j] for j in [0, count). The body is unrolled by four so that
// the compiler's straight-line vectoriser packs it at -O2, where loops with
// a remainder are not vectorised.
inline void addScaledRow(double* __restrict p, const double* __restrict b, double x, int count) {
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    p[j] += x * b[j];
    p[j + 1] += x * b[j + 1];
    p[j + 2] += x * b[j + 2];
    p[j + 3] += x * b[j + 3];
  }
  for (; j < count; j++) p[j] += x * b[j];
}

// pr[j] += xr br[j] - xi bi[j]; pi[j] += xr bi[j] + xi br[j].
inline void addScaledComplexRow(double* __restrict pr, double* __restrict pi,
                                const double* __restrict br, const double* __restrict bi, double xr,
                                double xi, int count) {
  int j = 0;
  for (; j + 2 <= count; j += 2) {
    pr[j] += xr * br[j] - xi * bi[j];
    pr[j + 1] += xr * br[j + 1] - xi * bi[j + 1];
    pi[j] += xr * bi[j] + xi * br[j];
    pi[j + 1] += xr * bi[j + 1] + xi * br[j + 1];
  }
  for (; j < count; j++) {
    pr[j] += xr * br[j] - xi * bi[j];
    pi[j] += xr * bi[j] + xi * br[j];
  }
}

int coreCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n);
}

void multiplyRows(const TileKernel& kernel, const ProductOperands& o, int r0, int r1) {
  if (kernel.rows > 0 && multiplyRowsPacked(kernel, o, r0, r1)) return;
  multiplyRowsScalar(o, r0, r1);
}

void multiply(const ProductOperands& o) {
  const int64_t work = int64_t(o.m) * o.n * o.q;
  TileKernel kernel;
  if (vectorSetting.load(std::memory_order_relaxed) && work >= PackedWork)
    kernel = bestTileKernel(o.complex());
  const int threads = work >= ThreadedWork ? getProductThreadCount() : 1;
  // Blocks of whole tiles, one per thread.
  const int unit = kernel.rows > 0 ? kernel.rows : 1;
  const int perThread = (o.m + threads - 1) / threads;
  const int rows = std::max(unit, (perThread + unit - 1) / unit * unit);
  std::vector<std::thread> helpers;
  int r0 = rows;
  for (; r0 < o.m; r0 += rows) {
    const int r1 = std::min(o.m, r0 + rows);
    try {
      helpers.emplace_back(multiplyRows, kernel, o, r0, r1);
    } catch (...) {
      break;  // no thread to be had: the rest is done here
    }
  }
  multiplyRows(kernel, o, 0, std::min(o.m, rows));
  if (r0 < o.m) multiplyRows(kernel, o, r0, o.m);
  for (std::thread& t : helpers) t.join();
}

}  // namespace

void multiplyRowsScalar(const ProductOperands& o, int r0, int r1) {
  const int n = o.n, q = o.q;
  std::fill(o.p + int64_t(r0) * q, o.p + int64_t(r1) * q, 0.0);
  if (o.pIm) std::fill(o.pIm + int64_t(r0) * q, o.pIm + int64_t(r1) * q, 0.0);
  for (int k0 = 0; k0 < n; k0 += BlockK) {
    const int k1 = std::min(n, k0 + BlockK);
    for (int j0 = 0; j0 < q; j0 += BlockJ) {
      const int width = std::min(q - j0, BlockJ);
      for (int i = r0; i < r1; i++) {
        const int64_t row = int64_t(i) * q + j0;
        const int64_t ai = int64_t(i) * n;
        for (int k = k0; k < k1; k++) {
          const int64_t bk = int64_t(k) * q + j0;
          if (o.complex())
            addScaledComplexRow(o.p + row, o.pIm + row, o.b + bk, o.bIm + bk, o.a[ai + k],
                                o.aIm[ai + k], width);
          else
            addScaledRow(o.p + row, o.b + bk, o.a[ai + k], width);
        }
      }
    }
  }
}

}  // namespace matmul

void setProductThreadCount(int count) { matmul::threadSetting.store(std::max(count, 0)); }
int getProductThreadCount() {
  const int n = matmul::threadSetting.load(std::memory_order_relaxed);
  return n > 0 ? n : matmul::coreCount();
}
void setProductVectorPath(bool enabled) { matmul::vectorSetting.store(enabled); }

void multiplyRealMatrices(int m, int n, int q, const double* a, const double* b, double* p) {
  matmul::multiply({m, n, q, a, nullptr, b, nullptr, p, nullptr});
}

void multiplyComplexMatrices(int m, int n, int q, const double* a, const double* b, double* p) {
  const int64_t aBlock = int64_t(m) * n, bBlock = int64_t(n) * q, pBlock = int64_t(m) * q;
  matmul::multiply({m, n, q, a, a + aBlock, b, b + bBlock, p, p + pBlock});
}
