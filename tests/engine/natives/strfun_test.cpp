#include "engine/natives/strfun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace strfun_test {

using namespace natives;

// The call shapes the interpreter's dispatch rows use: strtok shares its name
// with the C library's, so the row must pick the engine's by its type.
[[maybe_unused]] int (*const strtokRow)(EngineContext*, int, int) = strtok;

class Strfun : public ::testing::Test {
 public:
  TestHost host;
  EngineContext* c = host.ctx();
  int32_t base = c->descTop;

  int depth() const { return (c->descTop - base) / 3; }

  // A char array of the given units in storage order (row by row).
  void wide(const std::u16string& units, int rows = 1) {
    int32_t columns = units.empty() ? 0 : int32_t(units.size()) / rows;
    Dims dims = {units.empty() ? 0 : rows, columns};
    ASSERT_EQ(pushArray(c, "char", dims, Reals(units.begin(), units.end())), 0);
  }
  void text(const char* s) { ASSERT_EQ(pushText(c, s), 0); }
  void scalar(double x) { ASSERT_EQ(pushRealScalar(c, x), 0); }
  // The top n values into a list, or a cell array of one row.
  void list(int n) { ASSERT_EQ(buildListOrStruct(c, n, false, nullptr, 0), 0); }
  void cell(int n) {
    list(n);
    int32_t dims[2] = {1, n};
    ASSERT_EQ(setContainerDimensions(c, 2, dims), 0);
  }

  // The char row at a position: its units; its dimensions are checked to be
  // those of a row (0 x 0 when empty).
  std::u16string row(int position = 0) {
    Value v = readValue(c, position);
    EXPECT_EQ(v.cls, "char");
    Dims expected = v.ints.empty() ? Dims{0, 0} : Dims{1, int32_t(v.ints.size())};
    EXPECT_EQ(v.dims, expected);
    return std::u16string(v.ints.begin(), v.ints.end());
  }
  int truth() {
    Value v = readValue(c);
    EXPECT_EQ(v.cls, "logical");
    EXPECT_EQ(v.ints.size(), 1u);
    return v.ints.empty() ? -1 : int(v.ints[0]);
  }
  double number() {
    Value v = readValue(c);
    EXPECT_EQ(v.cls, "double");
    EXPECT_EQ(v.re.size(), 1u);
    return v.re.empty() ? NaN : v.re[0];
  }

  // Runs a native on the top n values; on success they are replaced by
  // `results` values, on failure they are left exactly as they were.
  int call(const std::function<int(EngineContext*)>& fn, int n, int results = 1) {
    std::vector<uint64_t> before = snapshotTop(c, n);
    int d = depth();
    int st = fn(c);
    if (st == 0) {
      EXPECT_EQ(depth(), d - n + results);
    } else {
      EXPECT_EQ(depth(), d);
      EXPECT_EQ(snapshotTop(c, n), before);
    }
    return st;
  }
  void clear() { popValues(c, depth()); }
};

// ---- strcmp, strcmpi ----

