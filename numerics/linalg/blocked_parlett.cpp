#include "numerics/linalg/blocked_parlett.h"

#include <algorithm>
#include <cmath>

namespace {

// The rotation of ZLARTG: cs real, sn complex, with
// [cs sn; -conj(sn) cs] [f; g] = [r; 0].
void rotationFor(Cx f, Cx g, double* cs, Cx* sn) {
  const double af = std::hypot(f.re, f.im), ag = std::hypot(g.re, g.im);
  if (ag == 0) {
    *cs = 1;
    *sn = {0, 0};
    return;
  }
  if (af == 0) {
    *cs = 0;
    *sn = {g.re / ag, -g.im / ag};
    return;
  }
  const double d = std::hypot(af, ag);
  *cs = af / d;
  const Cx phase{f.re / af, f.im / af};
  *sn = elementary::multiply(phase, {g.re / d, -g.im / d});
}

// x := cs x + sn y, y := cs y - conj(sn) x.
void rotatePair(const SplitMatrixView& m, int r1, int c1, int r2, int c2, double cs, Cx sn) {
  const Cx x = m.get(r1, c1), y = m.get(r2, c2);
  m.set(r1, c1, cs * x + sn * y);
  m.set(r2, c2, cs * y - elementary::conj(sn) * x);
}

// Exchanges T(k, k) and T(k+1, k+1) by a unitary rotation of rows and
// columns k, k+1 (as LAPACK's ZTREXC); U's columns follow.
void swapNeighbours(const SplitMatrixView& t, const SplitMatrixView& u, int n, int k) {
  const Cx t11 = t.get(k, k), t22 = t.get(k + 1, k + 1);
  double cs = 0;
  Cx sn{0, 0};
  rotationFor(t.get(k, k + 1), t22 - t11, &cs, &sn);
  for (int c = k + 2; c < n; c++) rotatePair(t, k, c, k + 1, c, cs, sn);
  const Cx snc = elementary::conj(sn);
  for (int r = 0; r < k; r++) rotatePair(t, r, k, r, k + 1, cs, snc);
  t.set(k, k, t22);
  t.set(k + 1, k + 1, t11);
  for (int r = 0; r < n; r++) rotatePair(u, r, k, r, k + 1, cs, snc);
}

int findRoot(int32_t* parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

}  // namespace

bool findEigenvalueClusters(const double* tRe, const double* tIm, int n, int32_t* cluster) {
  // Davies and Higham's 0.1 for eigenvalues of order one; scaled down with
  // the matrix below 1, where divided differences lose less. The scale is
  // the larger of the eigenvalues and of T's strictly upper part: the
  // recurrence multiplies that part by 1 / (difference) at each step, so
  // values 1e-9 apart beside a coupling of 1 (a perturbed Jordan block of
  // small eigenvalues) must share a cluster.
  double largest = 0, coupling = 0;
  for (int i = 0; i < n; i++) {
    largest = std::max(largest, std::hypot(tRe[int64_t(i) * n + i], tIm[int64_t(i) * n + i]));
    for (int j = i + 1; j < n; j++)
      coupling = std::hypot(coupling, std::hypot(tRe[int64_t(i) * n + j], tIm[int64_t(i) * n + j]));
  }
  const double delta = 0.1 * std::min(1.0, std::max(largest, coupling));
  for (int i = 0; i < n; i++) cluster[i] = i;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      const int64_t a = int64_t(i) * n + i, b = int64_t(j) * n + j;
      if (std::hypot(tRe[a] - tRe[b], tIm[a] - tIm[b]) <= delta)
        cluster[findRoot(cluster, j)] = findRoot(cluster, i);
    }
  for (int i = 0; i < n; i++) cluster[i] = findRoot(cluster, i);
  // Number the clusters 0, 1, ... by first member; numbered entries are
  // kept negative (-1 - id) until all are.
  bool grouped = false;
  int next = 0;
  for (int i = 0; i < n; i++) {
    if (cluster[i] < 0) continue;
    const int32_t root = cluster[i];
    int members = 0;
    for (int j = i; j < n; j++)
      if (cluster[j] == root) {
        cluster[j] = -1 - next;
        members++;
      }
    grouped = grouped || members > 1;
    next++;
  }
  for (int i = 0; i < n; i++) cluster[i] = -1 - cluster[i];
  return grouped;
}

void gatherEigenvalueClusters(double* tRe, double* tIm, double* uRe, double* uIm, int n,
                              int32_t* cluster) {
  const SplitMatrixView t{tRe, tIm, n}, u{uRe, uIm, n};
  // Insertion sort by cluster id with neighbour swaps: only values of
  // different clusters (0.1 apart at least) are ever exchanged.
  for (int i = 1; i < n; i++)
    for (int k = i - 1; k >= 0 && cluster[k] > cluster[k + 1]; k--) {
      swapNeighbours(t, u, n, k);
      std::swap(cluster[k], cluster[k + 1]);
    }
}

