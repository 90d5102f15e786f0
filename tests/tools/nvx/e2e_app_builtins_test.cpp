// End-to-end: the application built-ins through nvx --app: the layout of
// the figure from Nuvex code, cancel in a menu handler, the instance texts,
// saved data in an application's data block and embedded data files.
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_app_builtins_test {

std::string writeApp(const std::string& name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

e2e::Outcome runApp(const std::string& name, const std::string& text,
                    std::vector<const char*> events = {}) {
  std::string path = writeApp(name, text);
  std::vector<const char*> args = {"--app"};
  args.insert(args.end(), events.begin(), events.end());
  args.push_back("--list");
  args.push_back(path.c_str());
  return e2e::runTool(args);
}

// The listed sections: for each subplot marker, the data values of the plot
// records after it (their last three numbers), "-" for a section without.
std::string sections(const std::string& list) {
  std::string out;
  size_t at = 0;
  bool open = false, filled = false;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    std::string line = list.substr(at, end - at);
    if (line.compare(0, 3, "76 ") == 0) {
      if (open) out += filled ? " " : "- ";
      open = true;
      filled = false;
    } else if (line.compare(0, 6, "1 -1 1") == 0) {
      filled = true;
      out += line.substr(line.rfind(' ') + 1);
    }
    at = end + 1;
  }
  if (open) out += filled ? "" : "-";
  return out;
}

const char threePlots[] =
    "figure \"a\"\ndraw plot(1)\n"
    "figure \"b\"\ndraw plot(2)\n"
    "figure \"c\"\ndraw plot(3)\n";

TEST(NvxAppBuiltins, SubplotsNamesTheGridOfPlots) {
  struct Case {
    const char* text;  // Nuvex expression of the grid text
    std::string sections;
    std::string grid;  // subplots() afterwards, tabs as "|" and line feeds as "/"
  } cases[] = {
      {"['a' 9 'b' 10 'c']", "1 2 3 -", "a|b/c|"},
      // A prefix of a name and a name with a trailing space match no plot.
      {"['a' 9 'ab' 9 'a ']", "1 - -", "a||"},
      // CR LF ends two rows: an empty one between.
      {"['a' 13 10 'b']", "1 - 2", "a//b"},
      {"''", "-", ""},
  };
  for (const Case& c : cases) {
    std::string app = std::string(threePlots) + "init t\nfunctions {@\nfunction t\n subplots(" +
                      c.text +
                      ");\n disp(['<' strrep(strrep(subplots(), char(9), '|'), char(10), '/') "
                      "'>']);\nendfunction\n@}\n";
    e2e::Outcome o = runApp("grid.ov", app);
    ASSERT_EQ(o.exit, 0) << c.text << "\n" << o.err;
    EXPECT_EQ(sections(o.out.substr(o.out.find('\n') + 1)), c.sections) << c.text << "\n" << o.out;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "<" + c.grid + ">") << c.text;
  }
}

// A grid beyond the 25 subplots a figure holds is cut to 5 x 5 with a
// warning that says so; grids within it pass in silence.
TEST(NvxAppBuiltins, SubplotsWarnsWhenTheGridIsCut) {
  struct Case {
    int rows, columns;
    std::string grid;  // subplots() afterwards: rows x columns
    std::string warning;
  } cases[] = {
      {6, 6, "5 x 5",
       "Warning: subplots: the 6 x 6 layout is reduced to 5 x 5 (at most 25 subplots)"},
      {2, 9, "2 x 9", ""},
      {5, 5, "5 x 5", ""},
  };
  for (const Case& c : cases) {
    std::string row = "repmat(['a' 9], 1, " + std::to_string(c.columns - 1) + ") 'a'";
    std::string app = std::string(threePlots) + "init t\nfunctions {@\nfunction t\n r = [" + row +
                      "]; g = r; for k = 2:" + std::to_string(c.rows) +
                      "; g = [g 10 r]; end\n subplots(g);\n s = subplots();\n"
                      " disp(sprintf('<%d x %d>', sum(s == 10) + 1, sum(s(1:find([s 10] == 10, 1)) "
                      "== 9) + 1));\nendfunction\n@}\n";
    e2e::Outcome o = runApp("cut.ov", app);
    ASSERT_EQ(o.exit, 0) << c.rows << " x " << c.columns << "\n" << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find('\n')), "<" + c.grid + ">")
        << c.rows << " x " << c.columns;
    if (c.warning.empty()) {
      EXPECT_EQ(o.err.find("Warning"), std::string::npos) << o.err;
    } else {
      EXPECT_NE(o.err.find(c.warning + "\n"), std::string::npos) << o.err;
    }
  }
}

