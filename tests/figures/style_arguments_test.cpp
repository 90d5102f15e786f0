/*
 * Checks how values on the engine's stack are read as colours and as plot styles. Small pusher
 * functions put a text, row, scalar, struct or list on a test host's stack, and the reader under
 * test then takes it from there, styles by a position counted from the top. A colour argument is
 * dropped once read, while a style argument keeps its place. After a failed read the argument is
 * still there, which the tests check through descTop, where one value takes three slots.
 */
#include "figures/style_arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace style_arguments_test {

// A struct whose fields are given as (name, pusher) pairs.
using Field = std::pair<std::string, std::function<int(EngineContext*)>>;
// Starts from an empty struct, then pushes one field's value at a time and folds it in under its
// name. After a failure st stays nonzero, so the remaining fields are skipped and the first error
// is returned.
int pushStyleStruct(EngineContext* ctx, const std::vector<Field>& fields) {
  int st = buildListOrStruct(ctx, 0, false, "", 0);
  for (const Field& f : fields) {
    if (!st) st = f.second(ctx);
    if (!st) st = buildListOrStruct(ctx, 1, true, f.first.data(), int(f.first.size()));
  }
  return st;
}
// The lambda keeps its own copy of the string, since the pusher runs after the temporary passed in
// is gone.
std::function<int(EngineContext*)> text(const std::string& t) {
  return [t](EngineContext* c) { return pushText(c, t); };
}
std::function<int(EngineContext*)> real(double x) {
  return [x](EngineContext* c) { return pushRealScalar(c, x); };
}

// Colour words hold alpha, blue, green and red from the high byte down. The row 1, 0.5, 0 gives
// 0xFF007FFF: red 255, green 127.5 cut to 127, blue 0, and full alpha because none was given.
TEST(StyleArguments, ColorArguments) {
  struct Case {
    std::function<int(EngineContext*)> push;
    int status;
    bool given;
    uint32_t colour;
  } cases[] = {
      {[](EngineContext* c) {
         return pushRow(c, "double", {1, 0.5, 0});
       },
       0, true, 0xFF007FFF},
      {[](EngineContext* c) {
         // A uint16 channel runs up to 65535, which becomes 255.
         return pushRow(c, "uint16", {65535, 0, 0});
       },
       0, true, 0xFF0000FF},
      {[](EngineContext* c) {
         // uint8 channels are taken as they are, and a fourth element is the alpha.
         return pushRow(c, "uint8", {1, 2, 3, 4});
       },
       0, true, 0x04030201},
      {[](EngineContext* c) { return pushRow(c, "single", {0.5}); }, 0, true, 0xFF7F7F7F},
      {[](EngineContext* c) {
         // Channels out of range are clamped, 2 to 255 and -1 to 0, and NaN counts as 0.
         return pushRow(c, "double", {2, -1, NaN});
       },
       0, true, 0xFF0000FF},
      {text("DarkGrey"), 0, true, 0xFFA9A9A9},
      {text(""), 0, false, 0},
      {[](EngineContext* c) { return pushRow(c, "double", {}); }, 0, false, 0},
      {[](EngineContext* c) {
         return pushRow(c, "double", {1, 0});
       },
       ErrorBadSize, false, 0},
      {[](EngineContext* c) {
         return pushRow(c, "int8", {1, 0, 0});
       },
       45, false, 0},
  };
  for (size_t k = 0; k < std::size(cases); k++) {
    TestHost host;
    EngineContext* ctx = host.ctx();
    ASSERT_EQ(cases[k].push(ctx), 0);
    int32_t before = ctx->descTop;
    uint32_t colour = 0;
    // Starts true so that the empty text and the empty row prove that false is written.
    bool given = true;
    EXPECT_EQ(getColorArgument(ctx, &colour, &given), cases[k].status) << k;
    if (cases[k].status == 0) {
      EXPECT_EQ(given, cases[k].given) << k;
      if (given) {
        EXPECT_EQ(colour, cases[k].colour) << k;
      }
      EXPECT_EQ(ctx->descTop, before - 3) << k;  // dropped
    } else {
      EXPECT_EQ(ctx->descTop, before) << k;
    }
  }
}

