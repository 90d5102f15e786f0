/*
 * Checks how tables of built-in records are registered with an engine context, searched and
 * removed. The list of tables lies inside the context's block between the header and the data
 * stack, so adding or removing a table moves the stack and changes its capacity. Searches walk the
 * tables in list order and number their records through, from the front table's first record.
 * Registering through the host can grow and move the block, so tests fetch ctx again after it,
 * while direct calls to registerBuiltinTable show the plain status. The records stay in the test's
 * own arrays, which is why results are compared by address.
 */
#include "engine/core/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "tests/support/test_host.h"

namespace tables_test {

// These two serve as distinct function addresses to put into records; no test here calls them
// directly.
int builtinA(EngineContext*, int, int, void*) { return 0; }
int builtinB(EngineContext*, int, int, void*) { return 0; }

// A template, because built-ins and keyed hooks have different signatures and both have to fit the
// record's untyped function field.
template <typename F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

// The flags argument doubles as the key of a hook and as the number from which extension type ids
// are formed, depending on the test.
BuiltinRecord rec(const char* name, void* function = nullptr, int32_t flags = 0,
                  intptr_t data = 0) {
  BuiltinRecord r{function, data, flags, {}, 0, 64, 0, 1};
  // The name array starts zeroed and its last byte is never copied to, so a longer name is cut but
  // still terminated.
  std::strncpy(r.name, name, sizeof r.name - 1);
  return r;
}
// Ends a table. The empty name sets it apart, since ordinary records here often have a null
// function too. Arrays hold copies of it, so &End itself serves as a record that belongs to no
// table.
const BuiltinRecord End = {nullptr, 0, 0, "", 0, 0, 0, 0};

// The in-block lists start here, and so does the data stack when there are none.
uint8_t* headerEnd(EngineContext* ctx) {
  return reinterpret_cast<uint8_t*>(ctx) + EngineHeaderSize;
}

// The table registered last is searched first, so its record hides an older one of the same name
// until the table is removed.
TEST(BuiltinTables, LastRegisteredWinsAndRemovalRevealsTheOther) {
  TestHost host;
  const BuiltinRecord first[] = {rec("foo", fn(&builtinA)), End};
  const BuiltinRecord second[] = {rec("bar"), rec("foo", fn(&builtinB)), End};
  ASSERT_EQ(host.registerTable(first), 0);
  ASSERT_EQ(host.registerTable(second), 0);
  EngineContext* ctx = host.ctx();

  int32_t index = -1;
  // The front table holds "bar" at 0 and "foo" at 1, so the older "foo" comes at index 2. Passing
  // the record found last continues the search after it.
  EXPECT_EQ(findBuiltinRecord(ctx, "foo", nullptr, 0, &index), &second[1]);
  EXPECT_EQ(index, 1);
  // Enumerating one name: the older table's record comes next, then none.
  EXPECT_EQ(findBuiltinRecord(ctx, "foo", &second[1], 0, &index), &first[0]);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(findBuiltinRecord(ctx, "foo", &first[0], 0, nullptr), nullptr);
  // The name must match whole.
  EXPECT_EQ(findBuiltinRecord(ctx, "fo", nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(findBuiltinRecord(ctx, "fooo", nullptr, 0, nullptr), nullptr);

  ctx->funcTableEntries = 2;  // removal forgets compiled functions
  unregisterBuiltinTable(ctx, second);
  EXPECT_EQ(findBuiltinRecord(ctx, "foo", nullptr, 0, &index), &first[0]);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(findBuiltinRecord(ctx, "bar", nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(ctx->funcTableEntries, 1);
  // The test table keeps working behind.
  EXPECT_NE(findBuiltinRecord(ctx, "+write", nullptr, 0, nullptr), nullptr);
  unregisterBuiltinTable(ctx, second);  // not registered: nothing happens
  // What remains is the first table and the host's own test table.
  EXPECT_EQ(ctx->tableCount, 2);
}

TEST(BuiltinTables, RefusedRegistrationsChangeNothing) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  // Flags from -127 to 127 are accepted. In the next table the bad value sits in the second
  // record, so a check of the first one alone would miss it.
  const BuiltinRecord good[] = {rec("f", nullptr, -127), rec("g", nullptr, 127), End};
  const BuiltinRecord high[] = {rec("f"), rec("g", nullptr, 128), End};
  const BuiltinRecord low[] = {rec("f", nullptr, -128), End};
  const BuiltinRecord empty[] = {End};
  ASSERT_EQ(host.registerTable(good), 0);
  int32_t tables = ctx->tableCount;
  uint64_t* base = ctx->dataBase;
  int32_t capacity = ctx->dataCapacity;

  struct Case {
    const BuiltinRecord* records;
    // Registering a table that is already in the list is an error, while an empty table or a null
    // pointer reports success without adding an entry.
    int status;
  } cases[] = {{good, ErrorInit}, {high, ErrorInit}, {low, ErrorInit}, {empty, 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(registerBuiltinTable(ctx, c.records, true), c.status);
    EXPECT_EQ(ctx->tableCount, tables);
    EXPECT_EQ(ctx->dataBase, base);
    EXPECT_EQ(ctx->dataCapacity, capacity);
  }
  EXPECT_EQ(ctx->tableList[0].records, good);
}

TEST(BuiltinTables, TooManyRecordsForOpcodesAreRefused) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  // Room for the records still missing to the limit. With all of them the total would equal
  // MaxBuiltinRecords, which is already refused; with one record less it is accepted.
  int32_t room = MaxBuiltinRecords - getBuiltinRecordCount(ctx);
  std::vector<BuiltinRecord> big(size_t(room) + 1, rec("x"));
  big[size_t(room)] = End;
  EXPECT_EQ(registerBuiltinTable(ctx, big.data(), true), ErrorInit);
  // Moving the terminator one place forward shortens the table by one record.
  big[size_t(room) - 1] = End;
  EXPECT_EQ(host.registerTable(big.data()), 0);
  EXPECT_EQ(getBuiltinRecordCount(host.ctx()), MaxBuiltinRecords - 1);
}

TEST(BuiltinTables, DataBaseMovesByTheListRoom) {
  // This host starts without a table, so the data stack begins right after the header and the room
  // of the lists can be measured from zero.
  TestHost host(EngineMinimumAreaBytes, false);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(ctx->dataBase, reinterpret_cast<uint64_t*>(headerEnd(ctx)));
  int32_t capacity = ctx->dataCapacity;
  // Three values on the stack, 1.5, 2.5 and 3.5, show whether the contents move along with
  // dataBase.
  ctx->dataUsed = 3;
  for (int i = 0; i < 3; i++) storeDouble(ctx->dataBase + i, 1.5 + i);

  const BuiltinRecord a[] = {rec("a"), End};
  const BuiltinRecord b[] = {rec("b"), End};
  ASSERT_EQ(registerBuiltinTable(ctx, a, true), 0);
  int64_t room1 = getInBlockListRoom(1, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->tableList), headerEnd(ctx));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->dataBase), headerEnd(ctx) + room1);
  // Bytes taken by the list come off the stack's capacity, at 8 bytes per cell, so the end of the
  // stack stays where it was.
  EXPECT_EQ(ctx->dataCapacity, capacity - room1 / 8);
  ASSERT_EQ(registerBuiltinTable(ctx, b, false), 0);
  int64_t room2 = getInBlockListRoom(2, 0);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->dataBase), headerEnd(ctx) + room2);
  EXPECT_EQ(ctx->dataCapacity, capacity - room2 / 8);
  EXPECT_EQ(ctx->dataUsed, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(loadDouble(ctx->dataBase + i), 1.5 + i);
  // Appended, not in front.
  EXPECT_EQ(ctx->tableList[0].records, a);
  EXPECT_EQ(ctx->tableList[1].records, b);

  // A move of the block keeps the list and the stack where the room says.
  host.move();
  ctx = host.ctx();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->dataBase), headerEnd(ctx) + room2);
  EXPECT_EQ(findBuiltinRecord(ctx, "b", nullptr, 0, nullptr), &b[0]);

  // The remaining entry moves to the front of the list and the stack moves down by the room that
  // was freed.
  unregisterBuiltinTable(ctx, a);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->dataBase), headerEnd(ctx) + room1);
  EXPECT_EQ(ctx->dataCapacity, capacity - room1 / 8);
  EXPECT_EQ(ctx->tableList[0].records, b);
  unregisterBuiltinTable(ctx, b);
  // Removing the last table clears the pointer and gives back the list's whole room, not just that
  // of one entry.
  EXPECT_EQ(ctx->tableList, nullptr);
  EXPECT_EQ(ctx->dataBase, reinterpret_cast<uint64_t*>(headerEnd(ctx)));
  EXPECT_EQ(ctx->dataCapacity, capacity);
}