TEST_F(Strfun, CompareStringsTable) {
  struct Case {
    std::u16string a, b;
    double n;  // NaN: no count
    int mode;
    int expected;
  } cases[] = {
      {u"abc", u"abc", NaN, StringCompareExact, 1},
      {u"abc", u"abcd", NaN, StringCompareExact, 0},
      {u"abc", u"abd", NaN, StringCompareExact, 0},
      {u"", u"", NaN, StringCompareExact, 1},
      {u"", u"a", NaN, StringCompareExact, 0},
      {u"ab", u"ab", 5, StringCompareExact, 1},  // equal lengths
      {u"ab", u"abc", 5, StringCompareExact, 0},
      {u"abcd", u"abce", 3, StringCompareExact, 1},
      {u"abcd", u"abce", 4, StringCompareExact, 0},
      {u"abc", u"xyz", 0, StringCompareExact, 1},
      {u"abc", u"xyz", -2, StringCompareExact, 1},
      {u"ab", u"abc", 2, StringCompareExact, 1},
      // Code units are compared whole: 0x161 is not 'a' (0x61).
      {u"\u0161b", u"ab", NaN, StringCompareExact, 0},
      {u"\u4e2d\u6587", u"\u4e2d\u6587", NaN, StringCompareExact, 1},
      {u"Hello", u"hELLO", NaN, StringCompareFold, 1},
      {u"Hello", u"hELLO", NaN, StringCompareExact, 0},
      {u"abcX", u"ABCy", 3, StringCompareFold, 1},
      // Folding is ASCII only: e-acute against E-acute, '[' against '{'.
      {u"\u00e9", u"\u00c9", NaN, StringCompareFold, 0},
      {u"[", u"{", NaN, StringCompareFold, 0},
      {u"@", u"`", NaN, StringCompareFold, 0},
  };
  for (const Case& k : cases) {
    wide(k.a);
    wide(k.b);
    bool counted = k.n == k.n;
    if (counted) scalar(k.n);
    int n = counted ? 3 : 2;
    ASSERT_EQ(call([&](EngineContext* x) { return compareStrings(x, k.mode, n); }, n), 0);
    EXPECT_EQ(truth(), k.expected) << std::string(k.a.begin(), k.a.end()) << " / "
                                   << std::string(k.b.begin(), k.b.end()) << " n=" << k.n;
    clear();
  }
}

TEST_F(Strfun, CompareIgnoresShape) {
  wide(u"abcdef", 2);  // 2 x 3, rows abc and def
  text("abcdef");
  ASSERT_EQ(call([](EngineContext* x) { return compareStrings(x, 0, 2); }, 2), 0);
  EXPECT_EQ(truth(), 1);
}

TEST_F(Strfun, CompareRejectsNonStrings) {
  // Each case leaves its arguments for the overload: a number, a cell and a
  // list of strings, and a count that is not an integer scalar.
  const std::vector<std::function<void()>> setups = {
      [&] {
        scalar(5);
        text("5");
      },
      [&] {
        text("a");
        cell(1);
        text("a");
      },
      [&] {
        text("a");
        list(1);
        text("a");
      },
      [&] {
        text("ab");
        text("ab");
        scalar(1.5);
      },
      [&] {
        text("ab");
        text("ab");
        text("2");
      },
  };
  for (size_t i = 0; i < setups.size(); i++) {
    setups[i]();
    int n = depth();
    EXPECT_EQ(call([n](EngineContext* x) { return compareStrings(x, 1, n); }, n), ErrorWrongType)
        << i;
    clear();
  }
  // Even a count below 1 does not excuse a number in place of a string.
  scalar(1);
  text("a");
  scalar(0);
  EXPECT_EQ(call([](EngineContext* x) { return compareStrings(x, 0, 3); }, 3), ErrorWrongType);
}

// ---- strfind ----

TEST_F(Strfun, FindAllOccurrences) {
  struct Case {
    std::u16string t, p;
    Reals expected;
  } cases[] = {
      {u"aaaa", u"aa", {1, 2, 3}}, {u"abcabc", u"bc", {2, 5}},
      {u"abc", u"abc", {1}},       {u"abc", u"d", {}},
      {u"ab", u"abc", {}},         {u"", u"a", {}},
      {u"abc", u"", {}},           {u"x\u0161a\u0161", u"\u0161", {2, 4}},
      {u"\u0161", u"a", {}},  // low byte 0x61 is not 'a'
  };
  for (const Case& k : cases) {
    wide(k.t);
    wide(k.p);
    ASSERT_EQ(call(strfind, 2), 0);
    Value v = readValue(c);
    EXPECT_EQ(v.cls, "double");
    EXPECT_EQ(v.re, k.expected);
    EXPECT_EQ(v.dims, k.expected.empty() ? Dims({0, 0}) : Dims({1, int32_t(k.expected.size())}));
    clear();
  }
  // A char matrix is searched in storage order, across its rows.
  wide(u"abcabc", 2);
  text("ca");
  ASSERT_EQ(call(strfind, 2), 0);
  EXPECT_EQ(readValue(c).re, Reals({3}));
  clear();
  text("abc");
  scalar(98);
  EXPECT_EQ(call(strfind, 2), ErrorWrongType);
}

// ---- strrep ----

