// End-to-end: error messages as the user of nvx sees them: compile errors
// with their line (and function), caught messages in their own text,
// messages that name their subject, and names that eval makes in a script.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_error_messages_test {

using e2e::Case;

// Lines 1 to n - 1 of harmless statements, then `last` on line n.
std::string onLine(int n, const std::string& last) {
  std::string text;
  for (int k = 1; k < n; k++) {
    const std::string number = std::to_string(k);
    text += 'a';
    text += number;
    text += " = ";
    text += number;
    text += ";\n";
  }
  return text + last + "\n";
}

// The whole of what the run writes to fd 2.
struct ErrorCase {
  std::string source;
  std::string err;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.source; }

class CompileErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CompileErrors, NameTheirLineAndFunction) {
  e2e::Outcome o = e2e::runSource(GetParam().source.c_str());
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), GetParam().err);
}

INSTANTIATE_TEST_SUITE_P(
    Script, CompileErrors,
    ::testing::Values(
        // An unclosed block is reported at the line that opened it.
        ErrorCase{"x = 1;\ny = 2;\nwhile x < 3\n x = x + 1;\n",
                  "Unbounded language construct 'while' (3)\n"},
        ErrorCase{"x = 1;\nif x\n for k = 1:2\n  x = k;\n end\n",
                  "Unbounded language construct 'if' (2)\n"},
        // Errors stored with their details and errors shown from the table.
        ErrorCase{onLine(40, "y = (1 + ;"), "Unrecognized token ';' (40)\n"},
        ErrorCase{onLine(40, "y = 1 + ;"), "Incomplete expression (40)\n"},
        ErrorCase{onLine(7, "y = [1 2) ;"), "Unexpected right parenthesis (7)\n"},
        ErrorCase{onLine(3, "z = 'abc;"), "String without right quote (3)\n"},
        ErrorCase{onLine(3, "break"), "\"break\" or \"continue\" not in a loop (3)\n"},
        // Line 1 has no location.
        ErrorCase{"y = (1 + ;", "Unrecognized token ';'\n"},
        ErrorCase{"while 1", "Unbounded language construct 'while'\n"}));

INSTANTIATE_TEST_SUITE_P(
    InsideAFunction, CompileErrors,
    ::testing::Values(ErrorCase{"disp(f(2))\nfunction y = f(x)\n  a = 1;\n  y = (x + ;\nend\n",
                                "Unrecognized token ';' (f;4)\n"},
                      ErrorCase{"disp(f(2))\nfunction y = f(x)\n  a = 1;\n  y = x + ;\nend\n",
                                "Incomplete expression (f;4)\n"},
                      ErrorCase{"disp(1)\nfunction f(x)\n a = 1;\n while x\n  a = 2;\n",
                                "Unbounded language construct 'while' (f;4)\n"},
                      ErrorCase{
                          "disp(1)\nfunction f(x)\n a = 1;\nfunction g(x)\n b = 1;\n c = 'x;\n",
                          "String without right quote (g;6)\n"},
                      // Text compiled by eval is placed at the eval's line.
                      ErrorCase{"f(1)\nfunction f(x)\n a = 1;\n eval('x = (1 + ;')\n",
                                "Unrecognized token ';' (f;4)\n"}));

TEST(CompileErrors, AClosedBlockCompilesAsBefore) {
  e2e::Outcome o = e2e::runSource("x = 1;\nwhile x < 3\n x = x + 1;\n");
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "Unbounded language construct 'while' (2)\n");
  // Compiled as before once the block is closed.
  o = e2e::runSource("x = 1;\nwhile x < 3\n x = x + 1;\nend\ndisp(x)\n");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "         3\n");
}

