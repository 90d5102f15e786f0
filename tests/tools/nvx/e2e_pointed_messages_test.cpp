// End-to-end: messages point at what the user wrote. The operator of a
// division with its operands' sizes (also where a non-square divisor goes
// through the pseudo-inverse), the option not known and the ones offered,
// the limit of the subscripts, the bracket left open, the line of a text
// given to eval, the standard output and error that cannot be positioned,
// the form a ported call should take; and no message is "Illegal error",
// names an operator the user did not write, or loses its line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_pointed_messages_test {

using e2e::Case;

class PointedMessages : public ::testing::TestWithParam<Case> {};

// The whole message of each reproducer, as the runner writes it.
TEST_P(PointedMessages, MessageIsExactly) {
  const Case& c = GetParam();
  e2e::Outcome o = e2e::runSource(c.source);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), std::string(c.out) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, PointedMessages,
    ::testing::Values(
        Case{"x = ftell(1)",
             "The standard output (descriptor 1) cannot be positioned or read: 'ftell' needs a "
             "file opened with fopen"},
        Case{"feof(1)",
             "The standard output (descriptor 1) cannot be positioned or read: 'feof' needs a "
             "file opened with fopen"},
        Case{"fionread(1)",
             "The standard output (descriptor 1) cannot be positioned or read: 'fionread' needs "
             "a file opened with fopen"},
        Case{"ftell(2)",
             "The standard error (descriptor 2) cannot be positioned or read: 'ftell' needs a "
             "file opened with fopen"},
        Case{"fseek(1, 0)",
             "The standard output (descriptor 1) cannot be positioned or read: 'fseek' needs a "
             "file opened with fopen"},
        Case{"s = fseek(2, 0, 'eof')",
             "The standard error (descriptor 2) cannot be positioned or read: 'fseek' needs a "
             "file opened with fopen"}));

INSTANTIATE_TEST_SUITE_P(
    Divisions, PointedMessages,
    ::testing::Values(
        Case{"ones(2, 3) \\ ones(3, 1)",
             "Incompatible size '\\': 2x3 \\ 3x1, and the rows of the left must equal the rows of "
             "the right; .\\ divides element by element"},
        Case{"[1 2 3] / ones(2, 4)",
             "Incompatible size '/': 1x3 / 2x4, and the columns of the left must equal the "
             "columns of the right; ./ divides element by element"},
        // Square divisors, eliminated in place, say the same.
        Case{"ones(3) \\ ones(2, 1)",
             "Incompatible size '\\': 3x3 \\ 2x1, and the rows of the left must equal the rows of "
             "the right; .\\ divides element by element"},
        Case{"x = ones(2, 3) / eye(2)",
             "Incompatible size '/': 2x3 / 2x2, and the columns of the left must equal the "
             "columns of the right; ./ divides element by element"}));

