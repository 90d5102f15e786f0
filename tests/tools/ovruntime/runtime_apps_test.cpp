// Applications written as their authors write them, played through the
// runtime's OV_EVENTS: a watch handler writes the state after every action,
// undo and redo on standard output, and the tests read that record. Points
// are view pixels of the default window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/ovruntime/runtime_test_files.h"
#include "tools/ovpack/ovpack_command.h"

namespace runtime_apps_test {

using namespace runtime_test_files;

std::string folder() {
  static const std::string f = [] {
    std::string path = testing::TempDir() + "ovapps_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(path);
    return path;
  }();
  return f;
}

// The packed programs are copies of the runtime: they go when the tests end.
class RemoveFolder : public testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  }
};
const testing::Environment* const removeFolder =
    testing::AddGlobalTestEnvironment(new RemoveFolder);

// The application (source text) packed onto a copy of the runtime.
std::string pack(const std::string& name, const std::string& source) {
  std::string app = folder() + name + ".ov", out = folder() + name;
  writeFile(app, source);
  const char* argv[] = {"ovpack", OVRUNTIME_PATH, app.c_str(), out.c_str()};
  std::string err;
  EXPECT_EQ(runOvpackCommand(4, argv, &collect, &err), 0) << err;
  return out;
}

struct Played {
  int status = -1;
  std::vector<std::string> out;  // lines of standard output
  std::string err;               // the runtime's lines, the platform's left out
  std::string statusBar;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Plays the events off screen in a fresh preferences folder.
Played play(const std::string& program, const std::string& events) {
  static int runs = 0;
  std::string base = folder() + "run" + std::to_string(++runs);
  std::filesystem::create_directories(base + ".config");
  writeFile(base + ".events", events);
  std::string command = "ASAN_OPTIONS=detect_leaks=0 XDG_CONFIG_HOME='" + base +
                        ".config' QT_QPA_PLATFORM=offscreen OV_EVENTS='" + base +
                        ".events' OV_SNAPSHOT='" + base + ".png' OV_STATUS='" + base +
                        ".status' '" + program + "' >'" + base + ".out' 2>'" + base + ".err'";
  Played p;
  int raw = std::system(command.c_str());
  p.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  p.out = lines(readFile(base + ".out"));
  for (const std::string& line : lines(readFile(base + ".err")))
    if (line.rfind("QSt", 0) != 0 && line.rfind("qt.", 0) != 0 &&
        line.rfind("This plugin does", 0) != 0)
      p.err += line + "\n";
  p.statusBar = readFile(base + ".status");
  return p;
}

std::string repeated(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += line + "\n";
  return text;
}

// A slider for k whose drag handler reads a non-dumpable make output (its
// make pass stores it one level back), a big non-dumpable value, and a menu
// for m. Undo and redo bring back k and m exactly; the non-dumpable values
// follow k.
const char nondumpableApp[] = R"(variables k, m
variables _nondumpable big, cache
define Gain = _auto
init k = 2
init m = 1
init big = (1:20000) / 7
make cache = k * big
watch {k, m} show(k, m, big, cache)
figure "G"
draw slider('k', k, [0 10], id = Gain)
mousedrag Gain k = dragged(_x1, cache)
menu "More" m = m + 1
functions
{@
function k = dragged(x, cache)
  k = x;
endfunction
function show(k, m, big, cache)
  fprintf('k=%.12g m=%g big=%.9g cache=%d\n', k, m, sum(big), isequal(cache, k * big));
endfunction
@}
)";

