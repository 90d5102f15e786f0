// Event sequences as users chain them, played on applications through
// nvxfig's --events: the wheel acts on the element under the pointer at
// each notch whatever the events before it touched, and a press from one
// number field into another after the first one's commit redrew the figure
// starts the second one's edit.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/nvxfig/nvxfig_runner.h"

namespace figure_events_test {

using nvxfig_runner::nvxfig;
using nvxfig_runner::ToolRun;

class FigureEventsTest : public nvxfig_runner::PictureFolderTest {
 protected:
  // The application's lines of output and events for the events given, in
  // a 400 x 300 figure.
  ToolRun play(const char* name, const char* source, const std::string& events) {
    std::string app = file(name);
    std::ofstream(app) << source;
    ToolRun run = nvxfig({"--size", "400x300", "--events", events.c_str(), "--out",
                          file("o.png").c_str(), app.c_str()});
    EXPECT_EQ(run.status, 0) << events << "\n" << run.err;
    return run;
  }
};

// Two markers, P at (2, 5) and Q at (8, 5) of 0..10 (pixels (114, 150) and
// (320, 150) in 400 x 300), each with a wheel handler of its own and no
// other mouse handler.
const char wheelApp[] = R"(variables c, d
define P = 1
define Q = 2
init c = 1
init d = 1
watch {c, d} fprintf('c=%g d=%g\n', c, d)
figure "W"
draw drawIt
mousescroll P c = c * 2
mousescroll Q d = d * 3
functions
{@
function drawIt
  scale([0 10 0 10]);
  plot(2, 5, 'o', id = P);
  plot(8, 5, 'x', id = Q);
endfunction
@}
)";

struct Point {
  int x, y;
  char element;  // 'P', 'Q' or ' ' (nothing)
};
const Point onP{114, 150, 'P'}, onQ{320, 150, 'Q'}, empty{200, 100, ' '};

