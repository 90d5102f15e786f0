// End-to-end: events applied by nvx --app after the first drawing (keys,
// menu entries, exports, imports), then --list.
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_app_events_test {

// Writes small applications to temporary files, passes them to nvx with a list of events, and
// checks the exit code, the printed text or the plotted numbers. Because draw plots n, the end of
// the plot record shows what the events did to the state: plotTail cuts it out of the listing and
// expectPlotTail compares it. This application gives each kind of event its own effect on n, so a
// wrong or missing step shows as a different number.
const char counterApp[] =
    "variables n\n"
    "init n = 1\n"
    "keydown \"a\" n = n + 1\n"
    "menu \"Double\" n = 2 * n\n"
    "import \"Any\" n = numel(_xdata)\n"
    "export \"Out\" _xdata = [1 2; 3 4.5]\n"
    "figure \"F\"\n"
    "draw plot(n)\n";

std::string appPath() {
  std::string path = e2e::tempPath("events.ov");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before its path is handed to a run. Binary mode keeps the newlines as written.
  std::ofstream(path, std::ios::binary) << counterApp;
  return path;
}

// The end of the plot record's line in the listed display list.
std::string plotTail(const std::string& list) {
  // The leading newline ties the match to the start of a line, so the same digits inside another
  // record do not count. The first such record is taken.
  size_t at = list.find("\n1 -1 1 ");
  if (at == std::string::npos) return "no plot record";
  size_t end = list.find('\n', at + 1);
  std::string line = list.substr(at + 1, end - at - 1);
  // Keeps at most the last ten characters, which bounds the length of a tail that can be compared
  // with a plot record. A point with x = 1 and y = 2 ends in " 1 1 2": the count, the x values,
  // then the y values.
  return line.substr(line.size() >= 10 ? line.size() - 10 : 0);
}

// Runs the application with the events and --list; the plot record must
// end with `tail`.
void expectPlotTail(const std::string& path, const std::vector<const char*>& events,
                    const std::string& tail) {
  std::vector<const char*> args = {"--app"};
  args.insert(args.end(), events.begin(), events.end());
  args.push_back("--list");
  // Only pointers are stored, so the path and the event strings must outlive the run.
  args.push_back(path.c_str());
  e2e::Outcome o = e2e::runTool(args);
  EXPECT_EQ(o.exit, 0) << o.err;
  std::string found = plotTail(o.out);
  std::string shown;
  // Joins the events for the failure message, since the cases of a table share one assertion.
  for (const char* e : events) shown += std::string(e) + " ";
  EXPECT_EQ(found.substr(found.size() - tail.size()), tail) << shown << "\n" << o.out;
}

TEST(NvxAppEvents, KeysMenusAndImportsChangeTheFigure) {
  std::string path = appPath();
  struct Case {
    std::vector<const char*> events;
    std::string tail;
  } cases[] = {
      {{}, " 1 1 1"},
      {{"--key", "a"}, " 1 1 2"},
      {{"--key", "a", "--key", "z"}, " 1 1 1"},                // undo
      {{"--key", "a", "--key", "z", "--key", "Z"}, " 1 1 2"},  // redo
      {{"--key", "q"}, " 1 1 1"},                              // a key nobody takes is ignored
      {{"--key", "up"}, " 1 1 1"},
      {{"--menu", "Double", "--menu", "Double"}, " 1 1 4"},
      {{"--import", "Any", "hello"}, " 1 1 5"},
      {{"--import", "Any", "hello", "--key", "z"}, " 1 1 1"},
  };
  // Each case is a new run that starts from n = 1. Two Double entries give 1, 2, 4, and importing
  // "hello" sets n to its five characters.
  for (const Case& c : cases) expectPlotTail(path, c.events, c.tail);
}

TEST(NvxAppEvents, ShortcutsChooseFiguresAndGrids) {
  std::string path = e2e::tempPath("shortcuts.ov");
  std::ofstream(path, std::ios::binary)
      << "variables n\ninit n = 1\nfigure \"F\"\ndraw plot(n)\nfigure \"G\"\ndraw plot([n 7])\n";
  // The second figure plots two points, so its record ends with x values 1 2 and y values 1 7. The
  // brace in "} 1 1 1" closes the attributes and so pins the count to a single point. Undo also
  // takes back a change of figure or a removed plot.
  struct Case {
    std::vector<const char*> events;
    std::string tail;
  } cases[] = {
      {{"--key", "+"}, " 1 2 1 7"},               // the next figure
      {{"--key", "+", "--key", "+"}, "} 1 1 1"},  // wraps around
      {{"--key", "-"}, " 1 2 1 7"},               // the previous one is the last
      {{"--key", "+", "--key", "z"}, "} 1 1 1"},
      {{"--key", "\b"}, "no plot record"},  // no plot shown
      {{"--key", "\b", "--key", "z"}, "} 1 1 1"},
  };
  for (const Case& c : cases) expectPlotTail(path, c.events, c.tail);
}

// The shortcuts reach every declared figure, however many there are.
TEST(NvxAppEvents, ShortcutsReachFiguresPastAnyCount) {
  std::string text = "variables n\ninit n = 1\n";
  // Figure i plots the value i, so the number at the end of the record tells which figure is
  // shown.
  for (int i = 1; i <= 300; i++) {
    text += "figure \"F" + std::to_string(i) + "\"\ndraw plot(" + std::to_string(i) + ")\n";
  }
  std::string path = e2e::tempPath("many_figures.ov");
  std::ofstream(path, std::ios::binary) << text;
  expectPlotTail(path, {"--key", "-"}, " 1 1 300");  // from the first to the last
  expectPlotTail(path, {"--key", "-", "--key", "-"}, " 1 1 299");
  expectPlotTail(path, {"--key", "-", "--key", "+"}, " 1 1 1");  // wraps around
}

TEST(NvxAppEvents, ExportPrintsTheExchangeText) {
  std::string path = appPath();
  e2e::Outcome o = e2e::runTool({"--app", "--export", "Out", path.c_str()});
  EXPECT_EQ(o.exit, 0) << o.err;
  // Tabs separate the columns and newlines the rows. Without --list the exported text is the whole
  // output.
  EXPECT_EQ(o.out, "1\t2\n3\t4.5\n");
}

TEST(NvxAppEvents, FailuresAndWrongCommandLines) {
  std::string path = appPath();
  e2e::Outcome o = e2e::runTool({"--app", "--menu", "Nope", path.c_str()});
  // A well-formed command line that names an entry the application lacks exits with 1; a malformed
  // command line exits with 2.
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "nvx: the menu entry \"Nope\" does not exist\n");
  o = e2e::runTool({"--app", "--import", "Typed", "x", path.c_str()});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "nvx: the import entry \"Typed\" does not exist\n");
  EXPECT_EQ(e2e::runTool({"--key", "a", "-e", "1"}).exit, 2);  // events need --app
  // A key is one character or a known name such as "up"; "ab" is neither.
  EXPECT_EQ(e2e::runTool({"--app", "--key", "ab", path.c_str()}).exit, 2);
  // An import takes two arguments, the entry and its data, and here the data is absent.
  EXPECT_EQ(e2e::runTool({"--app", path.c_str(), "--import", "Any"}).exit, 2);
}