TEST_F(Strfun, ReplaceTable) {
  struct Case {
    std::u16string s, p, r, expected;
  } cases[] = {
      {u"aaa", u"aa", u"b", u"ba"},  // left to right, no overlap
      {u"abcabc", u"b", u"", u"acac"},
      {u"abab", u"ab", u"xyz", u"xyzxyz"},
      {u"abc", u"abcd", u"x", u"abc"},
      {u"aa", u"a", u"", u""},
      {u"abc", u"c", u"\u4e2d\u6587", u"ab\u4e2d\u6587"},
      {u"\u0161a\u0161", u"\u0161", u"s", u"sas"},
      {u"\u0161", u"a", u"x", u"\u0161"},
  };
  for (const Case& k : cases) {
    wide(k.s);
    wide(k.p);
    wide(k.r);
    ASSERT_EQ(call(strrep, 3), 0);
    EXPECT_EQ(row(), k.expected) << std::string(k.s.begin(), k.s.end());
    clear();
  }
}

TEST_F(Strfun, ReplaceShapes) {
  // Nothing to replace: s comes back with its shape.
  wide(u"abcd", 2);
  text("");
  text("x");
  ASSERT_EQ(call(strrep, 3), 0);
  EXPECT_EQ(readValue(c).dims, Dims({2, 2}));
  clear();
  text("");
  text("a");
  text("x");
  ASSERT_EQ(call(strrep, 3), 0);
  EXPECT_EQ(readValue(c).cls, "char");
  EXPECT_EQ(readValue(c).dims, Dims({0, 0}));
  clear();
  // A 2 x 2 matrix with a pattern gives one row in storage order.
  wide(u"abca", 2);
  text("a");
  text("x");
  ASSERT_EQ(call(strrep, 3), 0);
  EXPECT_EQ(row(), u"xbcx");
  clear();
  text("abc");
  text("b");
  scalar(1);
  EXPECT_EQ(call(strrep, 3), ErrorWrongType);
}

// A replacement that outgrows the smallest block fails with 3 leaving the
// stack as it was, and succeeds once the block has grown.
TEST_F(Strfun, ReplaceGrowsAndRetries) {
  std::string s(1500, 'a');
  std::string r(16, 'x');
  ASSERT_EQ(host.run([&](EngineContext* x) {
    int st = pushText(x, s);
    if (st == 0) st = pushText(x, "a");
    if (st == 0) st = pushText(x, r);
    if (st) popValues(x, (x->descTop - base) / 3);
    return st;
  }),
            0);
  c = host.ctx();
  EXPECT_EQ(call(strrep, 3), ErrorDataOverflow);
  int attempts = 0;
  ASSERT_EQ(host.run([&](EngineContext* x) {
    attempts++;
    return strrep(x);
  }),
            0);
  c = host.ctx();
  EXPECT_GT(attempts, 1);
  EXPECT_EQ(depth(), 1);
  std::u16string expected;
  for (size_t i = 0; i < s.size(); i++) expected += u"xxxxxxxxxxxxxxxx";
  EXPECT_EQ(row(), expected);
}

// ---- strmatch ----

TEST_F(Strfun, MatchInList) {
  struct Case {
    const char* option;  // null: no option
    double expected;
  } cases[] = {{nullptr, 1}, {"exact", 3}, {"e", 3}, {"", 1}};
  for (const Case& k : cases) {
    text("ab");
    text("abc");
    text("xab");
    text("ab");
    list(3);
    if (k.option) text(k.option);
    int n = k.option ? 3 : 2;
    ASSERT_EQ(call([n](EngineContext* x) { return strmatch(x, n); }, n), 0);
    EXPECT_EQ(number(), k.expected) << (k.option ? k.option : "-");
    clear();
  }
  // No match, an empty list, and wide units compared whole.
  text("zz");
  text("abc");
  list(1);
  ASSERT_EQ(call([](EngineContext* x) { return strmatch(x, 2); }, 2), 0);
  EXPECT_EQ(number(), 0);
  clear();
  text("a");
  list(0);
  ASSERT_EQ(call([](EngineContext* x) { return strmatch(x, 2); }, 2), 0);
  EXPECT_EQ(number(), 0);
  clear();
  wide(u"\u4e2d");
  text("a");
  wide(u"\u4e2d\u6587");
  list(2);
  ASSERT_EQ(call([](EngineContext* x) { return strmatch(x, 2); }, 2), 0);
  EXPECT_EQ(number(), 2);
}

