// End-to-end: text, math, fontset and the controls (slider, button,
// pushbutton, popupmenu, textfield, settabs, vertcontrols) typed at instance
// 0's prompt, and the records `nvx --list` prints after the run.
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/context.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_text_controls_test {

using e2e::listing;

#define MARKER "76 -1 -1 1 0\n"
#define BLACK "0xFF000000"

class TextListing : public testing::TestWithParam<e2e::Case> {};

TEST_P(TextListing, PrintsExactly) {
  e2e::Outcome o = listing(GetParam().source);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Text, TextListing,
    testing::Values(
        // Alignment right (2) and top (4); the position widens the limits.
        e2e::Case{"text(1, 2, 'hi', 'tr')", MARKER "58 -1 -1 6 1 2 0 6 2 \"hi\"\n"},
        e2e::Case{"text('one line')", MARKER "57 -1 -1 2 8 \"one line\"\n"},
        e2e::Case{"text(1, 2, 3, 'z', 'Lb')", MARKER "60 -1 -1 6 1 2 3 9 1 \"z\"\n"},
        // Text is recorded as UTF-8 bytes.
        e2e::Case{"text(0, 0, 'é')", MARKER "58 -1 -1 6 0 0 0 0 2 \"\\xC3\\xA9\"\n"},
        // A font: its record, the text, the end of the font. Named options
        // and a fontset struct give the same font.
        e2e::Case{"text(1, 2, 'a', Font='Serif', Bold=true, Underline=true, Size=12)",
                  MARKER "74 -1 -1 4 12 5 " BLACK " \"Serif\"\n"
                         "58 -1 -1 6 1 2 0 0 1 \"a\"\n75 -1 -1 0\n"},
        e2e::Case{"text('a', fontset('Font', 'Sans Serif', 'Color', [1 0 0], 'Outline', true))",
                  MARKER "74 -1 -1 5 0 128 0xFF0000FF \"Sans Serif\"\n"
                         "57 -1 -1 2 1 \"a\"\n75 -1 -1 0\n"},
        // math: size, colour and the debug flag before the formula.
        e2e::Case{"math(1, 2, '<mi>x</mi>', 'c', debug=true, Size=14, Color='red')",
                  MARKER "59 -1 -1 10 1 2 0 0 14 0xFF0000FF 1 10 \"<mi>x</mi>\"\n"},
        e2e::Case{"math(1, 2, 3, '<mn>1</mn>')",
                  MARKER "61 -1 -1 10 1 2 3 0 0 " BLACK " 0 10 \"<mn>1</mn>\"\n"}));

INSTANTIATE_TEST_SUITE_P(
    Controls, TextListing,
    testing::Values(
        // Four label pieces: two ended by tabs, one by a newline, the last by
        // the end of the text.
        e2e::Case{"slider(sprintf('a\\tb\\tc\\nd'), [1; 2; 3; 4], [0 5; 0 6; 0 7; 0 8])",
                  MARKER "65 -1 1 12 0 5 0 0 0 0 0 1 1 " BLACK " 1 \"a\"\n"
                         "65 -1 2 12 0 6 2 0 0 0 0 1 2 " BLACK " 1 \"b\"\n"
                         "65 -1 3 12 0 7 4 0 0 0 0 1 3 " BLACK " 1 \"c\"\n"
                         "65 -1 4 12 0 8 -1 0 0 0 0 1 4 " BLACK " 1 \"d\"\n"},
        // Kind letters cycle over the sliders; value k takes style k's colour.
        e2e::Case{"slider(sprintf('u\\nv'), [1 2; 3 4], [0 9], 'Lx', 'r,b', 7)",
                  MARKER "66 7 1 14 0 9 -1 0 0 0 0 2 1 2 0xFF0000FF 0xFFFF0000 1 \"u\"\n"
                         "65 7 2 14 0 9 -1 0 0 0 0 2 3 4 0xFF0000FF 0xFFFF0000 1 \"v\"\n"},
        e2e::Case{"slider('a', [1 2], [])", MARKER},
        e2e::Case{"button(sprintf('x\\ny\\nz'), [1; 0; 1], 'c')",
                  MARKER "68 -1 1 7 1 0 0 0 " BLACK " 1 \"x\"\n"
                         "68 -1 2 7 0 0 0 0 " BLACK " 1 \"y\"\n"
                         "68 -1 3 7 1 0 0 0 " BLACK " 1 \"z\"\n"},
        // Push buttons: one per value row or label line, whichever is more,
        // with the value 0.
        e2e::Case{"button('p', [5; 6], 'B', 'g', 2)",
                  MARKER "67 2 1 7 0 0 0 0 0xFF008000 1 \"p\"\n"
                         "67 2 2 6 0 0 0 0 0xFF008000 0 \"\"\n"},
        e2e::Case{"button('r', true, 'r', id=4)", MARKER "69 4 1 7 1 0 0 0 " BLACK " 1 \"r\"\n"},
        e2e::Case{"pushbutton(sprintf('ok\\ncancel'), 'r', 3)",
                  MARKER "67 3 1 7 0 0 0 0 0xFF0000FF 2 \"ok\"\n"
                         "67 3 2 7 0 0 0 0 0xFF0000FF 6 \"cancel\"\n"},
        // The label, then the entries each ended by a NUL.
        e2e::Case{"popupmenu('m', {'one', 'two'}, 2, 'b', 8)",
                  MARKER "70 8 0 12 2 -1 2 1 8 0 0 0 0 0xFFFF0000 \"mone\\x00two\\x00\"\n"},
        e2e::Case{"settabs([3 5])", MARKER "72 -1 -1 6 2 x0000000000000000 x0000000000000000 10 "
                                           "\"xxx\\x09xxxxx\\x09\"\n"},
        e2e::Case{"settabs(sprintf('ab\\tc'))",
                  MARKER "72 -1 -1 5 2 x0000000000000000 x0000000000000000 4 \"ab\\x09c\"\n"},
        e2e::Case{"settabs([-1 NaN])",
                  MARKER "72 -1 -1 5 2 x0000000000000000 x0000000000000000 2 \"\\x09\\x09\"\n"},
        e2e::Case{"vertcontrols(true)", MARKER "73 -1 -1 1 1\n"}));

// Text fields: one record per value, formats used in turn and restarting,
// labels split at tabs and newlines like sliders. The buffer holds the label,
// a NUL, the value, a NUL and zero bytes, at least 17 bytes more than the
// label and its NUL.
TEST(TextFieldListing, RecordsAndBuffers) {
  struct Field {
    const char* head;  // the cells before the buffer
    const char* label;
    const char* value;
  };
  struct Case {
    const char* source;
    std::vector<Field> fields;
  };
  const Case cases[] = {
      {"textfield(sprintf('x\\ty\\nz'), '%5.2f%E', [3.14159 2e10 0.5])",
       {{"71 -1 1 11 0 0 0 0 0 3.14159 " BLACK " 24", "x", " 3.14"},
        {"71 -1 2 11 0 0 0 0 2 2e+10 " BLACK " 24", "y", "2.0000E10"},
        {"71 -1 3 11 0 0 0 0 -1 0.5 " BLACK " 24", "z", " 0.50"}}},
      {"textfield('', '%.2k', 1/3, 'r', 6)",
       {{"71 6 1 11 0 0 0 0 -1 0.3333333333333333 0xFF0000FF 24", "", "0.333"}}},
      {"textfield('a rather long label', '', -1, id=2)",
       {{"71 2 1 13 0 0 0 0 -1 -1 " BLACK " 40", "a rather long label", "-1"}}},
  };
  for (const Case& c : cases) {
    e2e::Outcome o = listing(c.source);
    ASSERT_EQ(o.exit, 0) << c.source << ": " << o.err;
    std::istringstream in(o.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line + "\n", MARKER);
    for (const Field& f : c.fields) {
      std::getline(in, line);
      std::string buffer = std::string(f.label) + "\\x00" + f.value + "\\x00";
      EXPECT_EQ(line.substr(0, line.find('"')), std::string(f.head) + " ") << c.source;
      EXPECT_EQ(line.compare(line.find('"') + 1, buffer.size(), buffer), 0) << line;
      int size = std::stoi(std::string(f.head).substr(std::string(f.head).rfind(' ')));
      EXPECT_GE(size, int(std::string(f.label).size()) + 1 + 17) << line;
    }
    EXPECT_FALSE(std::getline(in, line)) << c.source;
  }
}

TEST(TextListing, ErrorsRecordNothing) {
  struct Case {
    const char* source;
    const char* message;
  };
  const Case cases[] = {
      {"popupmenu('m', {'a', 'b'}, 0)", "Index out of range"},
      {"popupmenu('m', {'a', 'b'}, 3)", "Index out of range"},
      {"popupmenu('m', {'a', 2}, 1)", "Wrong type"},
      {"textfield('x', 'g', 1)", "Unknown option"},
      {"textfield('x', '%q', 1)", "Unknown option"},
      {"textfield('x', '%g%5.2', [1 2])", "Unknown option"},
      {"textfield('x', '%g', 'a')", "Wrong type"},
      {"text(1, 'hi')", "Wrong type"},
      {"text(1, 2, 'hi', 'tr', 5)", "Too many input arguments"},
      {"text('hi', 5)", "Too many input arguments"},
      {"text(1, 2, 'hi', 'q')", "Wrong type"},
      {"text(1, 2, 'hi', 'lrt')", "Wrong type"},
      {"text(1, 2, 'hi', Foo=1)", "Unknown named argument"},
      {"slider('a', [1; 2], [0 1 2])", "Bad size"},
      {"slider('a', [1; 2], [0 1; 2 3; 4 5])", "Incompatible size"},
      {"button('a', [1 2], 'c')", "Bad size"},
      {"button('a', 1, 'q')", "Unknown option"},
      {"settabs({1})", "Wrong type"},
  };
  for (const Case& c : cases) {
    e2e::Outcome o = listing(c.source);
    EXPECT_EQ(o.exit, 1) << c.source;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.source << ": " << o.err;
    EXPECT_EQ(o.out, "") << c.source;
  }
}

// Records that do not fit grow the kernel and run the handler again: every
// record is written once.
TEST(TextListing, GrowthRecordsOnce) {
  e2e::Outcome o = listing(
      "for k = 1:300, text(k, k, repmat('t', 1, 40), Font='Serif'); "
      "popupmenu('m', {'a', 'bb', 'ccc'}, 2); textfield('v', '%g', [k k]); end",
      EngineMinimumAreaBytes);
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  size_t lines = 0;
  for (char ch : o.out) lines += ch == '\n';
  EXPECT_EQ(lines, 1 + 300 * 6u);
}

}  // namespace e2e_text_controls_test
