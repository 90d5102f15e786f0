// End-to-end: what the reference says and the code does agree. Function
// files beside a script are seen by exist and which as a call sees them;
// messages name the fault they report (the sizes, the option, the argument,
// the file) after their table text; the constructors with no size, the
// shape tests of empty and container values.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_reference_forms_test {

using e2e::Case;

// A folder with a script and the function files beside it.
struct ScriptFolder {
  std::string dir;

  explicit ScriptFolder(const char* name) : dir(e2e::tempPath(name)) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~ScriptFolder() { std::filesystem::remove_all(dir); }

  std::string write(const std::string& file, const std::string& text) const {
    const std::string path = dir + "/" + file;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// sq.nvx and its neighbours beside main.nvx: exist and which find them
// before any call, as the call does, compile without running (noisy says
// so when it runs), and a file that does not compile is no function. The
// same from inside a function of the script, and with a block so small
// that the lookup and its compilation grow it.
TEST(FunctionFiles, ExistAndWhichFindThemBeforeTheirFirstCall) {
  ScriptFolder folder("function_files_beside");
  folder.write("sq.nvx", "function y = sq(x)\n  y = x * x;\n");
  folder.write("noisy.nvx", "function y = noisy(x)\n  disp('noisy ran');\n  y = x;\n");
  folder.write("broken.nvx", "function y = broken(x)\n  y = (x + ;\n");
  const std::string script =
      folder.write("main.nvx",
                   "disp([exist('sq'), exist('sq', 'f'), exist('sq', 'v'), exist('sq', 'b')])\n"
                   "disp(which('sq'))\n"
                   "disp([exist('noisy'), exist('broken'), exist('nosuch')])\n"
                   "disp(which('broken'))\n"
                   "disp(isempty(which('nosuch')))\n"
                   "disp(probe())\n"
                   "disp([feval('sq', 3), sq(4), noisy(5)])\n"
                   "disp([exist('sq'), exist('noisy')])\n"
                   "disp(which('sq'))\n"
                   "function r = probe()\n"
                   "  r = [exist('sq'), exist('broken')];\n");
  const std::string out =
      " T T F F\nsq\n T F F\nbroken\ntrue\n T F\nnoisy ran\n         9        16         5\n"
      " T T\nsq\n";
  for (int64_t area : {int64_t(3) << 20, int64_t(16) << 10}) {
    e2e::Outcome o = e2e::runTool({script.c_str()}, nullptr, area);
    EXPECT_EQ(o.exit, 0) << area;
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "") << area;
    EXPECT_EQ(o.out, out) << area;
  }
  // A variable of that name answers before any function.
  e2e::Outcome o =
      e2e::runTool({"-e", "sq = 2; disp(which('sq')); disp([exist('sq', 'v'), exist('sq', 'f')])"});
  EXPECT_EQ(o.out, "(var)/sq\n T F\n");  // -e runs with no folder beside it
}

// The table text first (tests and users match on it), then what is wrong:
// each case's whole message.
class NamedFaults : public ::testing::TestWithParam<Case> {};

TEST_P(NamedFaults, MessageNamesTheFault) {
  const Case& c = GetParam();
  e2e::Outcome o = e2e::runSource(c.source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), std::string(c.out) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, NamedFaults,
    ::testing::Values(Case{"[1 2] * [3 4]",
                           "Incompatible size '*': 1x2 times 1x2, and the columns of the left must "
                           "equal the rows of the right; .* multiplies element by element"},
                      Case{"a = ones(3, 2); b = a * ones(3, 1)",
                           "Incompatible size '*': 3x2 times 3x1, and the columns of the left must "
                           "equal the rows of the right; .* multiplies element by element"},
                      Case{"[1 2; 3 4] * [1i 2]",
                           "Incompatible size '*': 2x2 times 1x2, and the columns of the left must "
                           "equal the rows of the right; .* multiplies element by element"}));

INSTANTIATE_TEST_SUITE_P(
    Text, NamedFaults,
    ::testing::Values(Case{"x = \"abc\"",
                           "Unrecognized token '\"': text takes single quotes, as in "
                           "'abc', and a quote inside it is doubled, as in 'it''s'"},
                      Case{"disp(\"h\u00e9\")",
                           "Unrecognized token '\"': text takes single quotes, as in "
                           "'abc', and a quote inside it is doubled, as in 'it''s'"},
                      // Other characters keep the table's message.
                      Case{"x = 1 +* 2", "Unrecognized token '*'"}));

INSTANTIATE_TEST_SUITE_P(
    Arguments, NamedFaults,
    ::testing::Values(
        Case{"nchoosek(5, 2.5)",
             "Bad argument 'nchoosek': k = 2.5 is not a whole number from 0 to n = 5"},
        Case{"nchoosek(5, 6)",
             "Bad argument 'nchoosek': k = 6 is not a whole number from 0 to n = 5"},
        Case{"nchoosek(5, -1)",
             "Bad argument 'nchoosek': k = -1 is not a whole number from 0 to n = 5"},
        Case{"nchoosek([4 2.5], 1)",
             "Bad argument 'nchoosek': n = 2.5 is not a whole number, 0 or more"},
        Case{"nchoosek(Inf, 1)",
             "Bad argument 'nchoosek': n = inf is not a whole number, 0 or more"}));

INSTANTIATE_TEST_SUITE_P(
    Models, NamedFaults,
    ::testing::Values(Case{"impulse([1 1], [1 1])",
                           "Incompatible size 'impulse': the model is not strictly proper, its "
                           "numerator's degree 1 not below its denominator's 1"},
                      Case{"[y, t] = impulse([1 0 0], [0 1 1])",
                           "Incompatible size 'impulse': the model is not strictly proper, its "
                           "numerator's degree 2 not below its denominator's 1"},
                      Case{"[y, t] = step([1 0 0], [1 1])",
                           "Incompatible size 'step': the model is not proper, its numerator's "
                           "degree 2 above its denominator's 1"},
                      Case{"[y, t] = impulse(-1, 1, 1, 1)",
                           "Bad argument 'impulse': the model is not strictly proper, its D is not "
                           "zero"}));

INSTANTIATE_TEST_SUITE_P(
    Options, NamedFaults,
    ::testing::Values(
        Case{"x = [1 2]; norm(x, 'q')",
             "Unknown option 'q': the norms of a vector are a number p, Inf, -Inf, "
             "'inf' and 'fro'"},
        Case{"norm(ones(2), 'frobenius')",
             "Unknown option 'frobenius': the norms of a matrix are 1, 2, Inf, -Inf, "
             "'inf' and 'fro'"},
        Case{"norm(ones(2), 3)",
             "Unknown option '3': the norms of a matrix are 1, 2, Inf, -Inf, 'inf' and "
             "'fro'"}));

// A message with its place keeps the detail before the place, and a catch
// sees the same text under the table's identifier.
TEST(NamedFaults, DetailComesBeforeThePlaceAndKeepsTheIdentifier) {
  e2e::Outcome o = e2e::runSource(
      "x = 1;\ntry, [1 2 3] * [1 2], catch e, disp(e.message), disp(e.identifier), end\n"
      "try, nchoosek(4, 0.5), catch e, disp(e.identifier), end");
  EXPECT_EQ(o.out,
            "Incompatible size '*': 1x3 times 1x2, and the columns of the left must equal the "
            "rows of the right; .* multiplies element by element (2)\nNuvex:incompSize\n"
            "Nuvex:badArg\n");
}

// Products of seeded random sizes whose inner dimensions differ: the
// message gives both operands' sizes in order.
TEST(NamedFaults, ProductMessagesGiveTheOperandsSizes) {
  std::mt19937 random(166);
  std::uniform_int_distribution<int> size(1, 40);
  std::string source, expected;
  for (int k = 0; k < 40; k++) {
    const int m = size(random), n = size(random), q = size(random);
    int p = size(random);
    if (p == n) p = n + 1 + k % 3;
    source += "try, ones(" + std::to_string(m) + ", " + std::to_string(n) + ") * ones(" +
              std::to_string(p) + ", " + std::to_string(q) +
              "), catch e, disp(strtok(e.message, ',')), end\n";
    expected += "Incompatible size '*': " + std::to_string(m) + "x" + std::to_string(n) +
                " times " + std::to_string(p) + "x" + std::to_string(q) + "\n";
  }
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, expected);
}

