// End-to-end: saved data in nvx --app, given as an .ovd or as the
// application's own data block, whatever its language blocks, read by the
// default reader or an input handler; large values that need more memory;
// embedded files with non-ASCII names; the error of a failing load.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_app_data_test {

std::string writeApp(const std::string& name, const std::string& text) {
  std::string path = e2e::tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The file to run: the application stem.ov, or with data saved data stem.ovd
// beside it that names it.
std::string writeRunnable(const std::string& stem, const std::string& app,
                          const std::string& data) {
  std::string path = writeApp(stem + ".ov", app);
  return data.empty() ? path : writeApp(stem + ".ovd", "%OV " + fileName(path) + "\n\n" + data);
}

// Two language blocks after the declarations every language shares.
const char languages[] =
    "title \"Lang\"\nvariables wn\ninit wn = 2\nkeydown \"q\" disp(wn)\n"
    "figure \"F\"\ndraw plot([0 wn])\n"
    "beginlanguage \"English;en\"\nkeydown \"k\" disp(1)\nendlanguage\n"
    "beginlanguage \"Deutsch;de\"\nkeydown \"k\" disp(2)\nendlanguage\n";

TEST(NvxAppData, DataIsReadWhateverTheLanguageBlocks) {
  struct Case {
    const char* name;
    std::string app, data;  // data: an .ovd beside the application
  } cases[] = {
      {"ovd", languages, "wn = 5;\n_plots = 'F';\n"},
      {"block", std::string(languages) + "data {@\nwn = 5;\n_plots = 'F';\n@}\n", ""},
      {"next line", std::string(languages) + "data\n{@\nwn = 5;\n_plots = 'F';\n@}\n", ""},
      // Inside the block of a language that is not the current one.
      {"in block",
       std::string(languages, sizeof languages - 13) +
           "data {@\nwn = 5;\n_plots = 'F';\n@}\nendlanguage\n",
       ""},
  };
  for (const Case& c : cases) {
    std::string run = writeRunnable("lang", c.app, c.data);
    e2e::Outcome o = e2e::runTool({"--app", "--key", "q", "--list", run.c_str()});
    EXPECT_EQ(o.exit, 0) << c.name << "\n" << o.err;
    EXPECT_EQ(o.err, "") << c.name;
    EXPECT_EQ(o.out.substr(0, 11), "         5\n") << c.name << "\n" << o.out;
    // Packed, the application keeps the value.
    std::string packed = e2e::tempPath("lang_packed.bin");
    o = e2e::runTool({"--app", run.c_str(), "--pack", packed.c_str()});
    ASSERT_EQ(o.exit, 0) << c.name << "\n" << o.err;
    o = e2e::runTool({"--restore", packed.c_str(), "--list"});
    EXPECT_EQ(o.exit, 0) << c.name << "\n" << o.err;
    EXPECT_NE(o.out.find(" 2 1 2 0 5\n"), std::string::npos) << c.name << "\n" << o.out;
  }
}

// A help or version after the first figure or menu is found by no search,
// nor an embedded file after an endlanguage; the functions and the data are
// found wherever they stand.
TEST(NvxAppData, CheckWarnsOfEveryItemNotFound) {
  std::string app = writeApp(
      "unfound.ov",
      "title \"t\"\nvariables wn\ninit wn = 2\nfigure \"F\"\n"
      "draw plot([0 wn])\nhelp {@\nLate\n@}\nmenu \"M\" wn = 3\n"
      "version {@\n2\n@}\nbeginlanguage \"English;en\"\nendlanguage\n"
      "embeddedfile \"a.txt\" {@\na\n@}\n"
      "functions {@\nfunction y = f(x)\n  y = x;\n@}\ndata {@\nwn = 5;\n_plots = 'F';\n@}\n");
  const std::string warnings =
      "Warning: no language finds the \"help\" after \"figure\" (line 6)\n"
      "Warning: no language finds the \"version\" after \"figure\" (line 10)\n"
      "Warning: no language finds the \"embeddedfile\" after \"endlanguage\" (line 15)\n";
  e2e::Outcome o = e2e::runTool({"--app", "--list", app.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.err, warnings);
  EXPECT_NE(o.out.find(" 2 1 2 0 5\n"), std::string::npos) << o.out;
  // --check refuses the file at the first of them.
  o = e2e::runTool({"--app", "--check", app.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, warnings + "Declaration invalid here (line 6) 'help'\n");
}

// Saved data damaged by an unclosed bracket, quote or block, followed by
// 100,000 lines, is refused with the reader's error and the application's
// value kept: an unclosed bracket once made the search for undeclared
// names scan the rest of the text again from every later line.
TEST(NvxAppData, DamagedDataIsRefusedWithItsError) {
  struct Case {
    const char* first;
    const char* repeated;
    const char* message;
  } cases[] = {
      {"on = tru\n", "(\n", "Too many nested (), [] and {}"},
      {"on = 'abc\n", "'x\n", "Unrecognized token 'x'"},
      {"if on\n", "for k = 1:2\n", "Unbounded language construct 'for'"},
  };
  for (const Case& c : cases) {
    std::string data = c.first;
    for (int i = 0; i < 100000; i++) data += c.repeated;
    std::string run = writeRunnable(
        "damaged",
        "variables on\ninit on = 1\nkeydown \"q\" disp(on)\nfigure \"F\"\ndraw plot(1:3)\n", data);
    e2e::Outcome o = e2e::runTool({"--app", "--key", "q", run.c_str()});
    EXPECT_EQ(o.exit, 1) << c.first;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.first << o.err.substr(0, 300);
  }
}

// The sample application with saved data beside it draws what it draws
// when it starts with those values.
TEST(NvxAppData, SampleApplicationReadsItsSavedData) {
  std::ifstream in(std::string(NVX_SOURCE_DIR) + "/samples/oscillator.ov", std::ios::binary);
  std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string app = writeApp("oscillator.ov", sample);
  std::string data = writeApp(
      "oscillator.ovd",
      "%OV " + fileName(app) + "\n\nwn = 5;\nzeta = [0.25 0.5];\n_plots = 'Step responses';\n");
  e2e::Outcome o = e2e::runTool({"--app", "--list", "--export", "Damping Ratios", data.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  size_t start = sample.find("  wn = 2;\n"), ratios = sample.find("  zeta = [0.1");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(ratios, std::string::npos);
  std::string changed = sample;
  changed.replace(ratios, changed.find('\n', ratios) - ratios, "  zeta = [0.25 0.5];");
  changed.replace(start, 10, "  wn = 5;\n");
  e2e::Outcome direct = e2e::runTool({"--app", "--list", "--export", "Damping Ratios",
                                      writeApp("oscillator_5.ov", changed).c_str()});
  EXPECT_EQ(direct.exit, 0) << direct.err;
  EXPECT_EQ(o.out, direct.out);
  EXPECT_NE(o.out.find("0.25"), std::string::npos) << o.out.substr(0, 200);
}

// An input handler reads the data in the application's own way: the data
// assigns the handler's arguments, the handler's function turns them into
// its outputs. The application's other variables keep their values.
TEST(NvxAppData, InputHandlerReadsTheData) {
  const std::string head = "title \"In\"\nvariables a, b, x, y\ninit [a, b, x, y] = deal(0)\n";
  const std::string tail =
      "menu \"Show\" disp({a, b, x, y})\n"
      "functions {@\nfunction [a, b] = readin(x, y)\n  a = 10 * x;\n  b = y;\n"
      "function a = seven\n  a = 7;\n"
      "function announce\n  disp('read');\n@}\n";
  const std::string call = "input [a, b] = readin(x, y)\n";
  struct Case {
    const char* name;
    std::string app, data, out;  // data: an .ovd beside the application
  } cases[] = {
      {"block", head + call + tail + "data {@\nx = 1; y = 2; a = 5;\n@}\n", "", " {10,2,0,0}\n"},
      {"ovd", head + call + tail, "x = 1;\ny = 2;\n", " {10,2,0,0}\n"},
      // y left unassigned reaches readin as '_undef', which stores [] in b.
      {"partial", head + call + tail + "data {@\nx = 4;\n@}\n", "", " {40,[],0,0}\n"},
      {"no inputs", head + "input a = seven()\n" + tail + "data {@\nx = 4;\n@}\n", "",
       " {7,0,0,0}\n"},
      {"bare name", head + "input announce\n" + tail + "data {@\nx = 4;\n@}\n", "",
       "read\n {0,0,0,0}\n"},
  };
  for (const Case& c : cases) {
    std::string run = writeRunnable("input", c.app, c.data);
    e2e::Outcome o = e2e::runTool({"--app", "--check", "--menu", "Show", run.c_str()});
    EXPECT_EQ(o.exit, 0) << c.name << "\n" << o.err;
    EXPECT_EQ(o.err, "") << c.name;
    EXPECT_EQ(o.out, c.out) << c.name;
  }
}

// An input handler is called with the data's values, which inline code
// cannot take: any other expression is refused as the file is read.
TEST(NvxAppData, InputHandlerOtherThanACallIsRefused) {
  const char* handlers[] = {"input a = 2 * a", "input a = readin(a, 2)", "input a = readin(q)",
                            "input a = a(1)"};
  for (const char* handler : handlers) {
    std::string app =
        writeApp("input_bad.ov", std::string("title \"In\"\nvariables a\n") + "init a = 1\n" +
                                     handler + "\ndata {@\na = 3;\n@}\n");
    e2e::Outcome o = e2e::runTool({"--app", app.c_str()});
    EXPECT_EQ(o.exit, 1) << handler;
    EXPECT_EQ(o.err, std::string("Bad function declaration (line 4) '") + handler + "'\n")
        << handler;
  }
}

// A vector of `count` numbers k / 10 and a string of `length` characters
// cycling through three non-ASCII ones, as saved data writes them.
std::string largeData(int count, int length) {
  std::ostringstream text;
  text << "v = [";
  for (int k = 1; k <= count; k++) {
    text << k / 10;
    if (k % 10 != 0) text << '.' << k % 10;
    text << (k < count ? " " : "");
  }
  text << "];\ns = '";
  const char* characters[] = {"\u00e9", "\u1025", "\u1f61"};  // 233, 4133, 8033
  for (int k = 0; k < length; k++) text << characters[k % 3];
  text << "';\n_plots = 'F';\n";
  return text.str();
}

// Data that needs more memory than the first block: the load grows it, in
// nvx --app and in the packed application.
void expectLargeDataLoads(int count, int length) {
  std::string app =
      writeApp("large.ov",
               "title \"Large\"\nvariables v, s\ninit [v, s] = deal(0, '')\nfigure \"F\"\n"
               "draw plot([numel(v) isequal(v, (1:numel(v)) / 10) numel(s) "
               "isequal(s, char(233 + mod(0:numel(s) - 1, 3) * 3900))])\n");
  std::string data =
      writeApp("large.ovd", "%OV " + fileName(app) + "\n\n" + largeData(count, length));
  // The list writes its numbers with five significant digits (2e+05).
  char expected[80];
  std::snprintf(expected, sizeof expected, " 4 1 2 3 4 %.5g 1 %.5g 1\n", double(count),
                double(length));
  e2e::Outcome o = e2e::runTool({"--app", "--list", data.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find(expected), std::string::npos) << o.out.substr(0, 400);
  std::string packed = e2e::tempPath("large_packed.bin");
  o = e2e::runTool({"--app", data.c_str(), "--pack", packed.c_str()});
  ASSERT_EQ(o.exit, 0) << o.err;
  o = e2e::runTool({"--restore", packed.c_str(), "--list"});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find(expected), std::string::npos) << o.out.substr(0, 400);
}

TEST(NvxAppData, LargeValuesGrowTheMemory) { expectLargeDataLoads(25000, 20000); }

TEST(NvxAppData, VeryLargeValuesGrowTheMemory) { expectLargeDataLoads(200000, 100000); }

// Embedded files are found by their name as text, non-ASCII included.
TEST(NvxAppData, EmbeddedFileNamesAreComparedAsText) {
  std::string app = writeApp(
      "embedded.ov",
      "title \"E\"\nembeddedfile \"é.txt\" {@\nhé\n@}\nembeddedfile \"e.txt\" {@\nplain\n@}\n"
      "keydown \"q\" disp(fgetl(efopen('é.txt')))\n"
      "keydown \"p\" disp(fgetl(efopen('e.txt')))\n"
      "keydown \"r\" efopen(['e' char(769) '.txt'])\n");
  e2e::Outcome o = e2e::runTool({"--app", "--key", "q", "--key", "p", app.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "hé\nplain\n");
  // The same letters composed otherwise are another name.
  o = e2e::runTool({"--app", "--key", "r", app.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("File not found"), std::string::npos) << o.err;
}

// A failing load of saved data names its own error, also after the
// application's definitions compiled its functions before their block.
TEST(NvxAppData, FailingLoadNamesItsCause) {
  std::string app = writeApp("failing.ov",
                             "title \"t\"\nvariables wn\ndefine K = 3\ninit wn = 2\n"
                             "functions {@\nfunction y = f(x)\n  y = x;\n@}\n"
                             "figure \"F\"\ndraw plot([0 wn])\n");
  struct Case {
    std::string data, err;
  } cases[] = {
      {"wn = 5;\n_plotpos = [0 0];\n", "Bad size"},
      {"wn = 5 +* ;\n", "Unrecognized token '*'"},
      {"wn = undefinedthing(3);\n", "Undefined function or variable 'undefinedthing'"},
  };
  for (const Case& c : cases) {
    std::string data = writeApp("failing.ovd", "%OV " + fileName(app) + "\n\n" + c.data);
    e2e::Outcome o = e2e::runTool({"--app", data.c_str()});
    EXPECT_EQ(o.exit, 1) << c.data;
    EXPECT_EQ(o.err.find("Library not found"), std::string::npos) << c.data << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.data << o.err;
    // Printed once.
    EXPECT_EQ(o.err.find(c.err), o.err.rfind(c.err)) << o.err;
  }
}

// An error in saved data names its line: the file's own line for a data
// block in the application, whatever the block's layout and line ends;
// the .ovd's line for saved data. The data are read by a function of the
// application's library, named as its functions are ("lib/_d_").
TEST(NvxAppData, ErrorsInDataNameTheirFileLine) {
  const std::string head = "title \"T\"\nvariables a\ninit a = 1\n";
  struct Case {
    std::string app, data, err, place;
  } cases[] = {
      {head + "\ndata\n{@\na = 2;\nb = (1 + ;\n@}\n", "", "Unrecognized token ';' (", "/_d_;8)"},
      {head + "data {@ a = 2;\n  b = [1 2\n@}\n", "", "Incomplete expression (", "/_d_;5)"},
      {head + "data\r\n{@\r\n\r\n\r\n  a = 2;\r\nc = 1 +* 2\r\n@}\r\n", "",
       "Unrecognized token '*' (", "/_d_;9)"},
      {head + "beginlanguage \"English;en\"\nendlanguage\ndata {@\n\n\na = 1 +* 2;\n@}\n", "",
       "Unrecognized token '*' (", "/_d_;9)"},
      {head, "a = 3;\nb = [1 2;\n", "Incomplete expression (", "/_d_;4)"},
  };
  for (const Case& c : cases) {
    std::string app = writeApp("dataline.ov", c.app), run = app;
    if (!c.data.empty()) run = writeApp("dataline.ovd", "%OV " + fileName(app) + "\n\n" + c.data);
    e2e::Outcome o = e2e::runTool({"--app", run.c_str()});
    EXPECT_EQ(o.exit, 1) << c.app;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.app << "\n" << o.err;
    EXPECT_NE(o.err.find(c.place), std::string::npos) << c.app << "\n" << o.err;
  }
}

// Saved data that names an application of statements only (a script): the
// script's text, read by name into the item store, becomes its script item
// a few words further down, over itself; it runs as the script does alone.
// Short and long texts, non-ASCII text among them.
TEST(NvxAppData, DataNamingAScriptRunsTheScript) {
  std::string lines;
  for (int i = 0; i < 3000; i++)
    lines += "v(" + std::to_string(i + 1) + ") = " + std::to_string(i % 7) + ";\n";
  const std::string scripts[] = {
      "x = 1:3;\nplot(x, x .^ 2);\n",
      "t = 'h\xc3\xa9\xc3\xa9 \xe2\x82\xac';\nplot(1:3, [1 numel(t) 2]);\n",
      lines + "plot(1:3, [1 sum(v) 2]);\n",
  };
  for (const std::string& script : scripts) {
    std::string app = writeApp("script.ov", script);
    e2e::Outcome alone = e2e::runTool({"--app", "--list", app.c_str()});
    ASSERT_EQ(alone.exit, 0) << alone.err;
    ASSERT_NE(alone.out, "");
    std::string data = writeApp("script.ovd", "%OV " + fileName(app) + "\n\nx = 5;\n");
    e2e::Outcome o = e2e::runTool({"--app", "--list", data.c_str()});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
    EXPECT_EQ(o.out, alone.out);
  }
}

// Function values read from saved data, as a data block or an .ovd, are the
// same as those the application's code makes: a built-in, an anonymous
// function and a function of the application, also inside a cell; each
// calls as made in code, and unlike ones stay unlike.
TEST(NvxAppData, FunctionValuesAreTheSameAsMadeInCode) {
  const std::string head =
      "title \"Refs\"\nvariables a b c d\ninit a = 0\n"
      "keydown \"q\" disp([same(a, @sin), isequal(a, @sin), same(b, @(x) x + 1), "
      "isequal(b, @(x) x + 1), same(c, @twice), isequal(c, @twice), isequal(d, {@twice, 2}), "
      "same(a, @cos), same(c, @sin), isequal(a, 'sin')]), disp([a(0), b(1), c(3), d{1}(4)])\n"
      "functions {@\nfunction y = twice(x)\n  y = 2 * x;\n@}\n"
      "figure \"F\"\ndraw plot([0 1])\n";
  const std::string values =
      "a = @sin;\nb = @(x) x + 1;\nc = @twice;\nd = {@twice, 2};\n"
      "_plots = 'F';\n";
  struct Case {
    const char* name;
    std::string app, data;
  } cases[] = {
      {"block", head + "data {@\n" + values + "@}\n", ""},
      {"ovd", head, values},
  };
  for (const Case& c : cases) {
    std::string run = writeRunnable("refs", c.app, c.data);
    e2e::Outcome o = e2e::runTool({"--app", "--key", "q", run.c_str()});
    EXPECT_EQ(o.exit, 0) << c.name << "\n" << o.err;
    EXPECT_EQ(o.out, " T T T T T T T F F F\n         0         2         6         8\n") << c.name;
  }
}

}  // namespace e2e_app_data_test

namespace e2e_app_data_sandbox_test {

using e2e_app_data_test::fileName;
using e2e_app_data_test::writeApp;

const char app[] =
    "title \"t\"\nvariables n m\ninit [n, m] = deal(1, 2)\nkeydown \"q\" disp([n m])\n"
    "figure \"F\"\ndraw plot([n m])\n";

// A layout value the layout built-ins refuse names itself and its line.
TEST(NvxAppData, ADamagedLayoutValueNamesItselfAndItsLine) {
  const std::string path = writeApp("layout.ov", app);
  struct Case {
    std::string data, err;
  } cases[] = {
      {"n = 5;\n_plots = 99;\n", "_plots in the saved data (line 4)"},
      {"n = 5; _plotprops = 'x';\n", "_plotprops in the saved data (line 3)"},
      {"_winsize = [1 2 3 4 5];\n", "_winsize in the saved data (line 3)"},
      // The props and the views go to one built-in: the one refused is named.
      {"n = 5;\n_plot3d = [NaN Inf];\n", "Bad size: _plot3d in the saved data (line 4)"},
      {"_plotprops = [];\n\n_plot3d = 'x';\n", ": _plot3d in the saved data (line 5)"},
      {"_plot3d = [1 2];\n_plotprops = [1 2];\n",
       "Bad size: _plotprops in the saved data (line 4)"},
  };
  for (const Case& c : cases) {
    const std::string data = writeApp("layout.ovd", "%OV " + fileName(path) + "\n\n" + c.data);
    e2e::Outcome o = e2e::runTool({"--app", data.c_str()});
    EXPECT_EQ(o.exit, 1) << c.data;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.data << "\n" << o.err;
  }
}

// Saved data read from a file only computes values: each route out of the
// sandbox is refused, the values assigned before it load, the rest is left
// out with a warning at its line, and nothing is written. A function made
// by the data stays sandboxed when the application calls it later.
TEST(NvxAppData, SavedDataFromAFileTouchesNothingOutside) {
  const std::string path = writeApp("routes.ov",
                                    "title \"t\"\nvariables n m w\ninit [n, m, w] = deal(1, 2, 0)\n"
                                    "keydown \"q\" disp([n m])\nkeydown \"w\" disp(feval(w, "
                                    "'HOME'))\nfigure \"F\"\ndraw plot([n m])\n");
  const std::string target = e2e::tempPath("routes_target");
  const std::string t = "'" + target + "'";
  const std::string routes[] = {
      "fd = fopen(" + t + ", 'w'); fclose(fd);",
      "fclose(fopen(" + t + ", 'a'));",
      "dialog('Allow?');",
      "setenv('NVX_ROUTE', '1');",
      "x = getenv('HOME');",
      "eval('fclose(fopen(''" + target + "'', ''w''));');",
      "feval(@fopen, " + t + ", 'w');",
      "sandboxtrust('sin');",
  };
  for (const std::string& route : routes) {
    std::remove(target.c_str());
    const std::string data = writeApp(
        "routes.ovd", "%OV " + fileName(path) + "\n\nn = 5;\nm = 7; " + route + "\nn = 9;\n");
    e2e::Outcome o = e2e::runTool({"--app", "--key", "q", data.c_str()});
    EXPECT_EQ(o.exit, 0) << route << "\n" << o.err;
    EXPECT_EQ(o.out, "         5         7\n") << route;
    // The refusal is told once, at its line, and the warning after it.
    const size_t told = o.err.find("Security violation");
    EXPECT_NE(told, std::string::npos) << route << "\n" << o.err;
    EXPECT_EQ(o.err.find("Security violation", told + 1), std::string::npos) << route << o.err;
    EXPECT_NE(o.err.find("line 4"), std::string::npos) << route << "\n" << o.err;
    EXPECT_NE(o.err.find("Warning: saved data may only compute values; it is read up to line 4, "
                         "whose statement was refused\n"),
              std::string::npos)
        << route << "\n"
        << o.err;
    FILE* made = std::fopen(target.c_str(), "rb");
    EXPECT_EQ(made, nullptr) << route;
    if (made != nullptr) std::fclose(made);
  }
  // Functions the data stores load, and run sandboxed when the application
  // calls them; a harmless one runs as before.
  struct Stored {
    std::string data;
    int exit;
    const char* out;
  } stored[] = {
      {"w = @(x) fclose(fopen(" + t + ", 'w'));", 1, "         5         7\n"},
      {"w = @(x) feval(@fopen, " + t + ", 'w');", 1, "         5         7\n"},
      {"f = @fopen; w = @(x) f(" + t + ", 'w');", 1, "         5         7\n"},
      {"w = @(x) eval('fopen(''" + target + "'', ''w'')');", 1, "         5         7\n"},
      {"w = @getenv;", 1, "         5         7\n"},
      {"w = @(x) x;", 0, "         5         7\nHOME\n"},
  };
  for (const Stored& s : stored) {
    std::remove(target.c_str());
    const std::string data =
        writeApp("routes.ovd", "%OV " + fileName(path) + "\n\nn = 5;\nm = 7;\n" + s.data + "\n");
    e2e::Outcome o = e2e::runTool({"--app", "--key", "q", "--key", "w", data.c_str()});
    EXPECT_EQ(o.exit, s.exit) << s.data << "\n" << o.err;
    EXPECT_EQ(o.out, s.out) << s.data;
    EXPECT_EQ(o.err.find("Security violation") != std::string::npos, s.exit == 1) << s.data << "\n"
                                                                                  << o.err;
    FILE* made = std::fopen(target.c_str(), "rb");
    EXPECT_EQ(made, nullptr) << s.data;
    if (made != nullptr) std::fclose(made);
  }
}

// The application that saved data names is never saved data: the file
// itself, another saved-data file (with or without a byte-order mark), or
// the first of a chain of them is refused at the %OV line before anything
// runs; so is a file that is not there. Each named file's lines would
// create the target with the user's rights.
TEST(NvxAppData, SavedDataNamingSavedDataRunsNothing) {
  const std::string target = e2e::tempPath("named_data_target");
  const std::string make = "fclose(fopen('" + target + "', 'w'));\n";
  // The name of a file of the test's temporary folder.
  auto named = [](const char* stem) { return fileName(e2e::tempPath(stem)); };
  writeApp("named_data_app.ov", app);
  writeApp("named_data_last.ovd", "%OV " + named("named_data_app.ov") + "\n\nn = 5;\n" + make);
  writeApp("named_data_middle.ovd", "%OV " + named("named_data_last.ovd") + "\n\n" + make);
  writeApp("named_data_bom.ovd", "\xEF\xBB\xBF%OV " + named("named_data_app.ov") + "\n\n" + make);
  struct Case {
    const char* file;
    std::string names;
  } cases[] = {
      {"named_data_self.ovd", named("named_data_self.ovd")},
      {"named_data_other.ovd", named("named_data_last.ovd")},
      {"named_data_chain.ovd", named("named_data_middle.ovd")},
      {"named_data_marked.ovd", named("named_data_bom.ovd")},
  };
  for (const Case& c : cases) {
    std::remove(target.c_str());
    const std::string path = writeApp(c.file, "%OV " + c.names + "\n\nn = 2;\n" + make);
    e2e::Outcome o = e2e::runTool({"--app", "--key", "q", path.c_str()});
    EXPECT_EQ(o.exit, 1) << c.file << "\n" << o.err;
    EXPECT_EQ(o.out, "") << c.file;
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err),
              "Saved data names saved data as its application (line 1) '" + c.names + "'\n")
        << c.file;
    FILE* made = std::fopen(target.c_str(), "rb");
    EXPECT_EQ(made, nullptr) << c.file;
    if (made != nullptr) std::fclose(made);
  }
  const std::string missing = writeApp("named_data_missing.ovd", "%OV no_such_app.ov\n\nn = 2;\n");
  e2e::Outcome o = e2e::runTool({"--app", "--key", "q", missing.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("not found 'no_such_app.ov'"), std::string::npos) << o.err;
  // The last file of the chain is saved data of the application: it loads,
  // its refused statement is told and nothing is created.
  std::remove(target.c_str());
  o = e2e::runTool({"--app", "--key", "q", e2e::tempPath("named_data_last.ovd").c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "         5         2\n");
  EXPECT_NE(o.err.find("Security violation"), std::string::npos) << o.err;
  FILE* made = std::fopen(target.c_str(), "rb");
  EXPECT_EQ(made, nullptr);
  if (made != nullptr) std::fclose(made);
}

}  // namespace e2e_app_data_sandbox_test