// The named-object list lies between the table list and the data stack and
// moves with them; neither overwrites the other.
TEST(BuiltinTables, NamedObjectListMovesBetweenTableListAndStack) {
  TestHost host(EngineMinimumAreaBytes, false);
  EngineContext* ctx = host.ctx();
  // One named object without tables: its list follows the empty table list.
  int64_t namedOnly = getInBlockListRoom(0, 1);
  int64_t namedBytes = int64_t(sizeof(NamedObjectEntry));
  // The list is built by hand at the place registration expects it: its one entry ends 8 bytes
  // before the data stack.
  auto* named = reinterpret_cast<NamedObjectEntry*>(headerEnd(ctx) + namedOnly - namedBytes - 8);
  int marker = 0;
  named[0] = NamedObjectEntry{"obj", &marker};
  ctx->namedObjectList = named;
  ctx->namedObjectCount = 1;
  ctx->dataBase = reinterpret_cast<uint64_t*>(headerEnd(ctx) + namedOnly);
  // The capacity has to shrink by the same room that dataBase moved up, or the stack would reach
  // past the end of its area.
  int32_t capacity = ctx->dataCapacity - int32_t(namedOnly / 8);
  ctx->dataCapacity = capacity;
  ctx->dataUsed = 2;
  storeDouble(ctx->dataBase, 7.0);
  storeDouble(ctx->dataBase + 1, 8.0);

  const BuiltinRecord a[] = {rec("a"), End};
  ASSERT_EQ(registerBuiltinTable(ctx, a, true), 0);
  // One more table shifts both the named list and the stack by the same distance, taken from the
  // difference of the two rooms.
  int64_t delta = getInBlockListRoom(1, 1) - namedOnly;
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->namedObjectList),
            reinterpret_cast<uint8_t*>(named) + delta);
  EXPECT_EQ(ctx->namedObjectList[0].object, &marker);
  EXPECT_STREQ(ctx->namedObjectList[0].name, "obj");
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->dataBase), headerEnd(ctx) + getInBlockListRoom(1, 1));
  EXPECT_EQ(ctx->dataCapacity, capacity - delta / 8);
  EXPECT_EQ(loadDouble(ctx->dataBase), 7.0);
  EXPECT_EQ(loadDouble(ctx->dataBase + 1), 8.0);
  EXPECT_EQ(ctx->tableList[0].records, a);

  unregisterBuiltinTable(ctx, a);
  // Removal must bring the list back to the very address it was built at, not just to an equal
  // copy elsewhere.
  EXPECT_EQ(ctx->namedObjectList, named);
  EXPECT_EQ(ctx->namedObjectList[0].object, &marker);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->dataBase), headerEnd(ctx) + namedOnly);
  EXPECT_EQ(ctx->dataCapacity, capacity);
}

