// Reading rules of the preferences that need no file: the stored window
// placement and the letter choices.
#include "host/runtime_preferences.h"

#include <gtest/gtest.h>

namespace runtime_preferences_test {

TEST(RuntimePreferences, StoredPlacementWithinTheFixedBoundIsRestored) {
  struct Case {
    int32_t left, top, right, bottom;
    int32_t screenWidth, screenHeight;
    bool used;
    StoredWindowRect rect;
  };
  const Case cases[] = {
      {-1, -1, -1, -1, 1920, 1080, false, {}},  // nothing stored
      {10, 20, 810, 620, 1920, 1080, true, {10, 20, 810, 620}},
      {400, 100, 1200, 700, 1920, 1080, false, {}},  // right beyond 1000
      {400, 100, 1200, 700, 800, 600, false, {}},    // also on a smaller screen
      {10, 20, 810, 1001, 1920, 1080, false, {}},
      {500, 20, 400, 620, 1920, 1080, false, {}},  // left past right
      {10, 700, 810, 600, 1920, 1080, false, {}},
      {-5, 20, 810, 620, 1920, 1080, false, {}},
      {10, 20, 1000, 1000, 1920, 1080, true, {10, 20, 1000, 1000}},
      // Left and top past the screen less the icon come back to it; right
      // and bottom stay.
      {900, 700, 1000, 1000, 800, 600, true, {768, 568, 1000, 1000}},
      {768, 20, 900, 620, 800, 600, true, {768, 20, 900, 620}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom
                                    << " on " << c.screenWidth);
    RuntimePreferences p;
    p.windowLeft = c.left;
    p.windowTop = c.top;
    p.windowRight = c.right;
    p.windowBottom = c.bottom;
    StoredWindowRect rect{-7, -7, -7, -7};
    ASSERT_EQ(storedWindowPlacement(p, c.screenWidth, c.screenHeight, 32, 32, &rect), c.used);
    if (!c.used) continue;
    EXPECT_EQ(rect.left, c.rect.left);
    EXPECT_EQ(rect.top, c.rect.top);
    EXPECT_EQ(rect.right, c.rect.right);
    EXPECT_EQ(rect.bottom, c.rect.bottom);
  }
}

TEST(RuntimePreferences, MemoryLimits) {
  EXPECT_EQ(limitMemMin(0), 8388608);
  EXPECT_EQ(limitMemMin(INT64_MAX), 2146435072);
  EXPECT_EQ(limitMemMin(INT64_MIN), 8388608);
  EXPECT_EQ(limitMemMax(1, 8388608), 8388608);
  EXPECT_EQ(limitMemMax(1, 33554432), 33554432);
  EXPECT_EQ(limitMemMax(2147483647, 8388608), 2146435072);
}

}  // namespace runtime_preferences_test
