// End-to-end: values dumped as source text (dumpvar, variables, the variable
// listing) and the introspection built-ins.
#include <string>

#include "engine/core/status.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_dump_test {

// Runs small scripts in the engine and checks what they print, mainly the source text that dumpvar
// makes of a value. Table-driven suites compare output or error messages for short programs,
// introspection built-ins included. The round-trip tests let the script do the checking: it dumps
// each value, evaluates the text, compares the two and prints only the mismatches, so the expected
// output stays short. The variable listing has no script function of its own here, so a small
// native function is registered with a runner that stays open across two scripts.
class DumpWrites : public testing::TestWithParam<e2e::Case> {};

// The comparison covers the whole output, so line ends count: disp adds one, while dumpvar writing
// straight to a descriptor adds one only when a name is given.
TEST_P(DumpWrites, Exactly) { e2e::expectWritesExactly(GetParam()); }

// disp of the text dumpvar returns.
INSTANTIATE_TEST_SUITE_P(
    Arrays, DumpWrites,
    testing::Values(
        e2e::Case{"disp(dumpvar(1:3))", "[1:3]\n"},
        e2e::Case{"x = dumpvar('x', [2 2 2 2]); disp(x(1:end-1)); disp(double(x(end)))",
                  "x = [2*ones(1,4)];\n        10\n"},
        e2e::Case{"disp(dumpvar('x', [2 2 2]))", "x = [2,2,2];\n\n"},
        e2e::Case{"disp(dumpvar([1 1 1 1])); disp(dumpvar([1 1 1 1 1]))",
                  "[1,1,1,1]\n[ones(1,5)]\n"},
        e2e::Case{"disp(dumpvar([0 0 0 0 5])); disp(dumpvar(zeros(1,8)))",
                  "[zeros(1,4),5]\n[zeros(1,8)]\n"},
        e2e::Case{"disp(dumpvar([7 7 7 7 7 7 1 2 3 4]))", "[7*ones(1,6),1:4]\n"},
        e2e::Case{"disp(dumpvar(int8([1 2; 3 4])))", "int8([1,2\n3,4])\n"},
        e2e::Case{"disp(dumpvar(single(0.5))); disp(dumpvar(int16(-3)))", "0.5single\n-3int16\n"},
        e2e::Case{"disp(dumpvar(int64([]))); disp(dumpvar(single([]))); disp(dumpvar([]))",
                  "int64([])\nsingle([])\n[]\n"},
        e2e::Case{"disp(dumpvar(logical([]))); disp(dumpvar(true))", "logical([])\ntrue\n"},
        e2e::Case{"disp(dumpvar([true true false]))", "[true(1,2),false]\n"},
        e2e::Case{"disp(dumpvar(['a' char(0) '''']))", "'a\\x00\\''\n"},
        e2e::Case{"disp(dumpvar(char([9 10 13 92 27 127])))", "'\\t\\n\\r\\\\\\x1b\\x7f'\n"},
        e2e::Case{"disp(dumpvar(['ab'; 'cd']))", "['ab'\n'cd']\n"},
        e2e::Case{"disp(dumpvar(int64([5 5 5 5 5 -1])))", "[5int64*ones(1,5,'int64'),-1int64]\n"},
        e2e::Case{"disp(dumpvar(uint8([0 0 0 0 0 9])))", "uint8([zeros(1,5),9])\n"},
        e2e::Case{"disp(dumpvar([1+2j, 3-4j, complex(1, NaN)]))", "[1+2j,3-4j,complex(1,NaN)]\n"},
        e2e::Case{"disp(dumpvar(reshape(1:8, [2,2,2])))", "reshape([1:8],[2,2,2])\n"},
        // Long rows continue after the element that reaches 60 characters.
        e2e::Case{"disp(dumpvar((1:20).^2))",
                  "[1,4,9,16,25,36,49,64,81,100,121,144,169,196,225,256,289,324,...\n"
                  "361,400]\n"}));

