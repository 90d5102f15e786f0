// End-to-end: the reductions and filters made faster give exactly the
// values they gave before: max and min with their positions (leading NaNs,
// all NaN, both zeros), cumsum and cumprod, any, all and find, along rows,
// columns and matrices, in double and single; conv in every shape with
// real and complex operands of lengths around the width of its blocks;
// filter of orders 1 to 9 with and without state. Each seed's results are
// dumped by dumpvar and printed as the digest of that text; the digests
// were written by the engine as it was before.
#include <gtest/gtest.h>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_reduction_results_test {

const char* const program = R"nvx(for seed = 1:40
  rand('seed', seed);
  n = randi(60);
  if mod(seed, 4) == 0, n = 300 + randi(500); end
  x = randn(1, n) .* 10 .^ (randi(9, 1, n) - 5);
  if mod(seed, 3) == 0, x(1:randi(3)) = NaN; end
  if mod(seed, 5) == 0, x(rand(1, n) < 0.3) = NaN; end
  if mod(seed, 7) == 0, x(:) = NaN; end
  if mod(seed, 6) == 0, x(rand(1, n) < 0.3) = -0; end
  y = randn(1, randi(40)) * 3;
  R = {};
  V = {x, x', -x, single(x)};
  for vi = 1:4
    v = V{vi};
    [m, i] = max(v); R{end + 1} = {m, i};
    [m, i] = min(v); R{end + 1} = {m, i};
    R{end + 1} = max(v); R{end + 1} = min(v);
    R{end + 1} = cumsum(v); R{end + 1} = cumprod(v / 2);
    R{end + 1} = {any(v), all(v), any(v > 0.5), all(v ~= 0), find(v > 0.7), find(v, 3), find(v, 2, 'last')};
  end
  q = reshape(x(1:floor(n / 3) * 3), 3, []);
  [m, i] = max(q); R{end + 1} = {m, i};
  [m, i] = max(q, [], 2); R{end + 1} = {m, i};
  R{end + 1} = {cumsum(q), cumsum(q, 2), any(q), all(q, 2), find(q > 0)};
  c = x; c(isnan(c)) = 1;
  R{end + 1} = conv(c, y); R{end + 1} = conv(y, c); R{end + 1} = conv(c', y);
  R{end + 1} = conv(c, y, 'same'); R{end + 1} = conv(c, y, 'valid'); R{end + 1} = conv(y, c, 'valid');
  R{end + 1} = conv(c + 1i * fliplr(c), y); R{end + 1} = conv(c, y * 1i);
  R{end + 1} = conv(c, c);
  for order = [1 2 4 5 8 9]
    b = randn(1, order + 1); a = [1 randn(1, order) / (2 * order)];
    R{end + 1} = filter(b, a, c);
    R{end + 1} = filter(b, a, single(c));
    [f, zf] = filter(b, a, c', randn(order, 1)); R{end + 1} = {f, zf};
    R{end + 1} = filter(b(1:2), a, c); R{end + 1} = filter(b, a(1:2), c);
    R{end + 1} = filter(b, 2 * a, reshape(c(1:floor(n / 3) * 3), 3, []), [], 2);
  end
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end
)nvx";

const char* const digests =
    "1 3155f35289a2b5f31e55fea02d4d2bba\n"
    "2 bd5dcd458cfa4dd54071559d83cf415d\n"
    "3 6db59d879221fa14787a1b005ca23336\n"
    "4 2f3ea38408c7e911e576d06f366004cb\n"
    "5 bbaa89571858bad6fb128250ac755b7e\n"
    "6 881ecf208249337acab7aff638c7493e\n"
    "7 46a07b217cae9dcb53c244f22280d0d9\n"
    "8 6b04a5652dab4ddb247b23a1b00551c9\n"
    "9 cd024599c1677ea119b62136082272c6\n"
    "10 05ffee788ad640a7a049fdeb27db509a\n"
    "11 6917110b991bd897393cb601820f6221\n"
    "12 a588a838ab95e563f18dd5a4c6448d12\n"
    "13 2f51a730bc2d61e3ccc96fc36f1604d9\n"
    "14 cc171b32401bcff9eb54ddf9d400e8ef\n"
    "15 9090b0d22ce0736eef68cdd7b8c79140\n"
    "16 5308a8215f556f2e8fe7ca5436708539\n"
    "17 a43380cc53e0d75d9c55785d59dd705c\n"
    "18 167cc713e84b1115c70a35b143505a7d\n"
    "19 dfed5cde0f4094a32d0ca5839a425777\n"
    "20 c3751fe1fb57f9015bb9cb5f29b115b0\n"
    "21 c73b8ce188d9a5b7bc06744eccefb299\n"
    "22 08984049d0a904c8bd1ef31ad534174f\n"
    "23 2e9482e68d0fa7f611ab85e1a420393f\n"
    "24 5e9625bc3b352e01eddc50b3c5003b6b\n"
    "25 62d86f369ad32833a669e099a1c52d6e\n"
    "26 a50cd5517ed48f1f14368b21a7e04f0f\n"
    "27 c0c9352f433356ab9ea961a071294f7f\n"
    "28 14b7768840474c8caffa0919c6812f56\n"
    "29 26a633c9eaa9be6afdc49c2ef8335aaa\n"
    "30 d31c08e6ed10aad9e888e18b281637e9\n"
    "31 86f8ce7816268b46fe58f9432a6d7d8f\n"
    "32 725dd667f8702577053dd09e09880c67\n"
    "33 f8eeb00db46da0eecf9e79571b58b55c\n"
    "34 70dfafdc789f1a7b0e186b13c3c079b8\n"
    "35 0fed7b3e94218d42fa1d73e818e6bb05\n"
    "36 8027c6b9656e780c7113daaf5cf1a26f\n"
    "37 56ffe03be9eee8c70b962b3120ca871c\n"
    "38 cdc05e7f96521b1811a61000f7e36a28\n"
    "39 1e8e13b3f0ce5e99189caf88907c3fee\n"
    "40 144b097d8aeaf2a0f196af2a8bcb701e\n";

TEST(ReductionResults, SeededReductionsGiveTheSameDumpsAsBefore) {
  e2e::expectWritesExactly(e2e::Case{program, digests});
}

}  // namespace e2e_reduction_results_test