TEST(BuiltinTables, FullDataStackGivesOverflowAndRetrySucceeds) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  // Leaves exactly as many cells free as the second list entry takes. That is still refused, so
  // registration needs more free cells than the list alone uses.
  int64_t cells = (getInBlockListRoom(2, 0) - getInBlockListRoom(1, 0)) / 8;
  ctx->dataUsed = int32_t(ctx->dataCapacity - cells);
  // The last used cell is the one at risk when the stack moves up, so it carries the value to
  // check.
  storeDouble(ctx->dataBase + ctx->dataUsed - 1, 42.0);
  uint64_t* base = ctx->dataBase;
  const BuiltinRecord a[] = {rec("a"), End};
  EXPECT_EQ(registerBuiltinTable(ctx, a, true), ErrorDataOverflow);
  EXPECT_EQ(ctx->dataBase, base);
  EXPECT_EQ(ctx->tableCount, 1);
  // The host's registration gets past the overflow that the direct call reported, and the stack's
  // contents must survive that.
  ASSERT_EQ(host.registerTable(a), 0);
  ctx = host.ctx();
  EXPECT_EQ(ctx->tableCount, 2);
  EXPECT_EQ(loadDouble(ctx->dataBase + ctx->dataUsed - 1), 42.0);
}

// The expected type ids follow 7 + 128 * table position + absolute flags: -2 and 2 in table 0 both
// give 9, and 3 in table 1 gives 7 + 128 + 3 = 138. Flags of 128 would run into the ids of the
// next table.
TEST(BuiltinTables, GlobalIndexAndExtensionTypes) {
  TestHost host;
  const BuiltinRecord older[] = {rec("m", nullptr, 0), rec("m", nullptr, 3), End};
  const BuiltinRecord newer[] = {rec("m", nullptr, -2), rec("k", nullptr, 2), rec("z"), End};
  ASSERT_EQ(host.registerTable(older), 0);
  ASSERT_EQ(host.registerTable(newer), 0);
  EngineContext* ctx = host.ctx();
  // Search order: newer (0), older (1), the test table (2).
  int32_t total = getBuiltinRecordCount(ctx);
  EXPECT_EQ(total, 6);
  EXPECT_EQ(getBuiltinRecordByIndex(ctx, 0), &newer[0]);
  EXPECT_EQ(getBuiltinRecordByIndex(ctx, 3), &older[0]);
  EXPECT_EQ(getBuiltinRecordByIndex(ctx, total - 1)->name, std::string("+write"));
  EXPECT_EQ(getBuiltinRecordByIndex(ctx, total), nullptr);
  EXPECT_EQ(getBuiltinRecordByIndex(ctx, -1), nullptr);

  EXPECT_EQ(getRecordExtensionTypeId(ctx, &newer[0]), 9);
  EXPECT_EQ(getRecordExtensionTypeId(ctx, &newer[1]), 9);
  EXPECT_EQ(getRecordExtensionTypeId(ctx, &older[0]), 135);
  EXPECT_EQ(getRecordExtensionTypeId(ctx, &older[1]), 138);
  EXPECT_EQ(getRecordExtensionTypeId(ctx, &End), -1);

  int32_t index = -1;
  // A type other than 0 narrows the search to records that match both the name and the id. Its
  // sign does not count, so -138 finds the record of type 138.
  EXPECT_EQ(findBuiltinRecord(ctx, "m", nullptr, 135, &index), &older[0]);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(findBuiltinRecord(ctx, "m", nullptr, -138, nullptr), &older[1]);
  EXPECT_EQ(findBuiltinRecord(ctx, "m", nullptr, 9, nullptr), &newer[0]);
  EXPECT_EQ(findBuiltinRecord(ctx, "m", &newer[0], 9, nullptr), nullptr);
  // INT32_MIN has no positive counterpart in 32 bits, so dropping its sign must not overflow or
  // match something by chance.
  EXPECT_EQ(findBuiltinRecord(ctx, "m", nullptr, INT32_MIN, nullptr), nullptr);
  // An "after" record that is in no table matches nothing.
  EXPECT_EQ(findBuiltinRecord(ctx, "m", &End, 0, nullptr), nullptr);
}