// Numbers are the shortest text that reads back to the same value.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DumpWrites,
    testing::Values(e2e::Case{"disp(dumpvar(1/3))", "0.3333333333333333\n"},
                    e2e::Case{"disp(dumpvar(0.1 + 0.2))", "0.30000000000000004\n"},
                    e2e::Case{"disp(dumpvar([NaN Inf -Inf 5e-324 2^53+2]))",
                              "[NaN,Inf,-Inf,5e-324,9.007199254740994e15]\n"},
                    e2e::Case{"disp(dumpvar([1500000000 2e9 0.1 0.05 -1e-300]))",
                              "[1500000000,2e9,0.1,5e-2,-1e-300]\n"},
                    e2e::Case{"disp(dumpvar(single(0.1)))", "0.1single\n"},
                    e2e::Case{"disp(dumpvar(single([NaN -Inf]))); disp(dumpvar(single(Inf)))",
                              "single([NaN,-Inf])\nsingle(Inf)\n"},
                    e2e::Case{"disp(dumpvar(single(1+2j))); disp(dumpvar(complex([1 2], 0)))",
                              "single(1+2j)\ncomplex([1,2],0)\n"}));

// A container puts each element on a continued line, so nested ones break at every level. The
// forms keep kinds apart: {1, 'a'} is a list, the same braces inside reshape make a cell array,
// and {} differs from cell(0,0). A struct array goes through cell2struct with the fields as first
// dimension: two fields in a 1 x 2 array give [2,1,2], and the never assigned t(2).b is written as
// []. A captured variable becomes a leading parameter of the generated function, with its value
// after the definition, as in f(a,x) and 2.
INSTANTIATE_TEST_SUITE_P(
    Containers, DumpWrites,
    testing::Values(
        e2e::Case{"s.a = 1; s.b = 'hi'; disp(dumpvar(s))", "struct('a',1, ...\n'b','hi')\n"},
        e2e::Case{"disp(dumpvar(reshape({1, 'a'}, [1,2])))", "reshape({1, ...\n'a'},[1,2])\n"},
        e2e::Case{"disp(dumpvar({1, {2, 'x'}, []}))", "{1, ...\n{2, ...\n'x'}, ...\n[]}\n"},
        e2e::Case{"t.a = 1; t.b = 2; t(2).a = 3; disp(dumpvar(t))",
                  "cell2struct(reshape({1, ...\n2, ...\n3, ...\n[]},[2,1,2]),{'a','b'})\n"},
        e2e::Case{"disp(dumpvar(struct())); disp(dumpvar({})); disp(dumpvar(cell(0,0)))",
                  "struct()\n{}\ncell(0,0)\n"},
        e2e::Case{"disp(dumpvar(@sin)); disp(dumpvar(@(x) x + 1))",
                  "@sin\ninline('function y=f(x);y=x+1;')\n"},
        e2e::Case{"a = 2; disp(dumpvar(@(x) x + a))", "inline('function y=f(a,x);y=x+a;',2)\n"},
        // To a descriptor, with the name and the line end.
        e2e::Case{"dumpvar(1, 'x', [1 2])", "x = [1,2];\n"}, e2e::Case{"dumpvar(3)", "3"},
        e2e::Case{"sandbox('disp(dumpvar(3))')", "3\n"}));

// Takes the same program and text pairs as the fixture above, but here the text is an error
// message.
class DumpFails : public testing::TestWithParam<e2e::Case> {};

TEST_P(DumpFails, WithMessage) { e2e::expectFailsWith(GetParam()); }

// The rows separate the call forms. With three arguments the first is a descriptor and nothing is
// returned, so asking for a result is an error; -1 is a number but not an open descriptor, and {1}
// is not a number at all. With two arguments the first is the variable name, so dumpvar(1, 'x')
// fails on the type of 1 instead of writing to descriptor 1.
INSTANTIATE_TEST_SUITE_P(Cases, DumpFails,
                         testing::Values(e2e::Case{"x = dumpvar(1, 2, 3)", "Too many output"},
                                         e2e::Case{"dumpvar(-1, 'x', 3)", "Bad file ID"},
                                         e2e::Case{"dumpvar({1}, 'x', 3)", "Wrong type"},
                                         e2e::Case{"dumpvar(1, 'x')", "Wrong type"}));

