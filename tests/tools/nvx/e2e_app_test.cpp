// End-to-end: nvx --app loads an application file into instance 0 of a
// new kernel, initialises and draws it; --list prints the display list,
// --check the consistency warnings; failures print the kernel's text.
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_app_test {

std::string demoPath() { return std::string(NVX_SOURCE_DIR) + "/tests/apps/e2e_demo.ov"; }

// The text as a file of its own.
std::string writeApp(const std::string& name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(NvxApp, DemoApplicationDrawsItsFigure) {
  std::string path = demoPath();
  e2e::Outcome o = e2e::runTool({"--app", "--list", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.substr(0, 13), "76 -1 -1 1 0\n") << o.out;
  size_t record = o.out.find("\n1 -1 1 15 ");
  ASSERT_NE(record, std::string::npos) << o.out;
  size_t end = o.out.find('\n', record + 1);
  EXPECT_EQ(o.out.substr(end - 14, 14), " 3 0 1 2 0 2 4") << o.out;
  // Without --list nothing is printed.
  o = e2e::runTool({"--app", path.c_str()});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "");
}

TEST(NvxApp, ScriptTextRecordsAsItsRedrawRuns) {
  std::string path = writeApp("script.ov", "x = 2; plot([x 3])\n");
  e2e::Outcome o = e2e::runTool({"--app", "--list", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find(" 2 1 2 2 3\n"), std::string::npos) << o.out;
}

// "--app=FILE" is "--app FILE"; a value of another option that looks alike
// stays that option's value.
TEST(NvxApp, FlagsTakeTheirFileAfterAnEqualsSign) {
  std::string path = writeApp("equals.ov", "variables n\ninit n = 3\nfigure \"F\"\ndraw disp(n)\n");
  std::string option = "--app=" + path;
  e2e::Outcome joined = e2e::runTool({option.c_str()});
  EXPECT_EQ(joined.exit, 0) << joined.err;
  EXPECT_EQ(joined.out, "         3\n");
  e2e::Outcome text = e2e::runTool({"-e", "--app=1"});
  EXPECT_EQ(text.exit, 1);
  EXPECT_EQ(text.out, "");
}

TEST(NvxApp, FailuresPrintTheKernelText) {
  struct Case {
    const char* file;
    std::string text;
    std::string err;
  } cases[] = {
      {"twice.ov", "title \"t\"\nfigure \"F\"\ndraw plot(1)\ndraw plot(2)\n",
       "Invalid multiple declaration (line 4)"},
      {"keyword.ov", "title \"t\"\nfoo bar\n", "Unknown OV file keyword (line 2) 'foo'\n"},
      {"cycle.ov", "variables a, b\nmake a = b\nmake b = a\n",
       "Circular make dependence for the following variable(s):\na\nb\nCircular make dependence"},
      {"handler.ov", "variables a\ninit a = 1 / [1 2] * [3; 4; 5]\n", "in init handler"},
      {"block.ov", "title \"t\"\nfunctions {@\nfunction y = f(x)\n  y = x +* ;\n@}\n",
       "Unrecognized token '*' (line 4)\n"},
      // A menu outside any beginmenu in a file that has one: told at the
      // beginmenu after it, or at the menu after a beginmenu.
      {"menus.ov",
       "variables n\nmenu \"Reset\" n = 0\nbeginmenu \"Gain\"\nmenu \"Double\" n = 2 * n\n"
       "endmenu\n",
       "\"menu\" outside \"beginmenu\"/\"endmenu\" (line 3)\n"},
      {"menus.ov",
       "variables n\nbeginmenu \"Gain\"\nmenu \"Double\" n = 2 * n\nendmenu\n"
       "menu \"Reset\" n = 0\n",
       "\"menu\" outside \"beginmenu\"/\"endmenu\" (line 5)\n"},
  };
  for (const Case& c : cases) {
    std::string path = writeApp(c.file, c.text);
    e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
    EXPECT_EQ(o.exit, 1) << c.text;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.text << "\n" << o.err;
    // The message is not repeated.
    EXPECT_EQ(o.err.find(c.err), o.err.rfind(c.err)) << c.text << "\n" << o.err;
  }
}

// Each failure names its subject and its line: the keyword, the variable,
// the library, the statement; run-time errors of inline handler code name
// the line of the handler in the file.
TEST(NvxApp, MessagesNameTheirSubject) {
  writeApp("emptylib.nvx", "");
  struct Case {
    const char* text;
    const char* err;
  } cases[] = {
      {"title \"K\"\nvariables a\ninit a = 1\nfrobnicate a\n",
       "Unknown OV file keyword (line 4) 'frobnicate'\n"},
      {"title \"K\"\nvariables\ninit a = 1\n", "Bad variable declaration (line 2) 'variables'\n"},
      {"title \"K\"\nvariables a\ninit b = 1\n", "Variable not found (line 3) 'b'\n"},
      {"title \"K\"\nvariables v\ninit v = [1 2]\nmenu \"Set\" v(2) = 99\n",
       "Unexpected character in list of output arguments (line 4) 'indexed output v(...)'\n"},
      {"title \"K\"\nvariables a\ninit a = [1 2]\nmenu \"Bump\" a(1) = a(1) + 1\n",
       "Unexpected character in list of output arguments (line 4) 'indexed output a(...)'\n"},
      {"title \"K\"\nvariables v\nmenu \"Set\" [v, w] = deal(1, 2)\n",
       "Variable not found (line 3) 'w'\n"},
      {"title \"K\"\nvariables v\ninit v = 1\nfigure \"F\"\ndraw plot(v\n",
       "Syntax error in OV file (line 5) 'draw plot(v'\n"},
      {"title \"U\"\nvariables a\nuse emptylib\ninit a = 1\n",
       "Library not found 'emptylib' (line 3)\n"},
      {"variables a\n\ninit a = [1 2] * [3 4]\n",
       "Incompatible size '*': 1x2 times 1x2, and the columns of the left must equal the rows of "
       "the right; .* multiplies element by element ((inline);3)\nin init handler\n"},
      {"variables a\ninit a = 1\nfigure \"F\"\n\ndraw plot(1, 2, 3, 4, 5, 6, 7, 8, 9)\n",
       "Wrong type ((inline);5) 'plot'\nin draw handler\n"},
      {"title \"S\"\nfigure \"F\"\ndraw scale('logx')\n",
       "Unknown option 'logx' (scale: equal, pixel, linlin, linlog, loglin, loglog, lindb, logdb, "
       "lock) ((inline);3)\nin draw handler\n"},
  };
  for (const Case& c : cases) {
    std::string path = writeApp("subject.ov", c.text);
    e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
    EXPECT_EQ(o.exit, 1) << c.text;
    EXPECT_EQ(o.err, c.err) << c.text;
  }
}

// Inline handler code reads an application variable as a value: indexed,
// with end and colons, as code of a function block would; a name that is
// both a handler's function and called in inline code stays a function.
TEST(NvxApp, InlineCodeIndexesApplicationVariables) {
  struct Case {
    const char* expression;
    std::string out;
  } cases[] = {
      {"v(2)", "        20\n"},
      {"v(end)", "        30\n"},
      {"v(end - 1) * 2", "        40\n"},
      {"v(2:3)", "        20        30\n"},
      {"v(:)'", "        10        20        30\n"},
      {"v([true false true])", "        10        30\n"},
      {"v(1) + v(3)", "        40\n"},
      {"c{2}", "         5\n"},
      {"c{1}(2)", "         2\n"},
      {"s.a(2)", "         8\n"},
      {"helper(v(1))", "        20\n"},
  };
  for (const Case& c : cases) {
    std::string text = std::string(
                           "variables v, c, s, w\ninit v = [10 20 30]\ninit c = {[1 2], 5}\n"
                           "init s = struct('a', [7 8])\nterminate helper\nmake w = ") +
                       c.expression +
                       "\nfunctions {@\nfunction y = helper(x)\n  y = 2 * x;\n@}\n"
                       "figure \"F\"\ndraw disp(w)\n";
    std::string path = writeApp("index.ov", text);
    e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
    EXPECT_EQ(o.exit, 0) << c.expression << "\n" << o.err;
    EXPECT_EQ(o.err, "") << c.expression;
    EXPECT_EQ(o.out, c.out) << c.expression;
  }
  // An index past the end is the handler's error, printed once.
  std::string path = writeApp("index.ov",
                              "variables v, w\ninit v = [10 20 30]\nmake w = v(5)\n"
                              "figure \"F\"\ndraw disp(w)\n");
  e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "Index out of range ((inline);3)\nin make handler\n");
}

// A make handler that cancels leaves its output unset: the handler that
// needs it gets the empty matrix, and nothing is reported as a cycle.
TEST(NvxApp, CancelledMakeHandlerLeavesItsOutputUnset) {
  std::string path = writeApp("cancel.ov",
                              "variables a, w\ninit a = 1\nmake w = f(a)\n"
                              "functions {@\nfunction y = f(x)\n  cancel(false);\n  y = x;\n@}\n"
                              "figure \"F\"\ndraw disp(isempty(w))\n");
  e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "true\n");
}

// _auto numbers the constants of definitions; anywhere else it is refused.
TEST(NvxApp, AutoNumbersDefinitions) {
  std::string path = writeApp("auto.ov",
                              "functions {@\ndefine K1 = _auto\ndefine K2 = _auto\n"
                              "function r = f()\n  r = [K1 K2];\n"
                              "function r = g()\n  r = _auto;\n@}\n"
                              "figure \"F\"\ndraw disp(diff(f()))\nkeydown \"g\" disp(g())\n");
  e2e::Outcome o = e2e::runTool({"--app", "--key", "g", path.c_str()});
  EXPECT_EQ(o.out, "         1\n");
  EXPECT_EQ(o.err.substr(0, 12), "Bad context ") << o.err;
  EXPECT_NE(o.err.find("in keydown handler\n"), std::string::npos) << o.err;
  o = e2e::runTool({"-e", "_auto"});
  EXPECT_EQ(o.err, "Bad context '_auto'\n");
}

// Saved data names its application with its extension; the application
// is read from beside the data.
TEST(NvxApp, SavedDataLoadsTheApplicationItNames) {
  std::string app =
      writeApp("named.ov",
               "title \"x\"\nvariables gain\ninit gain = 1\nfigure \"F\"\ndraw plot([0 gain])\n");
  std::string name = app.substr(app.rfind('/') + 1);
  std::string path = writeApp("named.ovd", "%OV " + name + "\n\ngain = 5;\n_plots = 'F';\n");
  e2e::Outcome o = e2e::runTool({"--app", "--list", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find(" 2 1 2 0 5\n"), std::string::npos) << o.out;
  // A name that reaches outside the folders searched is not read.
  path = writeApp("outside.ovd", "%OV ../" + name + "\n\ngain = 5;\n");
  o = e2e::runTool({"--app", path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Source code not found"), std::string::npos) << o.err;
}

// An application's name must fit its library's: a longer one is refused
// once, naming the file and the limit; saved data naming an application
// that is nowhere names it.
TEST(NvxApp, NamesThatCannotBeUsedAreSaid) {
  const std::string folder = e2e::tempPath("names/");
  std::filesystem::create_directories(folder);
  const std::string body =
      "title \"N\"\nvariables a\ninit a = f(2)\nfigure \"F\"\ndraw plot(1:a)\n"
      "functions {@\nfunction y = f(x)\n  y = x;\n@}\n";
  for (int length : {28, 29, 40}) {
    const std::string name = std::string(size_t(length), 'n') + ".ov";
    std::ofstream(folder + name) << body;
    e2e::Outcome o = e2e::runTool({"--app", (folder + name).c_str()});
    if (length == 28) {
      EXPECT_EQ(o.exit, 0) << o.err;
      continue;
    }
    EXPECT_EQ(o.exit, 1);
    EXPECT_EQ(o.err, "Application name too long (at most 28 characters before the extension): '" +
                         name + "'\n");
  }
  std::string data = writeApp("orphan.ovd", "%OV nowhere_app.ov\n\na = 2;\n");
  e2e::Outcome o = e2e::runTool({"--app", data.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "Source code not found 'nowhere_app.ov'\n");
}

TEST(NvxApp, CheckWritesConsistencyWarnings) {
  std::string path = writeApp("check.ov",
                              "variables v, w\ninit v = 1\nterminate f\n"
                              "functions {@\nfunction f(x)\nendfunction\n@}\n");
  e2e::Outcome o = e2e::runTool({"--app", "--check", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.err.find("Variables not initialized by init or make handlers: w \n"),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("Handler function f has 1 input(s) but is declared with 0 input(s).\n"),
            std::string::npos)
      << o.err;
}

// Names are one name when their first 28 characters agree: --check says so
// for names of the source that differ only further on (not for a name in a
// comment or quoted text).
TEST(NvxApp, CheckWarnsOfNamesSharingTheirFirst28Characters) {
  std::string path =
      writeApp("long_names.ov",
               "variables signal_level_of_channel_one_a, signal_level_of_channel_one_b\n"
               "init (signal_level_of_channel_one_a, signal_level_of_channel_one_b) = "
               "deal(1, 2)\n"
               "% signal_level_of_channel_one_c in a comment\n"
               "menu \"M\" disp('signal_level_of_channel_one_d')\n");
  e2e::Outcome o = e2e::runTool({"--app", "--check", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.err.find("Names that share their first 28 characters are one name: "
                       "signal_level_of_channel_one_a, signal_level_of_channel_one_b\n"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("channel_one_c"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("channel_one_d"), std::string::npos) << o.err;
  // Without --check nothing is said.
  EXPECT_EQ(e2e::runTool({"--app", path.c_str()}).err, "");
}

// Declarations between an endlanguage and the next beginlanguage are found
// by no language: the parser says which, with their lines; --check refuses
// the file at the first of them.
TEST(NvxApp, DeclarationsAfterEndlanguageAreReported) {
  std::string path = writeApp("languages.ov",
                              "title \"t\"\nbeginlanguage \"English;en\"\ntitle \"E\"\n"
                              "endlanguage\nfigure \"F\"\ndraw plot(1)\nmenu \"M\" disp(1)\n"
                              "beginlanguage \"Deutsch;de\"\nkeydown \"a\" disp(2)\nendlanguage\n");
  const std::string warnings =
      "Warning: no language finds the \"figure\" after \"endlanguage\" (line 5)\n"
      "Warning: no language finds the \"draw\" after \"endlanguage\" (line 6)\n";
  // The menu is walked with every language's; the keydown lies in a block.
  e2e::Outcome o = e2e::runTool({"--app", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.err, warnings);
  o = e2e::runTool({"--app", "--check", path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, warnings + "Declaration invalid here (line 5) 'figure'\n");
}

// A public handler's arguments may be variables, whole numbers or both;
// ovcall appends its own arguments. A fraction is no literal a handler
// record holds: that handler cannot be called.
TEST(NvxApp, PublicHandlersWithLiteralArguments) {
  std::string path = writeApp("public.ov", R"(variables a, k
init a = 10
init k = 0
publichandler "Lit" k = three(2, 5)
publichandler "Var" k = three(a, a)
publichandler "Mixed" [k, a] = four(a, -3)
publichandler "Frac" k = three(a, 0.5)
menu "Lit" disp(ovcall(ovcurrentinstance(), 'Lit', 1))
menu "Var" disp(ovcall(ovcurrentinstance(), 'Var', 2))
menu "Mixed" ovcall(ovcurrentinstance(), 'Mixed', 7);
menu "Show" disp([k a])
menu "Frac" ovcall(ovcurrentinstance(), 'Frac', 1);
functions
{@
function [k, r] = three(x, y, z)
  k = 100 * x + 10 * y + z;
  r = -k;
endfunction
function [k, a] = four(a, b, c)
  k = a + b + c;
  a = a + 1;
endfunction
@}
)");
  e2e::Outcome o =
      e2e::runTool({"--app", "--menu", "Lit", "--menu", "Show", "--menu", "Var", "--menu", "Show",
                    "--menu", "Mixed", "--menu", "Show", "--menu", "Frac", path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(
      o.out,
      "      -251\n       251        10\n     -1102\n      1102        10\n        14        11\n");
  EXPECT_NE(o.err.find("A public handler that ovcall calls must be a call of a function of its "
                       "application, with variables of the application or whole numbers as its "
                       "arguments"),
            std::string::npos)
      << o.err;
}

TEST(NvxApp, WrongCommandLines) {
  EXPECT_EQ(e2e::runTool({"--app"}).exit, 2);
  EXPECT_EQ(e2e::runTool({"--check", "-e", "1"}).exit, 2);
  EXPECT_EQ(e2e::runTool({"--app", "/nonexistent/app.ov"}).exit, 1);
}

}  // namespace e2e_app_test
