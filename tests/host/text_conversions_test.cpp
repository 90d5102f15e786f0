#include "host/text_conversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(HostText, DecodeSkipsWhatItCannotDecode) {
  struct Case {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // a four-byte character: its pair
      {"\xF0\x9F\x98", u""},                // cut short
      {"a\xE2", u"a"},                      // truncated lead byte at the end
      {"a\x80"
       "b",
       u"ab"},  // stray continuation byte
      {"", u""},
      {"\xE2\x82\xAC!", u"\u20AC!"},
      {"\xED\xA0\x80", std::u16string(1, char16_t(0xD800))},  // encoded surrogates pass
      {"\xC0\xAF", u"/"},                                     // overlong forms pass
      {"\xC3"
       "a",
       u"a"},  // lead byte without its continuation
  };
  for (const Case& c : cases) {
    std::u16string out = u"old";
    decodeUtf8ToCString(c.bytes.data(), int64_t(c.bytes.size()), &out);
    EXPECT_EQ(out, c.units) << c.bytes;
  }
  // The count bounds the input: a sequence cut by it is not read past.
  EXPECT_EQ(decodeUtf8Text("\xC3\xA9", 1), u"");
  EXPECT_EQ(utf8ToCString("x\xC3\xA9y"), u"x\u00E9y");
  EXPECT_EQ(utf8ToCString(nullptr), u"");
}

TEST(HostText, EncodeEachUnitOnItsOwnAndPairsAsOneCharacter) {
  struct Case {
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {u"\u00E9", "\xC3\xA9"},
      {std::u16string(1, char16_t(0xD800)), "\xED\xA0\x80"},
      {u"a\u07FF\u0800\uFFFF", "a\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b"},  // never CESU-8
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\xED\xB8\x80\xED\xA0\xBD"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    int64_t length = -1;
    char* owned = encodeCStringAsUtf8(c.units, &length);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(std::string(owned), c.bytes);
    EXPECT_EQ(length, int64_t(c.bytes.size()));
    std::free(owned);
    EXPECT_EQ(std::string(encodeCStringAsUtf8Shared(c.units, &length)), c.bytes);
    EXPECT_EQ(utf8LengthOfText(c.units), int64_t(c.bytes.size()));
  }
  const char16_t units[] = {0x7F, 0x80, 0x7FF, 0x800};
  int64_t lengths[] = {1, 2, 2, 3};
  for (int i = 0; i < 4; i++) EXPECT_EQ(utf8LengthOfText(units + i, 1), lengths[i]);
}

TEST(HostText, Utf8TextOwnsItsBufferAndCopiesOnlyTheText) {
  Utf8Text a(u"caf\u00E9");
  int64_t length = 0;
  EXPECT_STREQ(a.utf8(&length), "caf\xC3\xA9");
  EXPECT_EQ(length, 5);
  Utf8Text b(u"x");
  b.utf8();
  b = a;  // b's buffer is dropped; a's stays a's
  EXPECT_EQ(b.text(), a.text());
  a.setText(u"new");
  EXPECT_STREQ(b.utf8(), "caf\xC3\xA9");
  EXPECT_STREQ(a.utf8(), "new");
  Utf8Text c(b);
  EXPECT_STREQ(c.utf8(), "caf\xC3\xA9");
}
