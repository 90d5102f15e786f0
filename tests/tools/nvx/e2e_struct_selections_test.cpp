// End-to-end: struct arrays of no element (what selecting or deleting every
// element leaves), deletion from a struct of one element, and a misspelt
// field read inside a method, which is named instead of recursing through
// the class's subsref.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_struct_selections_test {

using e2e::Case;

class NoElementPrograms : public ::testing::TestWithParam<Case> {};

TEST_P(NoElementPrograms, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Selections, NoElementPrograms,
    ::testing::Values(
        Case{"s(1).f = 1; s(2).f = 2; t = s([]); disp([numel(t) isempty(t)]); disp(size(t))",
             "         0         1\n         0         0\n"},
        // The everyday filter that matches nothing: no iteration, an empty
        // comma list, an empty concatenation.
        Case{"s(1).f = 1; s(2).f = 2; idx = find([s.f] > 5); t = s(idx);\n"
             "for k = 1:numel(t), t(k).f, end\n"
             "n = 0; for e = t, n = n + 1; end\n"
             "t.f\nx = [t.f], y = [s(idx).f], disp(n)",
             "x =\n []\ny =\n []\n         0\n"},
        Case{"s(1).f = 1; s(2).f = 2; t = s(logical([0 0])); u = s(1, []);\n"
             "disp([numel(t) isempty(t) numel(u) isempty(u) length(u) ndims(u)])",
             "         0         1         0         1         0         1\n"},
        Case{"r = repmat(struct('a', 1), 0, 3); disp([numel(r) isempty(r)]), disp(size(r))",
             "         0         1\n         0         0\n"},
        // struct does not spread a list: its field holds the empty list.
        Case{"u = struct('a', {}); disp([numel(u) isempty(u) isempty(u.a)])",
             "         1         0         1\n"},
        // A struct without fields is the struct array of no elements.
        Case{"e = struct(); disp([numel(e) isempty(e)]), e.a = 1; disp([numel(e) e.a])",
             "         0         1\n         1         1\n"},
        // Loops over other values of no element run no time either.
        Case{"n = 0; for e = int8([]), n = n + 1; end, for e = cell(0, 3), n = n + 1; end\n"
             "for e = zeros(0, 2, 2), n = n + 1; end, disp(n)",
             "         0\n"}));

INSTANTIATE_TEST_SUITE_P(
    Deletions, NoElementPrograms,
    ::testing::Values(
        Case{"s(1).f = 1; s(1) = []; disp([numel(s) isempty(s)])", "         0         1\n"},
        Case{"s = struct('f', 1); s(1) = []; disp([numel(s) isempty(s)]); s(1).f = 7; disp(s.f)",
             "         0         1\n         7\n"},
        Case{"s = struct('f', 1); s([]) = []; disp(s.f); s(true) = []; disp(numel(s))",
             "         1\n         0\n"},
        Case{"s(1).f = 1; s(2).f = 2; s([]) = []; disp(numel(s)); s(:) = [];\n"
             "n = 0; for e = s, n = n + 1; end\n"
             "disp([numel(s) isempty(s) n]), x = [s.f]\n"
             "s(2).f = 5; disp(size(s)), disp(isempty(s(1).f))",
             "         2\n         0         1         0\nx =\n []\n         1         2\ntrue\n"},
        Case{"s = struct(); s([]) = []; disp(numel(s))", "         0\n"}));

class NoElementErrors : public ::testing::TestWithParam<Case> {};

TEST_P(NoElementErrors, FailWithThisMessage) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Deletions, NoElementErrors,
    ::testing::Values(Case{"s = struct('f', 1); s(2) = []", "Index out of range for variable 's'"},
                      Case{"s = struct(); s(1) = []", "Index out of range for variable 's'"}));

// Seeded programs: struct arrays of 0 to 5 elements, selections and
// deletions of every size (0 and 1 included, repeated indices, masks),
// printed beside a written-out loop over plain numbers that builds the same
// result.
struct Pair {
  std::string structs, loops;
};

std::string row(const std::vector<int>& v) {
  std::string t = "[";
  for (size_t i = 0; i < v.size(); i++) t += (i ? " " : "") + std::to_string(v[i]);
  return t + "]";
}

