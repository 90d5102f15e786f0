// The charset converter, the two code pages, charset declarations of source
// texts and the "+convertcharset" hook.
#include "engine/text/charsets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/source_charset.h"

namespace charsets_test {

using Bytes = std::vector<uint8_t>;

Bytes convert(const Bytes& in, int from, int to, uint16_t replacement = '?') {
  int64_t counted = -1, n = -1;
  convertCharsetText(in.data(), int64_t(in.size()), from, nullptr, &counted, to, replacement);
  Bytes out(size_t(getCharsetConvertedSize(int64_t(in.size()), from, to, false)) + 1);
  convertCharsetText(in.data(), int64_t(in.size()), from, out.data(), &n, to, replacement);
  EXPECT_EQ(counted, n);  // counting gives the length the conversion writes
  EXPECT_LE(n, getCharsetConvertedSize(int64_t(in.size()), from, to, false));
  out.resize(size_t(n));
  return out;
}

// The same conversion in place, in a buffer of exactly the in-place bound.
Bytes convertInPlace(const Bytes& in, int from, int to) {
  Bytes buffer(in);
  buffer.resize(size_t(getCharsetConvertedSize(int64_t(in.size()), from, to, true)));
  int64_t n = -1;
  convertCharsetText(buffer.data(), int64_t(in.size()), from, buffer.data(), &n, to, '?');
  buffer.resize(size_t(n));
  return buffer;
}

TEST(Charsets, ConvertBetweenCodes) {
  struct Case {
    Bytes in;
    int from, to;
    uint16_t replacement;
    Bytes out;
  } cases[] = {
      {{'a', 'b'}, CharsetAscii, CharsetUtf16Marked, '?', {0xFE, 0xFF, 0, 'a', 0, 'b'}},
      {{}, CharsetAscii, CharsetUtf16Marked, '?', {0xFE, 0xFF}},
      {{0xC3, 0xA9}, CharsetUtf8, CharsetAscii, '?', {'?'}},
      {{0xC3, 0xA9, 'x'}, CharsetUtf8, CharsetAscii, 0, {'x'}},
      // A 4-byte sequence: its surrogate pair, both ways.
      {{0xF0, 0x9F, 0x98, 0x80}, CharsetUtf8, CharsetUtf16Big, '?', {0xD8, 0x3D, 0xDE, 0x00}},
      {{0xD8, 0x3D, 0xDE, 0x00}, CharsetUtf16Big, CharsetUtf8, '?', {0xF0, 0x9F, 0x98, 0x80}},
      // Cut short: three invalid bytes, three units 0.
      {{0xF0, 0x9F, 0x98}, CharsetUtf8, CharsetUtf16Big, '?', {0, 0, 0, 0, 0, 0}},
      {{0xE9, 0x80}, CharsetWindows1252, CharsetUtf8, '?', {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {{0x8E, 0xDB, 0xF0},
       CharsetMacRoman,
       CharsetUtf8,
       '?',
       {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xEF, 0xA3, 0xBF}},
      // ASCII clears the high bit; UTF-16 byte orders; code 7 is little-endian.
      {{0xC1}, CharsetAscii, CharsetUtf8, '?', {'A'}},
      {{0x20, 0xAC, 0, 'a'}, CharsetUtf16Big, CharsetUtf16Little, '?', {0xAC, 0x20, 'a', 0}},
      {{0xAC, 0x20}, CharsetUtf16Native, CharsetWindows1252, '?', {0x80}},
      // A UTF-16 text of odd length ends before its last byte.
      {{0, 'a', 0}, CharsetUtf16Big, CharsetUtf16Marked, '?', {0xFE, 0xFF, 0, 'a'}},
      // Encoding into a code page takes the first position holding the code
      // point: U+F702 is 0x81; a missing one is replaced.
      {{0xEF, 0x9C, 0x82, 0xE2, 0x82, 0xAC}, CharsetUtf8, CharsetWindows1252, '?', {0x81, 0x80}},
      {{0xE2, 0x82, 0xAC, 0xC3, 0x80}, CharsetUtf8, CharsetMacRoman, '?', {0xDB, 0xCB}},
      {{0xE2, 0x88, 0x9E}, CharsetUtf8, CharsetWindows1252, '?', {'?'}},
      // A replacement the destination cannot hold is dropped too.
      {{0xE2, 0x88, 0x9E, 'z'}, CharsetUtf8, CharsetAscii, 0xE9, {'z'}},
      // An unknown source code converts nothing.
      {{'a'}, 1, CharsetUtf8, '?', {}},
      {{'a'}, CharsetUtf8, 12, '?', {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.in, c.from, c.to, c.replacement), c.out)
        << c.from << " -> " << c.to << ", first byte " << (c.in.empty() ? -1 : c.in[0]);
  }
}

// The code pages against Python's cp1252 and mac_roman codecs (the undefined
// cp1252 positions as U+F702): a sample of each row of 16.
TEST(Charsets, CodePagesMatchThePublishedTables) {
  const std::pair<int, uint16_t> windows[] = {
      {0x80, 0x20AC}, {0x81, 0xF702}, {0x8D, 0xF702}, {0x8F, 0xF702},
      {0x90, 0xF702}, {0x9D, 0xF702}, {0x83, 0x0192}, {0x8C, 0x0152},
      {0x99, 0x2122}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xB7, 0x00B7},
      {0xC0, 0x00C0}, {0xDF, 0x00DF}, {0xE9, 0x00E9}, {0xFF, 0x00FF}};
  const std::pair<int, uint16_t> mac[] = {
      {0x80, 0x00C4}, {0x8E, 0x00E9}, {0x9F, 0x00FC}, {0xA0, 0x2020},
      {0xAD, 0x2260}, {0xB0, 0x221E}, {0xBD, 0x03A9}, {0xC3, 0x221A},
      {0xCA, 0x00A0}, {0xD7, 0x25CA}, {0xDB, 0x20AC}, {0xDE, 0xFB01},
      {0xE0, 0x2021}, {0xF0, 0xF8FF}, {0xF5, 0x0131}, {0xFF, 0x02C7}};
  for (auto [byte, code] : windows) EXPECT_EQ(windows1252CodePage[byte - 0x80], code) << byte;
  for (auto [byte, code] : mac) EXPECT_EQ(macRomanCodePage[byte - 0x80], code) << byte;
  // Every byte of both pages goes to UTF-8 and back.
  Bytes all;
  for (int b = 0; b < 256; b++) all.push_back(uint8_t(b));
  for (int page : {CharsetWindows1252, CharsetMacRoman}) {
    Bytes back = convert(convert(all, page, CharsetUtf8), CharsetUtf8, page);
    if (page == CharsetWindows1252)  // the undefined positions all come back as 0x81
      for (int b : {0x8D, 0x8F, 0x90, 0x9D}) back[size_t(b)] = uint8_t(b);
    EXPECT_EQ(back, all) << page;
  }
}

// In place the output, written from the start, never overtakes the input:
// generated bytes, and UTF-8 texts whose 4-byte characters (written as
// three bytes for their first half after two are read) follow ASCII,
// invalid bytes or each other, at the start and at the end.
TEST(Charsets, ConvertsInPlaceAsIntoASeparateBuffer) {
  Bytes generated;
  for (int i = 0; i < 300; i++) generated.push_back(uint8_t(i * 37 + 11));
  const Bytes emoji = {0xF0, 0x9F, 0x98, 0x80}, far = {0xF2, 0x97, 0x9A, 0x9E};
  Bytes mixed = {'z'};
  for (int i = 0; i < 64; i++) mixed.push_back(0xBA);
  for (std::string word : {"FFFbles w ", "in%d \""})
    mixed.insert(mixed.end(), word.begin(), word.end());
  mixed.insert(mixed.end(), far.begin(), far.end());
  mixed.insert(mixed.end(), {'t', '+', ' ', '"', '\n', 'h'});
  for (int i = 0; i < 7; i++) mixed.push_back(0xFF);
  Bytes pairs = emoji;
  for (int i = 0; i < 20; i++)
    pairs.insert(pairs.end(), (i % 2 ? far : emoji).begin(), (i % 2 ? far : emoji).end());
  pairs.push_back('a');
  pairs.insert(pairs.end(), emoji.begin(), emoji.end());
  const int codes[] = {CharsetAscii,       CharsetUtf8,        CharsetUtf16Marked, CharsetUtf16Big,
                       CharsetUtf16Little, CharsetUtf16Native, CharsetWindows1252, CharsetMacRoman};
  for (const Bytes& text : {generated, mixed, pairs, emoji})
    for (int from : codes)
      for (int to : codes)
        EXPECT_EQ(convertInPlace(text, from, to), convert(text, from, to))
            << from << " -> " << to << ", " << text.size() << " bytes";
}

TEST(Charsets, ValidityAndCounts) {
  const Bytes utf8 = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC};
  EXPECT_TRUE(isTextValidInCharset(utf8.data(), 6, CharsetUtf8));
  EXPECT_EQ(countCharsetCharacters(utf8.data(), 6, CharsetUtf8), 3);
  EXPECT_FALSE(isTextValidInCharset(utf8.data(), 5, CharsetUtf8));  // cut sequence
  EXPECT_FALSE(isTextValidInCharset(utf8.data(), 6, CharsetAscii));
  EXPECT_TRUE(isTextValidInCharset(utf8.data(), 6, CharsetMacRoman));
  const Bytes wide = {0, 'a', 0xFF, 0xFE};
  EXPECT_FALSE(isTextValidInCharset(wide.data(), 4, CharsetUtf16Big));
  EXPECT_TRUE(isTextValidInCharset(wide.data(), 4, CharsetUtf16Little));
  EXPECT_TRUE(isTextValidInCharset(wide.data(), 4, CharsetUtf16Marked));
  EXPECT_FALSE(isTextValidInCharset(wide.data(), 3, CharsetUtf16Marked));
  EXPECT_FALSE(isTextValidInCharset(wide.data(), 4, 10));
  EXPECT_EQ(countCharsetCharacters(wide.data(), 4, CharsetUtf16Native), 2);
  EXPECT_EQ(countCharsetCharacters(wide.data(), 4, 1), 0);
}

TEST(SourceCharset, FindsTheDeclarationOfTheFirstTwoLines) {
  struct Case {
    std::string text;
    int code;
  } cases[] = {
      {"% charset=iso-8859-1\nx = 1;\n", CharsetWindows1252},
      {"%charset=iso-latin-1", CharsetWindows1252},
      {"x = 1;\r\n//\tcharset=macintosh\n", CharsetMacRoman},
      {"\xEF\xBB\xBF// charset=macintosh\n", CharsetMacRoman},
      {"% charset=MACOSROMAN.\n", CharsetMacRoman},  // the name ends at the dot
      {"% charset=UTF-8\n", CharsetUtf8},
      {"% charset=usascii\n", CharsetUtf8},
      {"% charset=MacRoman\n", ErrorUnknownCharset},
      {"% charset=.\n", ErrorUnknownCharset},  // an empty name
      {"x = 1;\ny = 2;\n% charset=iso-8859-1\n", 0},
      {"\n\n% charset=iso-8859-1\n", 0},
      {" % charset=iso-8859-1\n", 0},
      {"/ charset=iso-8859-1\n", 0},
      {"% Charset=iso-8859-1\n", 0},  // the keyword is matched exactly
      {"% charset=", 0},              // nothing after it
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detectSourceCharset(c.text.data(), int64_t(c.text.size())), c.code) << c.text;
    EXPECT_EQ(sourceNeedsCharsetConversion(c.text.data(), int64_t(c.text.size())),
              c.code != 0 && c.code != CharsetUtf8)
        << c.text;
  }
  const std::string text = "% charset=macintosh.x\n";
  const char* name = nullptr;
  int64_t length = -1;
  ASSERT_TRUE(findSourceCharsetDeclaration(text.data(), int64_t(text.size()), &name, &length));
  EXPECT_EQ(std::string(name, size_t(length)), "macintosh");
}

