// End-to-end: data literals and assignments through deep field chains do
// work that grows linearly with their size, read from a script, by eval and
// by str2obj (the engine counts the cells its natives move and the
// container levels they walk); saved data of such literals loads; and the
// expression nesting limit gives the same verdict for the same text
// whatever the memory the engine starts with.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/value_stack.h"
#include "tests/support/repeated_text.h"
#include "tests/support/sanitizer_share.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_literal_growth_test {

using testsupport::repeatedText;

struct Shape {
  const char* name;
  std::string (*literal)(int64_t n);  // about n numbers
  const char* size;                   // what disp(size(x)) shows, N for n
};

const Shape shapes[] = {
    {"row", [](int64_t n) { return "[" + repeatedText("1", ",", n) + "]"; }, "1 N"},
    {"column", [](int64_t n) { return "[" + repeatedText("1", ";", n) + "]"; }, "N 1"},
    {"cellRow", [](int64_t n) { return "{" + repeatedText("1", ",", n) + "}"; }, "1 N"},
    {"cellColumn", [](int64_t n) { return "{" + repeatedText("1", ";", n) + "}"; }, "N 1"},
    {"matrix", [](int64_t n) { return "[" + repeatedText("1,2", ";", n / 2) + "]"; }, "H 2"},
    {"columnOfColumns",
     [](int64_t n) {
       const std::string half = "[" + repeatedText("1", ";", n / 2) + "]";
       return "[" + half + ";" + half + "]";
     },
     "N 1"},
    {"cellOfPairs", [](int64_t n) { return "{" + repeatedText("{1,2}", ";", n / 2) + "}"; }, "H 1"},
    {"charColumn", [](int64_t n) { return "[" + repeatedText("'ab'", ";", n / 2) + "]"; }, "H 2"},
};

// The rows and columns of the literal of shape for size n.
std::vector<double> expectedSize(const Shape& shape, int64_t n) {
  std::vector<double> size;
  for (const std::string& part : e2e::tokens(shape.size))
    size.push_back(part == "N" ? double(n) : part == "H" ? double(n / 2) : std::stod(part));
  return size;
}

// The work count of the statement run a third time in a fresh runner (the
// first runs grow the block, and work run again after a growth counts
// twice), and what it printed.
int64_t workOf(const std::string& statement, std::string* out) {
  e2e::Captured c;
  ScriptRunner runner;
  EXPECT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
  for (int k = 0; k < 2; k++)
    EXPECT_EQ(runScriptText(&runner, statement.c_str(), int32_t(statement.size())), 0) << c.err;
  const int64_t before = engineWorkCount(runner.ctx);
  c.out.clear();
  EXPECT_EQ(runScriptText(&runner, statement.c_str(), int32_t(statement.size())), 0) << c.err;
  const int64_t work = engineWorkCount(runner.ctx) - before;
  closeScriptRunner(&runner);
  *out = c.out;
  return work;
}

std::string readBy(const char* reader, const std::string& literal) {
  const std::string r = reader;
  if (r == "file") return "x = " + literal + ";";
  std::string quoted;
  for (char c : literal) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return "x = " + r + "('" + quoted + "');";
}

// One join of all the rows: a join of each row to the rows before it grew
// 64 times from n to 8n. (Past a run of 4,096 values a literal is joined
// in runs, each copying the values before it once more: 8n stays within
// one run here; the benchmark takes literals of a million.)
TEST(LiteralGrowth, EveryShapeGrowsLinearlyThroughEveryReader) {
  const int64_t n = 500;
  for (const Shape& shape : shapes) {
    for (const char* reader : {"file", "eval", "str2obj"}) {
      std::string out[2];
      int64_t work[2];
      for (int i = 0; i < 2; i++) {
        const int64_t size = i == 0 ? n : 8 * n;
        work[i] = workOf(
            readBy(reader, shape.literal(size)) + " s = size(x); disp(s(1)), disp(s(2))", &out[i]);
        EXPECT_EQ(e2e::numbersIn(out[i]), expectedSize(shape, size))
            << shape.name << " " << reader << " " << size;
      }
      ASSERT_GT(work[0], 0) << shape.name << " " << reader;
      EXPECT_LE(double(work[1]) / double(work[0]), 10.0)
          << shape.name << " " << reader << ": " << work[0] << " at " << n << ", " << work[1]
          << " at " << 8 * n;
    }
  }
}