// Values of every kind read back from their dump with the same class, size
// and elements (NaN where NaN was): the dump of the copy is the same text.
TEST(DumpRoundTrip, EveryKindReadsBack) {
  // The elements are compared through a second dump, because NaN is not equal to itself while its
  // text is. Size is checked separately. The values sit where reading back is most likely to go
  // wrong: both ends of the integer ranges, 2^53+2, subnormal numbers, runs long enough to be
  // shortened to ones or zeros, and control characters. Appending t adds a 1 x 3 struct array with
  // unset fields. Function values are compared by text alone.
  const char* program =
      "vals = {[NaN, Inf, -Inf, 5e-324, 2^53+2, 1/3, -0.1, 1e-310, 1e300], ...\n"
      "  int8([-128 127 0 0 0 0 0 5]), uint8([255 255 255 255 255 0]), ...\n"
      "  int16([-32768 32767]), uint16(65535), int32([-2147483648 2147483647 7 7 7 7 7]), ...\n"
      "  uint32([4294967295 0]), int64([-9223372036854775808 9223372036854775807 0 0 0 0 0]), ...\n"
      "  uint64([18446744073709551615 18446744073709551615 18446744073709551615 ...\n"
      "    18446744073709551615 18446744073709551615]), int64([7 7 7 7 7 7]), ...\n"
      "  [true false true true], logical([]), ['ab'; 'cd'], char([7:13 39 92 27 127 200 0]), ...\n"
      "  reshape(1:24, [2,3,4]), reshape(int8(1:8), [2,2,2]), single([1.5 NaN 3.4028235e38 1e-45]),"
      " ...\n"
      "  single([1+2j 3]), [1+2j; 0], [1e20+1j 2], complex(NaN, Inf), 1:5, [0.5 1.5 2.5], ...\n"
      "  [3 3 3], zeros(2,8), {1, {2, {3}}}, reshape({1, 'a', [1 2]}, [3,1]), cell(0,0), ...\n"
      "  struct('a', {1, 'x'}, 'b', struct('c', int8(3)))};\n"
      "t.a = 1; t.b = 'q'; t(3).a = {2};\n"
      "vals{end+1} = t;\n"
      "a = [2 3]; funs = {@sin, @(x) x + 1, @(x) x + a};\n"
      "bad = 0;\n"
      "for k = 1:numel(vals)\n"
      "  v = vals{k};\n"
      "  text = dumpvar(v);\n"
      "  w = eval(text);\n"
      "  if ~isequal(size(v), size(w)) || ~strcmp(text, dumpvar(w)), disp(text); bad = bad + 1; "
      "end\n"
      "end\n"
      "for k = 1:numel(funs)\n"
      "  text = dumpvar(funs{k});\n"
      "  if ~strcmp(text, dumpvar(eval(text))), disp(text); bad = bad + 1; end\n"
      "end\n"
      "disp(bad)\n";
  e2e::Outcome o = e2e::runSource(program);
  // Checked first, so that a script that stopped on an error shows its message and not just a
  // missing count.
  EXPECT_EQ(o.err, "");
  // The count of mismatches, right-aligned by disp to ten characters. A value that fails prints
  // its dump before the count, so the difference shown by the test names the culprit.
  EXPECT_EQ(o.out, "         0\n");
}