INSTANTIATE_TEST_SUITE_P(
    OptionsAndForms, PointedMessages,
    ::testing::Values(
        Case{"sort([3 1 2], 'sideways')",
             "Unknown option 'sideways': sort takes 'ascend' or 'descend'"},
        Case{"ones(2, 'foo')",
             "Unknown option 'foo': the classes are 'double', 'single', 'int8', 'uint8', "
             "'int16', 'uint16', 'int32', 'uint32', 'int64' and 'uint64'"},
        // Longer than any class name.
        Case{"zeros(2, 'a_class_name_that_is_long')",
             "Unknown option 'a_class_name_that_is_long': the classes are 'double', 'single', "
             "'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64' and 'uint64'"},
        Case{"eps('half')", "Unknown option 'half': the classes are 'double' and 'single'"},
        Case{"randi(5, 2, 'int3')",
             "Unknown option 'int3': the classes are 'double', 'single', 'int8', 'uint8', "
             "'int16', 'uint16', 'int32', 'uint32', 'int64' and 'uint64'"},
        Case{"conv([1 2], [1 2], 'middle')",
             "Unknown option 'middle': the shapes are 'full', 'same' and 'valid'"},
        Case{"cast(1, 'foo')",
             "Unknown option 'foo': the classes are 'double', 'single', 'char', 'logical', "
             "'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64' and 'uint64'"},
        Case{"find([1 0], 1, 'x')", "Unknown option 'x': find takes 'first' or 'last'"},
        Case{"strmatch('a', {'a'}, 'x')", "Unknown option 'x': strmatch takes 'exact'"},
        Case{"fclose('x')", "Unknown option 'x': fclose takes a file's descriptor or 'all'"},
        Case{"fseek(0, 0, 'x')", "Unknown option 'x': the origins are 'bof', 'cof' and 'eof'"},
        Case{"x = fread(0, 1, 'int7')",
             "Unknown option 'int7': the precisions are 'int8', 'uint8', 'int16', 'uint16', "
             "'int32', 'uint32', 'int64', 'uint64', 'char', 'uchar', 'single' and 'double', "
             "after '*' to keep the class and before ';l' or ';b' for the byte order"},
        Case{"format foo",
             "Unknown option 'foo': format takes 'short', 'long', 'int', 'bank', 'rat', '+', "
             "'compact', 'loose', 'i' or 'j'"},
        Case{"format short foo", "Unknown option 'foo': the styles are 'e', 'g' and 'eng'"},
        Case{"format int q",
             "Unknown option 'q': format int takes the style 'd', 'u', 'o', 'x' or 'b'"},
        Case{"memory('x')", "Unknown option 'x': memory takes 'details'"},
        Case{"info('q')",
             "Unknown option 'q': info takes 'variables', 'functions', 'methods', 'libraries', "
             "'globals', 'persistent', 'used', 'builtins', 'operators', 'threads' or 'sizes' "
             "(the first letter counts)"},
        Case{"s = struct('a', 1); subsref(s, struct('type', 'x', 'subs', 'a'))",
             "Unknown option 'x': the types are '()', '{}' and '.'"},
        // Named arguments a command does not take are named, not the command.
        Case{"plot(1:3, Foo=1)", "Unknown named argument 'Foo'"},
        Case{"bar(1:3, LineWidth=2, Foo=2)", "Unknown named argument 'Foo'"},
        Case{"plotroots([1 2], q=1)", "Unknown named argument 'q': plotroots takes id="},
        Case{"text(0, 0, 'a', q=1)", "Unknown named argument 'q'"},
        Case{"rank(ones(2), tol=1, other=1)",
             "Unknown named argument 'other': tol= is the only named argument"},
        Case{"mathml(1, q=2)", "Unknown named argument 'q': mathml takes format= and nprec="},
        Case{"fzero(@(x) x^2 + 1, [0 1])",
             "Algorithm does not converge: f has no sign change over [0, 1] (f is 1 and 2 at the "
             "ends); give an interval where f changes sign"},
        Case{"x = [1 2 3]; y = x; interp1(x, y, 4, 'linear', 'extrap')",
             "Bad argument 'interp1': the argument after the method is the value given to "
             "points outside the range, a number (default NaN), not a word; interp1 does not "
             "extrapolate, and the form is interp1(..., method, value)"},
        Case{"std([1 2; 3 4], [], 2)",
             "Bad argument 'std': the weight w is 0 (normalised by n - 1) or 1 (by n), not []; "
             "std(x, 0, dim) gives the default along dim"},
        Case{"var([1 2; 3 4], [])",
             "Bad argument 'var': the weight w is 0 (normalised by n - 1) or 1 (by n), not []; "
             "var(x, 0, dim) gives the default along dim"},
        Case{"quad('x.^2', 0, 1)",
             "Bad argument: 'x.^2' is not the name of a function; a function given as text is "
             "its name, and an expression is given as a function value, as in @(x) x.^2"},
        Case{"fminbnd(@(x) x > 0.5, [0 1])",
             "Bad argument: the function must return one real number for each x, and it "
             "returned a logical value; double(...) turns one into a number"},
        Case{"fzero(@(x) 'a', 1)",
             "Bad argument: the function must return one real number for each x, and it "
             "returned text"}));