// Past a run of 4,096 values, the values so far become the first value of
// the rest, so the first value still decides the class:
// an int8 value first in a later run does not truncate the doubles after
// it, in a row and in a column, at every place around the boundary.
TEST(LiteralGrowth, TheFirstValueDecidesTheClassOfAVeryLongLiteral) {
  for (const char* separator : {",", ";"}) {
    std::string text;
    for (int64_t ones : {4092, 4093, 4094, 4095, 8189, 32764, 32765}) {
      text += "x = [1.5" + std::string(separator) + repeatedText("1", separator, ones) + separator +
              "int8(1)" + separator + "2.5" + separator + "'a'];";
      text += "disp(class(x)), disp(x(end - 1)), disp(x(end)), disp(numel(x))\n";
    }
    e2e::Captured c;
    ScriptRunner runner;
    ASSERT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
    EXPECT_EQ(runScriptText(&runner, text.c_str(), int32_t(text.size())), 0) << c.err;
    closeScriptRunner(&runner);
    std::string want;
    for (int64_t ones : {4092, 4093, 4094, 4095, 8189, 32764, 32765})
      want += "double\n       2.5\n        97\n" +
              std::string(10 - std::to_string(ones + 4).size(), ' ') + std::to_string(ones + 4) +
              "\n";
    EXPECT_EQ(c.out, want) << separator;
  }
}

// `end` inside a long list row counts the list of its earlier values that
// waits below it, and inside a column the rows (or a cell column's parts)
// that wait below, also past the runs of 4,096 rows joined at once.
TEST(LiteralGrowth, EndInsideLongRowsAndColumns) {
  const std::string ones = repeatedText("1", ",", 1100), rows = repeatedText("1", ";", 1100),
                    many = repeatedText("1", ";", 70000);
  const std::string text = "x = 1:5; disp(x({" + ones + ", end}{end})), disp(x([" + rows +
                           "; end](end))), disp(x([" + ones + ", end](end)))\n" + "disp(x([" +
                           many + "; end](end))), disp(x({" + many + "; end}{end})), c = {" + many +
                           "; 'a'}; disp(size(c)), disp(c{end})";
  e2e::Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
  EXPECT_EQ(runScriptText(&runner, text.c_str(), int32_t(text.size())), 0) << c.err;
  closeScriptRunner(&runner);
  EXPECT_EQ(
      c.out,
      "         5\n         5\n         5\n         5\n         5\n     70001         1\na\n");
}

// Creating n new levels, reading them and assigning through them again:
// each new level grew every level above it (64 times from n to 8n). (The
// text given to eval stays below 65,535 characters, past which its literal
// is made of pieces joined.)
TEST(LiteralGrowth, DeepFieldChainsGrowLinearly) {
  const int64_t n = 1500;
  for (const char* form : {"file", "eval"}) {
    int64_t work[2];
    for (int i = 0; i < 2; i++) {
      const int64_t depth = i == 0 ? n : 8 * n;
      const std::string chain = "z" + repeatedText(".a", "", depth);
      std::string body =
          std::string(form) == "eval"
              ? "eval('" + chain + " = 7; y = " + chain + " + 1;');"
              : chain + " = 7; y = " + chain + "; " + chain + " = y + 1; y = " + chain + ";";
      std::string out;
      work[i] = workOf("z = 0; clear z; " + body + " disp(y)", &out);
      EXPECT_EQ(out, "         8\n") << form << " " << depth;
    }
    ASSERT_GT(work[0], 0);
    EXPECT_LE(double(work[1]) / double(work[0]), 10.0)
        << form << ": " << work[0] << " at " << n << ", " << work[1] << " at " << 8 * n;
  }
}

// Chains that make new levels beside old ones, in cells, struct arrays,
// globals and through dynamic fields read as made one level at a time.
TEST(LiteralGrowth, NewFieldChainsBesideOldFields) {
  const e2e::Case cases[] = {
      {"s = struct('b', 2); s.a.b.c = 5; s.a.b.d = 6; s.x.y = {1}; s.x.z(3) = 7;"
       " disp(s.a.b.c + s.a.b.d), disp(fieldnames(s)), disp(s.x.z)",
       "        11\n {'b','a','x'}\n         0         0         7\n"},
      {"t.p = []; t.p.q.r = 1; u = {}; u{2}.v.w = 3; disp([t.p.q.r u{2}.v.w]), disp(isempty(u{1}))",
       "         1         3\ntrue\n"},
      {"k.a.a.a.a = 'x'; k.a.a.b.c = 'y'; disp([k.a.a.a.a k.a.a.b.c]), "
       "disp(numel(fieldnames(k.a.a)))",
       "xy\n         2\n"},
      {"q(2).a.b = 1; disp(size(q)), disp(isempty(q(1).a))", "         1         2\ntrue\n"},
      {"for k = 1:3, w.(sprintf('f%d', k)).x.y = k; end; disp(w.f3.x.y + w.f1.x.y)",
       "         4\n"},
      {"global g; g.a.b.c = 4; disp(g.a.b.c)", "         4\n"},
      {"h.a = 1; h.b.c.d.e = h.a + 1; h.b.c.f = 3; disp([h.b.c.d.e h.b.c.f h.a])",
       "         2         3         1\n"},
      {"e = 5; e.a.b = 1;", "Attempt to access field 'a' of non-struct variable 'e'\n"},
  };
  for (const e2e::Case& c : cases) {
    e2e::Outcome o = e2e::runSource(c.source);
    EXPECT_EQ(o.out + o.err, c.out) << c.source;
  }
}

