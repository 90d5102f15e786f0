// The template writer and its expression evaluator, line wrapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "markup/markup_catalogue.h"
#include "markup/markup_template.h"

namespace template_test {

// Expands templates, evaluates the arithmetic inside %{...} and wraps lines against a converter
// state built by hand. The fixture points the state's output at its own buffer, so a test can read
// both the bytes written and the counters they moved. write() rewinds the length and the character
// count but not the column, level or nesting, so a test sets those first and later calls on the
// same fixture inherit them. A copied fixture would still write into the buffer of the one it was
// copied from.
struct TemplateFixture {
  char buffer[512];
  MarkupConverterState st{};
  explicit TemplateFixture(int32_t capacity = 512, const char* eol = "\n") {
    std::memset(buffer, 0, sizeof buffer);
    st.out = buffer;
    st.outCap = capacity;
    st.eol = eol;
    st.escape = '%';
    st.format = getMarkupFormat(0);
  }
  std::string write(const char* text) {
    st.outLen = 0;
    st.outChars = 0;
    EXPECT_EQ(writeMarkupTemplate(text, -1, '%', &st), 1) << text;
    return std::string(buffer, size_t(st.outLen));
  }
};

// In "l=1&7|9" the operators choose values instead of combining bits: level 1 makes the comparison
// 1, & passes on 7 and | keeps it, while level 2 makes it 0, so | falls through to 9. Arithmetic
// wraps at 32 bits, so 65536*65536 is 0 and adding 3 leaves 3. Division by zero gives 0, and an
// expression that cannot be read gives 1.
TEST(MarkupTemplate, ExpandsValuesConditionsAndRepeats) {
  struct Case {
    const char* text;
    int32_t level, item;
    const char* expected;
  } cases[] = {
      {"%%{4-l} %%", 1, 0, "   "},
      {"%%{4-l} %%", 5, 0, ""},
      {"%%{i>0}%{i}. %%", 0, 12, "12. "},
      {"%%{i>0}%{i}. %%", 0, 0, ""},
      {"%{0-7}", 0, 0, "-7"},
      {"%{-7}", 0, 0, "-7"},
      {"%{0}", 0, 0, "0"},
      {"%{2*(3+4)}", 0, 0, "14"},
      {"%{(5)}", 0, 0, "5"},
      {"%{5/0}", 0, 0, "0"},
      {"%{-7/2}", 0, 0, "-3"},
      {"%{2147483647+1}", 0, 0, "-2147483648"},
      {"%{65536*65536+3}", 0, 0, "3"},
      {"%{1 +}", 0, 0, "1"},
      {"%{}", 0, 0, "1"},
      {"%{a}", 0, 0, "1"},
      {"%{l=1&7|9}", 1, 0, "7"},
      {"%{l=1&7|9}", 2, 0, "9"},
      {"%{l!2}%{3<4}%{4<3}%{4>3}", 2, 0, "0101"},
      {"a%{1", 0, 0, "a"},
      {"%%{2}xy", 0, 0, "xx"},  // no closing pair: the body ends before the last byte
      {"50%", 0, 0, "50%"},
      {"%%{l=1}ab%%c", 1, 0, "abc"},
  };
  TemplateFixture f;
  for (const Case& c : cases) {
    f.st.level = c.level;
    f.st.item = c.item;
    EXPECT_EQ(f.write(c.text), c.expected) << c.text;
  }
}

TEST(MarkupTemplate, HeadingSizeExpressionGivesTheLevelSizes) {
  TemplateFixture f;
  f.st.fontSize = 10;
  // Multiplication binds tighter than & and |, so each arm is a whole product. Level 4 matches no
  // comparison and takes the last arm, 5*10/4, cut from 12.5 to 12.
  const char* expr = "l=1&3*s|l=2&2*s|l=3&3*s/2|5*s/4";
  const int32_t expected[] = {30, 20, 15, 12};
  for (int32_t l = 1; l <= 4; l++) {
    f.st.level = l;
    EXPECT_EQ(evalMarkupTemplateExpr(expr, int32_t(std::strlen(expr)), &f.st), expected[l - 1])
        << l;
  }
}

TEST(MarkupTemplate, MoreThanSixteenOpenParenthesesGiveOne) {
  TemplateFixture f;
  const auto nested = [](int depth) {
    return "%{" + std::string(size_t(depth), '(') + "2" + std::string(size_t(depth), ')') + "}";
  };
  EXPECT_EQ(f.write(nested(16).c_str()), "2");
  EXPECT_EQ(f.write(nested(17).c_str()), "1");
  // Parentheses and pending operators share the one limit, so the depth that passed above fails
  // once "1+" is waiting.
  EXPECT_EQ(f.write(("%{1+" + nested(16).substr(2)).c_str()), "1");  // 16 markers and one operator
}

TEST(MarkupTemplate, VariablesReadTheStateAndTheHook) {
  // A copy takes the hook, which leaves the catalogue's shared entry unchanged for other tests.
  MarkupOutputFormat format = *getMarkupFormat(0);
  format.variableHook = [](int32_t letter, void* data) {
    return letter == 'Q' ? *static_cast<int32_t*>(data) : -1;
  };
  int32_t q = 41;
  format.variableHookData = &q;
  TemplateFixture f;
  f.st.format = &format;
  f.st.pos = 17;
  f.st.anchorFlag = 1;
  // %{p} gives 13 because "42 -1 17 1 ab" has already been written when it is evaluated.
  EXPECT_EQ(f.write("%{Q+1} %{Z} %{o} %{x} ab%{p}"), "42 -1 17 1 ab13");
  f.st.format = getMarkupFormat(0);
  EXPECT_EQ(f.write("%{Q}"), "0");
}

TEST(MarkupTemplate, RepeatIsClampedToOneHundredCopies) {
  TemplateFixture f;
  std::string expected;
  for (int k = 0; k < 100; k++) expected += "ab";
  EXPECT_EQ(f.write("%%{250}ab%%"), expected);
  EXPECT_EQ(f.st.column, 200);
  EXPECT_EQ(f.st.outChars, 200);
}

TEST(MarkupTemplate, ListPrefixShowsTheOpenLevels) {
  TemplateFixture f;
  f.st.depth = 2;
  f.st.nesting[0] = 3;  // numbered, at item 3
  f.st.nesting[1] = MarkupLevelBullet;
  EXPECT_EQ(f.write("%L "), "#* ");
  f.st.depth = 4;
  f.st.nesting[2] = MarkupLevelDescription;
  f.st.nesting[3] = MarkupLevelCell;
  EXPECT_EQ(f.write("%L"), "%L");  // too short for the escape: copied
  EXPECT_EQ(f.write("%L."), "#*:|.");
}

TEST(MarkupTemplate, LineFeedWritesTheEndOfLineAndSetsTheColumn) {
  TemplateFixture f(512, "\r\n");
  f.st.indent = 6;
  // The old column must not survive the line feed: it restarts at the indent of 6, and "b" makes
  // it 7. Both bytes of the line end count in outChars.
  f.st.column = 30;
  EXPECT_EQ(f.write("a\nb"), "a\r\nb");
  EXPECT_EQ(f.st.column, 7);
  EXPECT_EQ(f.st.outChars, 4);
}

TEST(MarkupTemplate, FullBufferAnswersZeroWithoutWritingPastIt) {
  struct Case {
    const char* text;
    int32_t capacity;
  } cases[] = {{"abcdef", 4}, {"%{123}", 8}, {"%%{50}xy%%", 60}, {"ab\n", 2}, {"%L.", 4}};
  // Room for the exact result is not enough: "%{123}" needs three bytes and is still refused with
  // eight. Capacities here must stay below 512 so that the marker byte fits in the buffer.
  for (const Case& c : cases) {
    TemplateFixture f(c.capacity);
    f.buffer[c.capacity] = '#';
    EXPECT_EQ(writeMarkupTemplate(c.text, -1, '%', &f.st), 0) << c.text;
    EXPECT_LE(f.st.outLen, c.capacity) << c.text;
    EXPECT_EQ(f.buffer[c.capacity], '#') << c.text;
  }
  TemplateFixture f;
  EXPECT_EQ(writeMarkupTemplate(nullptr, 5, '%', &f.st), 1);
}

TEST(MarkupWrap, BreaksAtTheLastBlankAndIndentsTheNewLine) {
  TemplateFixture f;
  const MarkupOutputFormat* plain = getMarkupFormat(0);
  f.st.indent = 3;
  std::string line;
  for (int k = 0; k < 23; k++) line += "abc ";
  line.pop_back();  // 91 bytes
  // Only 71 of the 91 bytes are copied, so the output ends in the "abc" that follows the blank at
  // 67.
  std::memcpy(f.buffer, line.data(), 71);
  f.st.outLen = f.st.outChars = f.st.column = 71;
  ASSERT_EQ(wrapMarkupOutput(&f.st, plain), 0);
  // The space at 67 became the line end; "abc" moved after three spaces.
  EXPECT_EQ(std::string(f.buffer, size_t(f.st.outLen)), line.substr(0, 67) + "\n   abc");
  EXPECT_EQ(f.st.column, 6);
  EXPECT_EQ(f.st.outChars, 74);

  // A long word is not broken, not even at the indentation before it.
  std::memset(f.buffer, 'x', 80);
  std::memset(f.buffer, ' ', 3);
  f.st.outLen = f.st.column = 80;
  ASSERT_EQ(wrapMarkupOutput(&f.st, plain), 0);
  EXPECT_EQ(f.st.outLen, 80);
}

}  // namespace template_test