// Entries run only when their _enable holds, as a window offers them: the
// sample's import takes only data typed "zeta", and its menu doubles the
// frequency only up to 8.
TEST(NvxAppEvents, DisabledEntriesAreRefused) {
  std::string sample = std::string(NVX_SOURCE_DIR) + "/samples/oscillator.ov";
  const char* app = sample.c_str();
  e2e::Outcome o = e2e::runTool({"--app", app, "--import", "Damping Ratios", "[0.5 0.9]"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "nvx: the import entry \"Damping Ratios\" is disabled\n");
  // The first line of the data gives its type, which the condition needs. The export in the same
  // run then prints what the import stored, with commas between the columns.
  o = e2e::runTool({"--app", app, "--import", "Damping Ratios", "%OV xdata \"zeta\"\n[0.5 0.9]",
                    "--export", "Damping Ratios"});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "%OV xdata \"zeta\"\n[0.5,0.9]\n");
  o = e2e::runTool({"--app", app, "--menu", "Faster", "--menu", "Faster"});
  EXPECT_EQ(o.exit, 0) << o.err;
  // The condition is tested again before each event against the state the earlier ones left, so
  // the third step is refused after two succeed.
  o = e2e::runTool({"--app", app, "--menu", "Faster", "--menu", "Faster", "--menu", "Faster"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "nvx: the menu entry \"Faster\" is disabled\n");

  // However many entries come before it.
  std::string many = e2e::tempPath("many.ov");
  std::string text = "variables n\ninit n = 1\nfigure \"F\"\ndraw plot(n)\n";
  // These 66 disabled entries put "On" in 67th place, so both refusing and running are checked far
  // down the list.
  for (int k = 1; k <= 66; k++)
    text += "menu \"E" + std::to_string(k) + "\" _enable(false) n = " + std::to_string(k) + "\n";
  text += "menu \"On\" _enable(n < 3) n = 2 * n\n";
  std::ofstream(many, std::ios::binary) << text;
  for (const char* entry : {"E1", "E64", "E65", "E66"}) {
    o = e2e::runTool({"--app", many.c_str(), "--menu", entry});
    EXPECT_EQ(o.exit, 1) << entry;
    EXPECT_EQ(o.err, std::string("nvx: the menu entry \"") + entry + "\" is disabled\n");
  }
  // n goes 1, 2, 4: the condition n < 3 holds before both steps, but not before the third one
  // tried below.
  expectPlotTail(many, {"--menu", "On", "--menu", "On"}, " 1 1 4");
  o = e2e::runTool({"--app", many.c_str(), "--menu", "On", "--menu", "On", "--menu", "On"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "nvx: the menu entry \"On\" is disabled\n");
}

// Options, events and the file in any order give the same run; --help
// lists every option.
TEST(NvxAppEvents, OptionsAndEventsInAnyOrder) {
  std::string path = appPath();
  const char* file = path.c_str();
  std::vector<std::vector<const char*>> orders = {
      {"--app", file, "--key", "a", "--menu", "Double", "--list"},
      {"--app", "--key", "a", "--menu", "Double", "--list", file},
      {"--list", "--key", "a", file, "--app", "--menu", "Double"},
      {"--key", "a", "--menu", "Double", "--list", "--app", "--", file},
  };
  // The key comes before the menu entry in each order, giving (1 + 1) * 2 = 4; only the places of
  // the options and the file differ.
  e2e::Outcome first = e2e::runTool(orders[0]);
  EXPECT_EQ(first.exit, 0) << first.err;
  auto endsWith = [](const std::string& text, const std::string& tail) {
    // The length test must come first, as the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(plotTail(first.out), " 1 1 4")) << first.out;
  for (const auto& args : orders) {
    e2e::Outcome o = e2e::runTool(args);
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, first.out);
  }
  // The events' own order counts: doubled, then the key.
  e2e::Outcome swapped = e2e::runTool({"--app", "--menu", "Double", file, "--key", "a", "--list"});
  // Doubling first gives 2 * 1 + 1 = 3, where the other order gives 4.
  EXPECT_TRUE(endsWith(plotTail(swapped.out), " 1 1 3")) << swapped.out;

  e2e::Outcome help = e2e::runTool({"--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* option : {"--version", "--list", "--no-lapack", "--app", "--check", "--restore",
                             "--pack", "-L", "-e", "--key", "--menu", "--export", "--import"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
  EXPECT_EQ(e2e::runTool({"--app", file, "--unknown"}).exit, 2);
  // A second file is a command line error, even when it repeats the first.
  EXPECT_EQ(e2e::runTool({"--app", file, file}).exit, 2);
}

}  // namespace e2e_app_events_test