TEST(RuntimeApps, NondumpableVariablesKeepTheOthersUndoAndTheirDrags) {
  std::string program = pack("nondump", nondumpableApp);
  // Two drags, a menu entry, three undos and three redos.
  Played p = play(program,
                  "press 492 264\nmove 550 264\nmove 600 264\nrelease 600 264\n"
                  "press 600 264\nmove 650 264\nrelease 650 264\ncommand 11200\n" +
                      repeated("command 57643", 3) + repeated("command 57644", 3));
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  ASSERT_EQ(p.out.size(), 9u) << readFile(folder() + "run1.out");
  const std::string& dragged = p.out[0];
  const std::string& draggedAgain = p.out[1];
  const std::string& more = p.out[2];
  EXPECT_EQ(dragged.rfind("k=", 0), 0u);
  EXPECT_EQ(dragged.find("k=2 "), std::string::npos) << dragged;
  EXPECT_NE(draggedAgain, dragged);
  // sum((1:20000) / 7) and cache = k * big at every step.
  const std::string others = " big=28572857.142857142 cache=1";
  EXPECT_EQ(dragged.substr(dragged.find(" m=")), " m=1" + others);
  EXPECT_EQ(more, draggedAgain.substr(0, draggedAgain.find(" m=")) + " m=2" + others);
  const std::string start = "k=2 m=1" + others;
  std::vector<std::string> expected{dragged, draggedAgain, more,         draggedAgain, dragged,
                                    start,   dragged,      draggedAgain, more};
  EXPECT_EQ(p.out, expected);
  EXPECT_EQ(p.statusBar, "");
}

// Every typing mistake is refused with the message in the status bar and
// the value kept; whole numbers with blanks around them are taken exactly.
TEST(RuntimeApps, NumberFieldsRefuseTypingMistakes) {
  std::string program = pack("field", R"(variables v
define F = _auto
init v = 1.5
watch {v} fprintf('v=%.9g\n', v)
figure "F"
draw textfield('v', '%.17g', v, id = F)
mousedrag F v = _x1
)");
  const char* const refused[] = {"2.5.7", "1-2", ".", "1e", "--1", "1e400", "0x10", "2,5"};
  const char* const taken[] = {" 3 ", "-0.25", "1e-3", "123.456"};
  std::string events;
  auto typeInto = [&](const char* text) {
    events += "press 600 264\ntype " + std::string(text) + "\nkey enter\n";
  };
  for (const char* text : refused) typeInto(text);
  for (const char* text : taken) typeInto(text);
  typeInto("2.5.7");  // the last message stays in the status bar
  events += "command 57643\n";
  Played p = play(program, events);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  std::vector<std::string> expected{"v=3", "v=-0.25", "v=1e-3", "v=123.456", "v=1e-3"};
  EXPECT_EQ(p.out, expected);
  EXPECT_EQ(p.statusBar, "Not a number: \"2.5.7\" (the field keeps its value)");
}

// Texts of 1 to 40 characters typed into a field: decimal, exponent,
// negative and too long. Each commit gives exactly the number typed or a
// refusal; a text cut at the field's 14 characters is never taken.
TEST(RuntimeApps, NumberFieldsNeverCommitACutText) {
  std::string program = pack("fieldlong", R"(variables v
define F = _auto
init v = 1.5
watch {v} fprintf('v=%.17g\n', v)
figure "F"
draw textfield('v', '%g', v, id = F)
mousedrag F v = _x1
)");
  const std::string digits = "1234567890123456789012345678901234567890", zeros(40, '0');
  std::vector<std::string> texts;
  for (int length = 1; length <= 40; length++) {
    texts.push_back(digits.substr(0, size_t(length)));
    if (length >= 2) texts.push_back(("0." + digits).substr(0, size_t(length)));
    if (length >= 5) texts.push_back(("2.5" + zeros).substr(0, size_t(length - 4)) + "e-03");
    if (length >= 2) texts.push_back(("-1.23456789" + zeros).substr(0, size_t(length)));
  }
  std::string events;
  std::vector<double> taken;
  for (const std::string& text : texts) {
    events += "press 600 264\ntype " + text + "\nkey enter\n";
    if (text.size() <= 14) taken.push_back(std::strtod(text.c_str(), nullptr));
  }
  Played p = play(program, events);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  ASSERT_EQ(p.out.size(), taken.size()) << p.statusBar;
  for (size_t i = 0; i < taken.size(); i++) {
    ASSERT_EQ(p.out[i].rfind("v=", 0), 0u) << p.out[i];
    EXPECT_EQ(std::strtod(p.out[i].c_str() + 2, nullptr), taken[i]) << p.out[i];
  }
  EXPECT_EQ(p.statusBar, "Not a number: \"-1.23456789000...\" (the field keeps its value)");
}

