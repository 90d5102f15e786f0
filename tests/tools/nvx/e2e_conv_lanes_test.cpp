// End-to-end: conv computed in vector lanes gives the values of the plain
// loop, with every kernel the processor has (16-, 32- and 64-byte vectors):
// lengths on both sides of a block's width, Inf, NaN and -0 among the
// terms, every shape, columns of matrices, complex, single, integer and
// logical operands. The digests were written by the engine before the
// lanes, whose outputs were summed one at a time.
#include <gtest/gtest.h>

#include "engine/natives/conv_lanes.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_conv_lanes_test {

const char* const program = R"nvx(
for seed = 1:24
  rand('seed', seed);
  lx = randi(200); ly = randi(200);
  if mod(seed, 4) == 0, lx = 500 + randi(1500); end
  if mod(seed, 6) == 0, ly = 500 + randi(1500); end
  x = randn(1, lx) .* 10 .^ (randi(9, 1, lx) - 5);
  y = randn(1, ly) .* 10 .^ (randi(9, 1, ly) - 5);
  if mod(seed, 3) == 0, x(randi(lx, 1, 3)) = [Inf -Inf NaN]; end
  if mod(seed, 5) == 0, y(randi(ly, 1, 2)) = [NaN Inf]; end
  x(rand(1, lx) < 0.1) = -0; y(rand(1, ly) < 0.1) = -0;
  R = {conv(x, y), conv(y, x), conv(x', y'), conv(x, y, 'same'), conv(y, x, 'same'), ...
       conv(x, y, 'valid'), conv(y, x, 'valid'), conv(x, -x), conv(x, y(1)), ...
       conv(x + 1i * fliplr(x), y), conv(x, 1i * y + fliplr(y)), conv(x * 1i, y * 1i), ...
       conv(single(x), y), conv(int16(round(x)), y), conv(x > 0, y)};
  m = floor(lx / 3); A = reshape(x(1:3 * m), m, 3); B = reshape(y(1:floor(ly / 3) * 3), [], 3);
  if m > 0 && ~isempty(B)
    R = [R, {conv(A, B), conv(A, B(:, 1)), conv(A(:, 1), B), conv(A', B', 2), conv(A, B, 'same')}];
  end
  % Which NaN an addition of two NaNs keeps is the compiler's choice.
  for k = 1:numel(R)
    re = real(R{k}); im = imag(R{k}); re(isnan(re)) = NaN; im(isnan(im)) = NaN;
    R{k} = complex(re, im);
  end
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end
)nvx";

const char* const digests =
    "1 86f9c34089c9ce1af31856d2e3149f8b\n"
    "2 980f77a085a5845aa42d01104c0481cd\n"
    "3 117ae245d6ace6963699e28cd6e1db7a\n"
    "4 ae6972bc4ed5e83d2aea33ae958efff4\n"
    "5 cc41d38f6db5ce0aaae56cc277aa3f2d\n"
    "6 2d1723901a0d9de1345391fce593dcf6\n"
    "7 a3d803e9cb391db4c3ec186782ffd14b\n"
    "8 3772c0f46da545bdf0adac8139f90808\n"
    "9 e2d6b8da7d3e6532196e75b523d8e14e\n"
    "10 818830a297458bf341514162d8a40013\n"
    "11 8f5b20a6327bfadb6f9a6282958dc70d\n"
    "12 6302870be40f51a05f41b35a699a46fb\n"
    "13 9f51fda4a096ff25f19c091ce7e6812b\n"
    "14 87519112fff09dc23089ea5cef103516\n"
    "15 128ace72a4ec5ea3883c73673cdc6f39\n"
    "16 86ca7dead12bef6e800a0fd03de80b07\n"
    "17 bf5b9c76ac9bb89838c604fd16358326\n"
    "18 2701c523c11e0154f3f6a9d61886d9cb\n"
    "19 3d6c0802a2d1d164c0bcbceed3344154\n"
    "20 9d7b7d8173a28770b70d3d3b12e5dccb\n"
    "21 2806b8bf2c71bdf7b78a18fe7e911f63\n"
    "22 c6f388c26b915815097a4b7dc1e7a5ee\n"
    "23 b340f93f0523fc23f0a5505e99bca4a5\n"
    "24 9550c46cf9dc8413456262256772c47d\n";