// eval(dumpvar(v)) is the same value as v (class, shape, complexity, the
// sign of zeros, NaN) over every class and shape, objects with their class
// and parents, nested containers and function values. Each value that does
// not read back is shown with its dump.
TEST(DumpRoundTrip, EvalOfTheDumpIsTheSameValue) {
  // Here same compares the values themselves, which catches a loss that both dumps of a text
  // comparison would repeat. Zeros of both signs compare equal in arithmetic, so [0 0 0 0 0 -0]
  // must not become one run of zeros, nor [-0 1 2 3] the range 0:3. Likewise complex(1, 0) must
  // stay complex though its imaginary part is zero. The objects p and q cover a plain class and
  // one with a parent.
  const char* program =
      "p = class(struct('x', 1, 'y', 'a'), 'pt');\n"
      "q = class(struct('y', 2), 'kid', class(struct('x', 1), 'base'));\n"
      "vals = {[], zeros(0,3), zeros(1,0), zeros(2,0,3), 5, -0, [1 2; 3 4], ...\n"
      "  reshape(1:24, [2,3,4]), [1+2j 3-4j], 1+2j, complex(NaN, Inf), complex(1, 0), ...\n"
      "  complex([1 2], 0), complex(zeros(1,7), 0), complex(-0, 0), complex([1 2], [-0 3]), ...\n"
      "  [complex(-0, 2) 1], reshape((1:8)*1j, [2,2,2]), [0 0 0 0 0 -0], -zeros(1,6), ...\n"
      "  [-0 1 2 3], [-2 -1 -0 1], ...\n"
      "  single([]), single(zeros(0,2)), single(2.5), single(NaN), single(Inf), single(-Inf), ...\n"
      "  single([NaN Inf -Inf]), single(1+2j), single([1+2j 3]), single(complex(NaN, 1)), ...\n"
      "  single(complex([1 2], 0)), single(reshape(1:8, [2,2,2])), ...\n"
      "  single(reshape((1:8)*1j, [2,2,2])), ...\n"
      "  int8([]), int8(-3), int8([1 2; 3 4]), uint8(reshape(1:8, [2,2,2])), int16(zeros(0,2)), "
      "...\n"
      "  uint16(65535), int32([-2147483648 2147483647]), uint32(7), int64([]), int64(zeros(1,0)), "
      "...\n"
      "  int64(-5), int64([1 2; 3 4]), uint64(18446744073709551615), int64(reshape(1:8, [2,2,2])), "
      "...\n"
      "  true, false, logical([]), logical(zeros(1,0)), [true false; false true], ...\n"
      "  logical(reshape([1 0 1 0 1 0 1 0], [2,2,2])), ...\n"
      "  '', 'abc', ['ab'; 'cd'], char(zeros(0,3)), char(zeros(2,0)), ...\n"
      "  char([7:13 39 92 27 127 200 0]), reshape('abcdefgh', [2,2,2]), ...\n"
      "  {}, cell(0,0), cell(2,3), cell(0,3), {1, 'a'}, reshape({1, 'a', [1 2]}, [3,1]), ...\n"
      "  reshape({1,2,3,4,5,6,7,8}, [2,2,2]), {1, {2, {3, {}}}}, struct(), struct('a', 1), ...\n"
      "  struct('a', {}), struct('a', {1, 'x'}, 'b', struct('c', int8(3))), ...\n"
      "  struct('s', struct('t', {{1, 2}})), p, q, {p, q}, struct('o', p), ...\n"
      "  @sin, @(x) x + 1};\n"
      "for k = 1:numel(vals)\n"
      "  text = dumpvar(vals{k});\n"
      "  if ~same(vals{k}, eval(text)), disp(text); end\n"
      "end\n"
      "disp(class(eval(dumpvar(p))))\n";
  e2e::Outcome o = e2e::runSource(program);
  EXPECT_EQ(o.err, "");
  // The loop prints nothing when every value matches; the only line comes from the final disp,
  // which shows that the object read back still has its class.
  EXPECT_EQ(o.out, "pt\n");
}

