// The scanning routines of application files.
#include "kernel/app_lexer.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/base/kernel_status.h"
#include "kernel/saved_data.h"

namespace app_lexer_test {

// Runs the scanning routines on small texts and checks their result, the position they stop at and
// the lines they count. The routines take a text with an explicit length and move a caller's
// position forward, so one call can go on where the previous one stopped. Positions and lengths
// are in bytes, and size narrows a string's length to the 32 bits the routines expect. The last
// tests cover the removal of a charset line in place and the header by which saved data names its
// application.
int32_t size(const std::string& s) { return int32_t(s.size()); }

TEST(AppLexer, SkipBlanksStopsAtSignificantTextAndCountsLines) {
  struct Case {
    std::string text;
    int32_t from;
    // True when a line end or the end of the text was passed, so the statement is over. Line ends
    // inside a block comment or after a continuation are counted but leave this false.
    bool result;
    int32_t stop;
    // CR LF counts as one line end and a lone CR as one too.
    int32_t lines;
  } cases[] = {
      // A continuation with its comment and line ends stays on the line.
      {"a ... // note\n\n\nb", 1, false, 16, 3},
      {"a  \r\n b", 1, true, 6, 1},
      {"a % c\rb", 1, true, 6, 1},
      {"a /* x\n */ b", 1, false, 11, 1},
      {"a /*/ b", 1, false, 6, 0},  // "/*/" is a whole comment
      {"a /* open", 1, true, 9, 0},
      {"a   ", 1, true, 4, 0},
  };
  for (const Case& c : cases) {
    int32_t p = c.from, line = 0;
    EXPECT_EQ(skipBlanks(c.text.data(), size(c.text), &p, &line), c.result) << c.text;
    EXPECT_EQ(p, c.stop) << c.text;
    EXPECT_EQ(line, c.lines) << c.text;
  }
}

TEST(AppLexer, TextBlocksEndAtALineStartingClose) {
  struct Case {
    std::string text;
    int status;
    // Counted from just after "{@" up to the closing "@}", blanks and line ends included: "{@\n
    // @}" holds a line end and two blanks, so 3.
    int32_t length;
  } cases[] = {
      {"{@", KernelErrorBlockExpected, 0},
      {" x", KernelErrorBlockExpected, 0},
      {"{@\n  @}", 0, 3},
      {"{@@}", 0, 0},
      {"{@ x @}\n@}", 0, 6},  // "@}" after text on its line does not close
      {"{@ x @}", KernelErrorUnterminatedBlock, 0},
  };
  for (const Case& c : cases) {
    int32_t p = 0, line = 1, start = -1, length = -1, first = 0;
    EXPECT_EQ(readTextBlock(c.text.data(), size(c.text), &p, &line, &start, &length, &first),
              c.status)
        << c.text;
    if (c.status == 0) {
      EXPECT_EQ(start, 2) << c.text;
      EXPECT_EQ(length, c.length) << c.text;
      // The position ends behind the closing mark, ready for the next statement.
      EXPECT_EQ(p, size(c.text)) << c.text;
    }
  }
}

TEST(AppLexer, KeywordsStringsIdentifiersAndIntegers) {
  std::string t = "init_x initx init";
  int32_t p = 0;
  EXPECT_TRUE(matchApplicationKeyword(t.data(), size(t), &p, "init"));
  // The underscore ends the keyword, so "init_x" matches with the position left on "_x". A letter
  // does not: "initx" at 7 is refused and the position stays where it was.
  EXPECT_EQ(p, 4);
  p = 7;
  EXPECT_FALSE(matchApplicationKeyword(t.data(), size(t), &p, "init"));
  EXPECT_EQ(p, 7);
  p = 13;
  EXPECT_TRUE(matchApplicationKeyword(t.data(), size(t), &p, "init"));

  int32_t start = 0, length = 0;
  std::string s = "  \"ab c\" \"open\n\"";
  p = 0;
  EXPECT_EQ(readQuotedString(s.data(), size(s), &p, nullptr, &start, &length), 0);
  EXPECT_EQ(std::string(s.data() + start, size_t(length)), "ab c");
  // Reading goes on behind the first string. The second one meets a line end before its closing
  // quote, so the quote on the next line does not save it.
  EXPECT_EQ(readQuotedString(s.data(), size(s), &p, nullptr, &start, &length),
            KernelErrorUnterminatedString);
  std::string none = " x";
  p = 0;
  EXPECT_EQ(readQuotedString(none.data(), size(none), &p, nullptr, &start, &length),
            KernelErrorStringExpected);

  std::string ids = "a_1 , b\nc";
  p = 0;
  ASSERT_TRUE(readIdentifier(ids.data(), size(ids), &p, nullptr, false, &start, &length));
  EXPECT_EQ(length, 3);
  // With the flag true the read passes the comma in front of b; a line end still stops it, as the
  // next read shows.
  ASSERT_TRUE(readIdentifier(ids.data(), size(ids), &p, nullptr, true, &start, &length));
  EXPECT_EQ(ids[size_t(start)], 'b');
  // The next identifier stands on another line.
  EXPECT_FALSE(readIdentifier(ids.data(), size(ids), &p, nullptr, true, &start, &length));

  // Status and found are separate answers. Text that holds no integer, such as " - 3", is no error
  // and just leaves found false, while a number beyond 32 bits is a syntax error.
  struct IntegerCase {
    std::string text;
    int status;
    bool found;
    int32_t value;
  } integers[] = {
      {" 42", 0, true, 42},
      {" -7", 0, true, -7},
      {" 2147483647", 0, true, INT32_MAX},
      {" -2147483648", 0, true, INT32_MIN},
      {" 2147483648", KernelErrorSyntax, false, 0},
      {" 99999999999999999999", KernelErrorSyntax, false, 0},
      {" - 3", 0, false, 0},
      {" x", 0, false, 0},
  };
  for (const IntegerCase& c : integers) {
    int32_t value = 0;
    bool found = false;
    p = 0;
    EXPECT_EQ(readInteger(c.text.data(), size(c.text), &p, nullptr, false, &value, &found),
              c.status)
        << c.text;
    EXPECT_EQ(found, c.found) << c.text;
    if (found) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// Without parentheses the code ends at a semicolon, a comment or a line end, unless these stand
// inside brackets or a string. With the parenthesised flag it must open with "(" and ends at the
// matching one, so "f([1,2]..." fails there.
TEST(AppLexer, ScanExpressionFindsTheEndOfInlineCode) {
  struct Case {
    std::string text;
    bool parenthesised;
    int status;
    std::string expression;
    int32_t lines;
  } cases[] = {
      {"f(x,\n   y) % c", false, 0, "f(x,\n   y)", 1},
      {"f([1,2],\n[3,4])\nz", true, KernelErrorSyntax, "", 0},
      {"(f([1,2],\n[3,4])) rest", true, 0, "(f([1,2],\n[3,4]))", 1},
      {"[1 2", false, KernelErrorSyntax, "", 0},
      {"a = 1; b", false, 0, "a = 1", 0},
      {"x' + 'a;)' ; y", false, 0, "x' + 'a;)'", 0},  // transpose, then a string
      {"['a\nb'] ", false, 0, "['a\nb']", 1},
      {"'it''s' \n", false, 0, "'it''s'", 0},
  };
  for (const Case& c : cases) {
    int32_t p = 0, line = 0, start = -1, length = -1;
    EXPECT_EQ(
        scanExpression(c.text.data(), size(c.text), &p, &line, c.parenthesised, &start, &length),
        c.status)
        << c.text;
    if (c.status != 0) continue;
    EXPECT_EQ(std::string(c.text.data() + start, size_t(length)), c.expression) << c.text;
    // Line ends within the expression are counted, those after it are not: the string "'it''s'"
    // before its line end gives 0.
    EXPECT_EQ(line, c.lines) << c.text;
  }
}

TEST(AppLexer, CharsetLineIsRemovedFromTheFirstTwoLinesOnly) {
  struct Case {
    std::string text;
    std::string result;
  } cases[] = {
      {"title \"a\"\n%charset=utf-8\nx", "title \"a\"\nx"},
      {"// charset=latin1\r\nx", "x"},
      {"a\nb\n%charset=utf-8\n", "a\nb\n%charset=utf-8\n"},
      {"%charset=", "%charset="},
  };
  for (const Case& c : cases) {
    // The routine edits the buffer and shortens the length, so it works on a copy and the case's
    // text stays intact for the failure message.
    std::string buffer = c.text;
    int32_t length = size(buffer);
    removeCharsetLine(buffer.data(), &length);
    EXPECT_EQ(buffer.substr(0, size_t(length)), c.result) << c.text;
  }
}

TEST(AppLexer, SavedDataHeaderNamesTheApplication) {
  char name[250];
  int32_t length = -1;
  std::string none = "%OV\n";
  EXPECT_EQ(parseSavedDataHeader(none.data(), size(none), name, 250, &length),
            KernelErrorNotDataFile);
  std::string plain = "title \"x\"";
  EXPECT_EQ(parseSavedDataHeader(plain.data(), size(plain), name, 250, &length),
            KernelErrorNotDataFile);
  std::string atEnd = "%OV demo.ov";
  ASSERT_EQ(parseSavedDataHeader(atEnd.data(), size(atEnd), name, 250, &length), 0);
  // Read without the length, so this also checks that the name is terminated by a null.
  EXPECT_EQ(std::string(name), "demo.ov");
  std::string lined = "%OV app\xC3\xA9\r\n\nx = 1;";
  ASSERT_EQ(parseSavedDataHeader(lined.data(), size(lined), name, 250, &length), 0);
  EXPECT_EQ(std::string(name, size_t(length)), "app\xC3\xA9");
  // "demo.ov" has 7 bytes and needs an eighth for the null, so a buffer of 7 is refused.
  EXPECT_EQ(parseSavedDataHeader(atEnd.data(), size(atEnd), name, 7, &length),
            KernelErrorExhaustedResources);
}

}  // namespace app_lexer_test
