/*
 * Follows an error from its code to the text a user sees. Code and identifier are looked up in
 * registered message tables, placeholders are filled from the call's arguments and the current
 * frame, and the location may be appended. The finished text is stored as a heap record that is
 * first pending and becomes the last error once latched; the built-ins for raising, querying and
 * rethrowing errors work on these records. The helpers write frames and function-table entries
 * directly, so the location can be tested without running any program.
 */
#include "engine/core/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/charset.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace errors_test {

// The message tables are registered like built-in functions, with a pointer to the rows in the
// first field. That field is not const, hence the casts. The record with a null pointer and an
// empty name ends the list.
const BuiltinRecord engineErrorRecords[] = {
    {const_cast<ErrorTableRow*>(engineErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {const_cast<ErrorTableRow*>(plotErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// Templates that exercise every placeholder.
const ErrorTableRow placeholderRows[] = {
    {900, "t900", "basic"},        {900, "t900", "a %S b"},
    {901, "t901", "c=%c."},        {902, "t902", "e%e"},
    {903, "t903", "f %f g"},       {904, "t904", "n %n!"},
    {905, "t905", "s %s t"},       {906, "t906", "%q x, 100% sure %"},
    {907, "t907", "w (%i) of %v"}, {0, nullptr, nullptr},
};
// Registered in addition to the engine's own tables, so that lookups of codes 900 to 907 reach the
// rows above.
const BuiltinRecord placeholderRecords[] = {
    {const_cast<ErrorTableRow*>(placeholderRows), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

// A host with the engine's error tables registered.
struct ErrorHost : TestHost {
  // Tests of the behaviour without message tables use the plain TestHost instead.
  ErrorHost() { EXPECT_EQ(registerTable(engineErrorRecords), 0); }
};

// Records are named by index. The marker text keeps a missing record apart from a record with an
// empty message.
std::string pendingText(EngineContext* ctx) {
  const char* t = getErrorRecordText(ctx, ctx->pendingErrorRecord);
  return t != nullptr ? t : "<none>";
}
std::string lastText(EngineContext* ctx) {
  const char* t = getErrorRecordText(ctx, ctx->lastErrorRecord);
  return t != nullptr ? t : "<none>";
}

void pushText(EngineContext* ctx, const std::string& s) {
  ASSERT_EQ(pushByteString(ctx, int(s.size()), s.c_str()), 0);
}
std::string topText(EngineContext* ctx, int position = 0) {
  char buffer[512];
  int length = 0;
  if (getByteString(ctx, position, buffer, int(sizeof buffer), &length) != 0) return "<not text>";
  return std::string(buffer, size_t(length));
}
// The field value is popped again, so the struct is back on top and several fields can be read in
// a row.
std::string structField(EngineContext* ctx, const char* name) {
  if (pushStructField(ctx, 0, name, int(std::strlen(name))) != 0) return "<no field>";
  std::string s = topText(ctx);
  popValues(ctx, 1);
  return s;
}

// A named-variables frame at the bottom of the descriptor stack whose slots
// carry `names`, running function `function` at `line`.
void makeFrame(EngineContext* ctx, const std::vector<std::string>& names, int function, int line) {
  // A slot takes 9 words: one in the slot array and 8 for its 32-byte name in the array behind it.
  // Since the frame is written at descBase, whatever was on the descriptor stack is overwritten.
  int m = int(names.size());
  int32_t* w = ctx->descBase;
  // Zeroing first pads the names, which are copied without a terminator. A name of exactly 32
  // bytes has none at all.
  std::memset(w, 0, size_t(FrameHeaderWords + 9 * m) * 4);
  w[FrameCallerKind] = CodeLocationCodeArea;
  w[FrameSlotCount] = m;
  w[FrameNamedSlots] = m;
  w[FrameLine] = line;
  w[FrameFunction] = function;
  w[FrameNameTable] = 0;
  for (int i = 0; i < m; i++) {
    w[FrameHeaderWords + i] = -1;
    std::memcpy(w + FrameHeaderWords + m + FrameNameWords * i, names[size_t(i)].data(),
                names[size_t(i)].size());
  }
  ctx->descTop = FrameHeaderWords + 9 * m;
  // Code that reports errors finds line, function and slot names through this index, so it is set
  // once the frame is complete.
  ctx->frameIndex = 0;
}

NameKey intern(EngineContext* ctx, const char* name) {
  NameKey key = 0;
  EXPECT_EQ(internName(ctx, name, int(std::strlen(name)), 32, &key), 0);
  return key;
}

// Function table: entry 1 the library L, entry 2 its function f.
void makeLibraryFunction(EngineContext* ctx, bool isPrivate, NameKey classKey) {
  int32_t* library = functionEntry(ctx, 1);
  library[0] = 0;
  library[1] = intern(ctx, "L");
  library[2] = 0;
  library[3] = 0;
  int32_t* function = functionEntry(ctx, 2);
  function[0] = intern(ctx, "f");
  // The low bits hold the table index of the library, here entry 1, and the top bit marks the
  // function as private. The name of the function is in word 0, but that of a library is in word
  // 1.
  function[1] = int32_t(1u | (isPrivate ? 0x80000000u : 0u));
  function[2] = 0;
  function[3] = classKey;
  // Entry 0 is left alone but counts, so two new entries make 3.
  ctx->funcTableEntries = 3;
}

TEST(ErrorTable, RowsAndLookups) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  // 159 basic rows with one code each, 36 detailed rows; code 40 has only
  // its detailed row.
  std::vector<int> codes;
  for (const ErrorTableRow* r = engineErrorTable; r->message != nullptr; r++)
    if (std::find(codes.begin(), codes.end(), r->code) == codes.end()) codes.push_back(r->code);
  EXPECT_EQ(codes.size(), 160u);

  struct Case {
    int code;
    bool detailed;
    const char* identifier;
    const char* message;
  };
  // Code 40 is found without asking for detail although it has just a detailed row, so the lookup
  // falls back to the other kind. Code 10001 comes from the separate plot table, as the
  // single-table search below confirms.
  const Case cases[] = {
      {1, false, "stackOverflow", "Stack overflow"},
      {29, false, "indexOutOfRange", "Index out of range"},
      {29, true, "indexOutOfRange", "Index out of range (%i) for variable %v"},
      {28, true, "indexOutOfRange", "Non-integer index for variable %v"},
      {40, false, "invalidKey", "Invalid key ID"},
      {40, true, "invalidKey", "Invalid key ID"},
      {120, true, "undefVar", "Undefined variable %v"},
      {11, true, "unknown", "Unknown error"},
      {152, false, "missingFunName", "\"function\" keyword without function name"},
      {156, false, "misplacedVarargout", "\"varargout\" not as the last output argument"},
      {225, true, "includeDepth", "Too many nested \"include\" statements in %S"},
      {505, false, "debugging", "Execution suspended for debugging"},
      {1000, false, "notSupported", "Not supported"},
      {10001, false, "plotOverflow", "Not enough memory for plot"},
  };
  for (const Case& c : cases) {
    const ErrorTableRow* row = findErrorTableRow(ctx, c.code, c.detailed);
    ASSERT_NE(row, nullptr) << c.code;
    EXPECT_STREQ(row->identifier, c.identifier) << c.code;
    EXPECT_STREQ(row->message, c.message) << c.code;
  }
  // A code without a row gives null once tables are registered, in contrast to the generic row
  // that a context without tables returns.
  EXPECT_EQ(findErrorTableRow(ctx, 13, false), nullptr);
  EXPECT_EQ(findErrorTableRow(ctx, 0, false), nullptr);
  EXPECT_STREQ(findErrorMessageInTable(ctx, 120, engineErrorTable), "Undefined variable");
  EXPECT_EQ(findErrorMessageInTable(ctx, 10001, engineErrorTable), nullptr);

  EXPECT_EQ(findErrorCodeByIdentifier(ctx, "Nuvex:badArg", -1), 107);
  EXPECT_EQ(findErrorCodeByIdentifier(ctx, "Nuvex:wrongVarType", -1), 35);  // first row wins
  EXPECT_EQ(findErrorCodeByIdentifier(ctx, "Nuvex:plotOverflow", -1), 10001);
  // The 12 counted bytes are \"Nuvex:badArg\"; a length of -1 reads up to the terminator instead.
  EXPECT_EQ(findErrorCodeByIdentifier(ctx, "Nuvex:badArgument", 12), 107);  // counted
  // In turn: no prefix, no name behind the prefix, wrong case in the name, one letter too many,
  // wrong case in the prefix. The match has to be exact in both parts.
  for (const char* miss : {"badArg", "Nuvex:", "Nuvex:badarg", "Nuvex:badArgs", "nuvex:badArg"})
    EXPECT_EQ(findErrorCodeByIdentifier(ctx, miss, -1), 0) << miss;
}

TEST(ErrorTable, WithoutTablesEveryCodeIsError) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  EXPECT_STREQ(findErrorTableRow(ctx, 5, false)->message, "Error");
  EXPECT_STREQ(findErrorTableRow(ctx, 5, true)->message, "Error %e");
  EXPECT_EQ(findErrorTableRow(ctx, 0, false), nullptr);
  EXPECT_EQ(findErrorCodeByIdentifier(ctx, "Nuvex:error", -1), 0);

  // The messages are "Error" and, with detail, "Error 5".
  storePendingError(ctx, 5, nullptr, 0, true);
  EXPECT_EQ(pendingText(ctx), "Error");
  // Storing an error without a message takes the basic template, while reporting it takes the
  // detailed one, where %e becomes the code.
  EXPECT_EQ(reportEngineError(ctx, 5, -1, 0, -1, nullptr), 5);
  EXPECT_EQ(pendingText(ctx), "Error 5");
  EXPECT_EQ(getErrorRecordCode(ctx, ctx->pendingErrorRecord), 5);
}

TEST(ErrorMessages, Placeholders) {
  ErrorHost host;
  ASSERT_EQ(host.registerTable(placeholderRecords), 0);
  EngineContext* ctx = host.ctx();
  // Slot 1 has a name of exactly 32 bytes, which fills its field without a terminator, and slot 2
  // has an empty one. Function and line are -1, so no location is appended to the expected texts.
  makeFrame(ctx, {"x", "abcdefghijklmnopqrstuvwxyz012345", ""}, -1, -1);
  NameKey dim = lookupNameKey(ctx, "dim", 3);
  struct Case {
    int code;
    int slot;
    NameKey key;
    int32_t integer;
    const char* text;
    const char* expected;
  };
  // An integer of -1, a null text, key 0 and slot -1 each mean that the value is absent. For %S
  // the integer is the text's length, so 2 and \"xyz\" give 'xy'. For %c it is the character: 65
  // prints as 'A', 7 as 0x07 and 300 as 0x12c. %n stops at the first character that cannot be in a
  // name, so \"abc_1(def\" gives 'abc_1'. An absent value between two spaces leaves one of them,
  // and an absent %i takes its parentheses along.
  const Case cases[] = {
      {900, -1, 0, 2, "xyz", "a 'xy' b"},
      {900, -1, 0, 0, "xyz", "a b"},
      {900, -1, 0, 2, nullptr, "a b"},
      {901, -1, 0, 65, nullptr, "c='A'."},
      {901, -1, 0, 7, nullptr, "c=0x07."},
      {901, -1, 0, 0, nullptr, "c=0x00."},
      {901, -1, 0, 300, nullptr, "c=0x12c."},
      {901, -1, 0, -1, nullptr, "c=."},
      {902, -1, 0, -1, nullptr, "e902"},
      {903, -1, dim, -1, nullptr, "f 'dim' g"},
      {903, -1, 0, -1, nullptr, "f g"},
      {904, -1, 0, -1, "abc_1(def", "n 'abc_1'!"},
      {904, -1, 0, -1, nullptr, "n !"},
      {905, -1, 0, -1, "two words", "s 'two words' t"},
      {905, -1, 0, -1, nullptr, "s t"},
      {906, -1, 0, -1, nullptr, " x, 100% sure %"},
      {907, 0, 0, 4, nullptr, "w (4) of 'x'"},
      {907, 1, 0, -1, nullptr, "w of 'abcdefghijklmnopqrstuvwxyz012345'"},
      {907, 2, 0, -1, nullptr, "w of "},
      // The engine's own templates.
      {29, 0, 0, -1, nullptr, "Index out of range for variable 'x'"},
      {29, 0, 0, 3, nullptr, "Index out of range (3) for variable 'x'"},
      {32, -1, 0, 2, nullptr, "Wrong number of indices (2) for variable "},
      {37, 0, dim, -1, nullptr, "Attempt to access field 'dim' of non-struct variable 'x'"},
      {120, -1, 0, -1, nullptr, "Undefined variable "},
      {191, -1, 0, 3, "fun(", "Wrong number of input arguments (3) for function 'fun'"},
      {13, -1, 0, -1, nullptr, "Error 13"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reportEngineError(ctx, c.code, c.slot, c.key, c.integer, c.text), c.code);
    EXPECT_EQ(pendingText(ctx), c.expected) << c.code;
    EXPECT_EQ(getErrorRecordCode(ctx, ctx->pendingErrorRecord), c.code);
  }
}

TEST(ErrorMessages, MessageKeepsItsWordsWhenTheDataStackIsFull) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  // With 2 free data cells, and with none, the message is built aside.
  for (int32_t free : {2, 0}) {
    // Moving the counter makes the stack look full without pushing anything.
    ctx->dataUsed = ctx->dataCapacity - free;
    EXPECT_EQ(reportEngineError(ctx, 1, -1, 0, -1, nullptr), 1);
    EXPECT_EQ(pendingText(ctx), "Stack overflow") << free;
  }
  // No value on the descriptor stack owns these cells, so the counter goes back to zero.
  ctx->dataUsed = 0;
}

TEST(ErrorLocation, TextOfStoredErrors) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  makeLibraryFunction(ctx, false, 0);
  makeFrame(ctx, {"x"}, 2, 7);
  // A length of -1 takes the whole string, and the last argument asks for the location. It reads
  // library/function;line, taken from the current frame and the function table. The same call
  // records code, function and line in the context.
  storePendingError(ctx, 10, "boom", -1, true);
  EXPECT_EQ(pendingText(ctx), "boom (L/f;7)");
  EXPECT_EQ(ctx->errorCode, 10);
  EXPECT_EQ(ctx->errorFunction, 2);
  EXPECT_EQ(ctx->errorLine, 7);

  // Without location, or on line 1, the text is the message alone.
  storePendingError(ctx, 10, "boom", -1, false);
  EXPECT_EQ(pendingText(ctx), "boom");
  ctx->descBase[FrameLine] = 1;
  storePendingError(ctx, 10, "boom", 3, true);
  EXPECT_EQ(pendingText(ctx), "boo");

  ctx->descBase[FrameLine] = 12;
  makeLibraryFunction(ctx, true, intern(ctx, "Shape"));
  // The private function of a class shows as a dot, the class name, two colons and the function
  // name.
  storePendingError(ctx, 10, "boom", -1, true);
  EXPECT_EQ(pendingText(ctx), "boom (L/.Shape::f;12)");

  // Function -2 stands for inline code, which has no entry in the function table to take a name
  // from.
  ctx->descBase[FrameFunction] = -2;
  storePendingError(ctx, 10, "boom", -1, true);
  EXPECT_EQ(pendingText(ctx), "boom ((inline);12)");

  // No function known: only the line.
  ctx->descBase[FrameFunction] = -1;
  ctx->descBase[FrameCallerKind] = 0;
  storePendingError(ctx, 10, "boom", -1, true);
  EXPECT_EQ(pendingText(ctx), "boom (12)");

  // Code 0 without message only drops the pending record.
  storePendingError(ctx, 0, nullptr, 0, true);
  EXPECT_EQ(ctx->pendingErrorRecord, -1);
}

TEST(ErrorLocation, LongNamesAreCut) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  const std::string lib(32, 'l'), cls(32, 'c'), fun(32, 'f');
  int32_t* library = functionEntry(ctx, 1);
  library[1] = intern(ctx, lib.c_str());
  int32_t* function = functionEntry(ctx, 2);
  function[0] = intern(ctx, fun.c_str());
  function[1] = 1;
  function[3] = intern(ctx, cls.c_str());
  ctx->funcTableEntries = 3;
  // Function and line are set directly in the context, since getErrorLocation reads the recorded
  // error and needs no frame.
  ctx->errorFunction = 2;
  ctx->errorLine = 9;
  char location[ErrorLocationCapacity];
  EXPECT_EQ(getErrorLocation(ctx, location, ErrorLocationCapacity, nullptr, 0), 9);
  // That is 32 + 1 + 30 + 2 = 65 bytes. The class name gives up two bytes so that the \"::\"
  // stays, and no byte of the function name follows.
  EXPECT_EQ(std::string(location), lib + "/" + std::string(30, 'c') + "::");
  char small[10];
  getErrorLocation(ctx, small, 10, nullptr, 0);
  // Ten bytes hold 8 letters, the slash and the terminator: the library name is shortened so that
  // its separator survives.
  EXPECT_EQ(std::string(small), std::string(8, 'l') + "/");

  // The operation name: at most 32 bytes, only when it starts above ' '.
  std::memcpy(ctx->errorIdentifier, fun.data(), 32);
  char operation[40];
  getErrorLocation(ctx, nullptr, 0, operation, int(sizeof operation));
  EXPECT_EQ(std::string(operation), fun);
  ctx->errorIdentifier[0] = ' ';
  getErrorLocation(ctx, nullptr, 0, operation, int(sizeof operation));
  EXPECT_EQ(std::string(operation), "");
}

TEST(ErrorLocation, ClearKeepsRecords) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  // Code 107 without a message stores the table's text. Clearing resets the description of the
  // current error, but the pending record has to outlive it, because the text may still have to be
  // shown.
  storePendingError(ctx, 107, nullptr, 0, true);
  std::strcpy(ctx->errorIdentifier, "plus");
  clearErrorState(ctx);
  EXPECT_EQ(ctx->errorCode, 0);
  EXPECT_EQ(ctx->errorLine, 0);
  EXPECT_EQ(ctx->errorFunction, -1);
  EXPECT_EQ(ctx->errorIdentifier[0], 0);
  EXPECT_EQ(pendingText(ctx), "Bad argument");
}

TEST(ErrorRecords, LatchFormatAndPrint) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  char text[ErrorMessageCapacity];
  int length = -1;

  // Nothing recorded: the table message; code 0 gives nothing.
  EXPECT_EQ(formatErrorMessage(ctx, 0, false, text, int(sizeof text), &length), 0);
  EXPECT_EQ(length, 0);
  makeLibraryFunction(ctx, false, 0);
  makeFrame(ctx, {}, 2, 7);
  // Records where the error happened from the frame made above. The text is then built from the
  // table message, the location and, in quotes, the name in errorIdentifier.
  setErrorLocation(ctx, 46, 0);
  std::strcpy(ctx->errorIdentifier, "plus");
  formatErrorMessage(ctx, 46, false, text, int(sizeof text), &length);
  EXPECT_STREQ(text, "Wrong type (L/f;7) 'plus'");
  EXPECT_EQ(length, int(std::strlen(text)));
  // Nothing after the "(": it goes with the space before it.
  clearErrorState(ctx);
  formatErrorMessage(ctx, 46, false, text, int(sizeof text), nullptr);
  EXPECT_STREQ(text, "Wrong type");
  // Less than 72 bytes of room after the message: no location.
  setErrorLocation(ctx, 46, 0);
  // \"Wrong type\" has 10 characters, so a buffer of 80 leaves 70, just under the limit.
  formatErrorMessage(ctx, 46, false, text, 80, nullptr);
  EXPECT_STREQ(text, "Wrong type");
  // Five bytes give four characters and the terminator.
  formatErrorMessage(ctx, 46, false, text, 5, nullptr);
  EXPECT_STREQ(text, "Wron");

  // A latched message wins over the table's.
  storePendingError(ctx, 107, "bad thing", -1, true);
  int32_t pending = ctx->pendingErrorRecord;
  formatErrorMessage(ctx, 107, true, text, int(sizeof text), nullptr);
  EXPECT_STREQ(text, "bad thing (L/f;7)");
  // Latching hands over the same record, so the index does not change and the pending slot becomes
  // empty.
  EXPECT_EQ(ctx->lastErrorRecord, pending);
  EXPECT_EQ(ctx->pendingErrorRecord, -1);
  formatErrorMessage(ctx, 107, false, text, int(sizeof text), nullptr);
  EXPECT_STREQ(text, "bad thing (L/f;7)");
  // Latched without a pending record: the table message for table codes,
  // the last record for user errors and identifiers.
  clearErrorState(ctx);
  formatErrorMessage(ctx, 107, true, text, int(sizeof text), nullptr);
  EXPECT_STREQ(text, "Bad argument");
  // Code 10 is the general user error. The table has no specific text for it, so the last record
  // is the better source even after the state was cleared.
  formatErrorMessage(ctx, 10, true, text, int(sizeof text), nullptr);
  EXPECT_STREQ(text, "bad thing (L/f;7)");

  // printEngineError writes the line and, with latch, records it.
  host.err.clear();
  printEngineError(ctx, 20, true);
  EXPECT_EQ(host.err, "Incompatible size\n");
  EXPECT_EQ(lastText(ctx), "Incompatible size");
  EXPECT_EQ(ctx->pendingErrorRecord, -1);

  // Records are heap indices: they survive a move of the block.
  host.move();
  // The context pointer has to be fetched again, as the old one refers to the block before the
  // move.
  EXPECT_EQ(lastText(host.ctx()), "Incompatible size");
}