TEST_F(Strfun, MatchRowsOfCharMatrix) {
  struct Case {
    const char* s;
    std::u16string rows;
    int count;
    const char* option;
    double expected;
  } cases[] = {
      {"ab", u"abxaby", 2, nullptr, 1},
      {"aby", u"abxaby", 2, nullptr, 2},
      {"aby", u"abxaby", 2, "exact", 2},
      {"ab", u"abxaby", 2, "exact", 0},  // width 3 differs from 2
      {"ab", u"abc", 3, nullptr, 0},     // width 1 is shorter than s
      {"", u"xy", 2, nullptr, 1},
      {"b", u"abxaby", 2, nullptr, 0},
  };
  for (const Case& k : cases) {
    text(k.s);
    wide(k.rows, k.count);
    if (k.option) text(k.option);
    int n = k.option ? 3 : 2;
    ASSERT_EQ(call([n](EngineContext* x) { return strmatch(x, n); }, n), 0);
    EXPECT_EQ(number(), k.expected) << k.s;
    clear();
  }
}

TEST_F(Strfun, MatchErrors) {
  struct Case {
    std::function<void()> setup;
    int n;
    int expected;
  } cases[] = {
      {[&] {
         text("ab");
         text("ab");
         text("xyz");
       },
       3, ErrorUnknownOption},
      {[&] {
         text("ab");
         text("ab");
         cell(1);
       },
       2, ErrorWrongType},
      {[&] {
         scalar(1);
         text("ab");
       },
       2, ErrorWrongType},
      {[&] {
         text("ab");
         scalar(1);
       },
       2, ErrorWrongType},
      {[&] {
         text("ab");
         text("ab");
         scalar(1);
       },
       3, ErrorWrongType},
      // An element that is not a string, reached before any match.
      {[&] {
         text("ab");
         text("x");
         scalar(1);
         text("ab");
         list(3);
       },
       2, ErrorWrongTypeInternal},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    cases[i].setup();
    int n = cases[i].n;
    EXPECT_EQ(call([n](EngineContext* x) { return strmatch(x, n); }, n), cases[i].expected) << i;
    clear();
  }
  // The same element after the first match is never looked at.
  text("ab");
  text("ab");
  scalar(1);
  list(2);
  ASSERT_EQ(call([](EngineContext* x) { return strmatch(x, 2); }, 2), 0);
  EXPECT_EQ(number(), 1);
}

// ---- strtok ----

TEST_F(Strfun, TokenTable) {
  struct Case {
    std::u16string s;
    const char16_t* delimiters;  // null: the default set
    std::u16string token, rest;
  } cases[] = {
      {u"  hello world", nullptr, u"hello", u" world"},
      {u"abc", nullptr, u"abc", u""},
      {u"   ", nullptr, u"", u"   "},
      {u"", nullptr, u"", u""},
      {u"\t\r\nx\ny", nullptr, u"x", u"\ny"},
      {u"a,b", u",", u"a", u",b"},
      {u",,a,b", u",", u"a", u",b"},
      {u"a b", u"", u"a b", u""},
      // Wide delimiters: an ideographic space splits, its low byte does not.
      {u"\u3000\u4e2d\u3000\u6587", u"\u3000", u"\u4e2d", u"\u3000\u6587"},
      {u"a\u0120b", nullptr, u"a\u0120b", u""},
  };
  for (const Case& k : cases) {
    for (int outputs = 1; outputs <= 2; outputs++) {
      wide(k.s);
      if (k.delimiters) wide(k.delimiters);
      int n = k.delimiters ? 2 : 1;
      ASSERT_EQ(call([&](EngineContext* x) { return strtok(x, n, outputs); }, n, outputs), 0);
      EXPECT_EQ(row(0), k.token) << std::string(k.s.begin(), k.s.end());
      if (outputs == 2) {
        EXPECT_EQ(row(1), k.rest) << std::string(k.s.begin(), k.s.end());
      }
      clear();
    }
  }
  scalar(1);
  EXPECT_EQ(call([](EngineContext* x) { return strtok(x, 1, 1); }, 1), ErrorWrongType);
  clear();
  text("a b");
  scalar(32);
  EXPECT_EQ(call([](EngineContext* x) { return strtok(x, 2, 2); }, 2), ErrorWrongType);
}