// What the hook received in its latest call, plus the number of calls since the last reset.
struct KeyedCall {
  void* argument = nullptr;
  void* data = nullptr;
  int calls = 0;
};
// Global because the hook is a plain function; a test resets it before use.
KeyedCall lastKeyed;
int keyedHook(EngineContext*, void* argument, void* data) {
  lastKeyed.argument = argument;
  lastKeyed.data = data;
  lastKeyed.calls++;
  // A value unlike the error codes checked here shows that callHookByKey passes the hook's own
  // result on.
  return 77;
}

TEST(BuiltinTables, CallHookByKeySkipsNullFunctionsAndOtherKeys) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int own = 0;
  int argument = 0;
  // For key 4 the first record matches but has no function and the second has key 3, so the third
  // is called and gets the address of own as its data.
  const BuiltinRecord table[] = {rec("+dump", nullptr, 4), rec("+dump", fn(&keyedHook), 3),
                                 rec("+dump", fn(&keyedHook), 4, reinterpret_cast<intptr_t>(&own)),
                                 End};
  ASSERT_EQ(host.registerTable(table), 0);
  ctx = host.ctx();
  lastKeyed = {};
  EXPECT_EQ(callHookByKey(ctx, "+dump", 4, &argument), 77);
  EXPECT_EQ(lastKeyed.argument, &argument);
  EXPECT_EQ(lastKeyed.data, &own);
  EXPECT_EQ(callHookByKey(ctx, "+dump", 3, nullptr), 77);
  // A record whose data word is 0 gets the context's default user data instead.
  EXPECT_EQ(lastKeyed.data, ctx->defaultHookUserData);
  EXPECT_EQ(lastKeyed.calls, 2);
  // No record with key 5, or no record of that name at all, gives the same error.
  EXPECT_EQ(callHookByKey(ctx, "+dump", 5, nullptr), ErrorUnknownFunction);
  EXPECT_EQ(callHookByKey(ctx, "+wdump", 4, nullptr), ErrorUnknownFunction);
}