TEST(ErrorRecords, FullHeapStoresNothing) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  storePendingError(ctx, 10, "old", -1, false);
  int32_t block = 0;
  // Takes one-unit blocks until the allocator gives up, which also uses up small gaps.
  while (allocVariableBlock(ctx, 1, &block) == 0) {
  }
  std::string big(400, 'm');
  storePendingError(ctx, 10, big.c_str(), -1, false);
  // The older record must not stay pending either, or its text would be shown for an error it does
  // not belong to.
  EXPECT_EQ(ctx->pendingErrorRecord, -1);
}

TEST(ErrorIdentifiers, PushAndReport) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushErrorIdentifier(ctx, 107), 0);
  EXPECT_EQ(topText(ctx), "Nuvex:badArg");
  // Code 0 and the unlisted code 13 both push an empty string rather than nothing. Callers can
  // thus rely on one new value, and three are popped below.
  ASSERT_EQ(pushErrorIdentifier(ctx, 0), 0);
  EXPECT_EQ(topText(ctx), "");
  ASSERT_EQ(pushErrorIdentifier(ctx, 13), 0);
  EXPECT_EQ(topText(ctx), "");
  popValues(ctx, 3);

  // With a line but no known function, the location shrinks to the number in parentheses.
  makeFrame(ctx, {}, -1, 4);
  EXPECT_EQ(reportErrorByIdentifier(ctx, "Nuvex:badArg", -1, "look", -1), 107);
  EXPECT_EQ(pendingText(ctx), "look (4)");
  // An identifier that is in no table is interned as a name, and its negative key serves as the
  // error code. Raising it again gives the same code, and the code alone leads back to the text.
  EngineErrorCode code = reportErrorByIdentifier(ctx, "my:id", -1, nullptr, 0);
  EXPECT_LT(code, 0);
  EXPECT_EQ(reportErrorByIdentifier(ctx, "my:id", 5, "", 0), code);  // same key
  EXPECT_EQ(pendingText(ctx), "look (4)");  // an empty message stores nothing
  ASSERT_EQ(pushErrorIdentifier(ctx, code), 0);
  EXPECT_EQ(topText(ctx), "my:id");
  popValues(ctx, 1);
  // Without an identifier the error is the general user error, but the message is stored as usual.
  EXPECT_EQ(reportErrorByIdentifier(ctx, nullptr, 0, "plain", -1), ErrorUser);
  EXPECT_EQ(pendingText(ctx), "plain (4)");
  // The identifiers of overflows and execution statuses raise no such
  // status: they are interned as any other and keep their text.
  for (const char* id : {"Nuvex:dataOverflow", "Nuvex:compOutOfMemory", "Nuvex:plotOverflow",
                         "Nuvex:halted", "Nuvex:suspended"}) {
    EngineErrorCode raised = reportErrorByIdentifier(ctx, id, -1, "m", -1);
    EXPECT_LT(raised, 0) << id;
    ASSERT_EQ(pushErrorIdentifier(ctx, raised), 0);
    EXPECT_EQ(topText(ctx), id);
    popValues(ctx, 1);
  }
  std::string tooLong(128, 'a');
  EXPECT_EQ(reportErrorByIdentifier(ctx, tooLong.c_str(), -1, "x", -1), ErrorNameTooLong);
}

