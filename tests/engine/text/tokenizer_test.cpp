// The configurable tokenizer: vocabularies, numbers, strings, comments,
// line counting, push-back, a full block, and random texts and vocabularies
// under the sanitizers.
#include "engine/text/tokenizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tokenizer_test {

// A block with room for a vocabulary, and what one scan gave.
struct Tokenizer {
  alignas(8) char block[1024];
  std::string text;
  explicit Tokenizer(int32_t size = 1024) { EXPECT_EQ(initTokenizerBlock(block, size), 0); }
  void scan(const std::string& t) {
    text = t;
    ASSERT_EQ(setTokenizerText(block, text.data(), int32_t(text.size())), 0);
  }
  int next(TokenizerToken* token) { return nextTokenizerToken(block, token); }
  // kind:value (or kind:text) of every token, then the final status.
  std::string all() {
    std::string out;
    TokenizerToken t{};
    int st;
    while ((st = next(&t)) == 0) {
      out += std::to_string(t.kind) + ":";
      if (t.kind == TokenReal)
        out += std::to_string(t.number);
      else if (t.kind == TokenString || t.kind == TokenIdentifier)
        out += std::string(t.text, size_t(t.length));
      else
        out += std::to_string(t.value);
      out += " ";
    }
    return out + "#" + std::to_string(st);
  }
};

TEST(Tokenizer, KeywordsOperatorsPrefixesAndIdentifiers) {
  Tokenizer k;
  ASSERT_EQ(addTokenizerKeywordList(k.block, "if else end", -1), 0);
  ASSERT_EQ(addTokenizerOperatorList(k.block, "<= < = ( )", -1), 0);
  ASSERT_EQ(addTokenizerOperator(k.block, 40, "!= ~=", -1), 0);
  ASSERT_EQ(addTokenizerNumberPrefix(k.block, 16, "0x 0X", -1), 0);
  ASSERT_EQ(addTokenizerNumberPrefix(k.block, 2, "0b", 2), 0);
  ASSERT_EQ(addTokenizerIdentifierCharacters(k.block, "_$", -1), 0);
  k.scan("else");
  EXPECT_EQ(k.all(), "6:1 #4");
  k.scan("if x<=0x1F ~= 0b101 else elsewhere end_ $v ( )");
  EXPECT_EQ(k.all(), "6:0 8:x 7:0 2:31 7:40 2:5 6:1 8:elsewhere 8:end_ 8:$v 7:3 7:4 #4");
  // Prefix digits beyond the base end the number; 32 bits wrap.
  k.scan("0x1g 0XFFFFFFFF1");
  EXPECT_EQ(k.all(), "2:1 8:g 2:-15 #4");
  // Case folding: an upper-case letter of the text matches a lower-case pattern.
  k.scan("ELSE");
  EXPECT_EQ(k.all(), "8:ELSE #4");
  setTokenizerCaseSensitivity(k.block, 0);
  k.scan("ELSE");
  EXPECT_EQ(k.all(), "6:1 #4");
  EXPECT_EQ(addTokenizerNumberPrefix(k.block, 37, "0z", -1), TokenizerBadArgument);
  EXPECT_EQ(addTokenizerNumberPrefix(k.block, 1, "0u", -1), TokenizerBadArgument);
}

TEST(Tokenizer, Numbers) {
  Tokenizer k;
  struct Case {
    const char* text;
    int status;
    int kind;
    double value;
  } cases[] = {
      {"12", 0, TokenDecimalInteger, 12},
      {"-3.5", 0, TokenReal, -3.5},
      {"1e3", 0, TokenReal, 1000},
      {"2E-2", 0, TokenReal, 0.02},
      {"0.3", 0, TokenReal, 0.3},
      {".5", 0, TokenReal, 0.5},
      {"7.", 0, TokenReal, 7},
      {"1.e2", 0, TokenReal, 100},
      {"4294967297", 0, TokenDecimalInteger, 1},
      {"-2147483648", 0, TokenDecimalInteger, -2147483648.0},
      {"1e400", 0, TokenReal, HUGE_VAL},
      {"-1e400", 0, TokenReal, -HUGE_VAL},
      {"1e-400", 0, TokenReal, 0},
      {"1000e-326", 0, TokenReal, 1e-323},
      {"1e", TokenizerBadCharacter, 0, 0},
      {"1e+3", TokenizerBadCharacter, 0, 0},
      {"2e-", TokenizerBadCharacter, 0, 0},
      {"-x", TokenizerBadCharacter, 0, 0},
  };
  for (const Case& c : cases) {
    k.scan(c.text);
    TokenizerToken t{};
    ASSERT_EQ(k.next(&t), c.status) << c.text;
    if (c.status != 0) continue;
    EXPECT_EQ(t.kind, c.kind) << c.text;
    if (c.kind == TokenReal) {
      EXPECT_EQ(t.number, c.value) << c.text;
    } else {
      EXPECT_EQ(t.value, int32_t(c.value)) << c.text;
    }
    EXPECT_EQ(k.next(&t), TokenizerEnd) << c.text;
  }
  // The value is the correctly rounded reading of the text, not a sum of
  // decimal weights.
  k.scan("0.1 0.7 2.675 123456789.123456789");
  TokenizerToken t{};
  for (double expected : {0.1, 0.7, 2.675, 123456789.123456789}) {
    ASSERT_EQ(k.next(&t), 0);
    EXPECT_EQ(t.number, expected);
  }
  // A keyword longer than one character ends the integer part.
  ASSERT_EQ(addTokenizerKeyword(k.block, 9, "..", -1), 0);
  ASSERT_EQ(addTokenizerKeyword(k.block, 8, ".", -1), 0);
  k.scan("1..2 .5 .x");
  EXPECT_EQ(k.all(), "1:1 6:9 1:2 3:0.500000 6:8 8:x #4");
  // A keyword that a number starts but that is refused as a part of a word
  // leaves the '.' to the number: every scan moves on.
  Tokenizer w;
  ASSERT_EQ(addTokenizerKeyword(w.block, 4, ".2", -1), 0);
  w.scan(".22 .2 3.25");
  EXPECT_EQ(w.all(), "3:0.220000 6:4 1:3 3:0.250000 #4");
}