INSTANTIATE_TEST_SUITE_P(
    SyntaxAndNames, PointedMessages,
    ::testing::Values(Case{"x = [1 2\ndisp(x)",
                           "Incomplete expression: the '[' of line 1 is not closed"},
                      Case{"a = 1;\nc = {1, 2\nz = 3\n",
                           "Incomplete expression: the '{' of line 2 is not closed (2)"},
                      Case{"a = 1;\n\ndisp([1 2\nb = 3\n",
                           "Incomplete expression: the '[' of line 3 is not closed (3)"},
                      // Inside '(' a line end is a blank: the error is found where it is.
                      Case{"a = 1;\n\nx = max(1,\n 2\n", "Incomplete expression (3)"},
                      Case{"a = 1;\ny = (a + ;\nb = 2\n", "Unrecognized token ';' (2)"},
                      // A bracket left open on the last line keeps the error found in it.
                      Case{"a = 1;\nx = [1 2", "Incomplete expression (2)"},
                      Case{"a = 1;\ny = (1 + ;\n", "Unrecognized token ';' (2)"},
                      Case{"eval('1 +')", "Incomplete expression in line 1 of the text of eval"},
                      Case{"x = 1;\neval('y = 2;\\nz = 1 +')",
                           "Incomplete expression in line 2 of the text of eval (2)"},
                      Case{"disp(sq(3)); sq = 5;", "Undefined variable 'sq'"}));

// A name that the script assigns further down is its variable from the
// first line: the call before the assignment reads the variable, while
// which and exist, asked before it, agree that it is no variable yet.
TEST(PointedMessages, WhichAndExistAgreeBeforeTheAssignment) {
  const std::string dir = e2e::tempPath("which_exist_agree");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/sq.nvx", std::ios::binary) << "function y = sq(x)\n  y = x * x;\n";
  const std::string script = dir + "/main.nvx";
  std::ofstream(script, std::ios::binary) << "disp(which('sq'))\ndisp(exist('sq', 'v'))\n"
                                             "try, disp(sq(3)), catch e, disp(e.message), end\n"
                                             "sq = 5;\ndisp(which('sq'))\ndisp(exist('sq', 'v'))\n";
  e2e::Outcome o = e2e::runTool({script.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "sq\nfalse\nUndefined variable 'sq' (3)\n(var)/sq\ntrue\n");
  std::filesystem::remove_all(dir);
}

// 16 subscripts index; 17 and more are refused with the limit, read,
// assigned and spread from a comma list alike.
TEST(PointedMessages, SubscriptsStateTheirLimit) {
  std::string source = "m = 7;\n", expected;
  for (int n = 15; n <= 19; n++) {
    std::string ones;
    for (int k = 0; k < n; k++) ones += k ? ",1" : "1";
    const std::string count = std::to_string(n);
    for (const std::string& statement : {"y = m(" + ones + ");", "m(" + ones + ") = 7;",
                                         "c = num2cell(ones(1, " + count + ")); y = m(c{:});"}) {
      source += "try, " + statement + " disp('ok'), catch e, disp(e.message), end\n";
      expected += n <= 16
                      ? "ok\n"
                      : "Bad dimension: " + count + " subscripts, and indexing takes at most 16 (" +
                            std::to_string(std::count(source.begin(), source.end(), '\n')) + ")\n";
    }
  }
  e2e::Outcome o = e2e::runSource(source.c_str());
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, expected);
}

// Values that the code and the reference give alike, with the LAPACK
// table and without it: a scalar's inverse keeps the sign of a zero as the
// divisions do, and dot works in double.
TEST(PointedValues, InverseOfMinusZeroAndDotInDouble) {
  e2e::expectInBothModes(
      "disp([inv(-0), inv(0), 1 / -0, (-0) \\ 1, inv([-0]), inv(-4)])\n"
      "disp(dot(int8(127), int8(127))), disp(class(dot(int8(127), int8(127))))\n"
      "disp(sum(int8(127) .* int8(127)))",
      "      -inf       inf      -inf      -inf      -inf     -0.25\n     16129\ndouble\n         "
      "1\n");
}

