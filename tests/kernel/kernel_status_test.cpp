/*
 * Checks how kernel status codes become text and how the error tables are laid out. The first two
 * tests need no engine: they walk the kernel's table directly and ask for messages with a null
 * context. The later ones register the engine's and the kernel's tables in a host, or start a
 * whole kernel, and then expect the same texts plus the line number last recorded with
 * setErrorLocation. That recorded location is state shared by the calls on one context, so the
 * order of calls within a test matters.
 */
#include "kernel/base/kernel_status.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/tables.h"
#include "kernel/kernel_context.h"
#include "tests/support/kernel_test_host.h"
#include "tests/support/test_host.h"

namespace kernel_status_test {

TEST(KernelStatus, TableRowsInOrder) {
  // Codes rise by one, except that "circularMakeDep" comes before "tooSmallUndoBuf".
  std::vector<int> expected = {10000, 10001, 10002, 10003, 10004, 10006, 10007, 10005};
  // These 54 codes follow the 8 listed above, so 62 rows are expected in all.
  for (int code = 10008; code <= 10061; code++) expected.push_back(code);
  std::vector<int> codes;
  std::set<std::string> identifiers;
  // A null message, not a special code, marks the end of the table.
  for (const ErrorTableRow* row = kernelErrorTable; row->message != nullptr; row++) {
    codes.push_back(row->code);
    identifiers.insert(row->identifier);
  }
  EXPECT_EQ(codes, expected);
  // The set drops duplicates, so the sizes agree only if no identifier is used twice.
  EXPECT_EQ(identifiers.size(), codes.size());
}

TEST(KernelStatus, MessagesWithoutEngine) {
  const struct {
    int status;
    const char* text;
  } cases[] = {
      {10042, "Nonexistent instance"},
      {10027, "Bad \"use\" statement"},
      {10054, "\"menu\" outside \"beginmenu\"/\"endmenu\""},
      {10033, "Missing '=' after list of output arguments"},
      {10005, "Too small Undo buffer"},
      {10099, "Error 10099"},
      {10201, "Error 10201"},
      {600, "Initialization error"},
      {46, "Nuvex error 46"},
      {0, "Nuvex error 0"},
      {-7, "Nuvex error -7"},
  };
  // 10099 and 10201 have no row and get "Error" with the number, while 46, 0 and -7 lie below the
  // kernel's range and get "Nuvex error".
  for (const auto& c : cases)
    EXPECT_STREQ(describeKernelStatus(nullptr, c.status), c.text) << c.status;
}

// An engine that knows the engine's and the kernel's error tables.
struct EngineWithTables : TestHost {
  EngineWithTables() {
    // Static storage keeps the rows alive after the constructor returns.
    static const BuiltinRecord table[] = {
        {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
        {const_cast<ErrorTableRow*>(kernelErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
        {nullptr, 0, 0, "", 0, 0, 0, 0},
    };
    EXPECT_EQ(registerTable(table), 0);
  }
};

TEST(KernelStatus, MessagesWithEngine) {
  EngineWithTables host;
  EngineContext* ctx = host.ctx();
  EXPECT_STREQ(describeKernelStatus(ctx, 10042), "Nonexistent instance");
  setErrorLocation(ctx, 10042, 12);
  EXPECT_STREQ(describeKernelStatus(ctx, 10042), "Nonexistent instance (line 12)");
  EXPECT_STREQ(describeKernelStatus(ctx, 10099), "Error 10099 (line 12)");
  EXPECT_STREQ(describeKernelStatus(ctx, 600), "Initialization error");
  clearErrorState(ctx);
  // Lower codes are the engine's own messages.
  char expected[KernelMessageBytes];
  formatErrorMessage(ctx, 46, false, expected, 253, nullptr);
  EXPECT_STREQ(describeKernelStatus(ctx, 46), expected);
  EXPECT_EQ(std::string(expected).rfind("Wrong type", 0), 0u) << expected;
}

TEST(KernelStatus, EngineNamesKernelCodesThroughTheTable) {
  EngineWithTables host;
  EXPECT_EQ(findErrorCodeByIdentifier(host.ctx(), "Nuvex:nonexistentInstance", -1), 10042);
  EXPECT_EQ(findErrorCodeByIdentifier(host.ctx(), "Nuvex:circularMakeDep", -1), 10007);
  char text[KernelMessageBytes];
  formatErrorMessage(host.ctx(), 10060, false, text, sizeof text, nullptr);
  // With position 0, rfind can match only at the start, so this tests a prefix.
  EXPECT_EQ(std::string(text).rfind("Cannot redo", 0), 0u) << text;
}

TEST(KernelStatus, MessagesOfAKernel) {
  KernelTestHost host;
  KernelContext* k = host.kernel();
  EXPECT_STREQ(getKernelErrorMessage(k, 10042), "Nonexistent instance");
  setErrorLocation(host.engine(), 10042, 12);
  EXPECT_STREQ(getKernelErrorMessage(k, 10042), "Nonexistent instance (line 12)");
  EXPECT_STREQ(getKernelErrorMessage(nullptr, 10042), "Nonexistent instance");
  EXPECT_STREQ(getKernelErrorMessage(nullptr, 600), "Initialization error");
  EXPECT_STREQ(getKernelErrorMessage(nullptr, 46), "Nuvex error 46");
  // The engine knows the kernel's codes by their identifiers.
  EXPECT_EQ(findErrorCodeByIdentifier(host.engine(), "Nuvex:varNotFound", -1), 10010);
}

}  // namespace kernel_status_test