TEST(Tokenizer, Strings) {
  Tokenizer k;
  ASSERT_EQ(addTokenizerStringDelimiters(k.block, 1, false, false, "'", -1), 0);
  ASSERT_EQ(addTokenizerStringDelimiters(k.block, 2, true, false, "\"", -1), 0);
  ASSERT_EQ(addTokenizerStringDelimiters(k.block, 0, false, true, "[]", -1), 0);
  EXPECT_EQ(addTokenizerStringDelimiters(k.block, 0, false, false, "<<>", -1),
            TokenizerBadArgument);
  k.scan("'it''s' x");
  EXPECT_EQ(k.all(), "5:it''s 8:x #4");
  k.scan("\"a\\\"b\nc\" y");
  EXPECT_EQ(k.all(), "5:a\\\"b\nc 8:y #4");
  EXPECT_EQ(getTokenizerLine(k.block), 2);
  k.scan("'open\nx'");
  EXPECT_EQ(k.all(), "#6");
  k.scan("\"never closed");
  EXPECT_EQ(k.all(), "#6");
  // An error-kind string: status 8 with the contents' start, the position
  // at the closing character.
  k.scan("[abc] z");
  TokenizerToken t{};
  ASSERT_EQ(k.next(&t), TokenizerStringErrorKind);
  EXPECT_EQ(t.kind, TokenString);
  EXPECT_EQ(t.text, k.text.data() + 1);
  EXPECT_EQ(k.next(&t), TokenizerBadCharacter);
}

TEST(Tokenizer, CommentsAndLines) {
  Tokenizer k;
  ASSERT_EQ(addTokenizerLineComment(k.block, "// #", -1), 0);
  ASSERT_EQ(addTokenizerBlockComment(k.block, "/* */", -1), 0);
  ASSERT_EQ(addTokenizerBlockComment(k.block, "rem", -1), 0);
  k.scan("a // one\r\nb # two\rc /* x\n\ny */ d REM skip\nrem e\n");
  EXPECT_EQ(k.all(), "8:a 8:b 8:c 8:d 8:e #4");
  EXPECT_EQ(getTokenizerLine(k.block), 6);
  // CR LF is one line end, a lone CR and a lone LF one each.
  TokenizerToken t{};
  k.scan("a\r\nb\rc\n\nd");
  std::vector<int32_t> startLines;
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(k.next(&t), 0);
    startLines.push_back(getTokenizerLine(k.block));
  }
  // The line at the start of each scan: where the previous token ended.
  EXPECT_EQ(startLines, (std::vector<int32_t>{1, 1, 2, 3}));
  EXPECT_EQ(k.next(&t), TokenizerEnd);
  EXPECT_EQ(getTokenizerLine(k.block), 5);
  // Block comments, matched ignoring case, count their lines; an unclosed
  // one runs to the end.
  k.scan("/* a\nb\r\n */ x REM\n rem y /* z");
  ASSERT_EQ(k.next(&t), 0);
  EXPECT_EQ(std::string(t.text, size_t(t.length)), "x");
  ASSERT_EQ(k.next(&t), 0);
  EXPECT_EQ(std::string(t.text, size_t(t.length)), "y");
  EXPECT_EQ(k.next(&t), TokenizerEnd);
  EXPECT_EQ(getTokenizerLine(k.block), 4);
}

TEST(Tokenizer, PushBackOnce) {
  Tokenizer k;
  TokenizerToken t{}, again{};
  EXPECT_EQ(k.next(&t), TokenizerNoText);
  EXPECT_EQ(ungetTokenizerToken(k.block), TokenizerNothingToUnget);
  k.scan("alpha\n beta");
  ASSERT_EQ(k.next(&t), 0);
  ASSERT_EQ(k.next(&t), 0);
  EXPECT_EQ(getTokenizerLine(k.block), 1);
  EXPECT_EQ(ungetTokenizerToken(k.block), 0);
  EXPECT_EQ(getTokenizerLine(k.block), -1);
  EXPECT_EQ(ungetTokenizerToken(k.block), TokenizerNothingToUnget);
  ASSERT_EQ(k.next(&again), 0);
  EXPECT_EQ(std::string(again.text, size_t(again.length)), "beta");
  EXPECT_EQ(again.text, t.text);
}