std::string at(const Point& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

TEST_F(FigureEventsTest, WheelActsOnTheElementUnderThePointer) {
  struct Case {
    std::string events, out;
  } cases[] = {
      {"wheel " + at(onP) + " 0 -1", "c=2 d=1\nwheel: redrawn\n"},
      {"wheel " + at(onQ) + " 0 1", "c=1 d=3\nwheel: redrawn\n"},
      {"wheel " + at(empty) + " 0 -1", "wheel: nothing done\n"},
      // A press and release on one element, then a notch elsewhere: the
      // element of the press is not the one under the notch.
      {"down " + at(onP) + "; up; wheel " + at(empty) + " 0 -1",
       "down: nothing done\nup: nothing done\nwheel: nothing done\n"},
      {"down " + at(onP) + "; up; wheel " + at(onQ) + " 0 -1",
       "down: nothing done\nup: nothing done\nc=1 d=3\nwheel: redrawn\n"},
      {"down " + at(onQ) + "; up 0 0; wheel " + at(onP) + " 0 -1",
       "down: nothing done\nup: nothing done\nc=2 d=1\nwheel: redrawn\n"},
      // A drag from P to empty space, a hover over Q, then notches.
      {"down " + at(onP) + "; drag " + at(empty) + "; up; over " + at(onQ) + "; wheel " +
           at(empty) + " 0 -1; wheel " + at(onP) + " 0 -1",
       "down: nothing done\ndrag: nothing done\nup: nothing done\nover: done\nwheel: nothing "
       "done\nc=2 d=1\nwheel: redrawn\n"},
      // Notches in a row move from element to element.
      {"wheel " + at(onP) + " 0 -1; wheel " + at(empty) + " 0 -1; wheel " + at(onQ) +
           " 0 -1; wheel " + at(onP) + " 0 1",
       "c=2 d=1\nwheel: redrawn\nwheel: nothing done\nc=2 d=3\nwheel: redrawn\nc=4 d=3\nwheel: "
       "redrawn\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = play("wheel.ov", wheelApp, c.events);
    EXPECT_EQ(run.out, c.out) << c.events;
  }
}

// Seeded random orders of gestures (a press, drags, the release), hovers,
// wheel notches and keys over the markers and empty space: after every
// step the output says what the model expects (a notch changes the value of
// the element under it; nothing else changes any).
TEST_F(FigureEventsTest, RandomEventSequencesKeepTheWheelOnItsElement) {
  const Point points[] = {onP, onQ, empty, {60, 250, ' '}, {380, 60, ' '}, {217, 150, ' '}};
  for (unsigned seed = 1; seed <= 6; seed++) {
    std::mt19937 random(seed);
    auto pick = [&] { return points[random() % std::size(points)]; };
    std::string events, expected;
    int c = 1, d = 1;
    for (int step = 0; step < 40; step++) {
      switch (random() % 4) {
        case 0: {
          events += "down " + at(pick()) + "; ";
          expected += "down: nothing done\n";
          for (unsigned n = random() % 3; n > 0; n--) {
            events += "drag " + at(pick()) + "; ";
            expected += "drag: nothing done\n";
          }
          events += "up; ";
          expected += "up: nothing done\n";
          break;
        }
        case 1:
          events += "over " + at(pick()) + "; ";
          expected += "over: done\n";
          break;
        case 2:
          events += "key right; ";
          expected += "key: nothing done (no keydown handler or shortcut takes it)\n";
          break;
        default: {
          Point p = pick();
          events += "wheel " + at(p) + (random() % 2 ? " 0 -1; " : " 0 1; ");
          if (p.element == ' ') {
            expected += "wheel: nothing done\n";
            break;
          }
          if (p.element == 'P')
            c *= 2;
          else
            d *= 3;
          expected += "c=" + std::to_string(c) + " d=" + std::to_string(d) + "\nwheel: redrawn\n";
        }
      }
    }
    ToolRun run = play("wheel.ov", wheelApp, events);
    EXPECT_EQ(run.out, expected) << "seed " << seed << ": " << events;
  }
}

// Two number fields, c (text baseline at y = 145) and m (163), whose
// handlers store the typed number.
const char fieldApp[] = R"(variables c, m
define C = _auto
define M = _auto
init c = 1
init m = 1
watch {c, m} fprintf('c=%g m=%g\n', c, m)
figure "F"
draw drawIt(c, m)
mousedrag C c = _x1
mousedrag M m = _x1
functions
{@
function drawIt(c, m)
  textfield('c', '%g', c, id = C);
  textfield('m', '%g', m, id = M);
endfunction
@}
)";

TEST_F(FigureEventsTest, PressFromFieldToFieldKeepsTheTyping) {
  const std::string c = "380 141", m = "380 159";
  struct Case {
    std::string events, out;
  } cases[] = {
      // c commits and redraws inside the press on m; m's edit starts.
      {"down " + c + "; up; key 7; down " + m + "; up; key 3; key enter",
       "down: redrawn\nup: done\nkey: redrawn\nc=7 m=1\ndown: redrawn\nup: done\nkey: "
       "redrawn\nc=7 m=3\nkey: redrawn\n"},
      // Untouched c: nothing to commit, m's edit starts as well.
      {"down " + c + "; up; down " + m + "; up; key 3; key enter",
       "down: redrawn\nup: done\ndown: redrawn\nup: done\nkey: redrawn\nc=1 m=3\nkey: redrawn\n"},
      // A refused text in c: its redraw too leaves m's edit to start.
      {"down " + c + "; key 7; key x; down " + m + "; key 3; key enter",
       "down: redrawn\nkey: redrawn\nkey: redrawn\ndown: redrawn\nkey: redrawn\nc=1 m=3\nkey: "
       "redrawn\n"},
      // Back and forth, each field committed by the press on the other.
      {"down " + c + "; key 2; down " + m + "; key 4; down " + c + "; key 6; down " + m +
           "; key 8; key enter",
       "down: redrawn\nkey: redrawn\nc=2 m=1\ndown: redrawn\nkey: redrawn\nc=2 m=4\ndown: "
       "redrawn\nkey: redrawn\nc=6 m=4\ndown: redrawn\nkey: redrawn\nc=6 m=8\nkey: redrawn\n"},
      // The same field pressed again after its commit.
      {"down " + c + "; key 5; down " + c + "; key 9; key enter",
       "down: redrawn\nkey: redrawn\nc=5 m=1\ndown: redrawn\nkey: redrawn\nc=9 m=1\nkey: "
       "redrawn\n"},
  };
  for (const Case& k : cases) {
    ToolRun run = play("fields.ov", fieldApp, k.events);
    EXPECT_EQ(run.out, k.out) << k.events;
  }
}

// Undo counts only the actions that changed a value: a point dragged (a),
// a number field (b), wheel notches over the point (c) and menu entries (n),
// besides a key, a menu entry and a field commit that change nothing and a
// menu entry that fails. The watch handler shows the values after each
// action. The point stands at x = a, y = 8 of 0..10 (pixel x 40 + 35.6 a,
// y 78 in 400 x 300); the field's value box is at (380, 150).
const char undoApp[] = R"(variables a, b, c, n
define P = _auto
define F = _auto
init a = 2
init b = 1
init c = 0
init n = 0
watch {a, b, c, n} fprintf('a=%g b=%g c=%g n=%g\n', a, b, c, n)
menu "Bump" n = n + 1
menu "Same" n = n
menu "Fail" n = refuse(n)
keydown "k" b = b
figure "R"
draw drawIt(a, b)
mousedrag P a = min(max(round(_x1), 0), 10)
mousedrag F b = _x1
mousescroll P c = c + _dy
functions
{@
function drawIt(a, b)
  textfield('b', '%g', b, id = F);
  scale([0 10 0 10]);
  plot(a, 8, 'o', id = P);
endfunction
function y = refuse(x)
  error('refused');
endfunction
@}
)";

