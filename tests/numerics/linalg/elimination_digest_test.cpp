// Digests of the elimination kernels' results on seeded matrices, recorded
// from the kernels as they were before their loops were rearranged for
// speed: left division (by rows) with one and several right-hand sides,
// right division (by columns) with one and several rows, the inverse (the
// identity as B), real and complex, over every size from 1 to 70 (across
// the panel, tile and column-block edges) and a few hundreds, plus singular
// and nearly singular matrices whose infinities and NaNs must not move.
// Every instruction-set path must give the same digests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/linalg/elimination.h"

namespace elimination_digest_test {

using Vec = std::vector<double>;

// FNV-1a over the bits of each double; every NaN counts as one value (its
// sign and payload depend on the operand order a compiler picks).
struct Digest {
  uint64_t h = 1469598103934665603ull;
  void add(double x) {
    uint64_t bits;
    if (std::isnan(x)) x = std::numeric_limits<double>::quiet_NaN();
    std::memcpy(&bits, &x, 8);
    for (int i = 0; i < 8; i++) {
      h ^= (bits >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  }
  void add(const Vec& v) {
    for (double x : v) add(x);
  }
};

enum class Op { LeftReal, LeftComplex, RightReal, RightComplex, InvReal, InvComplex };

enum class Shape { Random, Singular, NearlySingular };

// n x n (times two when complex) seeded values in [-1, 1); a singular one
// has its last row the sum of the first two, a nearly singular one the same
// plus 1e-13 in one place.
Vec matrix(std::mt19937& gen, int n, bool complex, Shape shape) {
  std::uniform_real_distribution<double> d(-1, 1);
  const size_t nn = size_t(n) * n;
  Vec a((complex ? 2 : 1) * nn);
  for (double& x : a) x = d(gen);
  if (shape != Shape::Random && n >= 3)
    for (size_t block = 0; block < (complex ? 2u : 1u); block++)
      for (int t = 0; t < n; t++) {
        double* m = a.data() + block * nn;
        m[size_t(n - 1) * n + t] = m[t] + m[size_t(n) + t];
        if (shape == Shape::NearlySingular && t == n / 2) m[size_t(n - 1) * n + t] += 1e-13;
      }
  return a;
}

// Runs op on a seeded case and adds X and what is left of A to the digest.
void digestCase(Digest& digest, std::mt19937& gen, Op op, int n, int k, Shape shape) {
  const bool complex = op == Op::LeftComplex || op == Op::RightComplex || op == Op::InvComplex;
  Vec a = matrix(gen, n, complex, shape);
  const bool inverse = op == Op::InvReal || op == Op::InvComplex;
  if (inverse) k = n;
  Vec b((complex ? 2 : 1) * size_t(n) * k);
  std::uniform_real_distribution<double> d(-1, 1);
  if (inverse)
    for (int i = 0; i < n; i++) b[size_t(i) * n + i] = 1;
  else
    for (double& x : b) x = d(gen);
  std::vector<int32_t> perm(size_t(n) + 1);
  switch (op) {
    case Op::LeftReal:
    case Op::InvReal:
      solveRealLinearSystemByRows(a.data(), b.data(), n, k, perm.data(), false);
      break;
    case Op::LeftComplex:
    case Op::InvComplex:
      solveComplexLinearSystemByRows(a.data(), b.data(), n, k, perm.data());
      break;
    case Op::RightReal:
      solveRealLinearSystemByColumns(a.data(), b.data(), n, k, perm.data());
      break;
    case Op::RightComplex:
      solveComplexLinearSystemByColumns(a.data(), b.data(), n, k, perm.data());
      break;
  }
  digest.add(b);
  digest.add(a);
}

const Op allOps[] = {Op::LeftReal,     Op::LeftComplex, Op::RightReal,
                     Op::RightComplex, Op::InvReal,     Op::InvComplex};

// Parameter 0: the best instruction set; 1: the base one; 2: the column
// kernels' path of matrices too large for their stack scratch; 3: AVX2
// where the processor also has AVX-512.
class EliminationDigests : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    setEliminationTestPaths(GetParam() == 1, GetParam() == 2, GetParam() == 3);
  }
  void TearDown() override { setEliminationTestPaths(false, false); }
};

TEST_P(EliminationDigests, SizesOneToSeventy) {
  const uint64_t expected[] = {5839907699012018588ull,  11630393060509845263ull,
                               7486422573287141881ull,  9726649668837196677ull,
                               11405079158958825825ull, 14780147914596341910ull};
  for (int o = 0; o < 6; o++) {
    Digest digest;
    std::mt19937 gen(1230 + o);
    for (int n = 1; n <= 70; n++)
      for (int k : {1, 3, 40}) {
        digestCase(digest, gen, allOps[o], n, k, Shape::Random);
        if (o >= 4) break;
      }
    EXPECT_EQ(digest.h, expected[o]) << "operation " << o;
  }
}

TEST_P(EliminationDigests, SingularAndNearlySingular) {
  const uint64_t expected[] = {6599584798194656829ull,  11146640666755168951ull,
                               4576668129910120149ull,  11860037401633504030ull,
                               16999633046370024117ull, 9242212546508168963ull};
  for (int o = 0; o < 6; o++) {
    Digest digest;
    std::mt19937 gen(2230 + o);
    for (int n : {3, 4, 17, 33, 70})
      for (Shape shape : {Shape::Singular, Shape::NearlySingular})
        digestCase(digest, gen, allOps[o], n, 2, shape);
    EXPECT_EQ(digest.h, expected[o]) << "operation " << o;
  }
}

TEST_P(EliminationDigests, HundredsOfRows) {
  // Real: 1 and 50 right-hand sides, 40 rows on the right, the inverse;
  // complex at the smaller sizes (the sanitizer build runs these too).
  const uint64_t expected[] = {11341844478493912634ull, 12740399622607474811ull,
                               16540947079816180997ull, 2803157442720253214ull,
                               7213931590759142340ull,  4999745003836456686ull};
  for (int o = 0; o < 6; o++) {
    const bool complex = o == 1 || o == 3 || o == 5;
    Digest digest;
    std::mt19937 gen(3230 + o);
    for (int n : {100, 129, 257}) {
      if (complex && n > 129) continue;
      for (int k : {1, 40, 50}) {
        digestCase(digest, gen, allOps[o], n, k, Shape::Random);
        if (o >= 4) break;
      }
    }
    EXPECT_EQ(digest.h, expected[o]) << "operation " << o;
  }
}

std::string pathName(const testing::TestParamInfo<int>& info) {
  const char* const names[] = {"Best", "BaseInstructions", "NoScratch", "Avx2"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Paths, EliminationDigests, testing::Values(0, 1, 2, 3), pathName);

}  // namespace elimination_digest_test