TEST(SourceCharset, HookConvertsInPlaceWhenTheRoomIsThere) {
  const std::string source = "% charset=iso-8859-1\nx = '\xE9\x80';\n";
  const int32_t n = int32_t(source.size());
  const int64_t room = getConvertedSourceSize(source.data(), n);
  EXPECT_EQ(room, 3 * n);
  std::string buffer = source + std::string(size_t(room) - size_t(n), '#');
  int32_t length = n;
  // One byte short: 3 and the text as it was.
  EXPECT_EQ(convertSourceCharset(nullptr, buffer.data(), int32_t(room - 1), &length, nullptr), 3);
  EXPECT_EQ(length, n);
  EXPECT_EQ(buffer.substr(0, size_t(n)), source);
  ASSERT_EQ(convertSourceCharset(nullptr, buffer.data(), int32_t(room), &length, nullptr), 0);
  EXPECT_EQ(buffer.substr(0, size_t(length)),
            "% charset=iso-8859-1\nx = '\xC3\xA9\xE2\x82\xAC';\n");
  // Nothing to do, and an unknown name.
  for (const std::string& text :
       {std::string("x = '\xE9';\n"), std::string("% charset=utf8\n\xE9")}) {
    std::string copy = text;
    length = int32_t(copy.size());
    EXPECT_EQ(convertSourceCharset(nullptr, copy.data(), length, &length, nullptr), 0);
    EXPECT_EQ(copy.substr(0, size_t(length)), text);
  }
  std::string unknown = "% charset=koi8-r\n";
  length = int32_t(unknown.size());
  EXPECT_EQ(convertSourceCharset(nullptr, unknown.data(), length, &length, nullptr), 307);
}

}  // namespace charsets_test