// Function values with captured values of any size and kind read back as
// the same value: a large capture (the text grows with it), a char capture
// (inline would read a trailing char as a parameter name, so the dump gives
// the generated definition's arguments), one that passes on every output,
// non-ASCII text, and a chain of closures, each capturing the one before.
TEST(DumpRoundTrip, FunctionValuesWithAnyCapturesReadBack) {
  // The captures are made large on purpose, 100000 numbers and 70000 characters, and a mismatch
  // prints at most 80 characters of its dump. The loop wraps g five times, so its dump must nest
  // five captured functions. twice and repeat are defined at the end of the script, and the
  // functions read back must still find twice by name. The variable e is a 0 x 1 cell, a shape
  // that plain braces would lose.
  const char* program =
      "a = 1:100000; s = 'ab'; w = [char(233) 'z']; big = repeat('q', 70000);\n"
      "e = struct2cell(struct());\n"
      "g = @(x) x; for k = 1:5, g = @(x) g(x) + 1; end\n"
      "funs = {@(x) x + a, @(x) [s x], @(x, y) [w x y], @(x) twice([s x]), @() [big 'x'], ...\n"
      "  @(x) [e; {x}], @(x) twice(x), g, @(v, _1) [s v _1]};\n"
      "for k = 1:numel(funs)\n"
      "  t = dumpvar(funs{k});\n"
      "  if ~same(funs{k}, eval(t)), disp(t(1:min(end, 80))); end\n"
      "end\n"
      "f = eval(dumpvar(funs{4})); disp(f('c'));\n"
      "f = eval(dumpvar(g)); disp(f(10));\n"
      "disp(dumpvar(funs{2}))\n"
      "function r = twice(v)\n  r = [v v];\nendfunction\n"
      "function r = repeat(c, n)\n  r = char(zeros(1, n) + double(c));\nendfunction\n";
  e2e::Outcome o = e2e::runSource(program);
  // Unlike the neighbouring tests, this one filters the error stream before requiring it to be
  // empty.
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  // The first two lines call functions that were read back: twice joins 'ab' and 'c' and doubles
  // them to 'abcabc', and five additions of 1 turn 10 into 15. The last line fixes the form used
  // for a char capture, with the parameter names listed and the captured values in a struct.
  EXPECT_EQ(o.out, "abcabc\n        15\ninline('[s,x]','x',struct('s','ab'))\n");
}

// Every empty value the language makes, of every class and shape, reads
// back from its dump with its shape (0 x 1 and 0 x 0 x 1 cells are made by
// struct2cell only).
TEST(DumpRoundTrip, EveryEmptyValueKeepsItsShape) {
  // The expressions are kept as strings so that a mismatch can print the source that made the
  // value, since many empty values look alike when shown. Quotes inside them are doubled: six in a
  // row stand for the expression '' itself.
  const char* program =
      "exprs = {'[]', 'zeros(0,3)', 'zeros(1,0)', 'zeros(2,0,3)', 'single(zeros(0,2))', ...\n"
      "  'int8(zeros(1,0))', 'uint8([])', 'int16(zeros(0,2))', 'uint16(zeros(3,0))', ...\n"
      "  'int32([])', 'uint32([])', 'int64(zeros(1,0))', 'uint64(zeros(0,1))', ...\n"
      "  'logical(zeros(1,0))', 'char(zeros(1,0))', '''''', '''abc''(1:0)', ...\n"
      "  'complex(zeros(0,2), 0)', '1:0', 'find([0 0])', 'strfind(''abc'', ''z'')', ...\n"
      "  '{}', 'cell(0,3)', 'cell(1,0)', 'num2cell([])', 'fieldnames(struct())', ...\n"
      "  'struct2cell(struct())', 'struct2cell(struct())''', ...\n"
      "  'permute(struct2cell(struct()), [2 1])', 'struct2cell(repmat(struct(''a'', 1), 1, 0))', "
      "...\n"
      "  'struct2cell(cell2struct(cell(0,1), {}, 1))', 'cell2struct(cell(0,1), {}, 1)', ...\n"
      "  'cell2struct(cell(0,1), {}, 2)', 'struct(''a'', {})', 'struct(''a'', cell(0,3))', ...\n"
      "  'repmat(struct(''a'', 1), 0, 3)', '{struct2cell(struct()), 1}', ...\n"
      "  'struct(''c'', {{struct2cell(struct())}})', 'class(struct(''e'', {{}}), ''pt'')'};\n"
      "for k = 1:numel(exprs)\n"
      "  v = eval(exprs{k});\n"
      "  if ~same(v, eval(dumpvar(v))), disp([exprs{k} ' -> ' dumpvar(v)]); end\n"
      "end\n"
      "disp(size(eval(dumpvar(struct2cell(struct())))))\n";
  e2e::Outcome o = e2e::runSource(program);
  EXPECT_EQ(o.err, "");
  // No mismatch lines, then the size of a 0 x 1 cell read back from its dump, each number padded
  // to ten characters.
  EXPECT_EQ(o.out, "         0         1\n");
}

