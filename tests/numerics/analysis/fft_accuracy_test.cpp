// fft and ifft of long lengths (powers of two and three, a product of small
// primes, primes through the chirp-z path) against a long-double DFT, along
// each dimension of a 3-D array, real and complex, forward and inverse; and
// where a user break is polled during long transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/core/interrupts.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/subscripts.h"
#include "numerics/analysis/fft_builtins.h"
#include "numerics/analysis/fft_pow2.h"
#include "tests/support/reference_sum_attributes.h"
#include "tests/support/sanitizer_share.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace fft_accuracy_test {

using namespace natives;

// cos and sin of 2 pi k / n in long double, k < n.
struct UnitRoots {
  std::vector<long double> c, s;
};

UnitRoots unitRoots(int64_t n) {
  const long double pi = 3.141592653589793238462643383279502884L;
  UnitRoots r{std::vector<long double>(size_t(n)), std::vector<long double>(size_t(n))};
  for (int64_t k = 0; k < n; k++) {
    r.c[size_t(k)] = std::cos(2 * pi * k / n);
    r.s[size_t(k)] = std::sin(2 * pi * k / n);
  }
  return r;
}

// Frequency u of the DFT (scaled by 1/n for the inverse) of n elements at
// x + j stride, by direct summation in long double with exact angles.
REFERENCE_SUM_ATTRIBUTES void dftAt(const double* re, const double* im, int64_t n, int64_t stride,
                                    const UnitRoots& w, int64_t u, bool inverse, long double* outRe,
                                    long double* outIm) {
  const long double* c = w.c.data();
  const long double* s = w.s.data();
  const long double sign = inverse ? 1 : -1;
  long double sr = 0, si = 0;
  for (int64_t v = 0, k = 0; v < n; v++, k = k + u >= n ? k + u - n : k + u) {
    const long double xr = re[v * stride], xi = im ? im[v * stride] : 0;
    sr += xr * c[k] - sign * xi * s[k];
    si += xi * c[k] + sign * xr * s[k];
  }
  *outRe = inverse ? sr / n : sr;
  *outIm = inverse ? si / n : si;
}

// fft or ifft of x (dims, re, im) along dimension dim (from 1), from the
// smallest block.
Value transform(TestHost* host, const Dims& dims, const Reals& re, const Reals& im, int dim,
                bool inverse) {
  const int32_t base = host->ctx()->descTop;
  EXPECT_EQ(host->run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    int st = pushArray(c, "double", dims, re, im);
    if (!st) st = pushArray(c, "double", {0, 0}, {});
    if (!st) st = pushRealScalar(c, dim);
    if (st) return st;
    return fftBuiltin(c, 3, 1, reinterpret_cast<void*>(intptr_t(inverse ? 'i' : 'f')));
  }),
            StatusOk);
  return readValue(host->ctx());
}

// The norm of the difference from the reference over the norm of the
// result, for every sequence along dimension dim (from 0): the difference
// at a sample of frequencies stands for the whole.
double relativeError(const Dims& dims, const Reals& re, const Reals& im, int dim, bool inverse,
                     const Value& y, size_t samples = 24) {
  int k = dim;
  int32_t strides[3];
  getDimensionStrides(int(dims.size()), dims.data(), &k, strides);
  const int64_t slices = strides[0], stride = strides[1], n = strides[2];
  const UnitRoots w = unitRoots(n);
  std::vector<int64_t> sample;
  if (int64_t(samples) >= n)
    for (int64_t u = 0; u < n; u++) sample.push_back(u);
  else
    sample = {0, 1, 2, n / 2, n - 1};
  std::mt19937 g{uint32_t(n)};
  while (sample.size() < samples && int64_t(samples) < n)
    sample.push_back(int64_t(g() % uint64_t(n)));
  double worst = 0;
  for (int64_t o = 0; o < slices; o++)
    for (int64_t r = 0; r < stride; r++) {
      const int64_t at = o * n * stride + r;
      long double diff = 0, norm = 0;
      for (int64_t u : sample) {
        long double wantRe, wantIm;
        dftAt(re.data() + at, im.empty() ? nullptr : im.data() + at, n, stride, w, u, inverse,
              &wantRe, &wantIm);
        const size_t q = size_t(at + u * stride);
        diff += std::pow(y.re[q] - wantRe, 2) + std::pow(y.im[q] - wantIm, 2);
      }
      for (int64_t j = 0; j < n; j++) {
        const size_t q = size_t(at + j * stride);
        norm += std::pow((long double)y.re[q], 2) + std::pow((long double)y.im[q], 2);
      }
      worst = std::fmax(worst, double(std::sqrt(diff * n / sample.size() / norm)));
    }
  return worst;
}

