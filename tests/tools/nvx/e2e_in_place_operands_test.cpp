// End-to-end: large variables read where they lie and results made in the
// variables' own blocks. [y, i] = sort(x) of a variable (y and i made in
// their blocks), comparisons of a variable operand (read in place) and
// f = find(...) with many positions (written into f's block) give exactly
// what the general paths give (sort with a mode, unary plus, find with a
// count), and the runs that ran short of room at any instruction give what
// the runs that never did.
#include <string>

#include "tests/support/room_cut.h"
#include "tests/tools/nvx/e2e_harness.h"
#include "tests/tools/nvx/e2e_room_cut.h"

namespace e2e_in_place_operands_test {

// Both zeros in their order, one NaN last, ties in index order, in both
// directions.
TEST(InPlaceOperands, SortIntoVariablesKeepsTheOrderOfZerosTiesAndNaN) {
  e2e::expectWritesExactly(e2e::Case{
      "x = [repmat([2 -0 1 0 2], 1, 240) NaN]; [y, i] = sort(x);\n"
      "disp(i(1:4)); disp(1 ./ y(1:4)); disp([y(end) i(end) y(481) i(481) y(721) i(721)])\n"
      "[y, i] = sort(x'); disp(i(1:4)'); disp(size(y))\n",
      "         2         4         7         9\n"
      "      -inf       inf      -inf       inf\n"
      "       nan      1201         1         3         2         1\n"
      "         2         4         7         9\n"
      "      1201         1\n"});
}

// Every case against sort(x, 'ascend'), which takes the general path, bit
// for bit (===): rows and columns past the radix sorts' threshold with ties,
// both zeros, one or many NaNs and infinities; matrices along the first
// dimension; y or i being x itself; y and i of the right size already, of
// another size, global; empty and short x; the classes that keep the
// general path.
TEST(InPlaceOperands, SortIntoVariablesGivesTheGeneralResults) {
  const char* const program = R"nvx(global gy gi
for seed = 1:6
  rand('seed', seed); n = 1000 + 700 * seed;
  v = floor(rand(1, n) * 9) - 4; v(v == 0 & rand(1, n) < 0.5) = -0;
  v(randi(n)) = NaN; v(randi(n)) = Inf; v(randi(n)) = -Inf;
  w = v; w(rand(1, n) < 0.1) = NaN;
  X = {v, v', w, rand(1, n), reshape(v(1:end - mod(n, 8)), 8, []), reshape(v(1:end - mod(n, 5)), [], 5)};
  for k = 1:numel(X)
    x = X{k}; [y2, i2] = sort(x, 'ascend');
    clear y i; [y, i] = sort(x); a = (y === y2) && (i === i2);
    y = 1:3; i = zeros(size(x)); [y, i] = sort(x); a(2) = (y === y2) && (i === i2);
    [gy, gi] = sort(x); a(3) = (gy === y2) && (gi === i2);
    x0 = x; [x, i] = sort(x); a(4) = (x === y2) && (i === i2);
    x = x0; [y, x] = sort(x); a(5) = (y === y2) && (x === i2);
    if ~all(a), fprintf('seed %d case %d:%s\n', seed, k, sprintf(' %d', a)); end
  end
end
C = {[], zeros(1, 0), 5, rand(1, 900), int16(floor(rand(1, 2000) * 99)), single(rand(1, 2000)), rand(1, 2000) + 1i * rand(1, 2000), rand(2, 3, 400)};
for k = 1:numel(C)
  x = C{k}; [y2, i2] = sort(x, 'ascend'); [y, i] = sort(x);
  if ~((y === y2) && (i === i2)), fprintf('other %d\n', k); end
end
disp('done')
)nvx";
  e2e::expectWritesExactly(e2e::Case{program, "done\n"});
}

// y = sort(x) of a variable, made in y's block, against sort(x, 'ascend')
// (the general path) bit for bit, with x left as it was: lengths on both
// sides of the path's threshold of 1024 elements, odd ones, and columns on
// both sides of the radix sort's 256; ties, both zeros (the Shell sort's
// order), NaNs of both signs, infinities; rows, columns and matrices. y
// undefined, of the right size (reused), of another size, global; x = sort(x)
// in place, a global x sorted in place, y = sort(x) in a function; the
// integer classes, char, logical and single around the threshold against
// the index kernel; N-d arrays; the values that keep the general path.
TEST(InPlaceOperands, SortIntoTheVariableGivesTheGeneralResults) {
  const char* const program = R"nvx(global gy gx
rand('seed', 11);
for n = [1023 1024 1025 1285 2047 3001]
  v = floor(rand(1, n) * 9) - 4;
  z = v; z(z == 0 & rand(1, n) < 0.5) = -0;
  q = v; q(rand(1, n) < 0.1) = NaN; q(rand(1, n) < 0.05) = -NaN; q(q == 0) = -0;
  u = rand(1, n) - 0.5; u(randi(n)) = NaN; u(randi(n)) = Inf; u(randi(n)) = -Inf;
  X = {v, z', q, q', u, u', reshape(u(1:2 * floor(n / 2)), 2, []), reshape(z(1:4 * floor(n / 4)), [], 4)};
  if n == 1285, X = [X {reshape(u, 257, 5), reshape(q(1:1280), 256, 5), reshape(u(1:1275), 255, 5)}]; end
  for k = 1:numel(X)
    x = X{k}; x0 = x; s = sort(x, 'ascend');
    clear y; y = sort(x); a = y === s && x === x0;
    y = -x; y = sort(x); a(2) = y === s && x === x0;
    y = 1:3; y = sort(x); a(3) = y === s && x === x0;
    gy = sort(x); a(4) = gy === s && x === x0;
    x = sort(x); a(5) = x === s; x = x0;
    gx = x0; gx = sort(gx); a(6) = gx === s;
    a(7) = sortedIn(x) === s && x === x0;
    if ~all(a), fprintf('n %d case %d:%s\n', n, k, sprintf(' %d', a)); end
  end
end
x = rand(1, 1500);
C = {[], 5, x(1:1023), x + 1i * x, reshape(x(1:1200), 2, 3, 200), single(x + 1i)};
for k = 1:numel(C)
  x = C{k}; x0 = x; s = sort(x, 'ascend'); y = sort(x);
  if ~(y === s && x === x0), fprintf('other %d\n', k); end
end
% The other classes against the index kernel (the first of two results),
% on both sides of the path's threshold in cells: 2048 singles, 4096
% int16, 8192 int8 fill 1024 cells.
for n = [2047 2049 4095 4097 8191 8193]
  u = rand(1, n) - 0.5; f = single(u); f(3) = NaN; g = f; g(1:2) = [0 -0];
  X = {f, g, int8(u * 250), uint16(u * 7e4), int32(u * 4e9), uint64(u * 1e19), char(u * 2e4 + 2e4), u > 0, reshape(f(1:n - 1), 2, [])};
  for k = 1:numel(X)
    x = X{k}; x0 = x; [s, i] = sort(x);
    clear y; y = sort(x); a = y === s && x === x0;
    y = -x; y = sort(x); a(2) = y === s && x === x0;
    x = sort(x); a(3) = x === s;
    if ~all(a), fprintf('n %d class %s case %d:%s\n', n, class(x), k, sprintf(' %d', a)); end
  end
end
disp('done')
% The order, known beforehand, of 256 each of 0, 1 and 2, one -Inf and one NaN.
x = [repmat([2 0 1 2], 1, 256) NaN -Inf]; y = sort(x);
disp([y(1) y(2) y(257) y(258) y(513) y(514) y(1025) y(1026)]); disp(sum(1 ./ y(2:257)))
function y = sortedIn(x)
  y = sort(x);
endfunction
)nvx";
  e2e::expectWritesExactly(e2e::Case{program,
                                     "done\n"
                                     "      -inf         0         0         1         1         2 "
                                     "        2       nan\n"
                                     "       inf\n"});
}

// One result of sort of the integer classes, char, logical and real
// single (a radix sort from 256 elements a slice) against the first of two
// results (the index kernel), bit for bit: lengths on both sides of 256 and
// odd ones, the ends of each range, non-ASCII char units, singles with NaN,
// infinities, subnormals and one kind of zero (and, on the index kernel
// still, both zeros and NaNs of both signs), rows, columns and matrices along
// both dimensions, both directions.
TEST(InPlaceOperands, SortOfOneResultOfEveryClassGivesTheIndexKernelOrder) {
  const char* const program = R"nvx(rand('seed', 4);
for n = [255 256 257 1001]
  v = floor(rand(1, n) * 2e4) - 1e4; v(1:4) = [-1e30 1e30 0 -1];
  f = single(v / 7); f(rand(1, n) < 0.1) = NaN; f(rand(1, n) < 0.05) = -Inf; f(rand(1, n) < 0.05) = single(1e-42);
  g = single(v); g(g == 0) = -0; h = f; h(1:2) = [0 -0]; e = f; e(1:2) = [NaN -NaN];
  X = {int8(v), uint8(v), int16(v), uint16(v * 7), int32(v * 1e5), uint32(v * 1e5), int64(v) * int64(2^50), ...
       uint64(abs(v)) * uint64(2^50), char(mod(abs(v), 6e4) + 160), v > 0, f, g, h, e, reshape(f(1:2 * floor(n / 2)), 2, []), ...
       reshape(int16(v(1:2 * floor(n / 2))), [], 2)};
  for k = 1:numel(X)
    x = X{k};
    for d = 1:2
      [s, i] = sort(x, d); [t, i] = sort(x, d, 'descend');
      a = [sort(x, d) === s, sort(x, d, 'descend') === t];
      if d == 1 && size(x, 1) == 1, a(3) = sort(x) === sort(x, 2); end
      if ~all(a), fprintf('n %d class %s case %d dim %d:%s\n', n, class(x), k, d, sprintf(' %d', a)); end
    end
  end
end
x = int8([repmat([5 -128 127 0], 1, 100) -3]); y = sort(x, 'descend');
disp(double([y(1) y(100) y(101) y(200) y(201) y(300) y(301) y(302) y(401)]))
disp('done')
)nvx";
  e2e::expectWritesExactly(e2e::Case{program,
                                     "       127       127         5         5         0         0 "
                                     "       -3      -128      -128\n"
                                     "done\n"});
}

