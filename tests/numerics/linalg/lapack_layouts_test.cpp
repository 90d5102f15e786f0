/*
 * Checks the copying between the engine's row-major matrices, with real and imaginary parts apart,
 * and LAPACK's column-major ones, with the two parts interleaved. Small arguments with distinct
 * elements make each expected array readable as a permutation of the input. Packing is mostly
 * followed by the matching unpacking from the same buffer, so the order of the steps within a test
 * matters.
 */
#include "numerics/linalg/lapack_layouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lapack_layouts_test {

using Vec = std::vector<double>;

TEST(LapackLayouts, RealPackersAndTheirTransposedForms) {
  const Vec a = {1, 2, 3, 4, 5, 6};  // [1 2 3; 4 5 6]
  Vec dst(6);
  packRealForLapack(a.data(), dst.data(), 2, 3);
  EXPECT_EQ(dst, (Vec{1, 4, 2, 5, 3, 6}));
  // A row-major matrix read by columns is already its own transpose, so this packer reduces to a
  // plain copy.
  packRealTransposedForLapack(a.data(), dst.data(), 2, 3);
  EXPECT_EQ(dst, a);  // LAPACK reads [1 4; 2 5; 3 6]
  // Leading dimensions larger than the rows leave the padding alone.
  Vec padded(12, -1);
  // With a leading dimension of 4 and 2 rows, each column takes 4 slots, of which the last 2 keep
  // their -1.
  packRealForLapackLd(a.data(), padded.data(), 4, 2, 3);
  EXPECT_EQ(padded, (Vec{1, 4, -1, -1, 2, 5, -1, -1, 3, 6, -1, -1}));
  Vec back(6);
  unpackRealFromLapackLd(padded.data(), 4, back.data(), 2, 3);
  EXPECT_EQ(back, a);
  Vec t(15, -1);
  packRealTransposedForLapackLd(a.data(), t.data(), 5, 2, 3);
  EXPECT_EQ(t, (Vec{1, 2, 3, -1, -1, 4, 5, 6, -1, -1, -1, -1, -1, -1, -1}));
  // LAPACK's 3 x 2 [1 4; 2 5; 3 6] read back transposed is the engine's 2 x 3.
  unpackRealTransposedFromLapackLd(t.data(), 5, back.data(), 3, 2);
  EXPECT_EQ(back, a);
}

TEST(LapackLayouts, ComplexPackersWritePositiveZeroWithoutImaginaryParts) {
  const Vec re = {1, 2, 3, 4}, im = {5, 6, 7, 8};
  Vec dst(8);
  packComplexForLapack(re.data(), nullptr, dst.data(), 2, 2);
  EXPECT_EQ(dst, (Vec{1, 0, 3, 0, 2, 0, 4, 0}));
  // The sign is tested apart because -0.0 == 0.0 passes the comparison above. It matters most for
  // the conjugating packer below, where negating a zero imaginary part would give -0.0.
  for (int k = 1; k < 8; k += 2) EXPECT_FALSE(std::signbit(dst[size_t(k)]));
  packComplexConjTransposedForLapack(re.data(), nullptr, dst.data(), 2, 2);
  for (int k = 1; k < 8; k += 2) EXPECT_FALSE(std::signbit(dst[size_t(k)]));
  packComplexConjTransposedForLapack(re.data(), im.data(), dst.data(), 2, 2);
  EXPECT_EQ(dst, (Vec{1, -5, 2, -6, 3, -7, 4, -8}));
  Vec r(4), i(4);
  unpackComplexConjTransposedFromLapack(dst.data(), r.data(), i.data(), 2, 2);
  EXPECT_EQ(r, re);
  EXPECT_EQ(i, im);
  packComplexForLapackLd(re.data(), im.data(), dst.data(), 2, 2, 2);
  EXPECT_EQ(dst, (Vec{1, 5, 3, 7, 2, 6, 4, 8}));
  unpackComplexFromLapack(dst.data(), r.data(), nullptr, 2, 2);  // parts dropped
  EXPECT_EQ(r, re);
}

TEST(LapackLayouts, StructuredUnpackers) {
  const Vec v = {3, 2};
  Vec wide(8), tall(8);
  unpackRealDiagonalMatrix(v.data(), wide.data(), 2, 4);
  EXPECT_EQ(wide, (Vec{3, 0, 0, 0, 0, 2, 0, 0}));
  unpackRealDiagonalMatrix(v.data(), tall.data(), 4, 2);
  EXPECT_EQ(tall, (Vec{3, 0, 0, 2, 0, 0, 0, 0}));

  // Column-major [1 2; 3 4]: the lower triangle's rows swapped by [1 0].
  const Vec f = {1, 3, 2, 4};
  const int32_t swap[] = {1, 0};
  Vec l(4, -1), u(4, -1);
  // Output row 0 comes from row 1 of the triangle [1 0; 3 4]. The diagonal is copied as stored, 4
  // here, and not replaced by 1.
  unpackRealLowerTrianglePermuted(f.data(), l.data(), 2, 2, swap);
  EXPECT_EQ(l, (Vec{3, 4, 1, 0}));
  unpackRealUpperTriangle(f.data(), u.data(), 2, 2);
  EXPECT_EQ(u, (Vec{1, 2, 0, 4}));

  // Eigenvalue imaginary parts [0 1 -1], columns x, y, z: x, y + iz, y - iz.
  const Vec vectors = {1, 2, 3, 4, 5, 6, 7, 8, 9}, wi = {0, 1, -1};
  Vec re(9), im(9);
  // A positive imaginary part opens a pair: columns 1 and 2 both take y as real part, with z and
  // -z as imaginary parts. Row 0 is therefore 1, 4 + 7i, 4 - 7i.
  unpackRealEigenvectorPairs(vectors.data(), wi.data(), re.data(), im.data(), 3);
  EXPECT_EQ(re, (Vec{1, 4, 4, 2, 5, 5, 3, 6, 6}));
  EXPECT_EQ(im, (Vec{0, 7, -7, 0, 8, -8, 0, 9, -9}));
}

// The in-place transpose gives what the copying unpacker gives, for sizes
// inside one tile and across several.
TEST(LapackLayouts, SquareTransposeInPlaceMatchesTheUnpacker) {
  for (int n : {1, 2, 31, 32, 33, 70}) {
    SCOPED_TRACE(n);
    Vec a(size_t(n) * n), expected(a.size());
    // The elements are all different, so any misplaced one shows.
    for (size_t k = 0; k < a.size(); k++) a[k] = double(k) + 0.25;
    // Must run before the in-place transpose, which overwrites the input.
    unpackRealFromLapack(a.data(), expected.data(), n, n);
    transposeSquareInPlace(a.data(), n);
    EXPECT_EQ(a, expected);
  }
}

}  // namespace lapack_layouts_test