class Writes : public ::testing::TestWithParam<Case> {};
TEST_P(Writes, ExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

// Text out of an error's message is the text that went in.
INSTANTIATE_TEST_SUITE_P(
    CaughtMessages, Writes,
    ::testing::Values(
        Case{"try, error('café'); catch e, disp(e.message), end", "café\n"},
        Case{"try, error('%s — %d €', 'Größe', 3); catch e, disp(e.message), end", "Größe — 3 €\n"},
        Case{"try, error('my:id', 'ω = %d', 2); catch e, disp(e.message), disp(e.identifier), end",
             "ω = 2\nmy:id\n"},
        Case{"try, try, error('naïve'); catch e, rethrow(e), end, catch e2, disp(e2.message), "
             "disp(lasterr), end",
             "naïve\nnaïve\n"},
        Case{"try, error('日本語'); catch e, disp(length(e.message)), end", "         3\n"},
        Case{"try, error(repmat('é', 1, 200)); catch e, disp(isequal(e.message, repmat('é', 1, "
             "200))), end",
             "true\n"}));

// Sizes of every numeric class with a class name, and subsref's whole value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Writes,
    ::testing::Values(
        Case{"z = zeros(int32(4), 1, 'uint8'); disp(class(z)), disp(size(z))",
             "uint8\n         4         1\n"},
        Case{"z = ones(int16(2), uint8(3), 'int16'); disp(class(z)), disp(sum(z(:)))",
             "int16\n         6\n"},
        Case{"z = eye(int8(2), 'uint8'); disp(class(z)), disp(double(z))",
             "uint8\n         1         0\n         0         1\n"},
        Case{"z = zeros([int32(1) 2], 'single'); disp(class(z)), disp(size(z))",
             "single\n         1         2\n"},
        Case{"z = ones(single(2), true, 'double'); disp(size(z))", "         2         1\n"},
        Case{"disp(subsref([1 2], struct('type', '()', 'subs', {{}})))", "         1         2\n"},
        Case{"disp(subsref([1 2; 3 4], struct('type', '()', 'subs', {{2, ':'}})))",
             "         3         4\n"},
        Case{"s.type = '()'; s.subs = {}; disp(subsref([5 6], s))", "         5         6\n"},
        Case{"s.type = '()'; s.subs = {2}; disp(subsref([5 6], s))", "         6\n"}));

// Names that eval makes are seen by the script's later statements.
INSTANTIATE_TEST_SUITE_P(
    NamesMadeByEval, Writes,
    ::testing::Values(
        Case{"for k = 1:100, eval(sprintf('v%d = %d;', k, k)); end; disp(v100 + v1)",
             "       101\n"},
        Case{"eval('q = 5;'); disp(q)", "         5\n"},
        Case{"eval('q = 5;');\ndisp(q)\n", "         5\n"},
        Case{"eval('w = [4 5 6];');\ndisp(w(2))\ndisp(w([1 3]))\n",
             "         5\n         4         6\n"},
        Case{"eval('c = {7, 8};'); disp(c{2})", "         8\n"},
        Case{"eval('s.a = 3;'); disp(s.a + 1)", "         4\n"},
        // Named alone without ';', shown under its own name.
        Case{"eval('q = 5;');\nq\nq(1)\n", "q =\n         5\nans =\n         5\n"},
        Case{"eval('w = [4 5 6];'); w, y = w(2)",
             "w =\n         4         5         6\ny =\n         5\n"},
        // A variable made later in a loop: first the function error is
        // caught, then the variable answers.
        Case{"for k = 1:2, try, disp(r), catch, disp('none'), end, eval('r = 9;'), end",
             "none\n         9\n"}));

