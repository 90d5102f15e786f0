// End-to-end: applications written as a new user would, with a typo or a
// missing line, say what they skip: nvx --app, --check and the events.
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_app_skips_test {

std::string written(const std::string& name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(NvxAppSkips, EveryFaultIsToldAndOnlyItsOwnPartIsSkipped) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<const char*> args;
    int exit;
    std::string out, err;
  } cases[] = {
      // A name no variable or function: refused as in a handler, naming
      // the entry's line, with --check and without.
      {"typo.ov",
       "title \"En\"\nvariables k\ninit k = 1\nmenu \"X\" _enable(kk > 0) k = 2\n"
       "menu \"Never\" _enable(k < 0) k = -100\nmenu \"Show\" disp(k)\n",
       {"--check", "--menu", "Never", "--menu", "Show"},
       1,
       "",
       "Unknown variable or function 'kk' (line 4)\n"},
      {"typo2.ov",
       "title \"En\"\nvariables k\ninit k = 1\nmenu \"Show\" disp(k)\n"
       "menu \"Y\" _checkmark(k == 1) _enable(k > 0 && nosuch(k)) k = 2\n",
       {"--menu", "Show"},
       1,
       "",
       "Unknown variable or function 'nosuch' (line 5)\n"},
      // An expression that fails as it runs disables its own entry only,
      // told once with its line; the others keep their state.
      {"runfail.ov",
       "title \"En\"\nvariables k\ninit k = 1\nmenu \"X\" _enable(k(3) > 0) k = 2\n"
       "menu \"Never\" _enable(k < 0) k = -100\n"
       "menu \"Ok\" _enable(k > 0) _checkmark(k == 1) k = 5\nmenu \"Show\" disp(k)\n",
       {"--menu", "Show", "--menu", "Ok", "--menu", "Show", "--menu", "Never"},
       1,
       "         1\n         5\n",
       "Index out of range for variable 'k' (line 4)\n"
       "nvx: the menu entry \"Never\" is disabled\n"},
      {"runfail2.ov",
       "title \"En\"\nvariables k\ninit k = 1\nmenu \"X\" _enable(k(3) > 0) k = 2\n"
       "menu \"Show\" disp(k)\n",
       {"--menu", "X"},
       1,
       "",
       "Index out of range for variable 'k' (line 4)\nnvx: the menu entry \"X\" is disabled\n"},
      // Saved data that gives a numeric variable a text: the conditions of
      // that variable give several values, told by their own text.
      {"wrongclass.ov",
       "title \"En\"\nvariables K\ninit K = 1\nmenu \"Show\" disp(K)\n"
       "menu \"Up\" _enable(K > 0) _checkmark(K == 'ab') K = K + 1\n"
       "data {@\nK = 'abc';\n@}\n",
       {"--menu", "Show", "--menu", "Up"},
       1,
       "abc\n",
       "_enable(K > 0) gives 3 values, not one (line 5)\n"
       "nvx: the menu entry \"Up\" is disabled\n"},
      {"wrongclass2.ov",
       "title \"En\"\nvariables K\ninit K = 1\nmenu \"Up\" _checkmark(K > 0) K = 2\n"
       "data {@\nK = [];\n@}\n",
       {"--menu", "Up"},
       1,
       "",
       "_checkmark(K > 0) gives 0 values, not one (line 4)\n"
       "nvx: the menu entry \"Up\" is disabled\n"},
      // A functions block without its end is named, not the handler that
      // calls one of its functions.
      {"unterminated.ov",
       "title \"U\"\nvariables k\ninit k = 1\nmenu \"Show\" k = f(k)\nfunctions\n{@\n"
       "function y = f(x)\n  y = x + 1;\n",
       {"--check"},
       1,
       "",
       "Unterminated block of text (line 5) 'functions'\n"},
      {"unterminated2.ov",
       "functions {@\nfunction y = f(x)\n  y = x + 1;\n",
       {},
       1,
       "",
       "Unterminated block of text (line 1) 'functions {@'\n"},
      // Saved data that names a variable the application does not declare.
      {"misspelt.ov",
       "title \"Sos\"\nvariables wn, z\ninit [wn, z] = start\nmenu \"Show\" disp([wn z])\n"
       "functions\n{@\nfunction [wn, z] = start\n  wn = 1; z = 0.5;\n@}\n"
       "data {@\n\n  wn = 2;\n  % wm = 5;\n  zz = [1 2\n  3 4]; wm = 'x=y';\n@}\n",
       {"--check", "--menu", "Show"},
       0,
       "         2       0.5\n",
       "Warning: the data sets 'zz', which is no variable of the application (line 14)\n"
       "Warning: the data sets 'wm', which is no variable of the application (line 15)\n"},
  };
  for (const Case& c : cases) {
    std::string path = written(c.name, c.text);
    std::vector<const char*> args = {"--app"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(path.c_str());
    e2e::Outcome o = e2e::runTool(args);
    EXPECT_EQ(o.exit, c.exit) << c.name << "\n" << o.err;
    EXPECT_EQ(o.out, c.out) << c.name;
    EXPECT_EQ(o.err, c.err) << c.name;
  }
}

// A saved-data file naming the application: the misspelt variable is told
// and the others load.
TEST(NvxAppSkips, SavedDataFileWithAMisspeltVariable) {
  std::string app =
      written("sos.ov",
              "title \"Sos\"\nvariables wn, z\ninit [wn, z] = start\nmenu \"Show\" disp([wn z])\n"
              "functions\n{@\nfunction [wn, z] = start\n  wn = 1; z = 0.5;\n@}\n");
  std::string name = app.substr(app.rfind('/') + 1);
  std::string data = written("sos.ovd", "%OV " + name + "\n\nwm = 4;\nz = 0.25;\n");
  e2e::Outcome o = e2e::runTool({"--app", "--menu", "Show", data.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "         1      0.25\n");
  EXPECT_EQ(o.err,
            "Warning: the data sets 'wm', which is no variable of the application (line 3)\n");
}

// A failing draw in one subplot leaves the others drawn.
TEST(NvxAppSkips, AFailingDrawIsConfinedToItsSubplot) {
  std::string path = written("twodraws.ov",
                             "title \"Two\"\nvariables n\ninit n = setup\nfigure \"A\"\n"
                             "draw plot([1 2] * [n n n])\nfigure \"B\"\ndraw plot(1:3, [1 3 2])\n"
                             "functions\n{@\nfunction n = setup\n  n = 1;\n"
                             "  subplots(sprintf('A\\tB'));\n@}\n");
  e2e::Outcome o = e2e::runTool({"--app", "--list", path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Incompatible size '*': 1x2 times 1x3, and the columns of the left must "
                       "equal the rows of the right; .* multiplies element by element "
                       "((inline);5)"),
            std::string::npos)
      << o.err;
  // Subplot 0 (the failing draw) holds its marker alone; subplot 1 holds
  // the line B draws, its three points whole.
  EXPECT_EQ(o.out,
            "76 -1 -1 1 0\n"
            "76 -1 -1 1 1\n"
            "1 -1 1 15 {lw=0,ls=_,flags=0x01,color=0xFF000000,fill=0xFF000000,ms=0,marker=none,"
            "edge=0xFF000000,face=0xFFFFFFFF} 3 1 2 3 1 3 2\n");
}

// A handler with an element filter that a later one of its kind, without a
// filter or with the same one, always takes the place of: the rule stays
// (the last matching handler wins), and loading and --check warn, naming
// both lines. Handlers of other kinds, other filters, a filtered handler
// after the unfiltered one and the next figure's handlers are no such pair.
TEST(NvxAppSkips, HandlersThatCanNeverRunAreToldWithBothLines) {
  const std::string head =
      "variables k\ninit k = 1\ndefine A = _auto\ndefine B = _auto\nfigure \"F\"\n"
      "draw drawIt\n";
  const std::string tail =
      "functions\n{@\nfunction drawIt\n  activeregion([0 1 1 0], [0 0 1 1], A);\n"
      "  plot(2, 2, 'o', id = B);\n@}\n";
  const std::string hidden =
      "Warning: \"mousedown\" at line 7 never runs: \"mousedown\" without an element filter at "
      "line 8 comes after it and takes every element (the last matching handler wins)\n";
  struct Case {
    std::string handlers, err;
  } cases[] = {
      {"mousedown A k = 2\nmousedown k = 3\n", hidden},
      {"mouseover A k = 2\nmousedrag k = 4\nmouseover k = 3\n",
       "Warning: \"mouseover\" at line 7 never runs: \"mouseover\" without an element filter at "
       "line 9 comes after it and takes every element (the last matching handler wins)\n"},
      {"mousescroll B k = 2\nmousescroll B k = 3\n",
       "Warning: \"mousescroll\" at line 7 never runs: \"mousescroll\" with the same filter at "
       "line 8 comes after it and takes its elements (the last matching handler wins)\n"},
      {"mousedown k = 3\nmousedown A k = 2\n", ""},
      {"mousedown A k = 2\nmousedown B k = 3\nmousedrag k = 4\n", ""},
      {"mousedown A k = 2\nfigure \"G\"\ndraw drawIt\nmousedown k = 3\n", ""},
  };
  for (const Case& c : cases) {
    std::string path = written("hidden.ov", head + c.handlers + tail);
    for (bool check : {true, false}) {
      std::vector<const char*> args = {"--app", path.c_str()};
      if (check) args.insert(args.begin() + 1, "--check");
      e2e::Outcome o = e2e::runTool(args);
      EXPECT_EQ(o.exit, 0) << c.handlers << o.err;
      EXPECT_EQ(o.err, c.err) << c.handlers;
    }
  }
}

}  // namespace e2e_app_skips_test
