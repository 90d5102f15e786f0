/*
 * Checks values that the kernel computes on demand: quantities derived from the event record,
 * entries of a per-instance parameter list, and key names. The tests push a value on the engine's
 * stack, then popText turns it into display text for comparison, so expected strings follow the
 * display format. Event values depend on both the coordinates and the validBits that mark them as
 * present. The list tests need an instance whose variables have been reset before anything is
 * stored.
 */
#include "kernel/special_variables.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/value_stack.h"
#include "engine/text/display.h"
#include "kernel/instances.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "tests/support/kernel_test_host.h"

namespace special_variables_test {

// Displays and pops the top value.
std::string popText(KernelTestHost& host) {
  // Display output lands in host.out, so the earlier contents are set aside and put back, leaving
  // only this value's text to read.
  std::string saved = host.out;
  host.out.clear();
  EXPECT_EQ(displayValue(host.engine(), 1, true), 0);
  std::string text = host.out;
  host.out = saved;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // After the trailing trim, an all-blank display is already empty, finds no start and is returned
  // as it is.
  size_t start = text.find_first_not_of(" \n");
  return start == std::string::npos ? text : text.substr(start);
}

std::string special(KernelTestHost& host, int32_t id) {
  EXPECT_EQ(pushSpecialVariable(host.kernel(), 0, id, false), 0);
  return popText(host);
}

TEST(SpecialVariables, ValuesFromTheEvent) {
  KernelTestHost host;
  EventRecord& e = host.kernel()->event;
  const uint32_t pair = EventHasX | EventHasY | EventHasX1 | EventHasY1;
  // SpecialKz is the complex ratio (x1 + j y1) / (x + j y): 2 / 2j gives -1j, and (4 + 2j) / 2
  // gives 2 + 1j. Clearing one needed bit makes the result empty, whatever the coordinate holds.
  struct Case {
    double x, y, x1, y1;
    uint32_t bits;
    int32_t id;
    const char* value;
  } cases[] = {
      {0, 2, 2, 0, pair, SpecialKz, "0 -      1j"},
      {2, 0, 4, 2, pair, SpecialKz, "2 +      1j"},
      {2, 0, 4, 2, pair & ~EventHasY1, SpecialKz, "[]"},
      {3, 4, 0, 0, EventHasX | EventHasY, SpecialRho, "5"},
      {3, 4, 0, 0, EventHasX, SpecialRho, "[]"},
      {1, 2, 4, 6, pair, SpecialDz, "3 +      4j"},
      {1, 2, 4, 6, pair, SpecialKx, "4"},
      {0, 0, 0, 0, 0, SpecialX, "[]"},
      {0, 0, 0, 0, EventModifier, SpecialM, "true"},
  };
  for (const Case& c : cases) {
    e.x = c.x;
    e.y = c.y;
    e.x1 = c.x1;
    e.y1 = c.y1;
    // Assigned rather than combined, so no bit from the previous row stays set in the shared event
    // record.
    e.validBits = c.bits;
    EXPECT_EQ(special(host, c.id), c.value) << c.id;
  }
  // Explicit displacements need neither pointer position.
  e.validBits = EventDirectDelta;
  e.directDx = -1.5;
  e.directDy = 2;
  EXPECT_EQ(special(host, SpecialDx), "-1.5");
  EXPECT_EQ(special(host, SpecialDy), "2");
  // _p0 is as long as its coordinates are valid in order.
  e.x0 = 7;
  e.y0 = 8;
  e.z0 = 9;
  // z0 is valid but y0 is not, so the vector stops after x0.
  e.validBits = EventHasX0 | EventHasZ0;
  EXPECT_EQ(special(host, SpecialP0), "7");
  e.validBits = EventHasX0 | EventHasY0 | EventHasZ0;
  EXPECT_EQ(special(host, SpecialP0), "7         8         9");
  e.q = 0.5;
  e.q2 = 4;
  e.validBits = EventHasQ | EventHasQ2;
  EXPECT_EQ(special(host, SpecialQ), "0.5         4");
}

TEST(SpecialVariables, SubplotParametersLiveInTheListPpl) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t id;
  ASSERT_EQ(newInstance(k, &id), 0);
  ASSERT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
  ASSERT_EQ(storeVariableText(host, id, SpecialSubplotParams, "{10}"), 0);
  // Taken before the push, so the later comparison shows that storing consumes the value.
  int32_t depth = host.engine()->descTop;
  ASSERT_EQ(pushRealScalar(host.engine(), 42), 0);
  ASSERT_EQ(storeSubplotParam(k, id, 3), 0);
  EXPECT_EQ(host.engine()->descTop, depth);
  ASSERT_EQ(pushSubplotParam(k, id, 3, false), 0);
  EXPECT_EQ(popText(host), "42");
  ASSERT_EQ(pushSubplotParam(k, id, 0, false), 0);
  EXPECT_EQ(popText(host), "10");
  // Indices 1 and 2 are the gap made by storing at 3 in a one-element list; 7 and -1 lie outside
  // it. Each reads as empty without an error.
  for (int32_t s : {1, 2, 7, -1}) {
    ASSERT_EQ(pushSubplotParam(k, id, s, false), 0);
    EXPECT_EQ(popText(host), "[]") << s;
  }
  std::string list = storedValueText(host, id, SpecialSubplotParams);
  EXPECT_NE(list.find("10"), std::string::npos) << list;
  // No previous level yet: empty.
  ASSERT_EQ(pushSubplotParam(k, id, 0, true), 0);
  EXPECT_EQ(popText(host), "[]");
  // Without a stored list the new list starts with empty elements.
  int32_t other;
  ASSERT_EQ(newInstance(k, &other), 0);
  ASSERT_EQ(resetInstanceVariables(getVariableStore(k), other), 0);
  ASSERT_EQ(pushRealScalar(host.engine(), 5), 0);
  ASSERT_EQ(storeSubplotParam(k, other, 1), 0);
  ASSERT_EQ(pushSubplotParam(k, other, 1, false), 0);
  EXPECT_EQ(popText(host), "5");
  ASSERT_EQ(pushSubplotParam(k, other, 0, false), 0);
  EXPECT_EQ(popText(host), "[]");
}

TEST(SpecialVariables, KeysByName) {
  KernelTestHost host;
  struct Case {
    uint16_t key;
    // Key code 0 gives an empty string, displayed as two quotes.
    const char* text;
  } cases[] = {{0xF703, "right"}, {0xF700, "up"}, {'a', "a"}, {0, "''"}};
  for (const Case& c : cases) {
    ASSERT_EQ(pushKeyText(host.kernel(), c.key), 0);
    EXPECT_EQ(popText(host), c.text);
  }
}

}  // namespace special_variables_test