class Fails : public ::testing::TestWithParam<Case> {};
TEST_P(Fails, WithTheSubjectNamed) { e2e::expectFailsWith(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Messages, Fails,
    ::testing::Values(
        // Inside a function eval makes no new variable, and says which.
        Case{"f\nfunction f\n x = 1;\n eval('global q; q = 1');\n",
             "Variable not found 'q': the function's code does not use it as a variable (give it a "
             "value "
             "before eval; call a function value with feval) (f;4)"},
        Case{"f\nfunction f\n eval('q = 5;');\n disp(q)\n",
             "Variable not found 'q': the function's code does not use it as a variable (give it a "
             "value "
             "before eval; call a function value with feval) (f;3)"},
        Case{"n = 1; y = dd + n", "Undefined function or variable 'dd'"},
        Case{"n = 1;\ny = f(n)\nfunction y = f(x)\n y = x + dd;\n",
             "Undefined function or variable 'dd' (f;4)"},
        Case{"eval('q = 5;'); disp(qq)", "Undefined function or variable 'qq'"},
        // Whole sizes too large for an array.
        Case{"repmat([1 2], 2^39, 1)", "Object too large"},
        Case{"repmat('a', 1, 2^31)", "Object too large"},
        Case{"repmat([1 2], [2^40 1])", "Object too large"},
        Case{"reshape(1:4, 2^32, 2^32)", "Object too large"},
        Case{"fft(1, 2^40)", "Object too large"}, Case{"fft2(1, 2^33, 2)", "Object too large"},
        Case{"zeros(1e6, 1e6)", "Object too large"},
        // A size that is not whole is still that.
        Case{"repmat([1 2], 2.5, 1)", "Non-integer argument"},
        Case{"zeros(int32(4), 1, 'uint9')", "Unknown option"}));

// A whole run: what it writes to fd 1 and fd 2 and its exit status.
struct RunCase {
  std::string source;
  std::string out;
  std::string err;
  int exit;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.source; }

class Runs : public ::testing::TestWithParam<RunCase> {};

TEST_P(Runs, WriteThisAndEndSo) {
  e2e::Outcome o = e2e::runSource(GetParam().source.c_str());
  EXPECT_EQ(o.out, GetParam().out);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), GetParam().err);
  EXPECT_EQ(o.exit, GetParam().exit);
}

// An error raised by its identifier alone stores no message: the run that
// it ends shows the identifier (and the place), never an earlier error's
// text; a user break's identifier stays silent.
INSTANTIATE_TEST_SUITE_P(
    IdentifierOnly, Runs,
    ::testing::Values(RunCase{"error('my:id')", "", "my:id\n", 1},
                      RunCase{onLine(3, "error('my:id')"), "", "my:id (3)\n", 1},
                      RunCase{"rethrow(struct('identifier', 'a:b'))", "", "a:b\n", 1},
                      RunCase{"error('Nuvex:halted')", "", "", 1},
                      RunCase{"try, error('old'), catch, end; error('my:id')", "", "my:id\n", 1},
                      RunCase{"try, error('old'), catch, end; error('Nuvex:user')", "",
                              "User error\n", 1},
                      RunCase{"try, error('old'), catch, end\ntry, error('my:id'), catch e\n"
                              "disp(isempty(e.message)), disp(e.identifier), end",
                              "true\nmy:id\n", "", 0},
                      // Rethrown, it is raised again, not dropped.
                      RunCase{"try, error('my:id'), catch e, rethrow(e), end", "", "my:id\n", 1}));

