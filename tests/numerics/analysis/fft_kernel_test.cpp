/*
 * Compares computeMixedRadixFft with a DFT summed directly from the definition, so agreement does
 * not rest on any shared transform code. Seeded random input goes through mixedRadix, which
 * allocates the workspace and checks the status, while naiveDft computes the expected spectrum of
 * the same data. The two are compared within a tolerance scaled by the largest expected modulus.
 * One test varies the length and direction, another the memory layout and the real-pair mode, and
 * the last the workspace size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numerics/analysis/fft.h"
#include "tests/support/reference_sum_attributes.h"

namespace fft_kernel_test {

using Vec = std::vector<double>;

// The DFT by direct summation in long double, angles reduced exactly. It is
// quadratic: optimised and unchecked even in sanitized builds.
REFERENCE_SUM_ATTRIBUTES void naiveDft(const Vec& re, const Vec& im, int64_t n, bool inverse,
                                       Vec* outRe, Vec* outIm) {
  // The L suffix matters: a double constant would put its rounding error into every angle, even
  // where long double is wider.
  const long double pi = 3.141592653589793238462643383279502884L;
  outRe->assign(size_t(n), 0);
  outIm->assign(size_t(n), 0);
  std::vector<long double> cosine(static_cast<size_t>(n)), sine(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; k++) {
    // Forward uses the negative exponent and inverse the positive one; the inverse's division by n
    // waits until the sum is complete.
    const long double a = (inverse ? 2 : -2) * pi * k / n;
    cosine[size_t(k)] = std::cos(a);
    sine[size_t(k)] = std::sin(a);
  }
  const long double *cs = cosine.data(), *sn = sine.data();
  const double *xr = re.data(), *xi = im.data();
  for (int64_t u = 0; u < n; u++) {
    long double sr = 0, si = 0;
    // k tracks u * v mod n without a multiplication. Both k and u are below n, so their sum is
    // below 2n and one subtraction is enough: for n = 5 and u = 3, k runs 0, 3, 1, 4, 2.
    for (int64_t v = 0, k = 0; v < n; v++, k = k + u >= n ? k + u - n : k + u) {
      sr += xr[v] * cs[k] - xi[v] * sn[k];
      si += xr[v] * sn[k] + xi[v] * cs[k];
    }
    (*outRe)[u] = double(inverse ? sr / n : sr);
    (*outIm)[u] = double(inverse ? si / n : si);
  }
}

struct Result {
  Vec re, im;
};

// count sequences of length n at the given stride and distance, complex or
// (inIm null) as real pairs.
Result mixedRadix(const Vec& re, const Vec* im, int64_t n, int64_t stride, int64_t count,
                  int64_t distance, bool inverse) {
  // Working on copies keeps the caller's data intact, so a test can run the same input twice and
  // still read it afterwards.
  Vec inRe = re, inIm = im ? *im : Vec();
  Result r{Vec(re.size()), Vec(re.size())};
  // Exactly the reported number of cells, with no slack, so every call here also checks that this
  // count is accepted.
  Vec work(size_t(mixedRadixWorkspaceCells(n)));
  EXPECT_EQ(computeMixedRadixFft(inRe.data(), im ? inIm.data() : nullptr, n, stride, count,
                                 distance, r.re.data(), r.im.data(), inverse, work.data(),
                                 int64_t(work.size()), nullptr),
            FftDone);
  return r;
}

double maxAbs(const Vec& re, const Vec& im) {
  double m = 0;
  for (size_t k = 0; k < re.size(); k++) m = std::fmax(m, std::hypot(re[k], im[k]));
  return m;
}

TEST(FftKernel, MatchesNaiveDftForManyLengths) {
  std::mt19937 g(105);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<int64_t> lengths = {1,
                                  3,
                                  5,
                                  6,
                                  7,
                                  25,
                                  49,
                                  3 * 3 * 3 * 3 * 3 * 3 * 3,
                                  5 * 5 * 5 * 5 * 5,
                                  2 * 3 * 5 * 7 * 11,
                                  67 * 2,
                                  3 * 4,
                                  4 * 5 * 7,
                                  67 * 71,
                                  1009,
                                  4093};
  for (int k = 1; k <= 12; k++) lengths.push_back(int64_t(1) << k);
  for (int64_t n : lengths)
    for (bool inverse : {false, true}) {
      // Lengths up to 1024, including the prime 1009, run both ways; longer ones run forward only,
      // which spares a second quadratic sum.
      if (inverse && n > 1024) continue;  // the inverse shares every path
      Vec re(static_cast<size_t>(n)), im(static_cast<size_t>(n)), wantRe, wantIm;
      for (auto& v : re) v = u(g);
      for (auto& v : im) v = u(g);
      naiveDft(re, im, n, inverse, &wantRe, &wantIm);
      const Result r = mixedRadix(re, &im, n, 1, 1, int64_t(n), inverse);
      // The + 1 keeps the logarithm above zero at n = 1, where log2(2) = 1 gives 1e-13 times the
      // peak; 1e-300 keeps the tolerance positive if the expected spectrum is all zero.
      const double tol = 1e-13 * std::log2(double(n) + 1) * maxAbs(wantRe, wantIm) + 1e-300;
      for (int64_t k = 0; k < n; k++) {
        ASSERT_NEAR(r.re[k], wantRe[k], tol) << n << " " << k << " inverse " << inverse;
        ASSERT_NEAR(r.im[k], wantIm[k], tol) << n << " " << k << " inverse " << inverse;
      }
    }
}

// Interleaved sequences (a column transform of a row-major matrix) and real
// pairs give the same spectra as one sequence at a time.
TEST(FftKernel, StridedSequencesAndRealPairs) {
  std::mt19937 g(6);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int64_t n : {8, 12, 15, 134}) {
    const int64_t columns = 4;
    Vec re(size_t(n * columns)), im(size_t(n * columns), 0.0);
    for (auto& v : re) v = u(g);
    // Stride 4 with distance 1 puts element i of column c at i * 4 + c, so element 2 of column 1
    // is at index 9. The zero im makes this run comparable with the real-pair run below.
    const Result complexRun = mixedRadix(re, &im, n, columns, columns, 1, false);
    const Result pairRun = mixedRadix(re, nullptr, n, columns, columns, 1, false);
    for (int64_t c = 0; c < columns; c++) {
      Vec colRe(static_cast<size_t>(n)), colIm(static_cast<size_t>(n), 0.0), wantRe, wantIm;
      for (int64_t i = 0; i < n; i++) colRe[size_t(i)] = re[size_t(i * columns + c)];
      naiveDft(colRe, colIm, n, false, &wantRe, &wantIm);
      const double tol = 1e-13 * maxAbs(wantRe, wantIm);
      for (int64_t i = 0; i < n; i++) {
        const size_t at = size_t(i * columns + c);
        EXPECT_NEAR(complexRun.re[at], wantRe[size_t(i)], tol) << n << " " << c << " " << i;
        EXPECT_NEAR(complexRun.im[at], wantIm[size_t(i)], tol) << n << " " << c << " " << i;
        EXPECT_NEAR(pairRun.re[at], wantRe[size_t(i)], tol) << n << " " << c << " " << i;
        EXPECT_NEAR(pairRun.im[at], wantIm[size_t(i)], tol) << n << " " << c << " " << i;
      }
    }
  }
}

TEST(FftKernel, TooSmallWorkspace) {
  Vec re(15, 1.0), im(15, 0.0), outRe(15), outIm(15);
  Vec work(size_t(mixedRadixWorkspaceCells(15)));
  // One cell below the reported count must be refused by status; mixedRadix covers the other side
  // of this boundary.
  EXPECT_EQ(computeMixedRadixFft(re.data(), im.data(), 15, 1, 1, 15, outRe.data(), outIm.data(),
                                 false, work.data(), int64_t(work.size()) - 1, nullptr),
            FftWorkspaceTooSmall);
}

}  // namespace fft_kernel_test
