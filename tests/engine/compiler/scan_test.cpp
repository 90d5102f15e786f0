/*
 * Checks the low-level text scanning: stepping over blanks and comments, matching keywords,
 * telling a command line such as "hold on" from an expression, and rewriting such a line as a
 * call. Text goes in as a pointer and a length. Functions that advance take the position by
 * pointer, so their tests compare both the result and the place where the position is left, from
 * which a caller would continue. Each test builds its own inputs and can run alone.
 */
#include "engine/compiler/scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/compiler/split.h"
#include "tests/support/test_host.h"

namespace scan_test {

// The text in a heap block of exactly its length, so that a read past the
// end shows under the address sanitizer.
struct ExactText {
  // No terminating zero is copied, so a scanner that looks for one instead of honouring n leaves
  // the block. Empty text still yields a non-null pointer.
  explicit ExactText(const std::string& s) : n(int32_t(s.size())), bytes(new char[s.size()]) {
    s.copy(bytes.get(), s.size());
  }
  const char* data() const { return bytes.get(); }
  int32_t n;
  std::unique_ptr<char[]> bytes;
};

struct SkipCase {
  const char* text;
  int32_t start;
  bool stopAtSeparator;
  int result;
  int32_t end;
  int32_t lines;
};

TEST(ScanTest, SkipBlanksAndCommentsCases) {
  // LF, CR and CR LF each count as one line end, so the comment holding all three gives 3 lines.
  // Exhausted text reports a statement end, even when nothing was skipped.
  const SkipCase cases[] = {
      {"", 0, false, SkipStatementEnd, 0, 0},
      {"x", 1, false, SkipStatementEnd, 1, 0},
      {"1/**/2", 1, false, SkipNothing, 5, 0},  // a block comment alone separates nothing
      {"1 /**/2", 1, false, SkipBlanks, 6, 0},
      {"/*/x", 0, false, SkipNothing, 3, 0},  // the search starts at the opening '*'
      {"/* a\nb\r\nc\rd */x", 0, false, SkipNothing, 14, 3},
      {"/* open", 0, false, SkipStatementEnd, 7, 0},
      {"  \tx", 0, false, SkipBlanks, 3, 0},
      {" % c\nx", 0, false, SkipStatementEnd, 5, 1},
      {"// c\r\n\r\n  x", 0, false, SkipStatementEnd, 10, 2},
      {"... rest\n\n  \n x", 0, false, SkipBlanks, 14, 3},
      {"..", 0, false, SkipNothing, 0, 0},
      {"x\n...\ny", 1, false, SkipStatementEnd, 6, 2},  // the line end still ends the statement
      {", x", 0, false, SkipNothing, 0, 0},
      {", ;x", 0, true, SkipStatementEnd, 3, 0},
      {"%", 0, false, SkipStatementEnd, 1, 0},
  };
  // With stopAtSeparator set, separators are consumed and end the statement: ", ;x" stops at 3, on
  // the x. With it clear, ", x" stays at 0.
  for (const SkipCase& c : cases) {
    ExactText t(c.text);
    int32_t p = c.start;
    int32_t lines = 0;
    int r = skipBlanksAndComments(nullptr, t.data(), t.n, &p, true, c.stopAtSeparator, &lines);
    EXPECT_EQ(r, c.result) << c.text;
    EXPECT_EQ(p, c.end) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
  }
}

TEST(ScanTest, CommentsOffAndBlockMarkers) {
  TestHost host;
  ExactText t("% text");
  int32_t p = 0;
  EXPECT_EQ(skipBlanksAndComments(host.ctx(), t.data(), t.n, &p, false, false, nullptr),
            SkipNothing);
  EXPECT_EQ(p, 0);
  // A comment that begins with the open marker is left for the text reader.
  setSourceBlockMarkers(host.ctx(), "%{", "%}", false);
  // Only the two blanks are consumed, so the position rests on the marker itself.
  ExactText block("  %{ a %}");
  p = 0;
  EXPECT_EQ(skipBlanksAndComments(host.ctx(), block.data(), block.n, &p, true, false, nullptr),
            SkipBlanks);
  EXPECT_EQ(p, 2);
  // With markers set, a % not followed by the brace is still an ordinary comment, skipped together
  // with its line end.
  ExactText plain("%x\ny");
  p = 0;
  EXPECT_EQ(skipBlanksAndComments(host.ctx(), plain.data(), plain.n, &p, true, false, nullptr),
            SkipStatementEnd);
  EXPECT_EQ(p, 3);
}

// The comment vanishes without leaving a blank, so the two digits become one number.
TEST(ScanTest, BlockCommentJoinsNeighbours) {
  TestHost host;
  ExactText t("1/**/2");
  int32_t p = 0;
  char out[16];
  int32_t n = 0;
  ASSERT_EQ(
      extractStatementText(host.ctx(), t.data(), t.n, &p, out, 16, &n, nullptr, nullptr, nullptr),
      0);
  EXPECT_EQ(std::string(out, size_t(n)), "12");
}

TEST(ScanTest, MatchKeywordWholeWordsOnly) {
  struct Case {
    const char* text;
    const char* keyword;
    bool matches;
    int32_t end;
  };
  // Digits and underscores continue a word, and case matters. A failed match must leave the
  // position at 0 so that another keyword can be tried there.
  const Case cases[] = {
      {"if(x)", "if", true, 2}, {"iffy", "if", false, 0}, {"if_x", "if", false, 0},
      {"if1", "if", false, 0},  {"if", "if", true, 2},    {"i", "if", false, 0},
      {"If", "if", false, 0},   {"end;", "end", true, 3}, {"", "end", false, 0},
  };
  for (const Case& c : cases) {
    ExactText t(c.text);
    int32_t p = 0;
    EXPECT_EQ(matchKeyword(t.data(), t.n, &p, c.keyword), c.matches) << c.text;
    EXPECT_EQ(p, c.end) << c.text;
  }
}

TEST(ScanTest, CommandSyntaxRecognition) {
  // Blanks around an operator decide: "a -b" is a command, while "a - b" is an expression. A
  // continuation also separates the word from its argument.
  const char* commands[] = {"hold on", "format long", "disp 'text'", "cd ../dir", "a -b",
                            "a 'b'",   "x 1",         "a ...\n  b",  "a\tb;c",    "a é"};
  // A line end after the minus counts as a blank, a comment supplies no argument, and a command
  // cannot start with a number. Unlike "a -b", "a +b" stays an expression.
  const char* expressions[] = {"a - b", "a = 1",     "a (1)",  "a +b",   "a",   "a' * b",
                               "hold",  "hold % on", "a -\nb", "a == b", "3 x", "a .* b"};
  for (const char* c : commands) {
    ExactText t(c);
    EXPECT_TRUE(isCommandSyntax(nullptr, t.data(), t.n, 0)) << c;
  }
  for (const char* c : expressions) {
    ExactText t(c);
    EXPECT_FALSE(isCommandSyntax(nullptr, t.data(), t.n, 0)) << c;
  }
}

TEST(ScanTest, ConvertCommandSyntax) {
  struct Case {
    const char* text;
    const char* call;
    int32_t end;  // -1: the end of the text
  };
  // The position stops on a separator without consuming it (7 is the semicolon in "hold on; x =
  // 1"), but a trailing comment is consumed with its line end, giving 8. Quoted and bare pieces
  // that touch form one argument.
  const Case cases[] = {
      {"hold on", "hold('on')", -1},
      {"load 'my file' x", "load('my file','x')", -1},
      {"say it's", "say('it\\'s')", -1},
      {"cd ../dir", "cd('../dir')", -1},
      {"a -b", "a('-b')", -1},
      {"hold on; x = 1", "hold('on')", 7},
      {"hold on ,x", "hold('on')", 8},
      {"a b % c\nnext", "a('b')", 8},
      {"a 'x;y, z' w", "a('x;y, z','w')", -1},
      {"a 'q\\'s'", "a('q\\'s')", -1},
      {"a b/*c*/d", "a('bd')", -1},
      {"a b ...\n c", "a('b','c')", -1},
      {"a 'open", "a('open')", -1},  // an unterminated quote ends with the text
      {"a 'x'y", "a('xy')", -1},
      {"disp 'it''s' x", "disp('it\\'s','x')", -1},  // a doubled quote is one quote
  };
  for (const Case& c : cases) {
    ExactText t(c.text);
    int32_t p = 0;
    char out[64];
    int32_t n = -1;
    int32_t lines = 0;
    ASSERT_EQ(convertCommandSyntax(nullptr, t.data(), t.n, &p, out, 64, &n, &lines), 0) << c.text;
    EXPECT_EQ(std::string(out, size_t(n)), c.call) << c.text;
    EXPECT_EQ(p, c.end < 0 ? t.n : c.end) << c.text;
  }
}

TEST(ScanTest, ConvertCommandSyntaxOverflowAndLines) {
  ExactText t("load 'a\nb' c");
  // The converted call has 15 characters, yet a capacity of 16 still fails and 17 is the smallest
  // accepted. The array is larger than any capacity passed.
  for (int32_t capacity = 0; capacity < 17; capacity++) {
    char out[32];
    int32_t p = 0;
    int32_t n = 0;
    EXPECT_EQ(convertCommandSyntax(nullptr, t.data(), t.n, &p, out, capacity, &n, nullptr), 185)
        << capacity;
    // Failure leaves the position unmoved, so the same text can be converted again with more room.
    EXPECT_EQ(p, 0);
  }
  char out[32];
  int32_t p = 0;
  int32_t n = 0;
  int32_t lines = 0;
  ASSERT_EQ(convertCommandSyntax(nullptr, t.data(), t.n, &p, out, 17, &n, &lines), 0);
  EXPECT_EQ(std::string(out, size_t(n)), "load('a\nb','c')");
  // The line end inside the quoted argument is copied to the output and also counted.
  EXPECT_EQ(lines, 1);
}

}  // namespace scan_test