// Along each dimension of a 3-D array (odd stride, contiguous, even stride),
// real and complex input, forward and inverse.
void expectAccurate(int64_t n) {
  std::mt19937 g{uint32_t(n) + 7};
  std::uniform_real_distribution<double> u(-1, 1);
  const int32_t m = int32_t(n);
  const Dims shapes[3] = {{m, 3, 2}, {2, m, 3}, {2, 2, m}};
  TestHost host;
  for (int dim = 0; dim < 3; dim++) {
    const Dims& dims = shapes[dim];
    Reals re(size_t(6 * n)), im(size_t(6 * n));
    if (dim == 2) re.resize(size_t(4 * n)), im.resize(size_t(4 * n));
    for (double& v : re) v = u(g);
    for (double& v : im) v = u(g);
    for (bool complex : {false, true})
      for (bool inverse : {false, true}) {
        const Reals& xi = complex ? im : Reals();
        const Value y = transform(&host, dims, re, xi, dim + 1, inverse);
        ASSERT_EQ(y.dims, dims);
        ASSERT_EQ(y.im.size(), y.re.size());
        EXPECT_LT(relativeError(dims, re, xi, dim, inverse, y), 1e-13)
            << n << " dim " << dim + 1 << (complex ? " complex" : " real")
            << (inverse ? " inverse" : " forward");
      }
  }
}

// Powers of two and three, a product of the primes up to 13, and primes of
// the chirp-z path; the longest benchmark lengths in 1-D below.
TEST(FftAccuracy, MatchesLongDoubleDftAlongEachDimension) {
  for (int64_t n : {int64_t(1) << 16, int64_t(6561), int64_t(30030), int64_t(65537), int64_t(4099),
                    int64_t(1) << 12})
    expectAccurate(n);
}

// 3^12, 2^20 and the primes 999983, 1000003 and 499979 (as two rows).
TEST(FftAccuracy, LongLengthsMatchLongDoubleDft) {
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-1, 1);
  struct Case {
    Dims dims;
    bool complex, inverse;
  };
  const Case cases[] = {{{1, 531441}, true, false},
                        {{1, 1 << 20}, false, false},
                        {{1, 999983}, false, true},
                        {{1, 1000003}, true, false},
                        {{2, 499979}, false, false}};
  TestHost host;
  for (const Case& c : cases) {
    const size_t count = size_t(c.dims[0]) * size_t(c.dims[1]);
    Reals re(count), im(c.complex ? count : 0);
    for (double& v : re) v = u(g);
    for (double& v : im) v = u(g);
    const Value y = transform(&host, c.dims, re, im, 2, c.inverse);
    EXPECT_LT(relativeError(c.dims, re, im, 1, c.inverse, y), 1e-13) << c.dims[1];
  }
}