// Seeded random sizes of both divisions whose sides do not fit: the message
// names the operator written and both operands' sizes in order, with the
// LAPACK solvers and without them.
TEST(PointedMessages, DivisionMessagesGiveTheOperatorAndSizes) {
  std::mt19937 random(140);
  std::uniform_int_distribution<int> size(1, 9);
  std::string source, expected;
  for (int k = 0; k < 60; k++) {
    const bool left = k % 2 == 0;
    int m = size(random), n = size(random), q = size(random), p = size(random);
    // Scalars divide element by element.
    while ((m == 1 && n == 1) || (p == 1 && q == 1)) {
      m = size(random);
      q = size(random);
    }
    // The sides that must agree: rows for '\', columns for '/'.
    if (p == m) p = m + 1 + k % 3;
    if (p == 1 && q == 1) q = 2;
    const std::string a = "ones(" + std::to_string(m) + ", " + std::to_string(n) + ")";
    const std::string b = left ? "ones(" + std::to_string(p) + ", " + std::to_string(q) + ")"
                               : "ones(" + std::to_string(q) + ", " + std::to_string(p) + ")";
    const char* op = left ? "\\" : "/";
    const std::string bSize = left ? std::to_string(p) + "x" + std::to_string(q)
                                   : std::to_string(q) + "x" + std::to_string(p);
    const std::string lhs = left ? a : "ones(" + std::to_string(n) + ", " + std::to_string(m) + ")";
    const std::string lhsSize = left ? std::to_string(m) + "x" + std::to_string(n)
                                     : std::to_string(n) + "x" + std::to_string(m);
    source += "try, " + lhs + " " + op + " " + b + ", catch e, disp(strtok(e.message, ',')), end\n";
    expected +=
        std::string("Incompatible size '") + op + "': " + lhsSize + " " + op + " " + bSize + "\n";
  }
  for (const char* mode : {"", "--no-lapack"}) {
    std::vector<const char*> args;
    if (*mode) args.push_back(mode);
    args.push_back("-e");
    args.push_back(source.c_str());
    e2e::Outcome o = e2e::runTool(args);
    EXPECT_EQ(o.exit, 0) << mode << o.err;
    EXPECT_EQ(o.out, expected) << mode;
  }
}

// A sweep of mistakes, each on line 3 of a script: wrong sizes, types,
// options, counts, names, brackets left open, descriptors 1 and 2. None
// is "Illegal error", none names an operator that the statement does not
// hold, and each carries its line.
TEST(PointedMessages, SweepOfMistakesNamesWhatWasWritten) {
  const std::vector<std::string> mistakes = {
      "y = [1 2] + [1 2 3];",
      "y = [1 2] * [3 4];",
      "y = ones(2, 3) \\ ones(3, 1);",
      "y = [1 2 3] / ones(2, 4);",
      "y = ones(2) \\ ones(3, 1);",
      "y = [1 2] .* [1 2 3];",
      "y = {1} + 1;",
      "y = sort([3 1 2], 'sideways');",
      "y = ones(2, 'foo');",
      "y = norm([1 2], 'q');",
      "y = interp1([1 2], [1 2], 1, 'linear', 'extrap');",
      "y = std([1 2], [], 2);",
      "y = fzero(@(x) x^2 + 1, [0 1]);",
      "y = quad('x.^2', 0, 1);",
      "y = fminbnd(@(x) x > 0.5, [0 1]);",
      "y = nosuchfunction(1);",
      "y = undefinedname + 1;",
      "y = ftell(1);",
      "y = feof(2);",
      "y = fionread(1);",
      "fseek(2, 0);",
      "y = fseek(1, 0, 'bof');",
      "m = 1; y = m(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1);",
      "m = 1; m(1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1) = 2;",
      "eval('1 +');",
      "y = [1 2\nz = 3;",
      "y = {1, 2\nz = 3;",
  };
  const std::string operators = "+-*/\\^";
  for (const std::string& mistake : mistakes) {
    const std::string source = "a = 1;\nb = 2;\n" + mistake + "\n";
    e2e::Outcome o = e2e::runSource(source.c_str());
    const std::string err = e2e::withoutGrowthMessages(o.err);
    EXPECT_EQ(o.exit, 1) << mistake;
    EXPECT_EQ(err.find("Illegal error"), std::string::npos) << mistake << ": " << err;
    EXPECT_NE(err.find(" (3)"), std::string::npos) << mistake << ": " << err;
    // An operator quoted in the message is one the statement holds.
    const size_t quote = err.find('\'');
    if (quote != std::string::npos && quote + 2 < err.size() && err[quote + 2] == '\'' &&
        operators.find(err[quote + 1]) != std::string::npos) {
      EXPECT_NE(mistake.find(err[quote + 1]), std::string::npos) << mistake << ": " << err;
    }
  }
}

}  // namespace e2e_pointed_messages_test
