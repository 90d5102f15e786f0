// The OV_EVENTS file: each action's line read into its event; lines that
// are none of them named in the message.
#include "host/window/view_events.h"

#include <gtest/gtest.h>

namespace view_events_test {

std::string describe(const ViewEvent& e) {
  const char* names[] = {"command", "press", "middle", "move",    "release", "double",
                         "wheel",   "key",   "type",   "context", "answer"};
  std::string out = names[e.kind];
  out += ' ';  // appended: g++ 12 warns of " " + a temporary
  out += std::to_string(e.x) + " " + std::to_string(e.y) + " " + std::to_string(e.value);
  if (e.shift) out += " shift";
  if (e.arrow) out += " arrow";
  if (e.kind == ViewEvent::Answer || e.kind == ViewEvent::Type) out += " [" + e.text + "]";
  return out;
}

TEST(ViewEvents, EveryActionReadsIntoItsEvent) {
  struct Case {
    const char* line;
    const char* event;
  };
  for (const Case& c : {
           Case{"command 10021", "command 0.000000 0.000000 10021"},
           Case{"press 10 20.5", "press 10.000000 20.500000 0"},
           Case{"press 10 20 shift", "press 10.000000 20.000000 0 shift"},
           Case{"middle 1 2", "middle 1.000000 2.000000 0"},
           Case{"move -3 4", "move -3.000000 4.000000 0"},
           Case{"release 5 6", "release 5.000000 6.000000 0"},
           Case{"double 7 8", "double 7.000000 8.000000 0"},
           Case{"wheel 9 10 -240", "wheel 9.000000 10.000000 -240"},
           Case{"key up", "key 0.000000 0.000000 63232 arrow"},
           Case{"key right", "key 0.000000 0.000000 63235 arrow"},
           Case{"key a", "key 0.000000 0.000000 97"},
           Case{"key \xE2\x82\xAC", "key 0.000000 0.000000 8364"},
           // Keys without a printable character, by name.
           Case{"key enter", "key 0.000000 0.000000 13"},
           Case{"key backspace", "key 0.000000 0.000000 8"},
           Case{"key space", "key 0.000000 0.000000 32"},
           Case{"key tab", "key 0.000000 0.000000 9"},
           // A typed text is the rest of its line after one blank, as it is.
           Case{"type  3 ", "type 0.000000 0.000000 0 [ 3 ]"},
           Case{"type 2.5.7", "type 0.000000 0.000000 0 [2.5.7]"},
           Case{"  context 11 12\r", "context 11.000000 12.000000 0"},
           // An answer is the rest of its line after one blank, as it is.
           Case{"answer [1, 2]  'a b'\r", "answer 0.000000 0.000000 0 [[1, 2]  'a b']"},
           Case{"answer  \xC3\xA9", "answer 0.000000 0.000000 0 [ \xC3\xA9]"},
           Case{"answer", "answer 0.000000 0.000000 0 []"},
       }) {
    SCOPED_TRACE(c.line);
    std::vector<ViewEvent> events;
    std::string message;
    ASSERT_TRUE(parseViewEvents(c.line, &events, &message)) << message;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(describe(events[0]), c.event);
  }
}

TEST(ViewEvents, BadLinesAreNamedAndBlankOrCommentLinesSkipped) {
  std::vector<ViewEvent> events;
  std::string message;
  EXPECT_TRUE(parseViewEvents("# a drag\n\npress 1 2\n   \nrelease 1 2\n", &events, &message));
  EXPECT_EQ(events.size(), 2u);
  for (const char* bad : {"tap 1 2", "press 1", "press 1 2 ctrl", "move 1 2 shift", "wheel 1 2 3.5",
                          "command 1.5", "key", "press x 2", "move 1 2 3"}) {
    SCOPED_TRACE(bad);
    events.clear();
    std::string text = std::string("move 0 0\n") + bad + "\n";
    EXPECT_FALSE(parseViewEvents(text, &events, &message));
    // The line, then what a line may hold.
    EXPECT_EQ(message.rfind(std::string("OV_EVENTS line 2: ") + bad + ": a line holds one of: ", 0),
              0u)
        << message;
  }
  // nvxfig's words are aliases; "up" may leave its point out.
  events.clear();
  EXPECT_TRUE(
      parseViewEvents("down 1 2\ndrag 3 4\nover 5 6\nup\nup 7 8\ndclick 1 1\n", &events, &message))
      << message;
  ASSERT_EQ(events.size(), 6u);
  const ViewEvent::Kind kinds[] = {ViewEvent::Press,   ViewEvent::Move,    ViewEvent::Move,
                                   ViewEvent::Release, ViewEvent::Release, ViewEvent::Double};
  for (size_t i = 0; i < events.size(); i++) EXPECT_EQ(events[i].kind, kinds[i]) << i;
  EXPECT_EQ(events[4].x, 7);
  EXPECT_EQ(events[4].y, 8);
}

}  // namespace view_events_test