// fft2 and ifft2 of a 2048 x 2048 array (columns through the blocked
// power-of-two path, as real pairs when real) against a long-double 2-D
// DFT at a grid of 5 x 5 frequencies.
TEST(FftAccuracy, Fft2OfA2048SquareMatchesLongDoubleDft) {
  const int32_t n = 2048;
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1, 1);
  Reals re(size_t(n) * n), im(size_t(n) * n);
  for (double& v : re) v = u(g);
  for (double& v : im) v = u(g);
  const UnitRoots w = unitRoots(n);
  const int64_t freqs[5] = {0, 1, 517, n / 2, n - 1};
  TestHost host;
  for (bool complex : {false, true})
    for (bool inverse : {false, true}) {
      const Reals& xi = complex ? im : Reals();
      const int32_t base = host.ctx()->descTop;
      ASSERT_EQ(host.run([&](EngineContext* c) {
        while (c->descTop > base) popValues(c, 1);
        if (int st = pushArray(c, "double", {n, n}, re, xi)) return st;
        return fftnBuiltin(c, 1, 1, reinterpret_cast<void*>(intptr_t(inverse ? 'I' : '2')));
      }),
                StatusOk);
      const Value y = readValue(host.ctx());
      ASSERT_EQ(y.re.size(), re.size());
      long double diff = 0, norm = 0;
      for (size_t k = 0; k < y.re.size(); k++)
        norm += std::pow((long double)y.re[k], 2) + std::pow((long double)y.im[k], 2);
      std::vector<long double> rowRe(static_cast<size_t>(n)), rowIm(static_cast<size_t>(n));
      for (int64_t u2 : freqs) {
        // The transform of every row at u2, then of that column at each u1.
        for (int64_t i = 0; i < n; i++) {
          long double sr, si;
          dftAt(re.data() + i * n, complex ? im.data() + i * n : nullptr, n, 1, w, u2, inverse, &sr,
                &si);
          rowRe[size_t(i)] = sr, rowIm[size_t(i)] = si;
        }
        for (int64_t u1 : freqs) {
          const long double sign = inverse ? 1 : -1;
          long double sr = 0, si = 0;
          for (int64_t i = 0, k = 0; i < n; i++, k = (k + u1) % n) {
            sr += rowRe[size_t(i)] * w.c[size_t(k)] - sign * rowIm[size_t(i)] * w.s[size_t(k)];
            si += rowIm[size_t(i)] * w.c[size_t(k)] + sign * rowRe[size_t(i)] * w.s[size_t(k)];
          }
          if (inverse) sr /= n, si /= n;
          const size_t q = size_t(u1 * n + u2);
          diff += std::pow(y.re[q] - sr, 2) + std::pow(y.im[q] - si, 2);
        }
      }
      const double error = double(std::sqrt(diff * n * n / 25 / norm));
      EXPECT_LT(error, 1e-13) << (complex ? "complex" : "real") << (inverse ? " inverse" : "");
    }
}

// Lengths swept from 1 to 2^16 (every length to 40, powers of two, a
// prime, products of small primes; 2^20 and the long primes are above),
// seeded random data, real and complex, as a row (contiguous) and as the
// columns of an n x 37 or n x 3 array (strided, blocks of columns with a
// remainder), and the 49999 columns of length 2 of a 2 x 49999 array:
// the forward transform against the long-double DFT, and the inverse of
// the result back to x, both within a few eps log2 n of the norm.
TEST(FftAccuracy, SweepOfLengthsAgainstLongDoubleAndBack) {
  std::vector<int32_t> lengths;
  for (int32_t n = 1; n <= 40; n++) lengths.push_back(n);
  for (int32_t n = 64; n <= (1 << 16); n *= 4) lengths.push_back(n);
  for (int32_t n : {1009, 4096, 2187, 3125, 2310, 30030}) lengths.push_back(n);
  struct Shape {
    Dims dims;
    int dim;
  };
  std::vector<Shape> shapes = {{{2, 49999}, 1}};
  for (int32_t n : lengths) {
    shapes.push_back({{1, n}, 2});
    shapes.push_back({{n, n < 512 ? 37 : 3}, 1});
  }
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-1, 1);
  TestHost host;
  for (const Shape& s : shapes) {
    const int64_t n = s.dims[size_t(s.dim - 1)];
    const double bound = 4e-16 * (std::log2(double(n)) + 2);
    const size_t count = size_t(s.dims[0]) * size_t(s.dims[1]);
    for (bool complex : {false, true}) {
      Reals re(count), im(complex ? count : 0);
      for (double& v : re) v = u(g);
      for (double& v : im) v = u(g);
      const Value y = transform(&host, s.dims, re, im, s.dim, false);
      ASSERT_EQ(y.dims, s.dims);
      EXPECT_LT(relativeError(s.dims, re, im, s.dim - 1, false, y, n > 4096 ? 8 : 24), bound)
          << s.dims[0] << " x " << s.dims[1] << " dim " << s.dim << (complex ? " complex" : "");
      const Value z = transform(&host, s.dims, y.re, y.im, s.dim, true);
      long double diff = 0, norm = 0;
      for (size_t k = 0; k < count; k++) {
        const double xi = complex ? im[k] : 0;
        diff += std::pow(z.re[k] - re[k], 2) + std::pow(z.im[k] - xi, 2);
        norm += std::pow(re[k], 2) + std::pow(xi, 2);
      }
      EXPECT_LT(double(std::sqrt(diff / norm)), bound)
          << "round trip " << s.dims[0] << " x " << s.dims[1] << " dim " << s.dim
          << (complex ? " complex" : "");
    }
  }
}