// An anonymous function is one line of its caller: an error inside it keeps
// its own message and is placed at the caller's line (directly, through
// cellfun, inside a function); rethrow raises a caught error as it was. The
// trace tells each place once: an anonymous function called by a script
// shows the script's line, one called by a function the function's line.
INSTANTIATE_TEST_SUITE_P(
    AnonymousAndRethrown, Runs,
    ::testing::Values(
        RunCase{"f = @(x) error('boom'); y = f(1)", "", "boom\n", 1},
        RunCase{"a = 1;\nf = @(x) error('boom');\ny = f(1)", "", "boom (3)\n", 1},
        RunCase{"a = 1;\nf = @(x) error('my:id', 'v = %d', x);\ntry\n  y = f(7);\ncatch e\n"
                "  disp(e.message), disp(e.identifier)\nend",
                "v = 7 (4)\nmy:id\n", "", 0},
        RunCase{"a = 1;\nf = @(x) x(5);\nz = 2;\ny = f([1 2]);", "",
                "Index out of range for variable 'x' (4)\n", 1},
        RunCase{"a = 1;\nf = @(x) x(5);\nz = 2;\ny = cellfun(f, {[1 2]});", "",
                "Index out of range for variable 'x' (4)\n", 1},
        RunCase{"function r = g(v)\n  f = @(x) x(5);\n  r = f(v);\nendfunction\ny = g([1 2])", "",
                "Index out of range for variable 'x' (g;3)\n", 1},
        RunCase{"x = 1;\nf = @(v) g(v);\ny = f(2);\nfunction r = g(a)\n  b = 1;\n"
                "  r = [1 2] + [3 4 5];\nendfunction",
                "", "Incompatible size (g;6) '+'\n-> (inline);3\n", 1},
        RunCase{"x = 1;\ny = cellfun(@(v) g(v), {1});\nfunction r = g(a)\n"
                "  r = [1 2] + [3 4 5];\nendfunction",
                "", "Incompatible size (g;4) '+'\n-> (inline);2\n", 1},
        RunCase{"x = 1;\ny = h(2);\nfunction r = h(a)\n  f = @(v) g(v);\n  r = f(a);\n"
                "endfunction\nfunction r = g(a)\n  r = [1 2] + [3 4 5];\nendfunction",
                "", "Incompatible size (g;8) '+'\n-> h;5\n", 1},
        RunCase{"x = 1;\ny = h(2);\nfunction r = h(a)\n  r = g(a);\nendfunction\n"
                "function r = g(a)\n  r = [1 2] + [3 4 5];\nendfunction",
                "", "Incompatible size (g;7) '+'\n-> h;4\n", 1},
        // A body that runs and gives no value fails after it ran.
        RunCase{"a = 1;\nh = @(x) disp(x);\ny = h(5)", "         5\n",
                "Not enough elements in varargout (3)\n", 1},
        RunCase{"a = 1;\ntry\n  inner();\ncatch e\n  rethrow(e);\nend\n"
                "function inner\n  b = 1;\n  error('boom');\nendfunction",
                "", "boom (inner;9)\n", 1},
        RunCase{"try, error('50%% done: %s', 'ü'), catch e, rethrow(e), end", "", "50% done: ü\n",
                1}));

// A call with counts no built-in of its name takes fails when it runs, and
// leaves the built-in found by every later call: after eval, in a branch
// never taken, in a function never called.
INSTANTIATE_TEST_SUITE_P(
    RefusedBuiltinCalls, Runs,
    ::testing::Values(
        RunCase{
            "try, eval('bitand(1,2,3)'); catch e, disp(e.message), end\n"
            "eval('disp(bitand(6,3))')",
            "Wrong number of input arguments (3) for function 'bitand': expects 2\n         2\n",
            "", 0},
        RunCase{"if false, bitand(1, 2, 3); end; disp(bitand(6, 3))", "         2\n", "", 0},
        RunCase{"function never()\n  x = bitand(1, 2, 3);\nendfunction\ndisp(bitand(6, 3))",
                "         2\n", "", 0},
        RunCase{"try, eval('[a, b] = norm(1);'); catch, end\ndisp(feval('norm', 3))\n"
                "disp(norm([3 4]))",
                "         3\n         5\n", "", 0},
        // Calls by name and through a reference.
        RunCase{"f = @bitand; try, feval('bitand', 1, 2, 3); catch, end\n"
                "try, f(1, 2, 3); catch e, disp(e.message), end\n"
                "disp([bitand(6, 3), f(6, 3), feval('bitand', 6, 3)])",
                "Wrong number of input arguments (3) for function 'bitand': expects 2 (2)\n"
                "         2         2         2\n",
                "", 0},
        RunCase{"x = bitand(1, 2, 3)", "",
                "Wrong number of input arguments (3) for function 'bitand': expects 2\n", 1}));

// A misspelled variable in an application's own function, reached from a
// draw handler.
TEST(Messages, MisspelledVariableInApplicationCode) {
  std::string path = e2e::tempPath("misspelled.ov");
  std::ofstream(path, std::ios::binary)
      << "title \"t\"\nvariables n\ninit n = 1\nfigure \"F\"\ndraw plot(f(n))\n"
         "functions {@\nfunction y = f(x)\n  y = x + dd;\n@}\n";
  e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Undefined function or variable 'dd'"), std::string::npos) << o.err;
  std::remove(path.c_str());
}