// efopen in an application names the file it did not find (non-ASCII
// names too) and the modes it knows.
TEST(NamedFaults, EfopenNamesTheFileAndTheModes) {
  const std::string path = e2e::tempPath("efopen_names.ov");
  struct Run {
    const char* init;
    const char* message;
  };
  const Run runs[] = {
      {"fd = efopen('no_such_file.txt')",
       "File not found 'no_such_file.txt': efopen opens the files that the application "
       "embeds, and none has that name ((inline);3)"},
      {"fd = efopen('r\u00e9sum\u00e9.txt')",
       "File not found 'r\u00e9sum\u00e9.txt': efopen opens the files that the application "
       "embeds, and none has that name ((inline);3)"},
      {"fd = efopen('data.txt', 'binary')",
       "Unknown option 'binary': the modes of efopen are 'text' and 'base64' ((inline);3)"},
  };
  for (const Run& r : runs) {
    std::ofstream(path, std::ios::binary) << "title \"t\"\nvariables fd\ninit " << r.init << "\n";
    e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
    EXPECT_EQ(o.exit, 1) << r.init;
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), std::string(r.message) + "\nin init handler\n");
  }
  std::remove(path.c_str());
}

class ReferenceForms : public ::testing::TestWithParam<Case> {};

TEST_P(ReferenceForms, DisplayExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// zeros, ones and eye with no size give their 1 x 1 value, as rand, true,
// nan and inf do; with only a class name, that class; cell gives {}.
INSTANTIATE_TEST_SUITE_P(
    NoSize, ReferenceForms,
    ::testing::Values(
        Case{"disp([zeros, ones, eye, rand < 1, true, nan, inf])",
             "         0         1         1         1         1       nan       inf\n"},
        Case{"a = zeros; b = ones(); disp([isequal(a, zeros(1)), isequal(b, ones(1, 1))])",
             " T T\n"},
        Case{"z = zeros('int8'); o = ones('single'); disp({class(z), class(o), size(z)})",
             " {'int8','single',real 1x2}\n"},
        Case{"e = eye('uint16'); disp(class(e)); disp(double(e))", "uint16\n         1\n"},
        Case{"c = cell; disp([size(c), iscell(c), isempty(c)])",
             "         0         0         1         1\n"}));

// Shape tests: exactly one row or column; a struct and a 1 x 1 cell are
// scalars.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ReferenceForms,
    ::testing::Values(
        Case{"disp([isvector([]), isrow([]), iscolumn([]), isvector(''), isvector({})])",
             " F F F F F\n"},
        // Every empty array is 0 x 0, whatever sizes made it.
        Case{"disp([isvector(zeros(1, 0)), isrow(1:0), iscolumn(zeros(0, 1)), "
             "isvector(find([0 0])), isvector(cell(1, 0)), isvector(zeros(1, 0, 'int8'))])",
             " F F F F F F\n"},
        // A struct without fields has no element, as a selection of none.
        Case{"s = struct('a', 1); disp([isscalar(s), isscalar({1}), isscalar({1, 2}), "
             "isscalar(struct())])",
             " T T F F\n"},
        Case{"disp([isvector({1, 2}), isrow({1; 2}), iscolumn({1; 2}), isscalar({})])",
             " T F T F\n"}));

// The documented forms that the reference did not list.
INSTANTIATE_TEST_SUITE_P(
    ListedForms, ReferenceForms,
    ::testing::Values(
        Case{"x = 2; disp([exist('x', 'v'), exist('x', 'f'), exist('x', 'b'), "
             "exist('sin', 'b'), exist('sin', 'f'), exist('sin', 'x')])",
             " T F F T F T\n"},
        Case{"r = num2list([1 2; 3 4; 5 6], 1); disp(r{3})", "         5         6\n"},
        Case{"s = struct(a = 1, b = 'x'); disp({s.a, s.b})", " {1,'x'}\n"},
        Case{"disp(find([1 0 1 1 0 1], 3, 'last'))", "         6         4         3\n"},
        Case{"disp(lower('\u00c0B\u00c9'))", "\u00c0b\u00c9\n"}));

}  // namespace e2e_reference_forms_test