std::string pointAt(int a) { return std::to_string(int(std::lround(40 + 35.6 * a))) + " 78"; }

// The values the watch handler printed last before each event's own line
// (the values before it when it printed none), one per event line.
std::vector<std::string> valuesAfterEachEvent(const std::string& out) {
  std::vector<std::string> after;
  std::string last = "a=2 b=1 c=0 n=0";
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line.rfind("a=", 0) == 0)
      last = line;
    else
      after.push_back(last);
    at = end + 1;
  }
  return after;
}

TEST_F(FigureEventsTest, UndoStepsOnlyForActionsThatChangedAValue) {
  const std::string field = "down 380 150; ", wheelUp = "wheel " + pointAt(2) + " 0 1; ",
                    wheelDown = "wheel " + pointAt(2) + " 0 -1; ";
  struct Case {
    std::string events, last;  // the values after the last event
  } cases[] = {
      // A field committed with the number it holds, by Enter or by a press
      // elsewhere: Undo takes back the change before it.
      {field + "key 7; key enter; " + field + "key 7; key enter; key z", "a=2 b=1 c=0 n=0"},
      {field + "key 7; key enter; " + field + "key 7; down " + pointAt(2) + "; up; key z",
       "a=2 b=1 c=0 n=0"},
      {"menu Bump; " + field + "key 1; key enter; key z", "a=2 b=1 c=0 n=0"},
      // Notches with something between are steps of their own.
      {wheelUp + "menu Same; " + wheelUp + "key z", "a=2 b=1 c=1 n=0"},
      {wheelUp + "menu Fail; " + wheelUp + "key z", "a=2 b=1 c=1 n=0"},
      {wheelUp + "key k; " + wheelUp + "key z", "a=2 b=1 c=1 n=0"},
      {wheelUp + "down " + pointAt(2) + "; up; " + wheelUp + "key z", "a=2 b=1 c=1 n=0"},
      {wheelUp + field + "key 1; key enter; " + wheelUp + "key z", "a=2 b=1 c=1 n=0"},
      {wheelUp + "key z; key Z; " + wheelUp + "key z", "a=2 b=1 c=1 n=0"},
      // With nothing between they are one step.
      {wheelUp + wheelUp + wheelUp + "key z", "a=2 b=1 c=0 n=0"},
      // A run that ends where it began is no step.
      {"menu Bump; " + wheelUp + wheelDown + "key z", "a=2 b=1 c=0 n=0"},
      {"menu Bump; " + wheelUp + wheelUp + wheelDown + wheelDown + wheelDown + "key z",
       "a=2 b=1 c=0 n=1"},
      {"menu Bump; " + wheelUp + wheelDown + wheelDown + "key z", "a=2 b=1 c=0 n=1"},
  };
  for (const Case& k : cases) {
    ToolRun run = play("undo.ov", undoApp, k.events);
    std::vector<std::string> after = valuesAfterEachEvent(run.out);
    ASSERT_FALSE(after.empty()) << k.events;
    EXPECT_EQ(after.back(), k.last) << k.events << "\n" << run.out;
  }
}