// The variables of a function in slot order; globals reached through a
// local link appear with their values.
TEST(DumpVariables, VariablesOfAFunctionInSlotOrder) {
  // Slots follow the first appearance of a name, so the global g comes first. The variable c is
  // assigned only in a branch that never runs, and v has no value yet while variables is being
  // evaluated, so neither is listed.
  e2e::Outcome o = e2e::runSource(
      "f()\nfunction f()\n  global g\n  g = 4;\n  a = 1;\n  b = 'x';\n  if false, c = 2; end\n"
      "  v = variables;\n  disp(fieldnames(v)); disp(v.g)\nendfunction\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, " {'g','a','b'}\n         4\n");
}

// The listing that the kernel calls, reached here through a test record.
// Data 'g': the global variables only.
int listVariables(EngineContext* ctx, int nargin, int nargout, void* data) {
  // The record's data field arrives as a pointer but carries a small integer; it is converted back
  // and never dereferenced.
  bool globalsOnly = reinterpret_cast<intptr_t>(data) == 'g';
  int st = dumpVariablesToStream(ctx, 1, true, globalsOnly);
  if (st == 0 && nargout < 0) st = pushVoidValue(ctx);
  return nargin == 0 ? st : ErrorBadArgument;
}

// Two script names share one native function and differ only in the data field, 0 for everything
// in scope and 'g' for globals. The record with a null function ends the table, which is
// registered without a length, so new records go before it.
const BuiltinRecord listingTable[] = {
    {reinterpret_cast<void*>(&listVariables), 0, 0, "listvars", 0, 0, 0, 0},
    {reinterpret_cast<void*>(&listVariables), 'g', 0, "listglobals", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// The runner is opened by hand instead of through runSource because the native functions must be
// registered before the script runs, and because the second script needs the globals left by the
// first.
TEST(DumpVariables, ListingWritesDeclarationsBeforeValues) {
  e2e::Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
  ASSERT_EQ(registerBuiltinTable(runner.ctx, listingTable, true), 0);
  // The function has a global with a value, a persistent that is never assigned, an ordinary
  // local, and u, which stays undefined because its branch does not run.
  const char* text =
      "f()\nfunction f()\n  global g\n  persistent k\n  g = [1 2];\n  a = 'hi';\n"
      "  if false, u = 1; end\n  listvars\nendfunction\n";
  EXPECT_EQ(runScriptText(&runner, text, int32_t(std::string(text).size())), 0) << c.err;
  // The unassigned persistent is listed as [] after its declaration, while the undefined u is left
  // out.
  EXPECT_EQ(c.out, "global g\ng = [1,2];\npersistent k\nk = [];\na = 'hi';\n");
  // Output accumulates in the capture, so the first listing has to be removed before the second is
  // compared.
  c.out.clear();
  // Runs at top level in the same runner: g keeps [1,2] although the function that set it has
  // returned, and h, declared only here, is listed as []. The persistent k and the local a must
  // not appear.
  const char* globals = "global h\nlistglobals\n";
  EXPECT_EQ(runScriptText(&runner, globals, int32_t(std::string(globals).size())), 0) << c.err;
  EXPECT_EQ(c.out, "global g\ng = [1,2];\nglobal h\nh = [];\n");
  closeScriptRunner(&runner);
}

// ---- introspection ----

INSTANTIATE_TEST_SUITE_P(
    Introspection, DumpWrites,
    testing::Values(
        e2e::Case{"disp(which('sin')); disp(which('for')); disp(which('dumpvar'))",
                  "(native)/sin\n(keyword)/for\n(native)/dumpvar\n"},
        e2e::Case{"x = 1; disp(which('x')); disp(isempty(which('nosuchname')))", "(var)/x\ntrue\n"},
        e2e::Case{"disp(which('f'))\nfunction f()\nendfunction\n", "f\n"},
        e2e::Case{"global g; disp([isglobal('g'), isglobal('x')])", " T F\n"},
        e2e::Case{"disp([iskeyword('for'), iskeyword('For')]); disp(iskeyword(){1})",
                  " T F\nbreak\n"},
        e2e::Case{"disp([ispc, isunix, ismac])", " F T F\n"},
        e2e::Case{"disp([hasfeature('fileio'), hasfeature('file')])", " T F\n"},
        e2e::Case{"s = info('s'); disp([s.int, s.double, s.ptr, s.be])",
                  "         4         8         8         0\n"},
        e2e::Case{"info('s')", "int: 4 bytes\ndouble: 8 bytes\nptr: 8 bytes\nlittle-endian\n"},
        e2e::Case{"disp(info); info", "Nuvex 6.0\nNuvex 6.0\n"},
        e2e::Case{"m = memory; disp(fieldnames(m)); disp(m.used <= m.max)",
                  " {'used','max'}\ntrue\n"},
        e2e::Case{"m = memory('details'); disp(fieldnames(m));"
                  "disp(m.used == m.data + m.descr + m.variables)",
                  " {'used','max','data','descr','variables'}\ntrue\n"},
        e2e::Case{"f()\nfunction f()\n  y = [1 2 3; 4 5 6] * 1j;\n  if false, x = 1; end\n"
                  "  info('v')\nendfunction\n",
                  "y (2x3 complex)\nx (not defined)\n"},
        e2e::Case{
            "f()\nfunction f()\n  s.a = 1; c = reshape({1}, [1,1]); l = {1, 2};\n"
            "  info('v'); v = info('v'); disp(v(3).name); disp(v(3).defined)\nendfunction\n",
            "s (struct size=3)\nc (cell size=8)\nl (list length=2 size=6)\nv (not defined)\nl\n"
            "true\n"},
        e2e::Case{"f(); info('f'); inmem\nfunction f()\nendfunction\n", "f\nf\n"},
        e2e::Case{"x = info('internal'); disp(x{end})", "figuretitle\n"},
        e2e::Case{"info('g'); info('f', fd=1)", "No library\nNo user function\n"}));

// Option names are case sensitive and must match exactly: 'Details', 'Internal', 'q' and the empty
// string are all unknown. Surplus arguments give "Bad argument", a different message from the type
// error of which(3). The last two rows show that which and memory are refused inside sandbox,
// whereas dumpvar and disp run there in the Containers suite.
INSTANTIATE_TEST_SUITE_P(
    Introspection, DumpFails,
    testing::Values(e2e::Case{"x = memory('Details')", "Unknown option"},
                    e2e::Case{"x = info('')", "Unknown option"},
                    e2e::Case{"x = info('Internal')", "Unknown option"},
                    e2e::Case{"x = info('q')", "Unknown option"},
                    e2e::Case{"x = inmem(1)", "Bad argument"},
                    e2e::Case{"x = info('s', 'v')", "Bad argument"},
                    e2e::Case{"x = which(3)", "Wrong type"},
                    e2e::Case{"sandbox('which(''sin'')')", "Security violation"},
                    e2e::Case{"sandbox('x = memory;')", "Security violation"}));

}  // namespace e2e_dump_test