TEST(StrfunBoundary, FindDelimiterBoundary) {
  const uint16_t units[] = {' ', ' ', 'a', 'b', ',', 'c'};
  const uint16_t blanks[] = {' '};
  const uint16_t commas[] = {',', ' '};
  EXPECT_EQ(findDelimiterBoundary(units, 6, blanks, 1, false), 2);
  EXPECT_EQ(findDelimiterBoundary(units + 2, 4, commas, 2, true), 2);
  EXPECT_EQ(findDelimiterBoundary(units, 2, blanks, 1, false), 2);
  EXPECT_EQ(findDelimiterBoundary(units + 2, 2, commas, 2, true), 2);
  EXPECT_EQ(findDelimiterBoundary(units, 6, blanks, 0, true), 6);
  EXPECT_EQ(findDelimiterBoundary(units, 0, blanks, 1, false), 0);
}

// ---- deblank, strtrim ----

TEST_F(Strfun, TrimTable) {
  struct Case {
    std::u16string s;
    int mode;
    std::u16string expected;
  } cases[] = {
      {std::u16string(u"a \t\0", 4), TrimTrailing, u"a"},
      {u" a ", TrimBoth, u"a"},
      {u" a ", TrimTrailing, u" a"},
      {u"   ", TrimTrailing, u""},
      {u"\r\n\t", TrimBoth, u""},
      {u"", TrimBoth, u""},
      {u" a b ", TrimBoth, u"a b"},
      // No-break space (0xA0) and ideographic space are not blanks; 0x120
      // has the low byte of a blank and is not one either.
      {u"\u00a0a\u3000", TrimBoth, u"\u00a0a\u3000"},
      {u"a\u0120", TrimTrailing, u"a\u0120"},
  };
  for (const Case& k : cases) {
    wide(k.s);
    ASSERT_EQ(call([&](EngineContext* x) { return trimBlanks(x, k.mode); }, 1), 0);
    EXPECT_EQ(row(), k.expected);
    clear();
  }
  // A char matrix becomes one row of its units, trimmed at the two ends of
  // the storage sequence only.
  wide(u" a  b ", 2);  // rows " a " and " b "
  ASSERT_EQ(call([](EngineContext* x) { return trimBlanks(x, TrimBoth); }, 1), 0);
  EXPECT_EQ(row(), u"a  b");
  clear();
  // A three-dimensional char array: its header is larger than a row's.
  ASSERT_EQ(pushArray(c, "char", {1, 2, 2}, {' ', 'a', 'b', ' '}), 0);
  ASSERT_EQ(call([](EngineContext* x) { return trimBlanks(x, TrimBoth); }, 1), 0);
  EXPECT_EQ(row(), u"ab");
  clear();
  scalar(5);
  EXPECT_EQ(call([](EngineContext* x) { return trimBlanks(x, TrimTrailing); }, 1), ErrorWrongType);
  clear();
  text("a");
  list(1);
  EXPECT_EQ(call([](EngineContext* x) { return trimBlanks(x, TrimBoth); }, 1), ErrorWrongType);
}

