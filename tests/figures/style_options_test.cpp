/*
 * Checks how style options are built and gathered on the engine's stack. One test calls plotset
 * with name and value pairs and reads the struct it leaves; the others lay out a call's arguments
 * and let collectStyleOptions fold named style arguments into a single struct, lowering the
 * argument count to match. The results are then read through the style reader or by their field
 * names. Tests that reuse a host empty its stack between scenarios, since the depths checked are
 * absolute.
 */
#include "figures/style_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/style_arguments.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace style_options_test {

// Pushes only the marker for the name. The caller must push the value next, so a named argument
// counts as two in n.
int pushNamed(EngineContext* c, const char* name) {
  NameKey key;
  int st = internName(c, name, int(std::strlen(name)), 32, &key);
  return st ? st : pushNamedArgMarker(c, key);
}

int pushMarkerStruct(EngineContext* c, const char* marker) {
  int st = buildListOrStruct(c, 0, false, "", 0);
  if (!st) st = pushText(c, marker);
  if (!st) st = buildListOrStruct(c, 1, true, "Marker", 6);
  return st;
}

TEST(StyleOptions, PlotsetBuildsStyleStructs) {
  TestHost host(1 << 20);
  EngineContext* c = host.ctx();
  ASSERT_EQ(plotset(c, 0, 1, nullptr), 0);
  EXPECT_EQ(fieldNames(c),
            (std::vector<std::string>{"ArrowEnd", "ArrowStart", "Color", "Fill", "FillColor",
                                      "LineStyle", "LineWidth", "Marker", "MarkerEdgeColor",
                                      "MarkerFaceColor", "Size", "Stairs", "Stems"}));
  EXPECT_TRUE(isStyleArgument(c, 0));
  popValues(c, 1);
  ASSERT_EQ(pushText(c, "Marker"), 0);
  ASSERT_EQ(pushText(c, "<"), 0);
  ASSERT_EQ(plotset(c, 2, 1, nullptr), 0);
  // Two arguments became one result, and one value takes three slots.
  ASSERT_EQ(c->descTop, 3);
  PlotStyle* styles;
  int32_t count;
  ASSERT_EQ(getStyleArgument(c, 0, nullptr, &styles, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(styles[0].marker, '<');
  EXPECT_EQ(styles[0].lineStyle, 0);
  // Reading the style left the struct in place, so it is popped here before the next pair is
  // pushed.
  popValues(c, 1);
  ASSERT_EQ(pushText(c, "Colour"), 0);
  ASSERT_EQ(pushText(c, "r"), 0);
  EXPECT_EQ(plotset(c, 2, 1, nullptr), ErrorUnknownOption);
}

TEST(StyleOptions, CollectingStyleArguments) {
  TestHost host;
  EngineContext* c = host.ctx();
  // A style struct and a named style argument become one struct.
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(pushMarkerStruct(c, "o"), 0);
  ASSERT_EQ(pushNamed(c, "LineWidth"), 0);
  ASSERT_EQ(pushRealScalar(c, 2), 0);
  int n = 4;
  ASSERT_EQ(collectStyleOptions(c, &n), 0);
  // The four entries were the scalar, the struct, the name marker and its value; the scalar and
  // the merged struct remain.
  ASSERT_EQ(n, 2);
  ASSERT_EQ(c->descTop, 6);
  PlotStyle* styles;
  int32_t count;
  ASSERT_EQ(getStyleArgument(c, 0, nullptr, &styles, &count), 0);
  EXPECT_EQ(styles[0].marker, 'o');
  EXPECT_EQ(styles[0].lineWidth, 2000000);
  EXPECT_EQ(readValue(c, 1).re, Reals({1}));
  c->descTop = 0;
  c->dataUsed = 0;

  // Named style arguments alone are gathered into a new struct.
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(pushNamed(c, "Color"), 0);
  ASSERT_EQ(pushText(c, "red"), 0);
  n = 3;
  ASSERT_EQ(collectStyleOptions(c, &n), 0);
  ASSERT_EQ(n, 2);
  // Just the named field is present, not the full set that plotset gives without arguments.
  EXPECT_EQ(fieldNames(c), (std::vector<std::string>{"Color"}));
  c->descTop = 0;
  c->dataUsed = 0;

  // Neither, or several styles in a struct array: nothing changes.
  ASSERT_EQ(pushRealScalar(c, 1), 0);
  ASSERT_EQ(pushText(c, "r-"), 0);
  // Speed is not a style field, so the marker and its value stay for others to handle, and the
  // text "r-" is left as it is.
  ASSERT_EQ(pushNamed(c, "Speed"), 0);
  ASSERT_EQ(pushRealScalar(c, 3), 0);
  n = 4;
  ASSERT_EQ(collectStyleOptions(c, &n), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(c->descTop, 12);
  c->descTop = 0;
  c->dataUsed = 0;
  ASSERT_EQ(pushMarkerStruct(c, "o"), 0);
  ASSERT_EQ(pushMarkerStruct(c, "x"), 0);
  ASSERT_EQ(buildListOrStruct(c, 2, false, nullptr, 0), 0);
  ASSERT_EQ(convertStructListToStructArray(c), 0);
  // Size alone would be gathered into a new struct, as Color was above, but the struct array
  // before it keeps the count at 3.
  ASSERT_EQ(pushNamed(c, "Size"), 0);
  ASSERT_EQ(pushRealScalar(c, 3), 0);
  n = 3;
  ASSERT_EQ(collectStyleOptions(c, &n), 0);
  EXPECT_EQ(n, 3);
}

TEST(StyleOptions, CollectingRunsAgainAfterGrowth) {
  TestHost host(EngineMinimumAreaBytes);
  int n = 0;
  int status = host.run([&](EngineContext* c) {
    c->descTop = 0;
    c->dataUsed = 0;
    int st = pushMarkerStruct(c, "o");
    for (int k = 0; !st && k < 200; k++) st = pushRealScalar(c, k);
    if (!st) st = pushNamed(c, "Size");
    if (!st) st = pushRealScalar(c, 5);
    // Set inside the callback because collecting lowers n, and a repeated run must start from the
    // full count again: one struct, 200 scalars, a marker and a value.
    n = 203;
    return st ? st : collectStyleOptions(c, &n);
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(n, 201);
  // The merged struct takes the place of the named arguments.
  EXPECT_EQ(fieldNames(host.ctx()), (std::vector<std::string>{"Marker", "Size"}));
  // The struct has left the bottom of the stack, so the last scalar, 199, lies directly under the
  // merged one.
  EXPECT_EQ(readValue(host.ctx(), 1).re, Reals({199}));
}

}  // namespace style_options_test