class ConvLanes : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { convlanes::setWidestVectorForTests(0); }
};

TEST_P(ConvLanes, SeededConvolutionsGiveTheSameDumpsAsBefore) {
  convlanes::setWidestVectorForTests(GetParam());
  e2e::expectWritesExactly(e2e::Case{program, digests});
}

INSTANTIATE_TEST_SUITE_P(VectorBytes, ConvLanes, ::testing::Values(16, 32, 64));

// Empty operands, one element and a y just long enough for the lanes.
TEST(ConvLanes, ShortAndEmptyOperands) {
  const e2e::Case cases[] = {
      {"disp(size(conv([], 1:40))); disp(size(conv(1:40, zeros(1, 0))))",
       "         0         0\n         0         0\n"},
      {"z = conv(1:40, 2); disp(isequal(z, 2 * (1:40)))", "true\n"},
      {"z = conv(2, ones(1, 40)); disp(isequal(z, 2 * ones(1, 40)))", "true\n"},
      {"z = conv(ones(1, 3), ones(1, 40), 'valid'); disp(size(z))", "         0         0\n"},
      {"z = conv(ones(1, 40), ones(1, 40)); disp(isequal(z, [1:40, 39:-1:1]))", "true\n"},
      {"z = conv(ones(1, 40), ones(1, 3), 'valid'); disp(isequal(z, 3 * ones(1, 38)))", "true\n"},
  };
  for (const e2e::Case& c : cases) e2e::expectWritesExactly(c);
}

// z = conv(x, y) of two large real rows or columns convolves the variables'
// blocks straight into a new block for z: z undefined, of the result's size
// or another, x = conv(x, y) and y = conv(x, y), a global z, kernels short
// and long enough for the lanes, x shorter than y; the values are those of
// the form with a shape word, which takes the general path. A row with a
// column and complex operands take the general path too.
TEST(ConvLanes, ConvolutionStoredStraightIntoTheVariable) {
  const char* const program = R"nvx(bits = @(v) typecast([real(v(:)); imag(v(:))]', 'uint64');
same = @(a, b) isequal(size(a), size(b)) && isequal(bits(a), bits(b)); ok = true;
L = [1 7 130 200];
for seed = 1:4
  rand('seed', seed); lx = 65600 + 7 * seed; ly = L(seed);
  x = randn(1, lx); y = randn(1, ly); x(randi(lx, 1, 3)) = [NaN -0 Inf]; y(randi(ly)) = -0;
  clear z; z = conv(x, y); ok = ok && same(z, conv(x, y, 'full'));
  z = conv(y, x); ok = ok && same(z, conv(y, x, 'full'));
  z = conv(x', y'); ok = ok && same(z, conv(x', y', 'full'));
  z = conv(x, y); ok = ok && same(z, conv(x, y, 'full'));
  c = y(1:min(2, ly))'; z = conv(x, c); ok = ok && same(z, conv(x, c, 'full'));
  z = conv(x, 1i * y); ok = ok && same(z, conv(x, 1i * y, 'full'));
  x0 = x; x = conv(x, y); ok = ok && same(x, conv(x0, y, 'full')); x = x0;
  y0 = y; y = conv(x, y); ok = ok && same(y, conv(x, y0, 'full'));
end
global g; g = conv(x, y0); ok = ok && same(g, conv(x, y0, 'full'));
disp(ok)
)nvx";
  e2e::expectWritesExactly(e2e::Case{program, "true\n"});
}

}  // namespace e2e_conv_lanes_test