TEST(NvxAppBuiltins, LayoutSettingsAndTheirErrors) {
  struct Case {
    const char* code;
    std::string out;  // displayed, or a part of the error text
    int exit;
  } cases[] = {
      {"subplotprops([1 0 0 0 0; 1 0 0 0 0])", "Bad size", 1},
      {"p = subplotprops(); p(1) = bitor(64, 128); subplotprops(p); q = subplotprops(); "
       "disp(sprintf('%g', bitand(q(1), 192)))",
       "\n64\n", 0},
      {"subplotspring([0 0 0.3 2 -1 0.5]); disp(sprintf('%g ', subplotspring()))",
       "\n0.5 0.5 1 1 0 0.5 \n", 0},
      {"subplotsize(0, 10)", "Bad argument", 1},
      {"clf", "Bad context", 1},
  };
  for (const Case& c : cases) {
    std::string app =
        std::string("figure \"a\"\ndraw plot(1)\ninit t\nfunctions {@\nfunction t\n") + c.code +
        "\nendfunction\n@}\n";
    e2e::Outcome o = runApp("settings.ov", app);
    EXPECT_EQ(o.exit, c.exit) << c.code << "\n" << o.err;
    std::string text = c.exit == 0 ? "\n" + o.out : o.err;
    EXPECT_NE(text.find(c.out), std::string::npos) << c.code << "\n" << text;
  }
  // A draw handler may not clear the figure.
  e2e::Outcome o = runApp("clf.ov", "figure \"a\"\ndraw clf\n");
  EXPECT_NE(o.err.find("Bad context"), std::string::npos) << o.err;
}

TEST(NvxAppBuiltins, CancelKeepsTheMenusChangesButNotItsOutputs) {
  const char app[] =
      "title \"Declared\"\n"
      "variables n\n"
      "init n = 1\n"
      "menu \"Stop\" n = stop(n)\n"
      "menu \"Show\" disp(ovtitle())\n"
      "figure \"F\"\n"
      "draw plot(n)\n"
      "functions {@\n"
      "function r = stop(n)\n ovtitle('Changed'); cancel(false); r = 5;\nendfunction\n"
      "@}\n";
  e2e::Outcome o = runApp("cancel.ov", app, {"--menu", "Stop", "--menu", "Show"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, 8), "Changed\n") << o.out;
  EXPECT_EQ(sections(o.out.substr(8)), "1") << o.out;
}

TEST(NvxAppBuiltins, InstanceTextsAndWindowSize) {
  const char app[] =
      "title \"Declared\"\n"
      "init t\n"
      "functions {@\n"
      "function t\n"
      " ovtitle('Mine'); disp(ovtitle()); ovtitle(5); disp(ovtitle());\n"
      " ovwindowsize([]); disp(sprintf('%d ', size(ovwindowsize())));\n"
      " ovwindowsize([1 2 3]);\n"
      "endfunction\n"
      "@}\n";
  e2e::Outcome o = runApp("texts.ov", app);
  EXPECT_EQ(o.out.substr(0, 19), "Mine\nDeclared\n0 0 \n") << o.out;
  EXPECT_NE(o.err.find("Bad size"), std::string::npos) << o.err;
}