TEST(ErrorBuiltins, ErrorAndWarning) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  // Function and line of -1 keep the location out of the messages compared below.
  makeFrame(ctx, {}, -1, -1);
  int32_t top = ctx->descTop;

  // error('my:id', 'msg') raises a negative code whose identifier is my:id.
  pushText(ctx, "my:id");
  pushText(ctx, "msg");
  EngineErrorCode code = raiseUserErrorOrWarning(ctx, 2, false);
  EXPECT_LT(code, 0);
  // The built-in takes its arguments off the stack even when it raises an error.
  EXPECT_EQ(ctx->descTop, top);
  EXPECT_EQ(pendingText(ctx), "msg");
  ASSERT_EQ(pushErrorIdentifier(ctx, code), 0);
  EXPECT_EQ(topText(ctx), "my:id");
  popValues(ctx, 1);

  // error('Nuvex:badArg', 'x is 3'): the table's code.
  pushText(ctx, "Nuvex:badArg");
  pushText(ctx, "x is 3");
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 2, false), 107);
  EXPECT_EQ(pendingText(ctx), "x is 3");

  // error('Nuvex:badArg', 'x is %d', 3): the message is formatted like sprintf.
  pushText(ctx, "Nuvex:badArg");
  pushText(ctx, "x is %d");
  ASSERT_EQ(pushRealScalar(ctx, 3), 0);
  // The argument count includes the identifier and the format, so 3 leaves one value for %d.
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 3, false), 107);
  EXPECT_EQ(pendingText(ctx), "x is 3");
  EXPECT_EQ(ctx->descTop, top);
  ASSERT_EQ(pushErrorIdentifier(ctx, 107), 0);
  EXPECT_EQ(topText(ctx), "Nuvex:badArg");
  popValues(ctx, 1);

  // error('plain message: no identifier') is user error 10.
  pushText(ctx, "a:b c");
  // A colon alone does not make an identifier: the space turns \"a:b c\" into a plain message.
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 1, false), ErrorUser);
  EXPECT_EQ(pendingText(ctx), "a:b c");

  // error('') raises nothing; error('only:id') raises without a message.
  storePendingError(ctx, 0, nullptr, 0, false);
  pushText(ctx, "");
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 1, false), 0);
  pushText(ctx, "only:id");
  // A single argument in the form of an identifier is taken as one, so there is no message to
  // store. The record was dropped beforehand to make that visible.
  EXPECT_LT(raiseUserErrorOrWarning(ctx, 1, false), 0);
  EXPECT_EQ(ctx->pendingErrorRecord, -1);
  EXPECT_EQ(ctx->descTop, top);

  // warning writes and never raises, with or without identifier.
  host.err.clear();
  pushText(ctx, "hello");
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 1, true), 0);
  pushText(ctx, "Nuvex:badArg");
  pushText(ctx, "careful");
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 2, true), 0);
  pushText(ctx, "my:warning");
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 1, true), 0);
  // With two arguments the identifier is left out of the output, but a lone \"my:warning\" is
  // printed as the message itself.
  EXPECT_EQ(host.err, "hello\ncareful\nmy:warning\n");
  EXPECT_EQ(ctx->pendingErrorRecord, -1);
  EXPECT_EQ(ctx->descTop, top);

  // A format that is not text.
  ASSERT_EQ(pushRealScalar(ctx, 5), 0);
  EXPECT_EQ(raiseUserErrorOrWarning(ctx, 1, false), 107);
}

