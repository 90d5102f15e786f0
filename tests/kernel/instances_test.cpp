/*
 * Checks the life of kernel instances on a fresh test host: creating, finding, renumbering and
 * deleting them, and reading their titles. An instance's state is spread over a record in plot
 * memory, items in the item store and variables in the variable store, so the tests change one
 * instance and then look in these places for what moved or stayed. Statuses are compared as plain
 * numbers, with 0 for success.
 */
#include "kernel/instances.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/base/kernel_status.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/plot_memory.h"
#include "tests/support/kernel_test_host.h"

namespace instances_test {

// The text comes back as pointer and length, so it is copied by length. A failure gives an empty
// string too; only the status tells the two apart.
std::string titleOf(KernelContext* k, int32_t id, int* status) {
  const char* text = nullptr;
  int32_t length = 0;
  *status = getInstanceTitle(k, id, &text, &length);
  return *status == 0 ? std::string(text, size_t(length)) : std::string();
}

TEST(Instances, NewRecordsStackDownFromTheTop) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t capacity = getPlotMemory(k)->capacity;
  int32_t ids[3];
  for (int32_t& id : ids) ASSERT_EQ(newInstance(k, &id), 0);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[2], 3);
  // Four, not three: a new kernel already holds instance 0, which is also why the first new id is
  // 1.
  EXPECT_EQ(k->instanceCount, 4);
  // Capacity counts 8-byte cells, and each record takes its cells from the room left for plot
  // blocks.
  EXPECT_EQ(getPlotMemory(k)->capacity, capacity - 3 * InstanceRecordBytes / 8);
  InstanceRecord* r = findInstanceRecord(k, 2);
  ASSERT_EQ(r, instanceRecordAt(k, 2));
  EXPECT_EQ(r->figureFlag, 0);
  EXPECT_EQ(instanceRecordAt(k, 0)->figureFlag, 1);
  EXPECT_EQ(r->idleAllowed, 1);
  EXPECT_EQ(r->idleLastStart, -1.0);
  EXPECT_EQ(r->currentLanguage, -2);
  EXPECT_EQ(r->subplotCapacity, 25);
  EXPECT_EQ(r->figureRight, 1.0);
  EXPECT_EQ(r->styles[5].lineColor, 0xFF0000FFu);
  EXPECT_EQ(r->subplots[0].plotRef, -3);
  EXPECT_EQ(r->subplots[0].drawHandler, -2);
  EXPECT_TRUE(hasInstanceVariable(getVariableStore(k), 2, SpecialHelp));

  // Deleting the middle one moves the last record up; every id is found.
  freeInstancePlotBlock(k, 2);
  deleteInstance(k, 2);
  EXPECT_EQ(k->instanceCount, 3);
  // From here index and id differ: index 2 holds id 3. Code that needs an instance must search by
  // id, not index with it.
  EXPECT_EQ(instanceRecordAt(k, 2)->id, 3);
  for (int32_t id : {0, 1, 3}) EXPECT_NE(findInstanceRecord(k, id), nullptr) << id;
  EXPECT_EQ(findInstanceRecord(k, 2), nullptr);
  EXPECT_FALSE(hasInstanceVariable(getVariableStore(k), 2, SpecialHelp));
  EXPECT_EQ(getPlotMemory(k)->capacity, capacity - 2 * InstanceRecordBytes / 8);
  // Instance 0 keeps its record.
  deleteInstance(k, 0);
  // The call changes nothing: ids 0, 1 and 3 remain, so the count stays 3.
  EXPECT_EQ(instanceRecordAt(k, 0)->id, 0);
  EXPECT_EQ(k->instanceCount, 3);
}

TEST(Instances, ScriptApplicationAndBareInstances) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t script, bare, app;
  ASSERT_EQ(newInstance(k, &script), 0);
  ASSERT_EQ(newInstance(k, &bare), 0);
  ASSERT_EQ(newInstance(k, &app), 0);
  ItemBuilder(k, script, "s").scriptText("x = 1;");
  ItemBuilder(k, bare, "b");
  ItemBuilder a(k, app, "app.ov");
  a.title("Application");
  EXPECT_TRUE(isScriptInstance(k, script));
  EXPECT_FALSE(isApplicationInstance(k, script));
  EXPECT_FALSE(isScriptInstance(k, bare));
  EXPECT_FALSE(isApplicationInstance(k, bare));
  EXPECT_TRUE(isApplicationInstance(k, app));
  EXPECT_FALSE(isInstanceLoaded(k, 9));

  EXPECT_EQ(findInstanceByLibraryName(k, "app"), app);
  EXPECT_EQ(findInstanceByLibraryName(k, "app.ov"), app);
  // The extension may be left out, but a mere prefix of the name does not match.
  EXPECT_EQ(findInstanceByLibraryName(k, "ap"), -1);
  ItemBuilder(k, 0, "apps");
  EXPECT_EQ(findInstanceByLibraryName(k, "apps"), 0);
  EXPECT_EQ(findInstanceByLibraryName(k, "s"), script);

  // Changing ids: not onto a used id, not to 0 or below.
  EXPECT_EQ(changeInstanceId(k, app, bare), app);
  // A refused change returns the id the instance still has, while an unknown instance gives -1.
  EXPECT_EQ(changeInstanceId(k, app, 0), app);
  EXPECT_EQ(changeInstanceId(k, 42, 43), -1);
  EXPECT_EQ(changeInstanceId(k, app, 9), 9);
  EXPECT_NE(findInstanceRecord(k, 9), nullptr);
  EXPECT_TRUE(isApplicationInstance(k, 9));
  // The record, the items and the variables must all follow the new id.
  EXPECT_TRUE(hasInstanceVariable(getVariableStore(k), 9, SpecialTitle));

  // Removing an instance's items keeps the others' in place.
  removeInstanceItems(k, bare);
  EXPECT_FALSE(isInstanceLoaded(k, bare));
  EXPECT_TRUE(isScriptInstance(k, script));
  EXPECT_TRUE(isApplicationInstance(k, 9));
}

TEST(Instances, StoredTitleWinsOverTheDeclaredOne) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  int32_t id;
  ASSERT_EQ(newInstance(k, &id), 0);
  ItemBuilder items(k, id, "app");
  items.title("Declared");
  items.textItem(ItemKindFigure, "fig");
  items.textItem(ItemKindVersion, "after the figure");
  ASSERT_EQ(resetInstanceVariables(getVariableStore(k), id), 0);
  int status;
  EXPECT_EQ(titleOf(k, id, &status), "Declared");
  ASSERT_EQ(setInstanceTitle(k, id, "Stored", 6), 0);
  EXPECT_EQ(titleOf(k, id, &status), "Stored");
  ASSERT_EQ(setInstanceTitle(k, id, nullptr, 0), 0);
  EXPECT_EQ(titleOf(k, id, &status), "Declared");
  // Unlike the null pointer above, which drops the stored title, a non-null text of length 0 hides
  // the declared title, and the lookup reports 10041.
  ASSERT_EQ(setInstanceTitle(k, id, "", 0), 0);
  titleOf(k, id, &status);
  EXPECT_EQ(status, 10041);
  // Header texts stand before the first figure.
  const char* text;
  int32_t length;
  EXPECT_EQ(getInstanceVersionText(k, id, 'n', 0, &text, &length), 10041);
  // The letter 'q' is refused with a different status, 12.
  EXPECT_EQ(storeInstanceText(k, id, "x", 1, 'q'), 12);
  EXPECT_EQ(pushInstanceText(k, id, 'v', true), 10041);
}

}  // namespace instances_test