// A press into a field and Enter without typing change nothing, whatever
// the field shows of the value, and take no undo step: the one undo after
// them takes back the typed 3.
TEST(RuntimeApps, FieldCommittedWithoutTypingChangesNothing) {
  std::string program = pack("fielduntouched", R"(variables v
define F = _auto
init v = 25.22352822447653
watch {v} fprintf('v=%.15g\n', v)
figure "F"
draw textfield('v', '%g', v, id = F)
mousedrag F v = _x1
)");
  Played p = play(program,
                  "press 600 264\ntype 3\nkey enter\n"
                  "press 600 264\nkey enter\npress 600 264\nkey left\nkey enter\n"
                  "command 57643\npress 600 264\nkey enter\ncommand 57644\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  std::vector<std::string> expected{"v=3", "v=25.223528224476532", "v=3"};
  EXPECT_EQ(p.out, expected);
}

// Wheel notches are an undo step of their own that keeps the level before
// them; the watch handler runs after each notch. Undo, undo and redo bring
// back every value in order.
TEST(RuntimeApps, WheelChangesAreUndoStepsOfTheirOwn) {
  std::string program = pack("wheel", R"(variables a
init a = 0.9
watch {a} fprintf('a=%.17g\n', a)
figure "W"
draw drawIt(a)
mousescroll a = a + 0.01 * _dy
mousedrag a = _y1
functions
{@
function drawIt(a)
  scale([0 1 0 2]);
  plot([0 1], [a a]);
endfunction
@}
)");
  Played p = play(program,
                  "wheel 600 300 120\nwheel 600 300 120\n"
                  "press 600 300\nmove 600 250\nmove 600 200\nrelease 600 200\n"
                  "command 57643\ncommand 57643\ncommand 57644\ncommand 57644\n"
                  "command 57643\ncommand 57643\nwheel 600 300 -120\ncommand 57643\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  ASSERT_EQ(p.out.size(), 11u) << readFile(folder() + "run1.out");
  const std::string start = "a=0.90000000000000002";
  const std::string& once = p.out[0];
  const std::string& twice = p.out[1];
  const std::string& dragged = p.out[2];
  EXPECT_EQ(once, "a=0.89000000000000001");
  EXPECT_EQ(twice, "a=0.88");
  EXPECT_NE(dragged, twice);
  std::vector<std::string> expected{once,  twice,   dragged, twice, start,
                                    twice, dragged, twice,   start, "a=0.91000000000000003",
                                    start};
  EXPECT_EQ(p.out, expected);
}

// Two number fields and a popup menu, one under the other; view pixels of
// the rows: c 249, m 264, the menu 279.
const char fieldsApp[] = R"(variables c, m, p
define C = _auto
define M = _auto
define Pop = _auto
init c = 1
init m = 1
init p = 1
watch {c, m, p} fprintf('c=%g m=%g p=%g\n', c, m, p)
figure "F"
draw drawIt(c, m, p)
mousedrag C c = _x1
mousedrag M m = _x1
mousedrag Pop p = _x1
functions
{@
function drawIt(c, m, p)
  textfield('c', '%g', c, id = C);
  textfield('m', '%g', m, id = M);
  popupmenu('p', {'one', 'two', 'three'}, p, '', Pop);
endfunction
@}
)";

// A press from one field into another: the first commits (its handler
// redraws the figure) and the second takes what is typed next, also after
// a refused text; a later commit that succeeds takes the refusal off the
// status bar. Undo takes the commits back one by one.
TEST(RuntimeApps, TypingGoesIntoTheFieldPressedAfterACommit) {
  std::string program = pack("fieldtofield", fieldsApp);
  const std::string c = "press 600 249\n", m = "press 600 264\n";
  struct Case {
    std::string events;
    std::vector<std::string> out;
    std::string statusBar;
  } cases[] = {
      {c + "type 7\n" + m + "type 3\nkey enter\n", {"c=7 m=1 p=1", "c=7 m=3 p=1"}, ""},
      {c + "type 7\n" + m + "type 3\n" + c + "type 0.5\n" + m + "type -2\nkey enter\n" +
           "command 57643\ncommand 57643\n",
       {"c=7 m=1 p=1", "c=7 m=3 p=1", "c=0.5 m=3 p=1", "c=0.5 m=-2 p=1", "c=0.5 m=3 p=1",
        "c=7 m=3 p=1"},
       ""},
      // The refusal is told, then the commit of m takes it off.
      {c + "type 7x\n" + m + "type 3\nkey enter\n", {"c=1 m=3 p=1"}, ""},
      {c + "type 2.5.7\nkey enter\n" + m + "type 4\nkey enter\n", {"c=1 m=4 p=1"}, ""},
      {c + "type 4\nkey enter\n" + m + "type 2.5.7\nkey enter\n",
       {"c=4 m=1 p=1"},
       "Not a number: \"2.5.7\" (the field keeps its value)"},
  };
  for (const Case& k : cases) {
    Played p = play(program, k.events);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err, "") << k.events;
    EXPECT_EQ(p.out, k.out) << k.events;
    EXPECT_EQ(p.statusBar, k.statusBar) << k.events;
  }
}