// Seeded random runs of drags of the point, notches, field commits, keys,
// menu entries and undos: after each action the values are those of a
// model in which every action that changed a value (a run of notches with
// nothing between counting as one, and none when it ends where it began)
// is an undo step, and each Undo brings back the values from before the
// last such step not yet undone.
TEST_F(FigureEventsTest, RandomActionsUndoExactlyTheStepsThatChangedValues) {
  struct Values {
    int a = 2, b = 1, c = 0, n = 0;
    bool operator==(const Values&) const = default;
    std::string text() const {
      return "a=" + std::to_string(a) + " b=" + std::to_string(b) + " c=" + std::to_string(c) +
             " n=" + std::to_string(n);
    }
  };
  for (unsigned seed = 1; seed <= 8; seed++) {
    std::mt19937 random(seed);
    Values now;
    std::vector<Values> steps;  // the values before each step not undone
    bool inRun = false, runStep = false;
    Values runBase;
    std::string events;
    std::vector<std::pair<size_t, std::string>> checks;  // event index, values after
    size_t count = 0;
    auto add = [&](const std::string& e) {
      events += e + "; ";
      count++;
    };
    // An action other than a notch: a step when it changed a value.
    auto action = [&](const Values& before) {
      inRun = false;
      if (!(now == before)) steps.push_back(before);
      checks.push_back({count - 1, now.text()});
    };
    for (int i = 0; i < 45; i++) {
      unsigned pick = steps.size() >= 10 ? 0 : random() % 12;
      Values before = now;
      if (pick < 3) {  // Undo
        add("key z");
        inRun = false;
        if (!steps.empty()) {
          now = steps.back();
          steps.pop_back();
        }
        checks.push_back({count - 1, now.text()});
      } else if (pick < 5) {  // a drag of the point
        add("down " + pointAt(now.a));
        for (unsigned d = random() % 3; d > 0; d--) {
          now.a = 1 + int(random() % 9);
          add("drag " + pointAt(now.a));
        }
        add("up");
        action(before);
      } else if (pick < 8) {  // a notch
        int dy = random() % 2 ? 1 : -1;
        add("wheel " + pointAt(now.a) + " 0 " + std::to_string(dy));
        if (!inRun) inRun = true, runStep = false, runBase = now;
        now.c += dy;
        if (!runStep && !(now == runBase)) steps.push_back(runBase), runStep = true;
        if (runStep && now == runBase) steps.pop_back(), runStep = false;
        checks.push_back({count - 1, now.text()});
      } else if (pick < 10) {  // a field commit, often of the number it holds
        int v = random() % 2 ? now.b : int(random() % 13);
        add("down 380 150");
        for (char digit : std::to_string(v)) add(std::string("key ") + digit);
        now.b = v;
        if (random() % 3) {
          add("key enter");
          action(before);
        } else {  // committed by a press on the point, itself no step
          add("down " + pointAt(now.a));
          action(before);
          add("up");
          checks.push_back({count - 1, now.text()});
        }
      } else {  // a key or a menu entry
        static const char* const others[] = {"key k", "menu Same", "menu Fail", "menu Bump"};
        std::string e = others[random() % 4];
        add(e);
        if (e == "menu Bump") now.n++;
        action(before);
      }
    }
    ToolRun run = play("undo.ov", undoApp, events);
    std::vector<std::string> after = valuesAfterEachEvent(run.out);
    ASSERT_EQ(after.size(), count) << "seed " << seed << ": " << events << "\n" << run.out;
    for (const auto& [index, values] : checks)
      ASSERT_EQ(after[index], values)
          << "seed " << seed << ", event " << index << ": " << events << "\n"
          << run.out;
  }
}

}  // namespace figure_events_test