Pair randomPrograms(uint32_t seed, int cases) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  Pair p;
  // Prints the count, the emptiness and the values of f and g.
  const std::string showStruct =
      "disp([numel(t) isempty(t)]), disp(['<' sprintf('%g ', [t.f]) '|' sprintf('%g ', g) "
      "'>'])\n";
  const std::string showLoop =
      "disp([numel(r) isempty(r)]), disp(['<' sprintf('%g ', r) '|' sprintf('%g ', -r) "
      "'>'])\n";
  for (int c = 0; c < cases; c++) {
    const int n = pick(6);
    std::vector<int> vals;
    for (int k = 0; k < n; k++) vals.push_back(pick(90) + 10);
    const std::string build = "vals = " + row(vals) +
                              ";\ns = struct();\nfor k = 1:numel(vals), s(k).f = vals(k); "
                              "s(k).g = -vals(k); end\n";
    p.structs += build;
    p.loops += "vals = " + row(vals) + ";\n";
    // A selection by positions (repeats allowed) or by a mask.
    std::vector<int> idx;
    const bool mask = n > 0 && pick(3) == 0;
    if (mask) {
      for (int k = 0; k < n; k++) idx.push_back(pick(2));
      p.structs += "t = s(logical(" + row(idx) + "));\n";
      p.loops += "m = " + row(idx) +
                 "; r = zeros(1, 0);\n"
                 "for k = 1:numel(vals), if m(k), r(end + 1) = vals(k); end, end\n";
    } else {
      const int m = n == 0 ? 0 : pick(5);
      for (int k = 0; k < m; k++) idx.push_back(pick(n) + 1);
      // A column of positions keeps a row of one element a row, so that the
      // loop over t below takes one element at a time.
      p.structs += "t = s(" + row(idx) + "');\n";
      p.loops += "r = zeros(1, 0); for k = " + row(idx) + ", r(end + 1) = vals(k); end\n";
    }
    p.structs += "g = zeros(1, 0); for e = t, g(end + 1) = e.g; end\n" + showStruct;
    p.loops += showLoop;
    // A deletion of some (repeats allowed), none, or every element.
    std::vector<int> del;
    const int form = pick(4);
    if (form == 3) {
      p.structs += "t = s; t(:) = [];\n";
      p.loops += "r = zeros(1, 0);\n";
    } else {
      const int m = n == 0 ? 0 : pick(n + 2);
      for (int k = 0; k < m; k++) del.push_back(pick(n) + 1);
      p.structs += "t = s; t(" + row(del) + ") = [];\n";
      p.loops += "d = " + row(del) +
                 "; r = zeros(1, 0);\n"
                 "for k = 1:numel(vals), if ~any(d == k), r(end + 1) = vals(k); end, end\n";
    }
    p.structs += "g = zeros(1, 0); for k = 1:numel(t), g(end + 1) = t(k).g; end\n" + showStruct;
    p.loops += showLoop;
  }
  return p;
}

TEST(StructSelections, SeededProgramsMatchTheirWrittenOutLoops) {
  const int cases = testsupport::cutDownUnderSanitizers() ? 40 : 200;
  for (uint32_t seed : {1u, 2u, 3u}) {
    const Pair p = randomPrograms(seed, cases);
    const e2e::Outcome a = e2e::runSource(p.structs.c_str());
    const e2e::Outcome b = e2e::runSource(p.loops.c_str());
    ASSERT_EQ(a.exit, 0) << seed << "\n" << a.err << p.structs;
    ASSERT_EQ(b.exit, 0) << seed << "\n" << b.err;
    EXPECT_EQ(e2e::lines(a.out).size(), size_t(4 * cases));
    EXPECT_EQ(a.out, b.out) << "seed " << seed;
  }
}

// Classes as the reference describes them: a misspelt field read inside a
// method is named, with the method and line of the read, whether the class
// has the usual subsref or none.
const std::string withSubsref =
    "function o = pq(x)\n"
    "  s.x = x;\n"
    "  o = class(s, 'pq');\n"
    "endfunction\n"
    "function r = pq::subsref(o, s)\n"
    "  r = o.(s(1).subs);\n"
    "endfunction\n"
    "function r = pq::plus(a, b)\n"
    "  r = a.xx + b.x;\n"
    "endfunction\n"
    "function r = pq::minus(a, b)\n"
    "  n = 'yy';\n"
    "  r = a.x - b.(n);\n"
    "endfunction\n";

const std::string withoutSubsref =
    "function o = pt(x)\n"
    "  s.x = x;\n"
    "  o = class(s, 'pt');\n"
    "endfunction\n"
    "function r = pt::plus(a, b)\n"
    "  r = a.xx + b.x;\n"
    "endfunction\n";

struct ClassCase {
  std::string source, err;
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.source; }

class MisspeltFields : public ::testing::TestWithParam<ClassCase> {};

TEST_P(MisspeltFields, AreNamedAtTheirRead) {
  const ClassCase& c = GetParam();
  const e2e::Outcome o = e2e::runSource(c.source.c_str());
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Classes, MisspeltFields,
    ::testing::Values(
        // Script line 1, then the class from line 2: pq::plus reads at 10.
        ClassCase{"a = pq(1); b = pq(2); c = a + b\n" + withSubsref,
                  "Undefined structure field 'xx' (pq::plus;10)\n-> pq::plus;10\n"},
        ClassCase{"a = pq(1); b = pq(2); c = a - b\n" + withSubsref,
                  "Undefined structure field 'yy' (pq::minus;14)\n-> pq::minus;14\n"},
        // Outside the class the read goes to subsref, whose own read of the
        // name is the error, told at the line that wrote it.
        ClassCase{"a = pq(1);\nz = a.nope\n" + withSubsref,
                  "Undefined structure field 'nope' (2)\n"},
        ClassCase{"a = pt(1); b = pt(2); c = a + b\n" + withoutSubsref,
                  "Undefined structure field 'xx' (pt::plus;7)\n"}));

// The fallback stays: a name the subsref serves is read through it, and a
// field that exists is read directly; a try catches the missing field.
TEST(MisspeltFields, SubsrefStillServesOtherNames) {
  const std::string source =
      "a = pq(3); disp(a.x), disp(a.twice)\n"
      "try\n  a.nope\ncatch e\n  disp(e.message)\nend\n"
      "function o = pq(x)\n  s.x = x;\n  o = class(s, 'pq');\nendfunction\n"
      "function r = pq::subsref(o, s)\n"
      "  if strcmp(s(1).subs, 'twice')\n    r = 2 * o.x;\n  else\n    r = o.(s(1).subs);\n"
      "  end\nendfunction\n";
  e2e::expectWritesExactly(
      Case{source.c_str(), "         3\n         6\nUndefined structure field 'nope' (3)\n"});
}

}  // namespace e2e_struct_selections_test