void describeCluster(const double* tRe, const double* tIm, int n, int first, int size, Cx* center,
                     double* spread) {
  Cx c{0, 0};
  for (int i = first; i < first + size; i++) {
    c.re += tRe[int64_t(i) * n + i];
    c.im += tIm[int64_t(i) * n + i];
  }
  c = {c.re / size, c.im / size};
  double s = 0;
  for (int i = first; i < first + size; i++)
    s = std::max(s, std::hypot(tRe[int64_t(i) * n + i] - c.re, tIm[int64_t(i) * n + i] - c.im));
  *center = c;
  *spread = s;
}

Cx contourPoint(Cx center, double radius, int k) {
  // The angle within its quarter turn, the quarter turns exact, so that
  // the points on the axes through the centre are exact (a real centre
  // gives real points there).
  constexpr int Quarter = ContourPoints / 4;
  const double angle = 2 * M_PI * (k % Quarter) / ContourPoints;
  double c = std::cos(angle), s = std::sin(angle);
  for (int q = 0; q < k / Quarter; q++) {
    const double t = c;
    c = -s;
    s = t;
  }
  return {center.re + radius * c, center.im + radius * s};
}

int64_t getContourScratchSize(int size) { return 4 * int64_t(size) * size; }

double evaluateContourBlock(const double* tRe, const double* tIm, int n, int first, int size,
                            Cx center, double radius, const double* valRe, const double* valIm,
                            double* outRe, double* outIm, double* scratch) {
  const int64_t bb = int64_t(size) * size;
  const SplitMatrixView all{outRe, outIm, size}, half{scratch, scratch + bb, size};
  const SplitMatrixView res{scratch + 2 * bb, scratch + 3 * bb, size};
  auto tAt = [&](int i, int j) {
    const int64_t at = int64_t(first + i) * n + first + j;
    return Cx{tRe[at], tIm[at]};
  };
  for (int i = 0; i < size; i++)
    for (int j = 0; j < size; j++) {
      all.set(i, j, {0, 0});
      half.set(i, j, {0, 0});
    }
  double largest = 0, rounding = 0;
  for (int i = 0; i < size; i++)
    largest = std::max(largest, std::hypot(tAt(i, i).re, tAt(i, i).im));
  for (int k = 0; k < ContourPoints; k++) {
    const Cx z = contourPoint(center, radius, k);
    // (z I - T_b)^-1 by back substitution, column by column.
    for (int j = 0; j < size; j++) {
      for (int i = j; i >= 0; i--) {
        Cx s = i == j ? Cx{1, 0} : Cx{0, 0};
        for (int l = i + 1; l <= j; l++) s = s + tAt(i, l) * res.get(l, j);
        res.set(i, j, elementary::divideSmith(s, z - tAt(i, i)));
      }
    }
    // Weight f(z) (z - c) / P; the half estimate has weight 2 / P on even k.
    const Cx w = elementary::multiply({valRe[k], valIm[k]}, z - center);
    const Cx wAll = (1.0 / ContourPoints) * w, wHalf = (2.0 / ContourPoints) * w;
    double termSize = 0, nearest = HUGE_VAL;
    for (int i = 0; i < size; i++) {
      const Cx d = z - tAt(i, i);
      nearest = std::min(nearest, std::hypot(d.re, d.im));
      for (int j = i; j < size; j++) {
        all.set(i, j, all.get(i, j) + wAll * res.get(i, j));
        if (k % 2 == 0) half.set(i, j, half.get(i, j) + wHalf * res.get(i, j));
        termSize = std::hypot(termSize, std::hypot(res.get(i, j).re, res.get(i, j).im));
      }
    }
    // Rounding of this point's term: each operation's, and that of z - T(i, i)
    // where z and T(i, i) are much larger than their difference (a circle
    // small beside its centre), carried through the back substitution.
    const double amplification = size * (4 + (std::hypot(z.re, z.im) + largest) / nearest);
    rounding += 0x1p-52 * amplification * std::hypot(wAll.re, wAll.im) * termSize;
  }
  double difference = 0, size2 = 0;
  for (int i = 0; i < size; i++)
    for (int j = i; j < size; j++) {
      const Cx a = all.get(i, j), d = a - half.get(i, j);
      difference = std::hypot(difference, std::hypot(d.re, d.im));
      size2 = std::hypot(size2, std::hypot(a.re, a.im));
    }
  difference = std::max(difference, rounding);
  return size2 > 0 ? difference / size2 : difference;
}
