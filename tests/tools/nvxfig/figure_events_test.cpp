// Event sequences as users chain them, played on applications through
// nvxfig's --events: the wheel acts on the element under the pointer at
// each notch whatever the events before it touched, and a press from one
// number field into another after the first one's commit redrew the figure
// starts the second one's edit.
#include <gtest/gtest.h>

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

}  // namespace figure_events_test