TEST(ErrorBuiltins, LasterrAndLasterror) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  // Nothing has failed: empty message and identifier.
  ASSERT_EQ(host.run([](EngineContext* c) { return pushLastError(c, 1, 'L'); }), 0);
  ctx = host.ctx();
  EXPECT_EQ(structField(ctx, "message"), "");
  EXPECT_EQ(structField(ctx, "identifier"), "");
  popValues(ctx, 1);

  // A caught error: recorded, then latched.
  reportEngineError(ctx, 29, -1, 0, 5, nullptr);
  // Until it is latched the error is merely pending, and the query reads the last error.
  latchLastError(ctx);
  // With 'l' and two outputs the message is on top and the identifier below it. With 'L' or 'M' a
  // single struct holds both.
  ASSERT_EQ(host.run([](EngineContext* c) { return pushLastError(c, 2, 'l'); }), 0);
  ctx = host.ctx();
  EXPECT_EQ(topText(ctx, 0), "Index out of range (5) for variable ");
  EXPECT_EQ(topText(ctx, 1), "Nuvex:indexOutOfRange");
  popValues(ctx, 2);
  ASSERT_EQ(host.run([](EngineContext* c) { return pushLastError(c, 1, 'M'); }), 0);
  ctx = host.ctx();
  EXPECT_EQ(structField(ctx, "message"), "Index out of range (5) for variable ");
  EXPECT_EQ(structField(ctx, "identifier"), "Nuvex:indexOutOfRange");
  popValues(ctx, 1);
  ASSERT_EQ(host.run([](EngineContext* c) { return pushLastError(c, 1, 'l'); }), 0);
  ctx = host.ctx();
  // Asked for one output, 'l' pushes the message alone: one value, so three descriptor words.
  EXPECT_EQ(ctx->descTop, 3);
}