// Selectors and counts that the dispatch never passes are refused before the
// arguments are read.
TEST_F(Strfun, RefusesSelectorsAndCountsOutsideTheRecord) {
  for (int i = 0; i < 4; i++) text("a");
  EXPECT_EQ(call([](EngineContext* x) { return compareStrings(x, 2, 2); }, 2), ErrorIllegal);
  EXPECT_EQ(call([](EngineContext* x) { return compareStrings(x, 0, 4); }, 4), ErrorTooManyArgin);
  EXPECT_EQ(call([](EngineContext* x) { return strmatch(x, 1); }, 1), ErrorTooFewArgin);
  EXPECT_EQ(call([](EngineContext* x) { return strmatch(x, 4); }, 4), ErrorTooManyArgin);
  EXPECT_EQ(call([](EngineContext* x) { return strtok(x, 3, 1); }, 3), ErrorTooManyArgin);
  EXPECT_EQ(call([](EngineContext* x) { return strtok(x, 1, 3); }, 1), ErrorTooManyArgout);
  EXPECT_EQ(call([](EngineContext* x) { return trimBlanks(x, 2); }, 1), ErrorIllegal);
}

// ---- overflow: every native on a nearly full data stack ----

// Each native runs with 0 to 40 free cells above its arguments: it either
// succeeds with the result it gives in plenty of room, or returns an overflow
// code with its arguments untouched.
TEST_F(Strfun, TightRoomGivesSameResultOrOverflow) {
  struct Case {
    const char* what;
    std::function<int(EngineContext*)> push;
    int n;
    std::function<int(EngineContext*)> fn;
    int results;
  } cases[] = {
      {"strcmp", [](EngineContext* x) { return pushText(x, "abc") || pushText(x, "ABC"); }, 2,
       [](EngineContext* x) { return compareStrings(x, 1, 2); }, 1},
      {"strfind", [](EngineContext* x) { return pushText(x, "abababababab") || pushText(x, "ab"); },
       2, strfind, 1},
      {"strrep",
       [](EngineContext* x) {
         return pushText(x, "abababababab") || pushText(x, "ab") || pushText(x, "wxyz");
       },
       3, strrep, 1},
      {"strmatch",
       [](EngineContext* x) {
         return pushText(x, "b") || pushText(x, "a") || pushText(x, "bc") ||
                buildListOrStruct(x, 2, false, nullptr, 0);
       },
       2, [](EngineContext* x) { return strmatch(x, 2); }, 1},
      {"strtok", [](EngineContext* x) { return pushText(x, "  token and the rest"); }, 1,
       [](EngineContext* x) { return strtok(x, 1, 2); }, 2},
      {"strtrim", [](EngineContext* x) { return pushText(x, "   trimmed   "); }, 1,
       [](EngineContext* x) { return trimBlanks(x, TrimBoth); }, 1},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(k.push(c), 0);
    ASSERT_EQ(k.fn(c), 0) << k.what;
    std::vector<Value> expected;
    for (int i = 0; i < k.results; i++) expected.push_back(readValue(c, i));
    clear();
    int overflows = 0;
    for (int gap = 0; gap <= 40; gap++) {
      ASSERT_EQ(k.push(c), 0);
      int32_t argCells = c->dataUsed;
      popValues(c, depth());
      argCells -= c->dataUsed;
      double* filler = nullptr;
      // Pushes keep one cell free, so the arguments need one more than theirs.
      int32_t fill = c->dataCapacity - c->dataUsed - argCells - gap - 1;
      ASSERT_EQ(pushDoubleMatrix(c, 1, fill, &filler, nullptr), 0);
      for (int32_t i = 0; i < fill; i++) filler[i] = 0;
      ASSERT_EQ(k.push(c), 0);
      int st = call(k.fn, k.n, k.results);
      if (st == 0) {
        for (int i = 0; i < k.results; i++) {
          Value v = readValue(c, i);
          EXPECT_EQ(v.cls, expected[size_t(i)].cls) << k.what << " gap " << gap;
          EXPECT_EQ(v.dims, expected[size_t(i)].dims) << k.what << " gap " << gap;
          EXPECT_EQ(v.ints, expected[size_t(i)].ints) << k.what << " gap " << gap;
          EXPECT_EQ(v.re, expected[size_t(i)].re) << k.what << " gap " << gap;
        }
      } else {
        EXPECT_TRUE(isOverflowStatus(st)) << k.what << " gap " << gap << " status " << st;
        overflows++;
      }
      clear();
    }
    // strtrim reuses its argument's place and never runs short.
    if (std::string(k.what) != "strtrim") {
      EXPECT_GT(overflows, 0) << k.what;
    }
  }
}

}  // namespace strfun_test
