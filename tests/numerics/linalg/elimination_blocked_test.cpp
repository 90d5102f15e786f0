// The cache-blocked elimination kernels against the plain step-by-step
// reference: the same bits in X, in what is left of A and in the pivot
// order, over sizes that cross the panel and column-block boundaries, with
// skipped zero multipliers, zero pivot columns, NaN and infinite entries and
// integer matrices full of ties; on AVX2 and on the base instruction set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numerics/linalg/elimination.h"
#include "tests/numerics/linalg/elimination_reference.h"

namespace elimination_blocked_test {

using Vec = std::vector<double>;
using Perm = std::vector<int32_t>;

enum class Kind { Random, Zeros, ZeroColumn, NonFinite, IntegerTies };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Random:
      return "random";
    case Kind::Zeros:
      return "zeros";
    case Kind::ZeroColumn:
      return "zero column";
    case Kind::NonFinite:
      return "NaN and Inf";
    case Kind::IntegerTies:
      return "integer ties";
  }
  return "";
}

// `count` values of the kind; `n` is the row length of A when `columnOf`
// (the column set to zero for ZeroColumn) applies.
Vec values(std::mt19937& gen, Kind kind, size_t count, int n, bool isA) {
  std::uniform_real_distribution<double> d(-1, 1);
  std::uniform_int_distribution<int> small(-2, 2);
  std::uniform_int_distribution<int> pick(0, 99);
  Vec v(count);
  for (size_t i = 0; i < count; i++) {
    const int p = pick(gen);
    switch (kind) {
      case Kind::Random:
        v[i] = d(gen);
        break;
      case Kind::Zeros:
        v[i] = p < 35 ? (p < 5 ? -0.0 : 0.0) : d(gen);
        break;
      case Kind::ZeroColumn:
        v[i] = d(gen);
        break;
      case Kind::NonFinite:
        v[i] = p == 0   ? std::numeric_limits<double>::quiet_NaN()
               : p == 1 ? std::numeric_limits<double>::infinity()
               : p == 2 ? -std::numeric_limits<double>::infinity()
               : p < 10 ? 0.0
                        : d(gen);
        break;
      case Kind::IntegerTies:
        v[i] = small(gen);
        break;
    }
  }
  if (kind == Kind::ZeroColumn && isA && n > 2) {
    // Column n/2 of A by rows (row n/2 by columns: a zero pivot either way
    // once the earlier columns are eliminated... and a zero column of the
    // row-stored matrix for the row kernels).
    const size_t blocks = count / (size_t(n) * n);
    for (size_t b = 0; b < blocks; b++)
      for (int r = 0; r < n; r++) v[b * n * n + size_t(r) * n + n / 2] = 0;
  }
  return v;
}

// The same bits, or both NaN: which NaN an operation with two NaN operands
// passes on depends on the operand order the compiler picks for a product,
// so the sign and payload of a NaN are not part of the result.
bool sameValue(double a, double b) {
  return std::memcmp(&a, &b, 8) == 0 || (std::isnan(a) && std::isnan(b));
}

// The first index at which two arrays differ, or -1.
size_t firstDifference(const Vec& a, const Vec& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); i++)
    if (!sameValue(a[i], b[i])) return i;
  return a.size() == b.size() ? size_t(-1) : std::min(a.size(), b.size());
}

bool sameBits(const Vec& a, const Vec& b) { return firstDifference(a, b) == size_t(-1); }

enum class Kernel { RealRows, RealRowsComplexB, ComplexRows, RealColumns, ComplexColumns };

// Runs one solver both ways on copies of a and b and compares the bits of
// X, of A's remains and the pivot order.
void compareSolver(Kernel kernel, const Vec& a, const Vec& b, int n, int k) {
  Vec a1 = a, b1 = b, a2 = a, b2 = b;
  Perm p1(size_t(n) + 1, -7), p2(size_t(n) + 1, -7);
  switch (kernel) {
    case Kernel::RealRows:
      solveRealLinearSystemByRows(a1.data(), b1.data(), n, k, p1.data(), false);
      elimination_reference::solveRealByRows(a2.data(), b2.data(), n, k, p2.data(), false);
      break;
    case Kernel::RealRowsComplexB:
      solveRealLinearSystemByRows(a1.data(), b1.data(), n, k, p1.data(), true);
      elimination_reference::solveRealByRows(a2.data(), b2.data(), n, k, p2.data(), true);
      break;
    case Kernel::ComplexRows:
      solveComplexLinearSystemByRows(a1.data(), b1.data(), n, k, p1.data());
      elimination_reference::solveComplexByRows(a2.data(), b2.data(), n, k, p2.data());
      break;
    case Kernel::RealColumns:
      solveRealLinearSystemByColumns(a1.data(), b1.data(), n, k, p1.data());
      elimination_reference::solveRealByColumns(a2.data(), b2.data(), n, k, p2.data());
      break;
    case Kernel::ComplexColumns:
      solveComplexLinearSystemByColumns(a1.data(), b1.data(), n, k, p1.data());
      elimination_reference::solveComplexByColumns(a2.data(), b2.data(), n, k, p2.data());
      break;
  }
  EXPECT_TRUE(sameBits(b1, b2)) << "X differs first at " << firstDifference(b1, b2);
  EXPECT_TRUE(sameBits(a1, a2)) << "A differs first at " << firstDifference(a1, a2);
  EXPECT_EQ(p1, p2);
}

