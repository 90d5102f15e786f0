// End-to-end: ismember of numbers gives the same answers whether it
// searches the sorted set for each element or sorts both sets and walks
// them, and both agree with the membership that unique of the stacked sets
// tells (an independent path): random values with ties, -0 and 0, NaNs of
// other bits and infinities, every shape, empty sets, sets larger and
// smaller than the elements, and other classes beside doubles.
#include <gtest/gtest.h>

#include "engine/natives/sets.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_member_walk_test {

// Prints one digest per seed of every answer, and whether each answer is
// the one unique of the stacked sets gives.
const char* const program = R"nvx(function t = byUnique(x, s)
  [u, i, j] = unique([x(:); s(:)]);
  inS = false(1, numel(u));
  inS(j(numel(x) + 1:end)) = true;
  t = reshape(inS(j(1:numel(x))), size(x));
endfunction

ok = true;
for seed = 1:16
  rand('seed', seed);
  ns = [0 1 7 300 2000 5000]; ms = [0 1 3 300 2500 40];
  n = ns(mod(seed, 6) + 1); m = ms(mod(seed, 5) + 1);
  x = floor(rand(1, n) * 40) / 4 - 5;
  x(rand(1, n) < 0.1) = -0; x(rand(1, n) < 0.05) = NaN; x(rand(1, n) < 0.03) = -NaN;
  x(rand(1, n) < 0.02) = Inf; x(rand(1, n) < 0.02) = -Inf;
  s = floor(rand(1, m) * 50) / 4 - 6;
  s(rand(1, m) < 0.1) = 0; s(rand(1, m) < 0.1) = -0; s(rand(1, m) < 0.05) = NaN;
  if m > 0, s(1) = Inf; end
  R = {ismember(x, s), ismember(s, x), ismember(x', s), ismember(x, s'), ismember(x, x), ...
       ismember(x, x(1:2:end)), ismember(-x, s), ismember(x, []), ismember([], s), ...
       ismember(NaN, [s NaN]), ismember(-0, s), ismember(0, -s)};
  if n >= 8
    k = 4 * floor(n / 8);
    R = [R, {ismember(reshape(x(1:k), 4, []), s), ismember(reshape(x(1:k), 2, 2, []), s)}];
  end
  for k = 1:numel(R)
    if ~islogical(R{k}), ok = false; end
  end
  ok = ok && isequal(R{1}, byUnique(x, s)) && isequal(R{2}, byUnique(s, x)) && ...
       isequal(R{6}, byUnique(x, x(1:2:end))) && isequal(R{7}, byUnique(-x, s));
  % Sets of a few numbers, on both sides of the size compared element by element.
  few = [-0 NaN Inf -Inf -5 0.25 2.5 -1.75 3 -0];
  for j = 1:numel(few)
    ok = ok && isequal(ismember(x, few(1:j)), byUnique(x, few(1:j)));
  end
  % Other classes take the stacked path; mixed with doubles as well.
  R = [R, {ismember(single(x), s), ismember(int8(s), x(isfinite(x))), ismember(x > 0, 1)}];
  disp(sprintf('%d %s', seed, md5(dumpvar(R))));
end
disp(ok);
)nvx";

// Written by the engine before the walk, when every set was searched.
const char* const expected =
    "1 9efb90b91b6996542e4a18f3692e0cf8\n"
    "2 f4592b3211295ebfb9ab44beec982e60\n"
    "3 7c3623dcc54ad67f3c136069a16cda80\n"
    "4 778a0a417606334259a3dfa038abd953\n"
    "5 3d4f5f8d82314905a92bef62d91703a6\n"
    "6 c9a076194f9dc96dbe56976ac7c58856\n"
    "7 429db64318b8884b0ef04c0f766c7c0f\n"
    "8 5e6df66ccc758bdc525f923cc74c7787\n"
    "9 2bbe27f08b1617e079384059e5a4ad8b\n"
    "10 774785d69ebefe1a9e46cbf75c871431\n"
    "11 ba527b6845f7aff194c65891ddd076ea\n"
    "12 cd78fb376d57f6f64040bd7251fb84a5\n"
    "13 5d04d901fbcda4e4a89303813b43acac\n"
    "14 13cc63d3bf351aa963a19d340e3bfbbf\n"
    "15 d522af79af669d613a76c8d2d6433f7f\n"
    "16 01c7df96a4deffcd85a91823e9ad965b\n"
    "true\n";

class MemberWalk : public ::testing::Test {
 protected:
  void TearDown() override { setMemberWalkForTests(0); }
  static std::string runWith(int choice) {
    setMemberWalkForTests(choice);
    const e2e::Outcome o = e2e::runSource(program);
    EXPECT_EQ(o.exit, 0) << o.err;
    return o.out;
  }
};

TEST_F(MemberWalk, SearchAndWalkGiveTheAnswersOfUnique) {
  EXPECT_EQ(runWith(-1), expected);
  EXPECT_EQ(runWith(1), expected);
  EXPECT_EQ(runWith(0), expected);
}