TEST(NvxAppBuiltins, DataBlockAssignsOnlyWhatItNames) {
  const std::string head =
      "title \"Declared\"\n"
      "variables a, b, c\n"
      "init a = 1\ninit b = 2\ninit c = 3\n"
      "init ovtitle('Set by init')\n"
      "menu \"Show\" disp(ovtitle())\n"
      "figure \"F\"\n"
      "draw plot([a b c])\n";
  struct Case {
    const char* data;
    std::string record;  // the end of the plot record
  } cases[] = {
      {"b = 20;\n_plots = 'F';\n", " 3 1 2 3 1 20 3"},
      {"b = '_undef';\na = 7;\n_plots = 'F';\n", " 3 1 2 3 7 2 3"},
      // Without _plots the figure keeps the plot it shows.
      {"b = 20;\n", " 3 1 2 3 1 20 3"},
  };
  for (const Case& c : cases) {
    e2e::Outcome o = runApp("data.ov", head + "data {@\n" + c.data + "@}\n", {"--menu", "Show"});
    ASSERT_EQ(o.exit, 0) << o.err;
    // Without _title the declared title is back.
    EXPECT_EQ(o.out.substr(0, 9), "Declared\n") << o.out;
    size_t record = o.out.find("\n1 -1 1 ");
    ASSERT_NE(record, std::string::npos) << o.out;
    size_t end = o.out.find('\n', record + 1);
    EXPECT_EQ(o.out.substr(end - c.record.size(), c.record.size()), c.record) << o.out;
    EXPECT_EQ(o.err, "") << c.data;
  }
  // A _plots that takes the figure's plot away is told, and the figure
  // shows nothing.
  e2e::Outcome o = runApp("data.ov", head + "data {@\nb = 20;\n_plots = '';\n@}\n");
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(sections(o.out), "-") << o.out;
  EXPECT_EQ(o.err, "Warning: _plots in the data leaves the figure without a plot\n");
  // A data block of one variable, checked: the plot drawn from its value.
  o = runApp("data.ov",
             "variables y\ninit y = 1:3\nfigure \"F\"\ndraw plot(y)\ndata\n{@\ny = [3 2 1];\n@}\n",
             {"--check"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("} 3 1 2 3 3 2 1\n"), std::string::npos) << o.out;
}

TEST(NvxAppBuiltins, EmbeddedFilesReadThroughTheStreamFunctions) {
  const std::string app =
      "embeddedfile \"lines\" {@one\ntwo\rthree\n@}\n"
      "embeddedfile \"data\" {@SGVsbG8=\n@}\n"
      "init t\n"
      "functions {@\n"
      "function t\n"
      " fd = efopen('lines'); disp(fgetl(fd)); disp(fgetl(fd)); disp(fgetl(fd)); fclose(fd);\n"
      " fd = efopen('data', 'base64'); disp(char(fread(fd)')); fclose(fd);\n"
      " efopen('none');\n"
      "endfunction\n"
      "@}\n";
  e2e::Outcome o = runApp("files.ov", app);
  EXPECT_EQ(o.out.substr(0, 20), "one\ntwo\nthree\nHello\n") << o.out << o.err;
  EXPECT_NE(o.err.find("File not found"), std::string::npos) << o.err;
}

TEST(NvxAppBuiltins, PlainRunsSeeOnlyTheDefaultInstance) {
  e2e::Outcome o = e2e::runSource("disp(sprintf('%g ', ovinstances(), ovcurrentinstance()))");
  EXPECT_EQ(o.out, "0 0 \n") << o.err;
  o = e2e::runSource("ovinstancetitle(3)");
  EXPECT_NE(o.err.find("Bad OV instance ID"), std::string::npos) << o.err;
}

// A plain script has a figure but no application: the instance texts say
// so, in reading and in setting, and a catch sees the same message.
TEST(NvxAppBuiltins, PlainRunsHaveNoInstanceTexts) {
  for (const char* source : {"ovtitle('X')", "t = ovtitle", "ovversion('1')", "ovhelp()"}) {
    e2e::Outcome o = e2e::runSource(source);
    EXPECT_EQ(o.exit, 1) << source;
    EXPECT_NE(o.err.find("needs an application; a script has none"), std::string::npos)
        << source << ": " << o.err;
  }
  e2e::Outcome o =
      e2e::runSource("try, ovtitle('X'), catch e, disp(e.message), end\nplot(1:3); disp('on')");
  EXPECT_EQ(o.out, "Bad context: ovtitle needs an application; a script has none\non\n") << o.err;
}

// nvx has no figure windows: each figure-window built-in fails with "Not
// supported", in an application and in a script, and a catch sees it.
TEST(NvxAppBuiltins, FigureWindowsAreNotSupported) {
  for (const char* call : {"figure", "figure(1)", "currentfigure", "drawnow", "figuretitle('T')"}) {
    std::string text = std::string("variables k\ninit k = 1\nmenu \"M\" ") + call + "\n";
    e2e::Outcome o = runApp("figures.ov", text, {"--menu", "M"});
    EXPECT_EQ(o.exit, 1) << call;
    EXPECT_NE(o.err.find("Not supported"), std::string::npos) << call << ": " << o.err;
    o = e2e::runSource(call);
    EXPECT_EQ(o.exit, 1) << call;
    EXPECT_NE(o.err.find("Not supported"), std::string::npos) << call << ": " << o.err;
  }
  e2e::Outcome o = e2e::runSource("try, figure, catch e, disp(e.message), end");
  EXPECT_EQ(o.out.rfind("Not supported", 0), 0u) << o.out << o.err;
}

}  // namespace e2e_app_builtins_test
