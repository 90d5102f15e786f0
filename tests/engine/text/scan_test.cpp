#include "engine/text/scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace scan_test {

// What a scan left: its status and the three outputs.
struct ScanOutcome {
  int status = -1;
  int values = 0;  // elements of the first output
  double count = -1, position = -1;
  int stackValues = 0;
};

double scalarAt(EngineContext* ctx, int position) {
  double x = -1;
  getRealScalar(ctx, position, &x);
  return x;
}

// sscanf(text, format) with three outputs, from the host's current block.
ScanOutcome scan(TestHost& host, const std::u16string& text, const std::u16string& format) {
  ScanOutcome o;
  int32_t top = host.ctx()->descTop;
  o.status = host.run([&](EngineContext* ctx) {
    int st = pushWideString(ctx, int(text.size()), reinterpret_cast<const uint16_t*>(text.data()));
    if (st) return st;
    st = pushWideString(ctx, int(format.size()), reinterpret_cast<const uint16_t*>(format.data()));
    if (st) {
      popValues(ctx, 1);
      return st;
    }
    st = nativeSscanf(ctx, 3);
    if (st) popValues(ctx, (ctx->descTop - top) / 3);
    return st;
  });
  EngineContext* ctx = host.ctx();
  o.stackValues = (ctx->descTop - top) / 3;
  if (o.status == 0) {
    getValueSize(ctx, 0, nullptr, nullptr, &o.values);
    o.count = scalarAt(ctx, 1);
    o.position = scalarAt(ctx, 2);
    popValues(ctx, 3);
  }
  return o;
}

// Pieces of formats and texts that meet the scanner's corners: every
// conversion, widths (0 and beyond int32), suppression, literals, blanks, a
// lone or final '%', NUL and a unit above 255.
const char16_t* const FormatPieces[] = {
    u"%d",  u"%i",  u"%x", u"%o",  u"%f",  u"%e",  u"%g",
    u"%s",  u"%c",  u"%%", u"%*d", u"%3d", u"%0s", u"%99999999999d",
    u"%2f", u"%q",  u" ",  u"\t",  u",",   u"a",   u"%",
    u"0",   u"%*s", u"x"};
const char16_t TextUnits[] = u"0123456789 \t-+.eExXbBabc,%\u0000\u012c";

std::u16string randomFormat(std::mt19937& rng) {
  std::u16string f;
  int pieces = int(rng() % 6);
  for (int i = 0; i < pieces; i++) f += FormatPieces[rng() % std::size(FormatPieces)];
  return f;
}

std::u16string randomText(std::mt19937& rng) {
  std::u16string t;
  int n = int(rng() % 24);
  for (int i = 0; i < n; i++) t += TextUnits[rng() % (std::size(TextUnits) - 1)];
  return t;
}

// Any (format, text) pair ends with what was read so far: no error, the
// position within the text, and no more values than units consumed.
TEST(ScanEngine, RandomPairsEndWithinTheirText) {
  std::mt19937 rng(20261213);
  TestHost host;
  for (int i = 0; i < 10000; i++) {
    std::u16string format = randomFormat(rng), text = randomText(rng);
    ScanOutcome o = scan(host, text, format);
    ASSERT_EQ(o.status, 0) << "pair " << i;
    EXPECT_GE(o.position, 0) << "pair " << i;
    EXPECT_LE(o.position, double(text.size())) << "pair " << i;
    EXPECT_LE(o.values, int(o.position)) << "pair " << i;
    EXPECT_LE(o.count, double(o.values)) << "pair " << i;
    EXPECT_EQ(o.stackValues, 3) << "pair " << i;
  }
}

// A long scan from the smallest block: the values overflow the data stack
// again and again, and every retry must give the full result.
TEST(ScanEngine, ManyValuesFromTheSmallestBlock) {
  TestHost host;
  std::u16string text;
  for (int i = 0; i < 5000; i++) text += u"12.5 ";
  ScanOutcome o = scan(host, text, u"%f");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.values, 5000);
  EXPECT_EQ(o.count, 5000);
  EXPECT_EQ(o.position, double(text.size()));
  EXPECT_GT(host.growths, 0);
  std::u16string word(3000, u'w');
  o = scan(host, word, u"%s");
  ASSERT_EQ(o.status, 0);
  EXPECT_EQ(o.values, 3000);
}

TEST(ScanEngine, FormatThatIsNoTextIsRejected) {
  TestHost host;
  int st = host.run([](EngineContext* ctx) {
    pushRealScalar(ctx, 1);
    const uint16_t text[] = {'1'};
    int s = scanFormattedText(ctx, text, 1, 1);
    popValues(ctx, 1);
    return s;
  });
  EXPECT_EQ(st, 107);
}

}  // namespace scan_test