TEST(StyleArguments, UnknownColorNameHasItsIdentifier) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushText(ctx, "sky"), 0);
  uint32_t colour;
  bool given;
  int code = getColorArgument(ctx, &colour, &given);
  // The exact code is left open here; the message and the identifier derived from the code tell
  // which error it was.
  ASSERT_NE(code, 0);
  const char* message = getErrorRecordText(ctx, ctx->pendingErrorRecord);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(std::string(message).find("Unknown color name"), 0u) << message;
  ASSERT_EQ(pushErrorIdentifier(ctx, code), 0);
  EXPECT_EQ(readText(ctx), "ov:colorname");
}

TEST(StyleArguments, WhatCountsAsAStyle) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushText(ctx, "r-"), 0);
  EXPECT_TRUE(isStyleArgument(ctx, 0));
  ASSERT_EQ(pushStyleStruct(ctx, {{"Marker", text("o")}, {"Size", real(3)}}), 0);
  EXPECT_TRUE(isStyleArgument(ctx, 0));
  // Position 1 is the text "r-", still lying beneath the struct.
  EXPECT_TRUE(isStyleArgument(ctx, 1));
  ASSERT_EQ(buildListOrStruct(ctx, 1, false, nullptr, 0), 0);  // a list holding the struct
  EXPECT_TRUE(isStyleArgument(ctx, 0));
  // One unknown field name is enough to refuse the struct, although Marker is a known one.
  ASSERT_EQ(pushStyleStruct(ctx, {{"Marker", text("o")}, {"Speed", real(3)}}), 0);
  EXPECT_FALSE(isStyleArgument(ctx, 0));
  ASSERT_EQ(pushStyleStruct(ctx, {}), 0);
  EXPECT_FALSE(isStyleArgument(ctx, 0));
  ASSERT_EQ(pushRealScalar(ctx, 5), 0);
  EXPECT_FALSE(isStyleArgument(ctx, 0));
}

// Styles of the argument pushed by push, read at position 1 under a scalar.
std::vector<PlotStyle> stylesOf(TestHost& host, const std::function<int(EngineContext*)>& push,
                                int* status, const PlotStyle* base = nullptr) {
  EngineContext* ctx = host.ctx();
  std::vector<PlotStyle> out;
  *status = host.run([&](EngineContext* c) {
    // The tests call this several times on one host, so the stack is emptied first. It also lets
    // the callback be run again from the start with the same outcome.
    c->descTop = 0;
    c->dataUsed = 0;
    int st = push(c);
    if (!st) st = pushRealScalar(c, 42);
    if (st) return st;
    PlotStyle* styles;
    int32_t count;
    st = getStyleArgument(c, 1, base, &styles, &count);
    // Copied while the callback is still running, so the result does not depend on how long the
    // engine keeps its array.
    if (!st) out.assign(styles, styles + count);
    return st;
  });
  if (*status == 0) {
    // The scalar pushed last must still be on top with its value: reading at position 1 may not
    // disturb what lies above.
    EXPECT_EQ(readValue(ctx, 0).re, Reals({42}));
  }
  return out;
}