void compareDeterminants(const Vec& re, const Vec& im, int n) {
  Vec a1 = re, a2 = re;
  Perm p1(size_t(n) + 1, -7), p2(size_t(n) + 1, -7);
  Vec d1(2), d2(2);
  computeDeterminantReal(a1.data(), &d1[0], n, p1.data());
  elimination_reference::determinantReal(a2.data(), &d2[0], n, p2.data());
  EXPECT_TRUE(sameBits(d1, d2)) << "real det " << d1[0] << " against " << d2[0];
  EXPECT_EQ(p1, p2);
  Vec r1 = re, i1 = im, r2 = re, i2 = im;
  computeDeterminantComplex(r1.data(), i1.data(), &d1[0], &d1[1], n, p1.data());
  elimination_reference::determinantComplex(r2.data(), i2.data(), &d2[0], &d2[1], n, p2.data());
  EXPECT_TRUE(sameBits(d1, d2)) << "complex det " << d1[0] << "," << d1[1] << " against " << d2[0]
                                << "," << d2[1];
  EXPECT_EQ(p1, p2);
}

// Set for the path that changes only the column kernels.
bool columnKernelsOnly = false;

// Every kernel on one seeded case of size n with k right-hand sides.
void compareAll(std::mt19937& gen, Kind kind, int n, int k) {
  SCOPED_TRACE(testing::Message() << kindName(kind) << ", n = " << n << ", k = " << k);
  const size_t an = size_t(n) * n, bn = size_t(n) * k;
  const Vec a = values(gen, kind, 2 * an, n, true);
  const Vec b = values(gen, kind, 2 * bn, n, false);
  const Vec aRe(a.begin(), a.begin() + an), aIm(a.begin() + an, a.end());
  const Vec bRe(b.begin(), b.begin() + bn);
  {
    SCOPED_TRACE("real by columns");
    compareSolver(Kernel::RealColumns, aRe, bRe, n, k);
  }
  {
    SCOPED_TRACE("complex by columns");
    compareSolver(Kernel::ComplexColumns, a, b, n, k);
  }
  if (columnKernelsOnly) return;
  {
    SCOPED_TRACE("real by rows");
    compareSolver(Kernel::RealRows, aRe, bRe, n, k);
  }
  {
    SCOPED_TRACE("real by rows, complex B");
    compareSolver(Kernel::RealRowsComplexB, aRe, b, n, k);
  }
  {
    SCOPED_TRACE("complex by rows");
    compareSolver(Kernel::ComplexRows, a, b, n, k);
  }
  compareDeterminants(aRe, aIm, n);
}

// Parameter 0: the best instruction set; 1: the base one; 2: the column
// kernels' path for matrices too large for their stack scratch; 3: AVX2
// where the processor also has AVX-512.
class BlockedElimination : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    setEliminationTestPaths(GetParam() == 1, GetParam() == 2, GetParam() == 3);
    columnKernelsOnly = GetParam() == 2;
  }
  void TearDown() override {
    setEliminationTestPaths(false, false);
    columnKernelsOnly = false;
  }
};

const Kind allKinds[] = {Kind::Random, Kind::Zeros, Kind::ZeroColumn, Kind::NonFinite,
                         Kind::IntegerTies};

TEST_P(BlockedElimination, SmallSizesGiveTheSameBits) {
  std::mt19937 gen(117);
  for (int n : {0, 1, 2, 3, 5, 8, 9, 13})
    for (Kind kind : allKinds)
      for (int k : {0, 1, 3, n}) compareAll(gen, kind, n, k);
}

TEST_P(BlockedElimination, SizesAroundPanelBoundariesGiveTheSameBits) {
  std::mt19937 gen(2117);
  for (int n : {31, 32, 33, 63, 64, 65})
    for (Kind kind : allKinds)
      for (int k : {1, n}) compareAll(gen, kind, n, k);
}

TEST_P(BlockedElimination, EverySizeToFortyGivesTheSameBits) {
  // Every remainder of the register tiles' rows (4 real, 2 complex) and
  // columns (strips of 4, 8 and 16), with zeros (masked or skipped),
  // non-finite values and ties in the tiles.
  std::mt19937 gen(5117);
  for (int n = 1; n <= 40; n++)
    for (Kind kind : {Kind::Zeros, Kind::NonFinite, Kind::IntegerTies})
      for (int k : {1, 7, 17}) compareAll(gen, kind, n, k);
}

TEST_P(BlockedElimination, LargeSizesGiveTheSameBits) {
  // Several panels: n = 129 with n right-hand sides (the shape of inv), 257
  // with a few; B wider than a tile of columns.
  std::mt19937 gen(3117);
  compareAll(gen, Kind::Random, 129, 129);
  compareAll(gen, Kind::Zeros, 257, 3);
  compareAll(gen, Kind::IntegerTies, 40, 600);
  if (GetParam() != 0) return;
  compareAll(gen, Kind::IntegerTies, 129, 20);
  compareAll(gen, Kind::NonFinite, 200, 1);
  compareAll(gen, Kind::ZeroColumn, 200, 9);
}

TEST(BlockedEliminationTiles, RowsWiderThanATileGiveTheSameBits) {
  // A's trailing columns span two tiles.
  std::mt19937 gen(4117);
  const int n = 600;
  const Vec a = values(gen, Kind::Zeros, size_t(n) * n, n, true);
  const Vec b = values(gen, Kind::Random, size_t(n), n, false);
  compareSolver(Kernel::RealRows, a, b, n, 1);
}

std::string pathName(const testing::TestParamInfo<int>& info) {
  const char* const names[] = {"Best", "BaseInstructions", "NoScratch", "Avx2"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockedElimination, testing::Values(0, 1, 2, 3), pathName);

}  // namespace elimination_blocked_test
