// End-to-end: the division operators give exactly the values they gave
// before their elimination kernels were blocked for the cache. Seeded
// matrices from 1 x 1 to 300 x 300 with zeros (skipped multipliers), a zero
// column, NaN and Inf entries, complex operands and complex right-hand
// sides under a real matrix, and n right-hand sides (the inverse's shape)
// go through "\" and "/"; the dumps of each size's results are printed as
// their digest. The digests were written by the kernels as they were.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_division_bits_test {

const char* const program = R"nvx(rand('seed', 117);
for n = [1 2 33 65 300]
  a = rand(n) - 0.5; a(a > 0.4) = 0;
  b = rand(n, 3);
  c = rand(3, n);
  z = a + 1i * (rand(n) - 0.5);
  s = a; s(:, ceil(n / 2)) = 0;
  q = a; q(1, end) = NaN; q(end, 1) = Inf;
  r = {a \ b, c / a, a \ eye(n), z \ b, c / z, z \ eye(n), a \ (b + 2i), (c + 1i) / a, s \ b, c / s, q \ b, c / q};
  disp(sprintf('%d %s', n, md5(dumpvar(r))));
end
)nvx";

TEST(DivisionBits, SeededSystemsGiveTheSameDigestsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{program,
                                     "1 2f22e5feaec2f31c7367e9201afdc49b\n"
                                     "2 e1e1131f727d7b6194b94c06509a2a91\n"
                                     "33 c42b3abeb0e40abb74c61668945d3897\n"
                                     "65 17506899c78d1d2dbf7c6a72c3b257c1\n"
                                     "300 25091e1dad583e0aa02fbdd22604a385\n"});
}

}  // namespace e2e_division_bits_test