// Sets on both sides of the size from which the walk is chosen, and sets
// as large as the elements, against the search.
TEST_F(MemberWalk, ChosenPathAtTheSwitchSizesAnswersAsTheSearch) {
  const char* source = R"nvx(
for m = [131071 131072]
  rand('seed', m);
  x = floor(rand(1, 2 * m) * 3 * m); x(1:97:end) = NaN; x(2:89:end) = -0;
  s = [floor(rand(1, m - 2) * 3 * m), 0, NaN];
  t = ismember(x, s);
  disp(sprintf('%d %d %d %d', m, sum(t), sum(find(t)), sum(find(t(1:2:end)))));
end
)nvx";
  setMemberWalkForTests(-1);
  const e2e::Outcome search = e2e::runSource(source);
  setMemberWalkForTests(0);
  const e2e::Outcome chosen = e2e::runSource(source);
  EXPECT_EQ(search.exit, 0) << search.err;
  EXPECT_EQ(chosen.out, search.out);
  EXPECT_EQ(e2e::lines(search.out).size(), 2u);
}

// ismember of cells of strings looks each element up in a hash of the set:
// non-ASCII text, empty strings of every shape, a char matrix of two rows,
// prefixes and strings one unit longer, duplicates in the set, strings of
// 1-13 units at random, paths that differ only in their middle, and
// elements that are not strings (their error), against membership through
// unique and the answers of the engine before the hash.
TEST(MemberOfStrings, HashedLookupAnswersAsBefore) {
  const char* source = R"nvx(function t = byUnique(a, b)
  [u, i, j] = unique([reshape(a, 1, []), reshape(b, 1, [])]);
  inB = false(1, numel(u));
  inB(j(numel(a) + 1:end)) = true;
  t = inB(j(1:numel(a)));
endfunction
x = {'', 'a', 'é', 'naïve', 'naive', '日本語', 'abcd', 'abcde', 'abcdefgh', 'abcdefghi', 'a long string of thirty chars!', ['ab'; 'cd'], 'acbd', 'ab', char(zeros(1, 0)), 'A'};
s = {'naïve', 'acbd', '日本語', 'abcd', 'abcd', '', 'abcdefghi', 'a long string of thirty chars!'};
disp(ismember(x, s)); disp(ismember(s, x)); disp(ismember(x, {})); disp(size(ismember({}, s)));
disp(ismember(reshape(x, 4, 4), s)); disp(ismember(x, {['ab'; 'cd']})); disp(ismember({''}, {char(zeros(0, 3))}));
disp(isequal(ismember(x, s), byUnique(x, s)));
ok = true;
for seed = 1:6
  rand('seed', seed); n = 300 * seed; m = floor(n / (1 + mod(seed, 4) * 30)) + 1;
  pool = char([97:101 233 1078 26085]);
  c = cell(1, n);
  for k = 1:n, c{k} = pool(floor(rand(1, floor(rand * 3) ^ 2 + floor(rand * 2) * 9) * numel(pool)) + 1); end
  b = c(floor(rand(1, m) * n) + 1); for k = 1:2:m, b{k} = [b{k} 'x']; end
  t = ismember(c, b); ok = ok && isequal(t, byUnique(c, b)) && isequal(ismember(b, c), byUnique(b, c));
  disp(sprintf('%d %d %s', seed, sum(t), md5(dumpvar({t, ismember(b, c)}))));
end
disp(ok)
try, ismember({'a', 1}, {'a'}), catch e, disp(e.message), end
try, ismember({'a'}, {'a', 1}), catch e, disp(e.message), end
try, ismember({'a', {'b'}}, {'a'}), catch e, disp(e.message), end
c = cell(1, 3000); for k = 1:3000, c{k} = sprintf('run/%05d/out.txt', mod(k * 7, 3001)); end
b = c(1:3:end); b{end + 1} = 'run/00007/out.tx'; b{end + 1} = 'run/00007/out.txt ';
t = ismember(c, b); disp(sprintf('%d %d %d', sum(t), sum(find(t)), isequal(t, byUnique(c, b))));
)nvx";
  const e2e::Outcome o = e2e::runSource(source);
  EXPECT_EQ(o.out,
            " T F F T F T T F F T T T T F T F\n"
            " T T T T T T T T\n"
            " F F F F F F F F F F F F F F F F\n"
            "         0         0\n"
            " T F F T F T T F F T T T T F T F\n"
            " F F F F F F T F F F F T F F F F\n"
            "true\n"
            "true\n"
            "1 13 f15ea8574dd9516d5d63a5beb552e45c\n"
            "2 117 a6ce3fa4a597a6d96fe741cb01562725\n"
            "3 163 420b4d91cf1f5c3b84f870b4fd69b278\n"
            "4 722 4e7c222c24317c5dfc68e1e66035c0c4\n"
            "5 271 fff5cb655db08442fb3d6215eb7f417a\n"
            "6 343 40c71cf4c2a5d2d3d22871c46fcbb8bf\n"
            "true\n"
            "Wrong type (23) 'ismember'\n"
            "Wrong type (24) 'ismember'\n"
            "Wrong type (25) 'ismember'\n"
            "1000 1499500 1\n");
}

}  // namespace e2e_member_walk_test