// x op c, c op x, x op y and x op x of variables read in place against
// the same comparisons of +x (a value on the stack): every operator, NaN,
// -0, a scalar variable, a global and a field (not read in
// place, the same answers), x = x > c, N-d, complex and integer operands
// (the general path), and the size error.
TEST(InPlaceOperands, ComparisonsOfVariablesGiveTheGeneralResults) {
  const char* const program = R"nvx(global g
rand('seed', 7); x = floor(rand(1, 3000) * 5) - 2; x(x == 0 & rand(1, 3000) < 0.5) = -0; x(9) = NaN;
y = fliplr(x); c = 0; x1 = x(1); s.f = x; g = x;
r = [x == c, x ~= c, x < c, x > c, x <= c, x >= c] === [(+x) == c, (+x) ~= c, (+x) < c, (+x) > c, (+x) <= c, (+x) >= c];
r(2) = [c == x, c ~= x, c < x, c > x, c <= x, c >= x] === [c == (+x), c ~= (+x), c < (+x), c > (+x), c <= (+x), c >= (+x)];
r(3) = [x == y, x < y, y >= x, x == x, x ~= x, x <= x] === [(+x) == (+y), (+x) < (+y), (+y) >= (+x), (+x) == (+x), (+x) ~= (+x), (+x) <= (+x)];
r(4) = [x > 1, x < -0, 1.5 <= x, x == 0] === [(+x) > 1, (+x) < -0, 1.5 <= (+x), (+x) == 0];
r(5) = (g > c) === ((+x) > c) && (s.f > c) === ((+x) > c);
r(6) = (x > x1) === ((+x) > x1) && (x1 >= x) === (x1 >= (+x));
m = reshape(x, 10, 20, 15); r(7) = (m >= c) === ((+m) >= c) && isequal(size(m >= c), [10 20 15]);
z = x + 2i; r(8) = (z > c) === ((+z) > c) && (z == z) === ((+z) == (+z));
k = int8(x); k(9) = 0; r(9) = (k > c) === ((+k) > c) && (x > k) === ((+x) > k);
h = x; h = h > c; r(10) = h === ((+x) > c);
disp(double(r))
try
  t = x > [1 2 3];
catch err
  disp(err.message)
end
disp(class(x > c)); disp(sum(x ~= x)); disp(sum(x == x))
)nvx";
  e2e::expectWritesExactly(e2e::Case{program,
                                     "         1         1         1         1         1         1 "
                                     "        1         1         1         1\n"
                                     "Incompatible size (16) '>'\n"
                                     "logical\n"
                                     "         1\n"
                                     "      2999\n"});
}