TEST(BuiltinTables, SectionsBelongToTheirOwnTable) {
  TestHost host;
  // The older table ends inside a safe section; the newer one starts with a
  // built-in before any section record.
  const BuiltinRecord older[] = {rec("@io"), rec("fopen"), rec("!math"), rec("sin"), End};
  const BuiltinRecord newer[] = {rec("early"), rec("!math"), rec("cos"), rec("@io"), End};
  ASSERT_EQ(host.registerTable(older), 0);
  ASSERT_EQ(host.registerTable(newer), 0);
  EngineContext* ctx = host.ctx();

  EXPECT_TRUE(isRecordInSafeSection(ctx, &older[3]));
  EXPECT_TRUE(isRecordInSafeSection(ctx, &newer[2]));
  EXPECT_FALSE(isRecordInSafeSection(ctx, &newer[0]));
  EXPECT_FALSE(isRecordInSafeSection(ctx, &older[1]));
  EXPECT_FALSE(isRecordInSafeSection(ctx, &End));

  // Section names are returned without their first character, and lookups take them in that form
  // as well.
  EXPECT_STREQ(getSectionNameOfRecord(ctx, &older[3]), "math");
  EXPECT_STREQ(getSectionNameOfRecord(ctx, &older[1]), "io");
  EXPECT_EQ(getSectionNameOfRecord(ctx, &newer[0]), nullptr);
  EXPECT_EQ(getSectionNameOfRecord(ctx, &newer[1]), nullptr);  // a section record itself
  EXPECT_EQ(getSectionNameOfRecord(ctx, &End), nullptr);

  // Both tables have a "math" section; the newer table comes first in the search and supplies the
  // answer.
  EXPECT_EQ(findSectionRecord(ctx, "math"), &newer[1]);
  EXPECT_EQ(findSectionRecord(ctx, "io"), &newer[3]);
  EXPECT_EQ(findSectionRecord(ctx, "mat"), nullptr);
  EXPECT_STREQ(getSectionRecordName(ctx, &older[0]), "io");
  EXPECT_EQ(getSectionRecordName(ctx, &older[1]), nullptr);
}

TEST(BuiltinTables, SectionTrustGivesZeroOrSecurityViolation) {
  TestHost host;
  const BuiltinRecord older[] = {rec("!Orvane"), rec("a"), rec("@secret"), End};
  const BuiltinRecord newer[] = {rec("!Orvane"), rec("b"), rec("!secret"), End};
  ASSERT_EQ(host.registerTable(older), 0);
  ASSERT_EQ(host.registerTable(newer), 0);
  EngineContext* ctx = host.ctx();
  // The trust mark is kept per table, so the call has to reach both tables that hold the section.
  // The host's table has no such section and stays at 0.
  EXPECT_EQ(setBuiltinSectionTrusted(ctx, "Orvane", true), 0);
  EXPECT_EQ(ctx->tableList[0].trusted, 1);
  EXPECT_EQ(ctx->tableList[1].trusted, 1);
  EXPECT_EQ(ctx->tableList[2].trusted, 0);
  EXPECT_EQ(setBuiltinSectionTrusted(ctx, "Orvane", false), 0);
  EXPECT_EQ(ctx->tableList[0].trusted, 0);
  // The safe "secret" of the newer table is marked before the restricted one stops the walk.
  EXPECT_EQ(setBuiltinSectionTrusted(ctx, "secret", true), ErrorSecurityViolation);
  EXPECT_EQ(ctx->tableList[0].trusted, 1);
  // Still 0 from the reset above, as the older table's @ section is refused and not marked.
  EXPECT_EQ(ctx->tableList[1].trusted, 0);
}

// Matching goes by function address, not by name, and the walk ends at the first terminator. The
// array is not const because the records are changed in place.
TEST(BuiltinTables, SetRecordsDataWordChangesMatchingRecordsOnly) {
  BuiltinRecord table[] = {rec("a", fn(&builtinA)), rec("b", fn(&builtinB)),
                           rec("c", fn(&builtinA), 0, 5), End, rec("d", fn(&builtinA))};
  setRecordsDataWord(table, fn(&builtinA), 99);
  EXPECT_EQ(table[0].data, 99);
  EXPECT_EQ(table[1].data, 0);
  // A data word that was already set, here 5, is replaced as well.
  EXPECT_EQ(table[2].data, 99);
  EXPECT_EQ(table[4].data, 0);  // past the terminator
}

}  // namespace tables_test
