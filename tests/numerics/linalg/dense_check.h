// Small dense complex matrices for checking factorisations in tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace dense_check {

using Vec = std::vector<double>;

// Real matrices as complex ones with a zero imaginary part, so one checker
// serves both forms.
struct CMat {
  int rows, cols;
  Vec re, im;
  // Both parts start at zero, which product() needs for its sums and identity() for its
  // off-diagonal entries.
  CMat(int r, int c) : rows(r), cols(c), re(size_t(r) * c), im(size_t(r) * c) {}
  double& r(int i, int j) { return re[size_t(i) * cols + j]; }
  double& m(int i, int j) { return im[size_t(i) * cols + j]; }
};

inline CMat product(CMat& a, CMat& b, bool conjugateB) {
  CMat p(a.rows, conjugateB ? b.rows : b.cols);
  for (int i = 0; i < p.rows; i++)
    for (int j = 0; j < p.cols; j++)
      for (int k = 0; k < a.cols; k++) {
        // The conjugate transpose is read in place by swapping the indices and negating the
        // imaginary part, so b is never copied.
        const double br = conjugateB ? b.r(j, k) : b.r(k, j);
        const double bi = conjugateB ? -b.m(j, k) : b.m(k, j);
        p.r(i, j) += a.r(i, k) * br - a.m(i, k) * bi;
        p.m(i, j) += a.r(i, k) * bi + a.m(i, k) * br;
      }
  return p;
}

// Largest modulus of an entrywise difference; b must have the shape of a, since only the size of a
// bounds the loop.
inline double maxDiff(CMat& a, CMat& b) {
  double d = 0;
  for (size_t i = 0; i < a.re.size(); i++)
    d = std::max(d, std::hypot(a.re[i] - b.re[i], a.im[i] - b.im[i]));
  return d;
}

inline double maxAbs(const CMat& a) {
  double d = 0;
  for (size_t i = 0; i < a.re.size(); i++) d = std::max(d, std::hypot(a.re[i], a.im[i]));
  return d;
}

inline CMat identity(int n) {
  CMat e(n, n);
  for (int i = 0; i < n; i++) e.r(i, i) = 1;
  return e;
}

inline CMat randomMatrix(std::mt19937& g, int m, int n, bool complex) {
  std::uniform_real_distribution<double> u(-1, 1);
  CMat a(m, n);
  for (auto& x : a.re) x = u(g);
  // A real matrix keeps its zero imaginary part and takes m * n draws; a complex one takes twice
  // that, real parts first.
  if (complex)
    for (auto& x : a.im) x = u(g);
  return a;
}

}  // namespace dense_check