TEST(Tokenizer, FullBlockLeavesListsUnchanged) {
  alignas(8) char small[TokenizerMinimumBlock + 40];
  EXPECT_EQ(initTokenizerBlock(small, TokenizerMinimumBlock - 1), TokenizerNoRoom);
  ASSERT_EQ(initTokenizerBlock(small, sizeof small), 0);
  ASSERT_EQ(addTokenizerKeyword(small, 1, "while", -1), 0);  // 24 bytes
  std::vector<char> before(small, small + sizeof small);
  EXPECT_EQ(addTokenizerKeyword(small, 2, "until", -1), TokenizerNoRoom);
  EXPECT_EQ(addTokenizerKeywordList(small, "do od", -1), TokenizerNoRoom);
  EXPECT_EQ(std::vector<char>(small, small + sizeof small), before);
  const std::string text = "until while";
  ASSERT_EQ(setTokenizerText(small, text.data(), -1), 0);
  TokenizerToken t{};
  ASSERT_EQ(nextTokenizerToken(small, &t), 0);
  EXPECT_EQ(t.kind, TokenIdentifier);
  ASSERT_EQ(nextTokenizerToken(small, &t), 0);
  EXPECT_EQ(t.kind, TokenKeyword);
  // The block need not be aligned.
  alignas(8) char raw[2 * TokenizerMinimumBlock + 1];
  void* odd = raw + 1;
  ASSERT_EQ(initTokenizerBlock(odd, 2 * TokenizerMinimumBlock), 0);
  ASSERT_EQ(addTokenizerOperatorList(odd, "+ -", -1), 0);
  ASSERT_EQ(setTokenizerText(odd, "- +", -1), 0);
  ASSERT_EQ(nextTokenizerToken(odd, &t), 0);
  EXPECT_EQ(t.value, 1);
}

// Random vocabularies over random texts: every scan ends, every token lies
// inside the text and moves the position, and the sanitizers stay quiet.
TEST(Tokenizer, RandomTextsAndVocabularies) {
  std::mt19937 rng(20261214);
  const char alphabet[] = "ab01x.-eE+'\"\\/*# \t\r\n[]<=>$_";
  auto randomText = [&](int maxLength) {
    std::string s(rng() % size_t(maxLength + 1), ' ');
    for (char& c : s) c = alphabet[rng() % (sizeof alphabet - 1)];
    return s;
  };
  for (int round = 0; round < 2000; round++) {
    Tokenizer k(int32_t(TokenizerMinimumBlock + rng() % 400));
    setTokenizerCaseSensitivity(k.block, int32_t(rng() % 2));
    for (int i = 0, n = int(rng() % 10); i < n; i++) {
      const std::string word = randomText(4);
      switch (rng() % 8) {
        case 0:
          addTokenizerKeywordList(k.block, word.data(), int32_t(word.size()));
          break;
        case 1:
          addTokenizerOperator(k.block, i, word.data(), int32_t(word.size()));
          break;
        case 2:
          addTokenizerNumberPrefix(k.block, int32_t(rng() % 40), word.data(), -1);
          break;
        case 3:
          addTokenizerStringDelimiters(k.block, int32_t(rng() % 3), rng() % 2, rng() % 2,
                                       word.data(), int32_t(word.size() % 3));
          break;
        case 4:
          addTokenizerLineComment(k.block, word.data(), int32_t(word.size()));
          break;
        case 5:
          addTokenizerBlockComment(k.block, word.data(), int32_t(word.size()));
          break;
        case 6:
          addTokenizerIdentifierCharacters(k.block, word.data(), -1);
          break;
        default:
          addTokenizerKeyword(k.block, i, word.data(), int32_t(word.size()));
          break;
      }
    }
    k.scan(randomText(60));
    const char* begin = k.text.data();
    const char* end = begin + k.text.size();
    TokenizerToken t{};
    int st = 0, guard = 0;
    while ((st = k.next(&t)) == 0 && guard++ < 200) {
      ASSERT_TRUE(t.text >= begin && t.text + t.length <= end);
      if (t.kind != TokenString) {
        ASSERT_GT(t.length, 0);
      }
      if (rng() % 4 == 0) {
        ASSERT_EQ(ungetTokenizerToken(k.block), 0);
        TokenizerToken again{};
        ASSERT_EQ(k.next(&again), 0);
        ASSERT_EQ(again.text, t.text);
        ASSERT_EQ(again.kind, t.kind);
      }
    }
    ASSERT_LT(guard, 200) << k.text;
    ASSERT_TRUE(st >= TokenizerEnd && st <= TokenizerStringErrorKind) << st;
  }
}

}  // namespace tokenizer_test