// Primes whose chirp-z convolution is shorter than 2p - 1 and wraps (just
// above a power of two: 67, 131, 521, 2053, 4099, 4219; the last ones that
// still do at their length: 79, 151, 557), their neighbours that take the
// long convolution (83, 157, 563, 4229), and lengths with such a prime
// factor (2 x 131, 4 x 557, 3 x 4099); primes whose convolution has odd
// factors, wrapped or not (3: 101, 191; 5: 97, 631; 9: 83, 563; 25: 223,
// 3187; 81: 359, 1361): every frequency against the long-double DFT, as a
// row, as the columns of a p x 3 array, along the rows of a 2 x p array
// (pairs when real), real and complex, forward and inverse; and the long
// ones (65537, 262147, 1048589, twice a prime whose chirp is walked in
// chunks with twiddles and strided outputs, primes far from a power of two and seeded
// random primes up to 3e5) at a sample of frequencies and back (in
// Release). The outputs next to both ends are the ones a wrap would spoil.
TEST(FftAccuracy, ChirpPrimesAgainstLongDoubleAndBack) {
  struct Case {
    int32_t n;
    size_t samples;
  };
  std::vector<Case> cases;
  for (int32_t n : {67,   79,   83,   131, 151, 157, 521, 557, 563,  262, 2228, 2053,
                    4099, 4219, 4229, 101, 191, 97,  631, 223, 3187, 359, 1361})
    cases.push_back({n, size_t(n)});
  std::mt19937 g(17);
  // The long ones in Release only.
  if (!testsupport::cutDownUnderSanitizers()) {
    for (int32_t n : {12297, 65537, 262147, 262202, 1048589, 5003, 12007, 40009, 100003, 200003})
      cases.push_back({n, 40});
    const auto isPrime = [](int32_t n) {
      for (int32_t d = 2; d * d <= n; d++)
        if (n % d == 0) return false;
      return true;
    };
    std::uniform_int_distribution<int32_t> length(1000, 300000);
    for (int found = 0; found < 6;) {
      const int32_t n = length(g);
      if (isPrime(n)) cases.push_back({n, 40}), found++;
    }
  }
  std::uniform_real_distribution<double> u(-1, 1);
  TestHost host;
  for (const Case& c : cases) {
    const int32_t n = c.n;
    const double bound = 4e-16 * (std::log2(double(n)) + 2);
    struct Shape {
      Dims dims;
      int dim;
    };
    std::vector<Shape> shapes = {{{1, n}, 2}};
    if (n < 100000) shapes.push_back({{n, 3}, 1}), shapes.push_back({{2, n}, 2});
    for (const Shape& s : shapes) {
      const size_t count = size_t(s.dims[0]) * size_t(s.dims[1]);
      for (bool complex : {false, true})
        for (bool inverse : {false, true}) {
          Reals re(count), im(complex ? count : 0);
          for (double& v : re) v = u(g);
          for (double& v : im) v = u(g);
          const Value y = transform(&host, s.dims, re, im, s.dim, inverse);
          ASSERT_EQ(y.dims, s.dims);
          const std::string what = std::to_string(s.dims[0]) + " x " + std::to_string(s.dims[1]) +
                                   (complex ? " complex" : " real") +
                                   (inverse ? " inverse" : " forward");
          EXPECT_LT(relativeError(s.dims, re, im, s.dim - 1, inverse, y, c.samples), bound) << what;
          const Value z = transform(&host, s.dims, y.re, y.im, s.dim, !inverse);
          long double diff = 0, norm = 0;
          for (size_t k = 0; k < count; k++) {
            const double xi = complex ? im[k] : 0;
            diff += std::pow(z.re[k] - re[k], 2) + std::pow(z.im[k] - xi, 2);
            norm += std::pow(re[k], 2) + std::pow(xi, 2);
          }
          EXPECT_LT(double(std::sqrt(diff / norm)), bound) << "round trip " << what;
        }
    }
  }
}

