/*
 * Checks the helpers that compare, search, copy and append byte strings, and the UTF-8 writer and
 * reader that handle one UTF-16 unit per call. A length of -1 stands for NUL-terminated text,
 * while zero or more counts the bytes. The appenders and the reader move a position held by the
 * caller, so calls that share one depend on their order. The table tests compare with literal
 * results; the last test feeds random units to the writer, checks the bytes against a local
 * reference encoder and reads them back.
 */
#include "engine/text/bytestrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/text/utf8.h"

namespace bytestrings_test {

TEST(MatchByteStrings, CountedAndTerminatedForms) {
  // Each row pairs a length form for either side, so counted and terminated arguments are tried in
  // both orders. An empty string must match an empty one whichever way its length is given.
  struct Case {
    const char* a;
    int aLength;
    const char* b;
    int bLength;
    int fold;
    bool equal;
  };
  const Case cases[] = {
      {"abc", 3, "abc", -1, 0, true},
      {"abc", -1, "abc", 3, 0, true},
      {"abc", 3, "abcd", -1, 0, false},
      {"abcd", -1, "abc", 3, 0, false},
      {"Size", -1, "sIZE", -1, 1, true},
      {"Size", -1, "sIZE", -1, 0, false},
      {"Size", -1, "sIZE", -1, 256, false},  // only the low byte of the flag counts
      {"\xC0", -1, "\xE0", -1, 1, false},    // no folding above 127
      {"", 0, "", -1, 0, true},
      {"", -1, "", 0, 0, true},
      {"", 0, "", 0, 0, true},
      {"", -1, "", -1, 0, true},
      {"", 0, "a", -1, 0, false},
      {"a\0b", 3, "a", -1, 0, false},
      {"[@", -1, "{`", -1, 1, false},  // neighbours of the letters are not folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchByteStrings(c.a, c.aLength, c.b, c.bLength, c.fold), c.equal)
        << c.a << "/" << c.aLength << " vs " << c.b << "/" << c.bLength << " fold " << c.fold;
  }
}

// Both strings are three bytes long up to the terminator, so the NUL at index 1 must be compared
// as data: it differs from 'x', whichever argument comes first.
TEST(MatchByteStrings, CountedStringWithNulNeverEqualsTerminatedOne) {
  const char counted[3] = {'a', '\0', 'b'};
  const char terminated[4] = {'a', 'x', 'b', '\0'};
  EXPECT_FALSE(matchByteStrings(counted, 3, terminated, -1, 0));
  EXPECT_FALSE(matchByteStrings(terminated, -1, counted, 3, 0));
}

TEST(MatchByteStrings, DifferentCountsReadNoByte) {
  // Under ASan a read of either pointer would be reported.
  const char* bogus = reinterpret_cast<const char*>(16);
  // Both lengths are counted, so 2 against 3 settles the answer before any byte matters.
  EXPECT_FALSE(matchByteStrings(bogus, 2, bogus, 3, 0));
}

TEST(MatchFileExtension, LastDotAndListOrder) {
  // The list is a run of NUL-terminated extensions closed by an empty one. The literal writes the
  // NUL after hlp, and its implicit terminator supplies the empty entry.
  const char list[] = "txt\0hlp\0";
  EXPECT_TRUE(matchFileExtension("data.tar.txt", -1, list, 0));
  EXPECT_TRUE(matchFileExtension("a.hlp", -1, list, 0));
  EXPECT_FALSE(matchFileExtension("a.HLP", -1, list, 0));
  EXPECT_TRUE(matchFileExtension("a.HLP", -1, list, 1));
  EXPECT_FALSE(matchFileExtension("txt", -1, list, 0));    // no dot
  EXPECT_FALSE(matchFileExtension("file.", -1, list, 0));  // empty extension
  EXPECT_FALSE(matchFileExtension("a.tar", -1, list, 0));
  // A counted name stops before the rest of the buffer.
  EXPECT_TRUE(matchFileExtension("b.txtx", 5, list, 0));
  // Four bytes leave "b.tx", whose extension is only the beginning of a list entry and must not
  // match.
  EXPECT_FALSE(matchFileExtension("b.txt", 4, list, 0));
}

// The result is the zero-based offset of the first match, or -1. An empty pattern is found at 0,
// even in an empty text.
TEST(FindByteSubstring, Cases) {
  EXPECT_EQ(findByteSubstring("", -1, "", -1), 0);
  EXPECT_EQ(findByteSubstring("abc", -1, "", 0), 0);
  EXPECT_EQ(findByteSubstring("ab", -1, "abc", -1), -1);
  EXPECT_EQ(findByteSubstring("abcabc", -1, "ca", -1), 2);
  EXPECT_EQ(findByteSubstring("abcabc", -1, "abc", -1), 0);
  EXPECT_EQ(findByteSubstring("abcabc", 5, "bc", -1), 1);
  EXPECT_EQ(findByteSubstring("abcabc", 5, "abc", -1), 0);
  EXPECT_EQ(findByteSubstring("xxabc", 4, "abc", -1), -1);  // the count ends the text
  EXPECT_EQ(findByteSubstring("aB", -1, "b", -1), -1);      // exact, no folding
  EXPECT_EQ(findByteSubstring("a\0b", 3, "b", 1), 2);
}

TEST(CopyBoundedString, TerminatesOnlyBelowCapacity) {
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // The capacity equals the text length, so all five bytes are used and no NUL follows. The '#' at
  // index 5 shows that nothing is written past the capacity.
  EXPECT_EQ(copyBoundedString(buffer, 5, "hello", -1), 5);
  EXPECT_EQ(std::string(buffer, 6), "hello#");

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(copyBoundedString(buffer, 6, "hello", -1), 5);
  EXPECT_EQ(std::string(buffer, 7), std::string("hello\0#", 7));

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(copyBoundedString(buffer, 8, "hello", 3), 3);
  EXPECT_STREQ(buffer, "hel");

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(copyBoundedString(buffer, 3, "hello", -1), 3);
  EXPECT_EQ(std::string(buffer, 4), "hel#");
}

// Copying up by two with a plain forward loop would reread bytes it had just overwritten and give
// "abababab". Copying down, the length of the terminated source must still come out as 4.
TEST(CopyBoundedString, OverlapBothWays) {
  char up[12] = "abcdef";
  EXPECT_EQ(copyBoundedString(up + 2, 10, up, 6), 6);
  EXPECT_STREQ(up, "ababcdef");
  char down[12] = "abcdef";
  EXPECT_EQ(copyBoundedString(down, 10, down + 2, -1), 4);
  EXPECT_STREQ(down, "cdef");
  char same[8] = "abc";
  EXPECT_EQ(copyBoundedString(same, 8, same, -1), 3);
  EXPECT_STREQ(same, "abc");
}

TEST(Appenders, KeepTheLastElementFree) {
  char buffer[4];
  std::memset(buffer, '#', sizeof buffer);
  int position = 0;
  // With a capacity of 4 the position stops at 3, and the '#' left there shows that no terminator
  // is written either.
  appendCString(buffer, &position, "abcdef", 4);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(std::string(buffer, 4), "abc#");

  position = 1;
  appendBytes(buffer, &position, "\0z", 2, 4);  // a NUL in a counted run is copied
  EXPECT_EQ(position, 3);
  EXPECT_EQ(std::string(buffer, 4), std::string("a\0z#", 4));

  position = 0;
  appendRepeatedChar(buffer, &position, ' ', 10, 4);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(buffer[3], '#');
  position = 1;
  // Zero and negative counts append nothing and leave the position alone.
  appendRepeatedChar(buffer, &position, '0', 0, 4);
  appendRepeatedChar(buffer, &position, '0', -3, 4);
  EXPECT_EQ(position, 1);

  uint16_t wide[4] = {9, 9, 9, 9};
  position = 0;
  appendRepeatedWideChar(wide, &position, 0x20AC, 2, 4);
  EXPECT_EQ(position, 2);
  // Only index 2 is still usable, so one of the five requested units is written.
  appendRepeatedWideChar(wide, &position, 0x20AC, 5, 4);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(wide[2], 0x20AC);
  EXPECT_EQ(wide[3], 9);
}

TEST(AppendUtf8Char, FormsAndRoom) {
  struct Case {
    uint16_t cp;
    std::string bytes;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {8364, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},  // a surrogate alone keeps three bytes
      {0xFFFF, "\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    char buffer[3];
    int position = 0;
    appendUtf8Char(buffer, &position, c.cp, 3);  // may fill to the last element
    EXPECT_EQ(std::string(buffer, size_t(position)), c.bytes) << c.cp;
  }

  char buffer[5] = {'#', '#', '#', '#', '#'};
  // Three bytes must be free whatever the character needs; here 5 - 3 leaves two.
  int position = 3;
  appendUtf8Char(buffer, &position, 'a', 5);  // two free: nothing, even for ASCII
  EXPECT_EQ(position, 3);
  EXPECT_EQ(buffer[3], '#');
}

TEST(ReadUtf8Char, SequencesAndInvalidBytes) {
  uint16_t code = 0x1234;
  int position = 0;
  EXPECT_TRUE(readUtf8Char("\xC3\xA9", 2, &position, &code));
  EXPECT_EQ(code, 0xE9);
  EXPECT_EQ(position, 2);

  code = 0x1234;
  position = 0;
  // An invalid byte is stepped over one at a time, so a caller looping over bad text still gets
  // ahead.
  EXPECT_FALSE(readUtf8Char("\x80", 1, &position, &code));
  EXPECT_EQ(position, 1);
  EXPECT_EQ(code, 0x1234);  // not written

  struct Case {
    const char* bytes;
    int length;
    bool ok;
    int advance;
    uint16_t code;
  };
  // A 4-byte character takes two calls. U+1F600 less 0x10000 is 0xF600, whose upper ten bits are
  // 0x3D, so the first call gives 0xD83D and moves by 2, leaving the position inside the sequence
  // for the low half.
  const Case cases[] = {
      {"a", 1, true, 1, 'a'},
      {"\xE2\x82\xAC", 3, true, 3, 8364},
      {"\xE2\x82", 2, false, 1, 0},       // truncated by the length
      {"\xE2\x82\xACz", 2, false, 1, 0},  // continuation outside the length
      {"\xC3"
       "a",
       2, false, 1, 0},                          // lead without continuation
      {"\xF0\x9F\x98\x80", 4, true, 2, 0xD83D},  // U+1F600: its high surrogate first
      {"\xF0\x9F\x98", 3, false, 1, 0},          // cut short
      {"\xF0\x8F\xBF\xBF", 4, false, 1, 0},      // overlong 4-byte form
      {"\xF4\x90\x80\x80", 4, false, 1, 0},      // above U+10FFFF
      {"\xC0\x80", 2, true, 2, 0},               // overlong forms pass
  };
  for (const Case& c : cases) {
    code = 0;
    position = 0;
    EXPECT_EQ(readUtf8Char(c.bytes, c.length, &position, &code), c.ok) << c.bytes;
    EXPECT_EQ(position, c.advance) << c.bytes;
    if (c.ok) {
      EXPECT_EQ(code, c.code) << c.bytes;
    }
  }

  // A null position means the start; a position past the text does not move.
  EXPECT_TRUE(readUtf8Char("\xC3\xA9", 2, nullptr, &code));
  EXPECT_EQ(code, 0xE9);
  position = 2;
  EXPECT_FALSE(readUtf8Char("ab", 2, &position, &code));
  EXPECT_EQ(position, 2);
}

// The reference UTF-16 to UTF-8 conversion: a pair is one 4-byte
// character, a lone surrogate its own three bytes.
std::string referenceUtf8(const std::vector<uint16_t>& units) {
  std::string out;
  auto put = [&](uint32_t c) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Shifts and & bind tighter than |, so no more parentheses are needed. For 0xE9 the lead is
      // 0xC0 | 3 = 0xC3 and the second byte 0x80 | 0x29 = 0xA9.
      out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  };
  for (size_t i = 0; i < units.size(); i++) {
    const uint16_t u = units[i];
    if (isHighSurrogate(u) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      // For D83D DE00 this is 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i then skips
      // the low half, which would otherwise be encoded again.
      put(0x10000 + (uint32_t(u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      i++;
    } else {
      put(u);
    }
  }
  return out;
}

// Property: random unit strings, rich in surrogates (paired, lone, in
// reversed order), encode unit by unit to the reference bytes and decode
// back to the same units.
TEST(Utf8Units, RandomTextsEncodeAsPairsAndDecodeBack) {
  // The fixed seed gives the same texts on every run, so a reported round number can be
  // reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; round++) {
    std::vector<uint16_t> units(random() % 12);
    for (uint16_t& u : units) {
      switch (random() % 4) {
        case 0:
          u = uint16_t(random() % 0x80);
          break;
        case 1:
          u = uint16_t(0xD800 + random() % 0x800);  // a surrogate
          break;
        default:
          u = uint16_t(random());
      }
    }
    // Three bytes per unit always suffice: a pair ends up as four bytes out of six, and the last
    // unit still finds the three free bytes the writer asks for.
    std::string bytes(3 * units.size(), '\0');
    int n = 0;
    // A high surrogate is first written as three bytes. When its low half follows, the writer must
    // turn them into the 4-byte form, as ED A0 BD becomes F0 9F 98 80.
    for (uint16_t u : units) appendUtf8Char(bytes.data(), &n, u, int(bytes.size()));
    bytes.resize(size_t(n));
    ASSERT_EQ(bytes, referenceUtf8(units)) << round;
    std::vector<uint16_t> back;
    // The reader alone advances p, and the assertion leaves the test at the first failure.
    for (int p = 0; p < n;) {
      uint16_t c = 0;
      ASSERT_TRUE(readUtf8Char(bytes.data(), n, &p, &c)) << round << " at " << p;
      back.push_back(c);
    }
    EXPECT_EQ(back, units) << round;
  }
}

}  // namespace bytestrings_test