// The 16-bit units of the char row at position.
std::u16string topUnits(EngineContext* ctx, int position = 0) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (getCharArrayUnits(ctx, position, &units, &count) != 0) return u"<not text>";
  std::u16string text(size_t(count), u'\0');
  // The getter hands out bytes, so the 2-byte units are copied as 2 * count bytes instead of being
  // read through a cast pointer.
  std::memcpy(text.data(), units, 2 * size_t(count));
  return text;
}

// A message reported in host-charset text (as an extension's extSetError
// passes it on) reads back as the same characters.
TEST(ErrorBuiltins, CaughtMessagesKeepTheirCharacters) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  // From here on message bytes are read as UTF-8: c3 9f is U+00DF and e2 88 9e is U+221E. The
  // engine keeps them as 16-bit characters, so the units are compared and not the bytes.
  setEngineSourceCharset(ctx, 'u');
  EXPECT_EQ(reportErrorByIdentifier(ctx, "my:ext", -1, "Wert zu gro\xc3\x9f: \xe2\x88\x9e", -1),
            intern(ctx, "my:ext"));
  latchLastError(ctx);
  ASSERT_EQ(host.run([](EngineContext* c) { return pushLastError(c, 1, 'M'); }), 0);
  ctx = host.ctx();
  ASSERT_EQ(pushStructField(ctx, 0, "message", 7), 0);
  EXPECT_EQ(topUnits(ctx), u"Wert zu gro\u00df: \u221e");
  // Two values go: the field pushed for reading and the struct beneath it.
  popValues(ctx, 2);
  ASSERT_EQ(host.run([](EngineContext* c) { return pushLastError(c, 1, 'l'); }), 0);
  EXPECT_EQ(topUnits(host.ctx()), u"Wert zu gro\u00df: \u221e");
}