// f = find(...) with many positions against find with a count (the general
// path): logical and double arguments (NaN counts as true), rows, columns
// and matrices, f already of that size, a global f, fewer positions than
// are written into the block, none.
TEST(InPlaceOperands, FindIntoTheVariableGivesTheGeneralResults) {
  const char* const program = R"nvx(global gf
rand('seed', 3); x = rand(1, 5000); x(17) = NaN; b = x > 0.3; m = reshape(x, 50, 100);
f = find(x > 0.3); r = f === find(x > 0.3, 5000);
f = find(x' < 0.6); r(2) = f === find(x' < 0.6, 5000);
f = find(m >= 0.5); r(3) = f === find(m >= 0.5, 5000);
f = find(x); r(4) = f === find(x, 5000) && numel(f) == 5000;
f = find(b); r(5) = f === find(b, 5000);
gf = find(b); r(6) = gf === find(b, 5000);
f = find(x > 0.99); r(7) = f === find(x > 0.99, 5000);
f = find(x > 2); r(8) = isempty(f);
disp(double(r)); disp(size(find(x' < 0.6), 2))
)nvx";
  e2e::expectWritesExactly(e2e::Case{program,
                                     "         1         1         1         1         1         1 "
                                     "        1         1\n         1\n"});
}

using e2e::runCut;

// Each path run short of descriptors or data before every instruction, at
// every room up to what a push needs: the runs write what the plain run
// writes. An operand given way to a void value once left no room for that
// value and was lost ("Not supported"): find into the variable, and
// cumsum and zeros of one argument into it before. A heap growth while the
// data was cut keeps the block's base: the room is given back only while
// every area stands as the cut left it (zeros of 70000 read as empty).
const char* const RoomPrograms[] = {
    ("x = rand(1, 2000);\nx(7) = -0;\n[y, i] = sort(x);\nf = find(x > 0.5);\nb = x >= x;\n"
     "fprintf('%.17g %d %d\\n', y * i', sum(f), sum(b));\n"),
    "x = (1:70000) / 7;\ny = cumsum(x);\nfprintf('%.17g\\n', y(end));\n",
    "z = zeros([1 70000]);\nfprintf('%d\\n', numel(z));\n",
    "z = ones(1, 70000);\nfprintf('%d %d %s %d\\n', size(z), class(z), sum(z));\n",
};

class InPlaceRooms : public ::testing::TestWithParam<const char*> {};

TEST_P(InPlaceRooms, EveryInstructionRunsAgainAsItWasAtEveryRoom) {
  const std::string text = GetParam();
  for (auto area : {testsupport::CutArea::Descriptors, testsupport::CutArea::Data})
    testsupport::expectSameAtEveryRoom(
        [&text](testsupport::RoomCut cut) { return runCut(text, cut); }, text, area, 4);
}

INSTANTIATE_TEST_SUITE_P(Programs, InPlaceRooms, ::testing::ValuesIn(RoomPrograms));

// y = sort(x) made in y's block (new, then reused) and x = sort(x) in
// place, cut before each of their instructions in each area: descriptors
// at every room a push needs, data across the radix sort's workspace and
// the heap across y's block, in steps where every room between two fails at
// the same check. The runs end as the one never short, x and y with their
// bits.
class SortIntoTheVariableRooms : public ::testing::TestWithParam<testsupport::CutArea> {};

TEST_P(SortIntoTheVariableRooms, RunsAgainAsItWas) {
  const std::string setup = "x = rand(1, 2000); x(7) = -0; x(9) = NaN; w = -x;\n";
  const std::string calls = setup + "y = sort(x);\ny = sort(w);\nx = sort(x);\n";
  const std::string text = calls + "disp(md5(dumpvar({x, y, w})))\n";
  const int64_t first = runCut(setup, testsupport::RoomCut{}).turns - 1;
  const int64_t last = runCut(calls, testsupport::RoomCut{}).turns;
  const auto run = [&text](testsupport::RoomCut cut) { return runCut(text, cut); };
  const testsupport::CutArea area = GetParam();
  if (area == testsupport::CutArea::Descriptors)
    testsupport::expectSameAtEveryRoom(run, text, area, 4, last, first);
  else
    testsupport::expectSameAtEveryRoom(run, text, area, 3400, last, first, 1024);
}

INSTANTIATE_TEST_SUITE_P(Areas, SortIntoTheVariableRooms,
                         ::testing::Values(testsupport::CutArea::Descriptors,
                                           testsupport::CutArea::Data, testsupport::CutArea::Heap));

}  // namespace e2e_in_place_operands_test