// The kernels for AVX-512, AVX2 and the base instruction set do the same
// operations in the same order: each gives the bits of the processor's
// best (which the tests above check against the long-double DFT) for
// power-of-two lengths of odd and even logarithm, in and beyond the shared
// twiddle table, the chirp-z convolutions of primes (wrapped, at a power
// of two, with factors 3, 5 and 25), a smooth length, rows and columns of a
// matrix (strided transforms side by side), real and complex, both ways.
TEST(FftAccuracy, EveryVectorWidthGivesTheSameBits) {
  struct Case {
    Dims dims;
    int dim;
  };
  std::vector<Case> cases = {{{1, 4099}, 2},   {{1, 5003}, 2}, {{12007, 1}, 1}, {{1, 65537}, 2},
                             {{1, 100003}, 2}, {{1, 2400}, 2}, {{64, 48}, 1},   {{64, 48}, 2},
                             {{256, 8}, 1},    {{2, 557}, 2}};
  for (int32_t n = 2; n <= (1 << 18); n *= 2) cases.push_back({{1, n}, 2});
  if (!testsupport::cutDownUnderSanitizers())
    cases.push_back({{1, 1 << 20}, 2});  // stages beyond the table
  std::mt19937 g(29);
  std::uniform_real_distribution<double> u(-1, 1);
  TestHost host;
  for (const Case& c : cases) {
    const size_t count = size_t(c.dims[0]) * size_t(c.dims[1]);
    for (bool complex : {false, true})
      for (bool inverse : {false, true}) {
        Reals re(count), im(complex ? count : 0);
        for (double& v : re) v = u(g);
        for (double& v : im) v = u(g);
        setFftTestVectorLevel(-1);
        const Value best = transform(&host, c.dims, re, im, c.dim, inverse);
        for (int level = 0; level < 2; level++) {
          setFftTestVectorLevel(level);
          const Value y = transform(&host, c.dims, re, im, c.dim, inverse);
          EXPECT_TRUE(y.re == best.re && y.im == best.im)
              << c.dims[0] << " x " << c.dims[1] << " dim " << c.dim << " level " << level
              << (complex ? " complex" : " real") << (inverse ? " inverse" : " forward");
        }
        setFftTestVectorLevel(-1);
      }
  }
}

struct Polls {
  int count = 0;
  int breakAt = 0;  // the poll that asks to stop (0: none)
};

int countPoll(EngineContext*, void* data) {
  Polls* p = static_cast<Polls*>(data);
  return ++p->count == p->breakAt;
}

// A power-of-two length has no poll inside the transform; one with odd
// factors polls after each combination step, and a break there halts with
// the arguments as they were.
TEST(FftAccuracy, UserBreakPollsOfLongTransforms) {
  struct Case {
    int32_t n;
    int polls;  // with no break
  };
  for (const Case& c : {Case{1 << 22, 0}, Case{3 << 20, 1}, Case{9 << 18, 4}}) {
    TestHost host;
    const Reals x(size_t(c.n), 1.0);
    Polls polls;
    setInterruptPollCallback(host.ctx(), &countPoll, &polls);
    const int32_t base = host.ctx()->descTop;
    int32_t descTop = 0, dataUsed = 0;
    const auto run = [&](int breakAt) {
      return host.run([&](EngineContext* ctx) {
        while (ctx->descTop > base) popValues(ctx, 1);
        polls = Polls{0, breakAt};
        if (int st = pushRow(ctx, "double", x)) return st;
        descTop = ctx->descTop, dataUsed = ctx->dataUsed;
        return fftBuiltin(ctx, 1, 1, reinterpret_cast<void*>(intptr_t('f')));
      });
    };
    ASSERT_EQ(run(0), StatusOk);
    EXPECT_EQ(polls.count, c.polls) << c.n;
    if (c.polls == 0) continue;
    EXPECT_EQ(run(c.polls), StatusHalted);
    EXPECT_EQ(host.ctx()->descTop, descTop);
    EXPECT_EQ(host.ctx()->dataUsed, dataUsed);
  }
}

}  // namespace fft_accuracy_test
