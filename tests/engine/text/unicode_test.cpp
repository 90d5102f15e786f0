// The Unicode category run table against UnicodeData.txt, and the Unicode
// and text built-ins from the smallest block under grow-and-retry.
#include "engine/text/unicode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/text_builtins.h"
#include "engine/text/unicode_category_table.h"
#include "tests/support/test_host.h"
#include "tools/unicode_categories/category_runs.h"

namespace unicode_test {

// Checks the two-byte run records behind the category lookup three ways: a few fixed characters,
// each assigned code point of the database, and a byte comparison with a freshly built table. The
// last two read the database at this path and skip if it can't be read. The remaining test drives
// the text built-ins through a host that counts how often its block grew, so it can tell that a
// call really ran out of room and still gave the right result.
constexpr const char* UnicodeDataPath = "/usr/share/unicode/UnicodeData.txt";

TEST(UnicodeCategories, KnownCharacters) {
  const std::pair<uint16_t, const char*> cases[] = {
      {'A', "Lu"},    {'a', "Ll"},    {'5', "Nd"},    {' ', "Zs"},    {'(', "Ps"},
      {0x20AC, "Sc"}, {0x0100, "Lu"}, {0x0101, "Ll"}, {0x0137, "Ll"}, {0x4E00, "Lo"},
      {0x3400, "Lo"}, {0xAC00, "Lo"}, {0xD7FF, "Lo"}, {0xFFFC, "So"}, {0xFFFF, "So"},
      {0x0000, "Cc"}, {0xD800, "Cs"}, {0xE000, "Co"}};
  for (auto [unit, name] : cases)
    EXPECT_EQ(std::string(unicodeCategoryName(lookupUnicodeCategory(unit)), 2), name) << unit;
}

// Every assigned code point below U+10000 has its category of the database.
TEST(UnicodeCategories, MatchTheDatabase) {
  std::vector<uint8_t> categories;
  if (!unicode_categories::readUnicodeData(UnicodeDataPath, &categories)) {
    GTEST_SKIP() << UnicodeDataPath << " is missing (package unicode-data)";
  }
  int assigned = 0;
  for (int c = 0; c < 0x10000; c++) {
    // Unassigned points are skipped because the table is built after absorbUnassigned, so it holds
    // no Cn to compare with for them.
    if (categories[size_t(c)] == unicode_categories::Cn) continue;
    assigned++;
    ASSERT_EQ(lookupUnicodeCategory(uint16_t(c)), categories[size_t(c)]) << std::hex << c;
  }
  // Keeps the test from passing on a database that was read as almost wholly unassigned.
  EXPECT_GT(assigned, 60000);
}

// The checked-in table is what the generator makes of the database.
TEST(UnicodeCategories, TableIsTheGeneratorsOutput) {
  std::vector<uint8_t> categories;
  if (!unicode_categories::readUnicodeData(UnicodeDataPath, &categories)) {
    GTEST_SKIP() << UnicodeDataPath << " is missing (package unicode-data)";
  }
  std::vector<uint8_t> records =
      unicode_categories::buildCategoryRuns(unicode_categories::absorbUnassigned(categories));
  // This must stop the test on a mismatch, since the memcmp below reads records.size() bytes from
  // the checked-in table.
  ASSERT_EQ(int(records.size()), 2 * unicodeCategoryRecordCount)
      << "regenerate engine/text/unicode_category_table.cpp with gen_unicode_categories";
  EXPECT_EQ(std::memcmp(records.data(), unicodeCategoryRuns, records.size()), 0);
  // The records cover the plane exactly.
  int64_t covered = 0;
  // A first byte of 31 makes the second count blocks of 256 code points, so {31, 4} covers 1024;
  // otherwise the second byte is the run length itself.
  for (size_t i = 0; i < records.size(); i += 2)
    covered += records[i] == 31 ? 256 * records[i + 1] : records[i + 1];
  EXPECT_EQ(covered, 0x10000);
}

std::vector<uint16_t> charUnits(EngineContext* ctx, int position) {
  const uint8_t* units = nullptr;
  int count = 0;
  EXPECT_EQ(getCharArrayUnits(ctx, position, &units, &count), 0);
  std::vector<uint16_t> out(static_cast<size_t>(count));
  if (count > 0) std::memcpy(out.data(), units, 2 * size_t(count));
  return out;
}

// A long text through utf8encode and back through utf8decode, and split
// into many pieces, each from a block too small for its result.
TEST(UnicodeBuiltins, RunFromTheSmallestBlock) {
  std::vector<uint16_t> text;
  // The subtraction passes zero after i = 8364 and wraps to 0xFFFF, so the text also holds
  // unpaired surrogates, which must survive the round trip.
  for (int i = 0; i < 20000; i++) text.push_back(uint16_t(i % 3 == 0 ? 'a' + i % 26 : 0x20AC - i));
  TestHost host;
  ASSERT_EQ(
      host.run([&](EngineContext* x) { return pushWideString(x, int(text.size()), text.data()); }),
      0);
  // Taken after the push, which may itself have grown the block, so that only growth during
  // utf8encode counts.
  int growths = host.growths;
  ASSERT_EQ(host.run([](EngineContext* x) { return utf8encode(x, 1, 1, nullptr); }), 0);
  EXPECT_GT(host.growths, growths);
  int count = 0, size = 0;
  bool isUnsigned = false;
  ASSERT_EQ(getIntegerArray(host.ctx(), 0, nullptr, nullptr, &count, &size, &isUnsigned, nullptr),
            0);
  EXPECT_EQ(size, 1);
  EXPECT_TRUE(isUnsigned);
  EXPECT_GT(count, 40000);
  ASSERT_EQ(host.run([](EngineContext* x) { return utf8decode(x, 1, 1, nullptr); }), 0);
  EXPECT_EQ(charUnits(host.ctx(), 0), text);
  // One value takes three entries, so the result has replaced the argument and nothing else is
  // left behind.
  EXPECT_EQ(host.ctx()->descTop, 3);

  TestHost small;
  std::vector<uint16_t> pieces;
  for (int i = 0; i < 3000; i++) pieces.insert(pieces.end(), {uint16_t('a' + i % 26), ',', ','});
  ASSERT_EQ(small.run([&](EngineContext* x) {
    int st = pushWideString(x, int(pieces.size()), pieces.data());
    if (st == 0) st = pushByteString(x, 1, ",");
    // If the second push fails, the first value is already on the stack; popping it lets the retry
    // start from an empty one.
    if (st != 0) popValues(x, (x->descTop) / 3);
    return st;
  }),
            0);
  growths = small.growths;
  ASSERT_EQ(small.run([](EngineContext* x) { return split(x, 2, 1, nullptr); }), 0);
  EXPECT_GT(small.growths, growths);
  EXPECT_EQ(small.ctx()->descTop, 3);
  int records = 0;
  ASSERT_EQ(getContainerElements(small.ctx(), 0, &records, nullptr), 0);
  // The 6000 commas would bound 6001 pieces; 3000 means that the empty ones are dropped.
  EXPECT_EQ(records, 3000);
}

}  // namespace unicode_test