// A click on the popup menu that keeps its entry changes nothing and takes
// no undo step: the undo after it takes back the commit before it. A click
// that picks another entry is a step.
TEST(RuntimeApps, PopupClickThatKeepsTheEntryTakesNoUndoStep) {
  std::string program = pack("popupundo", fieldsApp);
  Played p = play(program,
                  "press 600 249\ntype 7\nkey enter\npress 430 279\nrelease 430 279\n"
                  "command 57643\ncommand 57644\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  std::vector<std::string> expected{"c=7 m=1 p=1", "c=7 m=1 p=1", "c=1 m=1 p=1", "c=7 m=1 p=1"};
  EXPECT_EQ(p.out, expected);
}

// The wheel handler of element P runs only with P under the notch: after P
// was dragged away, a notch where it was and one over empty space change
// nothing; notches on P's points where they are now double c.
TEST(RuntimeApps, WheelRunsTheHandlerOfTheElementUnderThePointer) {
  std::string program = pack("wheelelement", R"(variables c, x
define P = 1
init c = 1
init x = 2
watch {c, x} fprintf('c=%g x=%.3f\n', c, x)
figure "W"
draw drawIt(x)
mousescroll P c = c * 2
mousedragcont P x = _x1
functions
{@
function drawIt(x)
  scale([0 10 0 10]);
  plot([0 x], [0 5], 'o', id = P);
endfunction
@}
)");
  Played p = play(program,
                  "wheel 600 100 -120\nwheel 196 265 -120\n"
                  "press 196 265\nmove 350 265\nmove 488 265\nrelease 488 265\n"
                  "wheel 196 265 -120\nwheel 600 100 -120\nwheel 488 265 -120\nwheel 50 494 120\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  ASSERT_EQ(p.out.size(), 4u) << readFile(folder() + "run1.out");
  EXPECT_EQ(p.out[0], "c=2 x=2.000");
  // The drag moved P to about x = 6.
  ASSERT_EQ(p.out[1].rfind("c=2 x=5.9", 0), 0u) << p.out[1];
  const std::string x = p.out[1].substr(4);
  EXPECT_EQ(p.out[2], "c=4 " + x);
  EXPECT_EQ(p.out[3], "c=8 " + x);
}

// A click on an element that has only a mousedown handler is a user action:
// the watch handler runs after it, and Undo takes it back.
TEST(RuntimeApps, WatchHandlersRunAfterAMousedownOnlyClick) {
  std::string program =
      pack("points", readFile(std::string(NVX_SOURCE_DIR) + "/samples/points.ov"));
  Played p = play(program,
                  "press 500 300\nrelease 500 300\npress 600 200\nrelease 600 200\n"
                  "command 57643\ncommand 57644\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  std::vector<std::string> expected{"         1", "         2", "         1", "         2"};
  EXPECT_EQ(p.out, expected);
}

// The first application example after `heading` in the language reference.
std::string referenceExample(const std::string& heading) {
  std::string doc = readFile(std::string(NVX_SOURCE_DIR) + "/docs/application-language.md");
  size_t at = doc.find("\n" + heading + "\n");
  EXPECT_NE(at, std::string::npos) << heading;
  at = doc.find("```ov\n", at);
  EXPECT_NE(at, std::string::npos) << heading;
  if (at == std::string::npos) return "";
  at += 6;
  return doc.substr(at, doc.find("```\n", at) - at);
}

// The reference's table of what each mouse handler sees, through its own
// example: a drag of the line (at y = 0.5, view pixel 265) in each
// subplot, then Undo of both gestures and Redo.
TEST(RuntimeApps, MouseHandlersSeeWhatTheReferenceSays) {
  std::string program = pack("seen", referenceExample("## What each mouse handler sees"));
  Played p = play(program,
                  "press 200 265\nmove 200 245\nmove 200 225\nrelease 200 225\n"
                  "press 600 265\nmove 600 245\nmove 600 225\nrelease 600 225\n"
                  "command 57643\ncommand 57643\ncommand 57644\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  std::vector<std::string> expected{
      // mousedrag reads the values as at the press (after mousedown) at the
      // press and at each move; mouseup too, not what the drag stored.
      "mousedown sees 0", "mousedrag sees 1", "mousedrag sees 1", "mousedrag sees 1",
      "mouseup sees 1", "a=101 b=0",
      // mousedragcont reads what the move before stored.
      "mousedown sees 0", "mousedragcont sees 1", "mousedragcont sees 11", "mousedragcont sees 21",
      "mouseup sees 1", "a=101 b=101",
      // Each gesture is one step, mousedown's output included.
      "a=101 b=0", "a=0 b=0", "a=101 b=0"};
  EXPECT_EQ(p.out, expected);
}

// A built-in's warning (a label longer than its field) reaches standard
// error and the status bar, where the user sees it.
TEST(RuntimeApps, WarningsReachTheStatusBar) {
  std::string program = pack("warning", R"(variables k
init k = 1
figure "F"
draw drawIt(k)
menu "Longer" k = k + 1
functions
{@
function drawIt(k)
  label(repmat('x', 1, 100 * k));
  plot([0 k]);
endfunction
@}
)");
  Played p = play(program, "command 11200\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.statusBar.rfind("Warning: ", 0), 0u) << p.statusBar;
  EXPECT_NE(p.statusBar.find("shortened"), std::string::npos) << p.statusBar;
  EXPECT_NE(p.err.find(p.statusBar + "\n"), std::string::npos) << p.err;
}

// A draw that fails the same way at every redraw is told once on standard
// error; once the figure draws again, a new failure is told again. An
// action that succeeds takes an earlier failure off the status bar.
TEST(RuntimeApps, FailuresAreToldOnceAndLeaveTheStatusBar) {
  std::string program = pack("failing", R"(variables k
init k = 1
figure "F"
draw drawIt(k)
menu "Inc" k = k + 1
menu "Reset" k = 1
menu "Bad" error('Refused here')
functions
{@
function drawIt(k)
  if k > 1
    error('Bad k %d', k > 0);
  end
  plot([0 k]);
endfunction
@}
)");
  Played p = play(program,
                  "command 11200\ncommand 11200\ncommand 11200\ncommand 11201\ncommand 11200\n"
                  "command 11201\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "Bad k 1 (_OV_failing/drawIt;12)\nBad k 1 (_OV_failing/drawIt;12)\n");
  EXPECT_EQ(p.statusBar, "");
  p = play(program, "command 11202\n");
  EXPECT_NE(p.statusBar.find("Refused here"), std::string::npos) << p.statusBar;
  p = play(program, "command 11202\ncommand 11201\n");
  EXPECT_EQ(p.statusBar, "");
}

// Values and menus agree after a language switch, its undo and its redo:
// each language's init handler sets w (the watch handler runs after it),
// and its menu multiplies k by 2 (English) or 3 (German).
TEST(RuntimeApps, LanguageSwitchIsAnUndoStep) {
  std::string program = pack("langs", R"(variables k, w
init k = 1
watch {k, w} show(k, w)
figure "F"
draw plot([0 k])
functions
{@
function show(k, w)
  fprintf('k=%g w=%s %s\n', k, w, ovcurrentlanguage);
endfunction
@}
beginlanguage "English;en"
init w = 'en'
menu "Double" k = 2 * k
endlanguage
beginlanguage "Deutsch;de"
init w = 'de'
menu "Verdreifachen" k = 3 * k
endlanguage
)");
  Played p = play(program,
                  "command 11200\ncommand 11401\ncommand 11200\ncommand 57643\ncommand 57643\n"
                  "command 57644\ncommand 57643\ncommand 11200\ncommand 57643\ncommand 57644\n");
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  std::vector<std::string> expected{
      "k=2 w=en English",  // Double
      "k=2 w=de Deutsch",  // the switch: German's init handler set w
      "k=6 w=de Deutsch",  // Verdreifachen
      "k=2 w=de Deutsch",  // undo
      "k=2 w=en English",  // undo of the switch
      "k=2 w=de Deutsch",  // its redo
      "k=2 w=en English",  // undo again
      "k=4 w=en English",  // the menu is English again: Double
      "k=2 w=en English",  // undo
      "k=4 w=en English",  // redo
  };
  EXPECT_EQ(p.out, expected);
}

// The PID example of docs/examples: every menu entry, field and drag, then
// undo back to the start and redo to the end, each step's state equal to
// the one it returns to.
TEST(RuntimeApps, PidExampleUndoesAndRedoesEveryStep) {
  std::string program =
      pack("pid", readFile(std::string(NVX_SOURCE_DIR) + "/docs/examples/pid.ov"));
  std::string steps =
      "press 236 94\nmove 240 80\nmove 246 52\nrelease 246 52\n"      // a pole along the locus
      "command 11200\ncommand 11201\ncommand 11202\ncommand 11203\n"  // the Controller menu
      "press 525 419\ntype 2.5\nkey enter\n"                          // Kp
      "press 645 419\ntype 2.5.7\nkey enter\n"                        // refused: Ti stays
      "press 765 419\ntype 0.25\nkey enter\n"                         // Td
      "press 646 374\nmove 660 374\nmove 680 374\nrelease 680 374\n"  // the Kp slider
      "press 686 389\nmove 700 389\nrelease 700 389\n"                // the Ti slider
      "command 11401\ncommand 11200\ncommand 11201\ncommand 11202\ncommand 11203\n";  // German
  const int actions = 14;  // the refused field is none, the switch one without output
  Played p = play(program,
                  steps + repeated("command 57643", actions) + repeated("command 57644", actions));
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  const std::string start = "Kp=1 Ti=4 Td=0.4 (English)";
  // Forward: one line per action but the switch; back: one per undo; forward again.
  ASSERT_EQ(p.out.size(), size_t(3 * actions - 1)) << p.statusBar;
  std::vector<std::string> forward(p.out.begin(), p.out.begin() + actions - 1);
  std::vector<std::string> back(p.out.begin() + actions - 1, p.out.begin() + 2 * actions - 1);
  std::vector<std::string> again(p.out.begin() + 2 * actions - 1, p.out.end());
  EXPECT_EQ(forward[0].find("Kp=1 "), std::string::npos) << "the locus drag changes Kp";
  EXPECT_NE(forward[1], forward[0]);  // doubled
  EXPECT_EQ(forward[2], forward[0]);  // halved
  EXPECT_EQ(forward[3], forward[0].substr(0, forward[0].find("Td=")) + "Td=0 (English)");
  EXPECT_EQ(forward[4], "Kp=4.8 Ti=1.813799 Td=0.45345 (English)");  // Ziegler-Nichols
  EXPECT_EQ(forward[5], "Kp=2.5 Ti=1.813799 Td=0.45345 (English)");  // typed Kp
  EXPECT_EQ(forward[6], "Kp=2.5 Ti=1.813799 Td=0.25 (English)");     // typed Td, Ti kept
  EXPECT_NE(forward[8].find("(English)"), std::string::npos);
  EXPECT_NE(forward[9].find("(Deutsch)"), std::string::npos);
  EXPECT_EQ(forward.back(), "Kp=4.8 Ti=1.813799 Td=0.45345 (Deutsch)");
  // Undo walks back through every state, the switch (same values, English
  // again) included, to the start; redo walks forward to the end.
  std::vector<std::string> states{start};
  for (size_t i = 0; i < forward.size(); i++) {
    if (i == 9) {
      std::string switched = forward[8];
      switched.replace(switched.find("(English)"), 9, "(Deutsch)");
      states.push_back(switched);
    }
    states.push_back(forward[i]);
  }
  std::vector<std::string> expectedBack(states.rbegin() + 1, states.rend());
  EXPECT_EQ(back, expectedBack);
  std::vector<std::string> expectedAgain(states.begin() + 1, states.end());
  EXPECT_EQ(again, expectedAgain);
  EXPECT_EQ(p.statusBar, forward.back());
}

}  // namespace runtime_apps_test