TEST(ErrorBuiltins, LastErrorOnAFullStackIsRetried) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  storePendingError(ctx, 10, std::string(300, 'z').c_str(), -1, false);
  latchLastError(ctx);
  // Fill the data stack so the message cannot fit: the built-in fails with
  // an overflow code, leaves the stack as it was, and succeeds after growth.
  int fill = ctx->dataCapacity - 10;
  double* re = nullptr;
  // Leaves 10 free cells, which are 80 bytes, while 300 characters of 2 bytes need 600.
  ASSERT_EQ(pushDoubleMatrix(ctx, 1, fill, &re, nullptr), 0);
  int32_t top = ctx->descTop;
  // Called directly and not through the host, so nothing enlarges the stack and the overflow
  // status stays visible.
  int status = pushLastError(ctx, 1, 'L');
  EXPECT_TRUE(isOverflowStatus(status)) << status;
  EXPECT_EQ(ctx->descTop, top);
  ASSERT_EQ(host.run([](EngineContext* c) { return pushLastError(c, 1, 'L'); }), 0);
  EXPECT_EQ(structField(host.ctx(), "message"), std::string(300, 'z'));
}

TEST(ErrorBuiltins, Rethrow) {
  ErrorHost host;
  EngineContext* ctx = host.ctx();
  // Builds the struct field by field. The first field starts a new struct, and n > 0 makes the
  // second one extend the struct already on the stack. A null argument leaves its field out, which
  // differs from an empty string.
  auto pushStruct = [&](const char* identifier, const char* message) {
    int n = 0;
    if (identifier != nullptr) {
      pushText(ctx, identifier);
      ASSERT_EQ(buildListOrStruct(ctx, 1, n > 0, "identifier", 10), 0);
      n++;
    }
    if (message != nullptr) {
      pushText(ctx, message);
      ASSERT_EQ(buildListOrStruct(ctx, 1, n > 0, "message", 7), 0);
      n++;
    }
    if (n == 0) {
      ASSERT_EQ(buildListOrStruct(ctx, 0, false, "", 0), 0);
    }
  };

  pushStruct("Nuvex:badArg", "again");
  // Identifier and message lead back to the same code and text as the first time, and the struct
  // is consumed.
  EXPECT_EQ(rethrow(ctx), 107);
  EXPECT_EQ(pendingText(ctx), "again");
  EXPECT_EQ(ctx->descTop, 0);

  pushStruct(nullptr, "just text");
  EXPECT_EQ(rethrow(ctx), ErrorUser);
  EXPECT_EQ(pendingText(ctx), "just text");

  // An empty identifier is left out rather than taken for the format.
  pushStruct("", "no id");
  EXPECT_EQ(rethrow(ctx), ErrorUser);
  EXPECT_EQ(pendingText(ctx), "no id");

  pushStruct("my:id", nullptr);
  // An identifier without a message is enough to raise the error.
  EXPECT_LT(rethrow(ctx), 0);
  EXPECT_EQ(ctx->descTop, 0);

  pushStruct(nullptr, nullptr);
  // A struct with neither field is refused, and unlike in the cases above it stays on the stack,
  // so the test has to pop it.
  EXPECT_EQ(rethrow(ctx), 39);
  EXPECT_EQ(ctx->descTop, 3);
  popValues(ctx, 1);

  ASSERT_EQ(pushRealScalar(ctx, 1), 0);
  // A value that is not a struct gets a different code, and it too is left in place.
  EXPECT_EQ(rethrow(ctx), 45);
  EXPECT_EQ(ctx->descTop, 3);
}

}  // namespace errors_test
