// The transform built-ins from the smallest block under the grow-and-retry
// driver, a user break inside a transform, and long transforms (powers of
// two, a large prime through the chirp-z path) by their invariants.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/core/interrupts.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/fft_builtins.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace fft_builtin_test {

using namespace natives;

// fft or ifft of x (as a row) run from the smallest block.
Value runFft(const Reals& re, const Reals& im, bool inverse, TestHost* host) {
  const int32_t base = host->ctx()->descTop;
  EXPECT_EQ(host->run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    if (int st = pushRow(c, "double", re, im)) return st;
    return fftBuiltin(c, 1, 1, reinterpret_cast<void*>(intptr_t(inverse ? 'i' : 'f')));
  }),
            0);
  return readValue(host->ctx());
}

TEST(FftBuiltin, GrowsFromTheSmallestBlockAndRoundTrips) {
  std::mt19937 g(1);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n : {1 << 16, 65537, 1 << 20}) {
    Reals x(static_cast<size_t>(n));
    for (double& v : x) v = u(g);
    TestHost host;
    const Value spectrum = runFft(x, {}, false, &host);
    EXPECT_GT(host.growths, 0);
    const Value back = runFft(spectrum.re, spectrum.im, true, &host);
    ASSERT_EQ(back.re.size(), x.size());
    ASSERT_EQ(back.im.size(), x.size());
    for (size_t k = 0; k < x.size(); k++) {
      ASSERT_NEAR(back.re[k], x[k], 1e-10) << n << " " << k;
      ASSERT_NEAR(back.im[k], 0, 1e-10) << n << " " << k;
    }
  }
}

// A pure tone exp(2 pi i 3 k / n) of prime length: n at element 4, nothing
// elsewhere.
TEST(FftBuiltin, LargePrimeLengthThroughTheChirp) {
  const int n = 1000003;
  Reals re(static_cast<size_t>(n)), im(static_cast<size_t>(n));
  for (int k = 0; k < n; k++) {
    const double a = 2 * M_PI * double((3 * int64_t(k)) % n) / n;
    re[static_cast<size_t>(k)] = std::cos(a);
    im[static_cast<size_t>(k)] = std::sin(a);
  }
  TestHost host;
  const Value v = runFft(re, im, false, &host);
  ASSERT_EQ(v.re.size(), re.size());
  EXPECT_NEAR(v.re[3], n, 1e-6 * n);
  EXPECT_NEAR(v.im[3], 0, 1e-6 * n);
  double worst = 0;
  for (int k = 0; k < n; k++)
    if (k != 3) worst = std::fmax(worst, std::hypot(v.re[size_t(k)], v.im[size_t(k)]));
  EXPECT_LT(worst, 1e-6 * n);
}

int alwaysBreak(EngineContext*, void*) { return 1; }

TEST(FftBuiltin, UserBreakHaltsAndLeavesTheArguments) {
  TestHost host(int64_t(1) << 22);
  EngineContext* c = host.ctx();
  setInterruptPollCallback(c, &alwaysBreak, nullptr);
  ASSERT_EQ(pushRow(c, "double", {1, 2, 3, 4, 5, 6}), 0);
  const int32_t descTop = c->descTop, dataUsed = c->dataUsed;
  EXPECT_EQ(fftBuiltin(c, 1, 1, reinterpret_cast<void*>(intptr_t('f'))), StatusHalted);
  EXPECT_EQ(c->descTop, descTop);
  EXPECT_EQ(c->dataUsed, dataUsed);
}

}  // namespace fft_builtin_test