// One nesting limit for one text: 10,000 pending operators in an
// expression. The same verdict at lengths around it, from a script, by eval
// and by str2obj, whatever memory the engine starts with (the refusal once
// depended on the free room of the descriptor stack).
TEST(LiteralGrowth, TheNestingLimitIsTheSameWhateverTheMemory) {
  std::vector<int64_t> areas = {0, int64_t(3) << 20};
  std::vector<int64_t> lengths = {2, 9999, 10000, 10001, 98099};
  if (!testsupport::cutDownUnderSanitizers()) {
    areas.insert(areas.end(), {int64_t(1) << 20, int64_t(40) << 20});
    lengths.insert(lengths.end(), {1, 1000, 9998, 10002, 14016, 98100, 131072, 262144});
  }
  for (int64_t area : areas) {
    for (int64_t n : lengths) {
      const std::string signs(size_t(n), '-');
      // eval and str2obj raise the error where they are called.
      for (const char* reader : {"", "eval", "str2obj"}) {
        const std::string r = reader;
        const std::string text =
            r.empty() ? "x = " + signs + "3; disp(x)" : "disp(" + r + "('" + signs + "3'))";
        // eval names the line of its text; str2obj names itself.
        const std::string where = r.empty()     ? std::string()
                                  : r == "eval" ? " in line 1 of the text of eval"
                                                : " '" + r + "'";
        const std::string one = n > 10000    ? "Too many nested subexpressions" + where + "\n"
                                : n % 2 == 0 ? "         3\n"
                                             : "        -3\n";
        e2e::Captured c;
        RunnerOptions options = e2e::optionsFor(&c);
        options.initialAreaBytes = area;
        ScriptRunner runner;
        ASSERT_EQ(openScriptRunner(&runner, options), 0);
        runScriptText(&runner, text.c_str(), int32_t(text.size()));
        closeScriptRunner(&runner);
        EXPECT_EQ(c.out + e2e::withoutGrowthMessages(c.err), one)
            << n << " signs, " << area << " bytes at start, " << reader;
      }
    }
  }
}

std::string writeFile(const std::string& name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Saved data is read by the same compiler: pasted columns of 200,000
// numbers (a join per row took 30 s) and a deep sign chain at the limit
// and past it.
TEST(LiteralGrowth, SavedDataOfLongLiteralsAndDeepNesting) {
  const std::string app =
      writeFile("literals.ov",
                "variables v\ninit v = 0\nkeydown \"q\" disp(size(v, 1)), disp(size(v, 2))\n"
                "figure \"F\"\ndraw plot(1:3)\n");
  const std::string name = app.substr(app.rfind('/') + 1);
  struct Case {
    std::string data;
    const char* out;
  } cases[] = {
      {"v = [" + repeatedText("1.5", ";", 200000) + "];\n", "    200000\n         1\n"},
      {"v = {" + repeatedText("1", ";", 50000) + "};\n", "     50000\n         1\n"},
      {"v = [" + repeatedText("2", ",", 200000) + "];\n", "         1\n    200000\n"},
      {"v = " + std::string(10000, '-') + "3;\n", "         1\n         1\n"},
  };
  for (const Case& c : cases) {
    const std::string data = writeFile("literals.ovd", "%OV " + name + "\n\n" + c.data);
    e2e::Outcome o = e2e::runTool({"--app", "--key", "q", data.c_str()});
    EXPECT_EQ(o.exit, 0) << c.data.substr(0, 40) << "\n" << o.err;
    EXPECT_EQ(o.out, c.out) << c.data.substr(0, 40);
  }
  const std::string deep =
      writeFile("literals.ovd", "%OV " + name + "\n\nv = " + std::string(10001, '-') + "3;\n");
  e2e::Outcome o = e2e::runTool({"--app", "--key", "q", deep.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Too many nested subexpressions"), std::string::npos) << o.err;
}

}  // namespace e2e_literal_growth_test