// Places far down a file: a compile error of a function read from its file
// keeps its whole place in the report, however many digits its line has;
// a run-time error names lines past 32767 and past 65535, also where a
// jump lands on the statement that fails.
TEST(Messages, PlacesFarDownAFile) {
  const std::string dir = e2e::tempPath("far_lines");
  std::filesystem::create_directories(dir);
  for (int line : {99999, 100000, 1234567}) {
    std::ofstream(dir + "/far.nvx", std::ios::binary)
        << "function far()\n"
        << std::string(size_t(line - 2), '\n') << "y = (1 + ;\n";
    e2e::Captured c;
    RunnerOptions options = e2e::optionsFor(&c);
    options.sourceDirectory = dir.c_str();
    ScriptRunner runner;
    ASSERT_EQ(openScriptRunner(&runner, options), 0);
    const int status = runScriptText(&runner, "far()", 5);
    closeScriptRunner(&runner);
    EXPECT_NE(status, 0) << line;
    EXPECT_EQ(e2e::withoutGrowthMessages(c.err),
              "Unrecognized token ';' (far;" + std::to_string(line) + ")\n");
  }
  std::filesystem::remove_all(dir);
  for (int line : {32768, 40000, 65535, 65536, 70000, 131071, 1234567}) {
    const std::string source = std::string(size_t(line - 1), '\n') +
                               "try, error('my:id', 'boom'), catch e, disp(e.message), end";
    e2e::Outcome o = e2e::runSource(source.c_str());
    EXPECT_EQ(o.exit, 0) << line;
    EXPECT_EQ(o.out, "boom (" + std::to_string(line) + ")\n");
  }
  // The failing statement is reached by a jump past the if; in a function
  // the place names the function, uncaught.
  for (int line : {65535, 65536, 70000}) {
    const std::string source = std::string(size_t(line - 1), '\n') +
                               "try\nif false, x = 1; end\nerror('boom')\ncatch e\n"
                               "disp(e.message)\nend\nfar(0)\nfunction far(k)\nif k, k = 2; end\n"
                               "error('again')\n";
    e2e::Outcome o = e2e::runSource(source.c_str());
    EXPECT_EQ(o.out, "boom (" + std::to_string(line + 2) + ")\n");
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "again (far;" + std::to_string(line + 9) + ")\n");
  }
}

// A function file with a syntax error, called through a name or a function
// value, or bad inline text: the compile error is raised as the call's
// error, a try catches it, and the caller's frame is its own again (its
// variables, the place of its later errors).
TEST(Messages, CompileErrorOfACalledFileIsCaught) {
  const std::string dir = e2e::tempPath("bad_file");
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/far.nvx", std::ios::binary) << "function far()\ny = (1 + ;\n";
  struct Run {
    const char* source;
    const char* out;
    const char* err;
  };
  const Run runs[] = {
      {"try, feval('far'), catch e, disp(e.message), end\nx = 3;\nfprintf('%d\\n', x)\n",
       "Unrecognized token ';' (far;2)\n3\n", ""},
      {"h = @far;\ntry\n  h();\ncatch e\n  disp(e.message)\nend\ny = 4;\nfprintf('%d\\n', y)\n",
       "Unrecognized token ';' (far;2)\n4\n", ""},
      {"g()\nfunction g\n  try, feval(@far), catch e, disp(e.message), end\n  a = 1;\n"
       "  error('after %d', a)\n",
       "Unrecognized token ';' (far;2)\n", "after 1 (g;5)\n"},
      // The same for text compiled into an inline function.
      {"try, f = inline('(1 + ;'); catch e, disp(e.message), end\nx = 2;\nfprintf('%d\\n', x)\n",
       "Unrecognized token ';'\n2\n", ""},
      // Not caught: the compile error itself ends the run.
      {"disp('a')\nfeval('far')\n", "a\n", "Unrecognized token ';' (far;2)\n"},
  };
  for (const Run& r : runs) {
    e2e::Captured c;
    RunnerOptions options = e2e::optionsFor(&c);
    options.sourceDirectory = dir.c_str();
    ScriptRunner runner;
    ASSERT_EQ(openScriptRunner(&runner, options), 0);
    runScriptText(&runner, r.source, int32_t(std::strlen(r.source)));
    closeScriptRunner(&runner);
    EXPECT_EQ(c.out, r.out) << r.source;
    EXPECT_EQ(e2e::withoutGrowthMessages(c.err), r.err) << r.source;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace e2e_error_messages_test