TEST(StyleArguments, StylesFromStringsAndStructures) {
  TestHost host(EngineMinimumAreaBytes);
  int status;
  PlotStyle base;
  initPlotStyle(&base);
  // The base width is in stored units, so it comes back as 5, unlike a LineWidth field, which is
  // scaled.
  base.lineWidth = 5;
  // Three colour letters make three styles. The second is green, and the third has the width of 5
  // from the base because the text names none.
  std::vector<PlotStyle> s = stylesOf(host, text("rgb"), &status, &base);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].lineColor, 0xFF008000u);
  EXPECT_EQ(s[2].lineWidth, 5);
  EXPECT_EQ(stylesOf(host, text(""), &status).size(), 1u);

  // A marker alone: markers without a line; a width brings the line back.
  s = stylesOf(
      host,
      [](EngineContext* c) {
        return pushStyleStruct(c, {{"Marker", text("<")}});
      },
      &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].marker, '<');
  EXPECT_EQ(s[0].lineStyle, 0);
  // No colour was given, so the default colours stay in force and the marker has no face colour.
  EXPECT_EQ(s[0].flags, StyleDefaultColors | StyleNoFaceColor);
  s = stylesOf(
      host,
      [](EngineContext* c) {
        return pushStyleStruct(c, {{"Marker", text("o")}, {"LineWidth", real(2)}});
      },
      &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(s[0].lineStyle, '_');
  // Widths are stored in millionths: 2 becomes 2000000.
  EXPECT_EQ(s[0].lineWidth, 2000000);

  // Colours and fills.
  s = stylesOf(
      host,
      [](EngineContext* c) {
        return pushStyleStruct(
            c, {{"FillColor", text("red")}, {"MarkerFaceColor", [](EngineContext* e) {
                                               return pushRow(e, "double", {0, 0, 1});
                                             }}});
      },
      &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(s[0].fillColor, 0xFF0000FFu);
  EXPECT_EQ(s[0].lineColor, 0xFF0000FFu);  // takes the fill colour
  EXPECT_EQ(s[0].edgeColor, 0xFF0000FFu);
  EXPECT_EQ(s[0].faceColor, 0xFFFF0000u);
  // The whole flag word is compared: giving colours also removes the default colour and no face
  // colour flags that the lone marker had.
  EXPECT_EQ(s[0].flags, StyleFill);

  // A list of two structs: one style each.
  s = stylesOf(
      host,
      [](EngineContext* c) {
        int st = pushStyleStruct(c, {{"Stems", real(1)}});
        if (!st) st = pushStyleStruct(c, {{"Stairs", real(1)}, {"ArrowEnd", real(1)}});
        // Folds the two structs on top of the stack into one list, which keeps their order.
        if (!st) st = buildListOrStruct(c, 2, false, nullptr, 0);
        return st;
      },
      &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(s.size(), 2u);
  // Stems brings a round marker although no Marker field was given.
  EXPECT_EQ(s[0].marker, 'o');
  EXPECT_TRUE(s[0].flags & StyleStems);
  EXPECT_EQ(s[1].flags & (StyleStairs | StyleArrowEnd), StyleStairs | StyleArrowEnd);
}

// Covers an unknown style letter, an unknown marker, a number where a line style belongs, a Size
// of two elements and a plain scalar. The caller can still inspect the argument afterwards,
// because depth and class are unchanged.
TEST(StyleArguments, BadStylesFailAndLeaveTheArgument) {
  struct Case {
    std::function<int(EngineContext*)> push;
    int status;
  } cases[] = {
      {text("r?"), ErrorUnknownOption},
      {[](EngineContext* c) {
         return pushStyleStruct(c, {{"Marker", text("q")}});
       },
       ErrorUnknownOption},
      {[](EngineContext* c) {
         return pushStyleStruct(c, {{"LineStyle", real(1)}});
       },
       45},
      {[](EngineContext* c) {
         return pushStyleStruct(c, {{"Size", [](EngineContext* e) {
                                       return pushRow(e, "double", {1, 2});
                                     }}});
       },
       ErrorUnknownOption},
      {[](EngineContext* c) { return pushRealScalar(c, 3); }, 45},
  };
  for (size_t k = 0; k < std::size(cases); k++) {
    TestHost host;
    EngineContext* ctx = host.ctx();
    ASSERT_EQ(cases[k].push(ctx), 0);
    Value before = readValue(ctx);
    int32_t depth = ctx->descTop;
    PlotStyle* styles;
    int32_t count;
    EXPECT_EQ(getStyleArgument(ctx, 0, nullptr, &styles, &count), cases[k].status) << k;
    EXPECT_EQ(ctx->descTop, depth) << k;
    EXPECT_EQ(readValue(ctx).cls, before.cls) << k;
  }
}

}  // namespace style_arguments_test
