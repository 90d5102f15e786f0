/*
 * Tests the engine's opcode, core function, operator and keyword tables together with the
 * functions that check, decode and list them. The corruption tests copy a real table into a
 * vector, change one field and pass the copy to verifyOpcodeTableData, so the real tables stay as
 * they are. Two of them also install the copy through CheckedTables to show that context creation
 * refuses it; that setting belongs to no context and has to be undone before the next test. The
 * instruction tests build code units by hand and compare lengths and operands. The name tests ask
 * a TestHost's context, where built-in opcodes follow the core ones from 347.
 */
#include "engine/bytecode/opcodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/status.h"
#include "tests/support/test_host.h"

namespace opcodes_test {

// Makes verifyOpcodeTables check the given tables while it lives.
struct CheckedTables {
  CheckedTables(const OpcodeRecord* opcodes, const CoreFunctionRecord* functions) {
    setCheckedOpcodeTables(opcodes, functions);
  }
  // Two nulls bring the real tables back: the tests create a context again right after the scope
  // closes and expect 0. Without this, every later context creation in the process would still be
  // checked against the corrupted copy.
  ~CheckedTables() { setCheckedOpcodeTables(nullptr, nullptr); }
};

// Returns the status of creating a context in a block of just the header and the minimum area.
// Creation runs the table check, so a corrupted table installed by CheckedTables shows here as
// ErrorInit. The context is not used afterwards; the block is freed on success and on failure
// alike.
int createInSmallestBlock() {
  int64_t size = EngineHeaderSize + EngineMinimumAreaBytes;
  uint8_t* block = allocateAlignedBlock(size);
  EngineContext* ctx = nullptr;
  int status = createEngineContext(block, size, &ctx);
  freeAlignedBlock(block);
  return status;
}

std::vector<OpcodeRecord> opcodeCopy() {
  return std::vector<OpcodeRecord>(OpcodeTable, OpcodeTable + OpcodeCount);
}
std::vector<CoreFunctionRecord> functionCopy() {
  // The extra record is the end mark, whose opcode is -1. verifyOpcodeTableData is given no count,
  // so the copy has to end the way the real table does.
  return std::vector<CoreFunctionRecord>(CoreFunctionTable,
                                         CoreFunctionTable + CoreFunctionCount + 1);
}
CoreFunctionRecord& functionNamed(std::vector<CoreFunctionRecord>& table, const char* name) {
  // The index is looked up in the real table and used in the copy, which holds the same order. The
  // name must be a core function: for an unknown one findCoreFunction gives -1, and the cast would
  // turn that into an index far outside the vector.
  return table[size_t(findCoreFunction(name, int32_t(std::strlen(name))))];
}

std::string nameOf(EngineContext* ctx, int32_t opcode, bool operatorText, int32_t* length) {
  char out[OpcodeNameBytes];
  // The buffer starts full of 'x' so that the loop below can tell zeros written by getOpcodeName
  // from bytes it left alone: everything from the name's length to the end of the buffer must be
  // zero.
  std::memset(out, 'x', sizeof out);
  *length = getOpcodeName(ctx, opcode, operatorText, out);
  for (int i = *length; i < OpcodeNameBytes; i++) EXPECT_EQ(out[i], 0) << opcode;
  return std::string(out, size_t(*length));
}

TEST(OpcodeTables, RealTablesPassAndContextCreationSucceeds) {
  EXPECT_EQ(verifyOpcodeTables(), 0);
  EXPECT_EQ(verifyOpcodeTableData(OpcodeTable, CoreFunctionTable), 0);
  EXPECT_EQ(createInSmallestBlock(), 0);
}

TEST(OpcodeTables, KindOneWithCountZeroFailsContextCreation) {
  auto opcodes = opcodeCopy();
  // Makes sure the corruption is the intended one: a 16-bit operand kind promises at least one
  // operand, which the count of 0 then contradicts.
  ASSERT_EQ(opcodes[OpcodeLoadVariable].operandKind, OperandKindInt16);
  opcodes[OpcodeLoadVariable].operandCount = 0;
  EXPECT_EQ(verifyOpcodeTableData(opcodes.data(), CoreFunctionTable), ErrorInit);
  {
    // The copy is installed for this block only. Creation after the brace must succeed again,
    // which shows that the failure came from the table and left nothing behind.
    CheckedTables bad(opcodes.data(), CoreFunctionTable);
    EXPECT_EQ(createInSmallestBlock(), ErrorInit);
  }
  EXPECT_EQ(createInSmallestBlock(), 0);
}

TEST(OpcodeTables, FixedInputDisagreeingWithStackEffectFailsContextCreation) {
  auto functions = functionCopy();
  functionNamed(functions, "mtimes").inputSpec = 3;  // effect says 2 in
  EXPECT_EQ(verifyOpcodeTableData(OpcodeTable, functions.data()), ErrorInit);
  {
    CheckedTables bad(OpcodeTable, functions.data());
    EXPECT_EQ(createInSmallestBlock(), ErrorInit);
  }
  EXPECT_EQ(createInSmallestBlock(), 0);
}

TEST(OpcodeTables, OtherCorruptionsAreFound) {
  {
    auto opcodes = opcodeCopy();
    // A record must carry its own index as its opcode, so 101 at index 100 is refused. 0x10000 +
    // 100 is 65636, whose low 16 bits are 100 again, and passes.
    opcodes[100].opcode = 101;
    EXPECT_EQ(verifyOpcodeTableData(opcodes.data(), CoreFunctionTable), ErrorInit);
    opcodes[100].opcode = 0x10000 + 100;  // only the low 16 bits count
    EXPECT_EQ(verifyOpcodeTableData(opcodes.data(), CoreFunctionTable), 0);
  }
  {
    auto opcodes = opcodeCopy();
    opcodes[OpcodeNop].operandCount = 1;  // kind 0 with a positive count
    EXPECT_EQ(verifyOpcodeTableData(opcodes.data(), CoreFunctionTable), ErrorInit);
  }
  {
    auto functions = functionCopy();
    // Outputs are held against the stack effect just as inputs are; the mtimes test above covers
    // the input side.
    functionNamed(functions, "abs").outputSpec = 2;
    EXPECT_EQ(verifyOpcodeTableData(OpcodeTable, functions.data()), ErrorInit);
  }
  {
    // sum has one variable spec: its opcode must carry one operand.
    auto opcodes = opcodeCopy();
    opcodes[OpcodeSum].operandCount = 2;
    EXPECT_EQ(verifyOpcodeTableData(opcodes.data(), CoreFunctionTable), ErrorInit);
  }
  {
    // A function whose opcode's effect is the interpreter's own is not checked.
    auto functions = functionCopy();
    functionNamed(functions, "error").outputSpec = 5;
    EXPECT_EQ(verifyOpcodeTableData(OpcodeTable, functions.data()), 0);
  }
  {
    auto functions = functionCopy();
    functionNamed(functions, "abs").opcode = OpcodeCount;  // no record to check it by
    EXPECT_EQ(verifyOpcodeTableData(OpcodeTable, functions.data()), ErrorInit);
  }
}

// The high hex digit of an effect is the number of values taken, the low digit the number left:
// 0x31 for OpcodeSubsasgn takes three and leaves one, 0x01 for OpcodeLoadVariable takes none and
// leaves one. F stands for a number that the instruction's operand gives, so OpcodeSize with 0xFF
// has two operands and OpcodeSscanf with 0x2F has one. An operand need not be such a count:
// OpcodeIsdefined has one and a fixed 0x11.
TEST(OpcodeTables, StackEffectsReadByTheOverloadPath) {
  struct Case {
    int32_t opcode, kind, count, effect;
  };
  const Case cases[] = {
      {OpcodePlus, 0, 0, 0x21},
      {OpcodeUminus, 0, 0, 0x11},
      {OpcodeSubsref, 0, 0, 0x21},
      {OpcodeSubsasgn, 0, 0, 0x31},
      {OpcodeDisp, 1, 1, 0xF0},
      {OpcodeSize, 1, 2, 0xFF},
      {OpcodeSscanf, 1, 1, 0x2F},
      {OpcodeIsdefined, 1, 1, 0x11},
      {OpcodeHorzcat, 1, 1, 0xF1},
      {OpcodeFeval, 1, 2, 0xFF},
      {OpcodeEval, 1, 1, 0x1F},
      // The interpreter's own opcodes.
      {OpcodeIncrementVariable, 1, 1, 0x00},
      {OpcodeDecrementVariable, 1, 1, 0x00},
      {OpcodeMakeList, 1, 1, 0xF1},
      {OpcodeAppendToList, 0, 0, 0x21},
      {OpcodeAppendValuesToList, 1, 1, 0xF1},
      {OpcodeSelectField, 1, 1, 0x11},
      {OpcodeSelectDynamicField, 0, 0, 0x21},
      {OpcodeAssignReference, 0, 0, 0x20},
      {OpcodeForRange, 1, 1, 0xF1},
      {OpcodeRangeLastValue, 0, 0, 0x11},
      {OpcodeLoadVariable, 1, 1, 0x01},
      {OpcodeStoreVariable, 1, 1, 0x10},
      {OpcodeDisplayResult, 1, 1, 0x10},
      {OpcodePop, 0, 0, 0x10},
  };
  for (const Case& c : cases) {
    const OpcodeRecord* r = getOpcodeRecord(c.opcode);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->operandKind, c.kind) << c.opcode;
    EXPECT_EQ(r->operandCount, c.count) << c.opcode;
    EXPECT_EQ(r->stackEffect, c.effect) << c.opcode;
  }
  // No overload for these: they jump, call code, end a frame, pop a count
  // that depends on the colon mask, or are the listed core exceptions.
  const int32_t notPlain[] = {
      OpcodeCopyValues,
      OpcodeRotateValues,
      OpcodeIndexValue,
      OpcodeIndexReference,
      OpcodeIndexReferenceValue,
      OpcodeIndexDynamicField,
      OpcodeResolveReference,
      OpcodeEvaluateIndex,
      OpcodeAssignIndexed,
      OpcodeJump,
      OpcodeJumpIfTrue,
      OpcodeJumpIfFalse,
      OpcodeCaseTest,
      OpcodeForNextElement,
      OpcodeForNextRange,
      OpcodeOrElse,
      OpcodeAndThen,
      OpcodeCallFunction,
      OpcodeUnusedCall,
      OpcodeCallValue,
      OpcodeReturn,
      OpcodeEnd,
      OpcodeEndThread,
      OpcodeClear,
      OpcodeError,
      OpcodeWarning,
      OpcodeRethrow,
      OpcodeLasterr,
      OpcodeLasterror,
      OpcodeAssert,
  };
  for (int32_t op : notPlain) EXPECT_EQ(OpcodeTable[op].stackEffect, StackEffectNotPlain) << op;
  // The loop above shows that each listed opcode is not plain; the equal count shows that no other
  // one is, as long as the list names none twice. A new opcode without a plain effect has to be
  // added to the list.
  int32_t count = 0;
  for (const OpcodeRecord& r : OpcodeTable) count += r.stackEffect == StackEffectNotPlain;
  EXPECT_EQ(count, int32_t(std::size(notPlain)));
  // Opcodes of built-ins and negative ones have no record, so a caller must expect null before
  // reading an effect.
  EXPECT_EQ(getOpcodeRecord(OpcodeBuiltinBase), nullptr);
  EXPECT_EQ(getOpcodeRecord(-1), nullptr);
}

TEST(OpcodeTables, FlagsAndOperatorFunctions) {
  for (const OpcodeRecord& r : OpcodeTable) {
    // 2 is missing on purpose from the accepted values: the second flag bit occurs only together
    // with the first.
    EXPECT_TRUE(r.flags == 0 || r.flags == 1 || r.flags == 3) << r.opcode;
  }
  EXPECT_EQ(OpcodeTable[OpcodeMtimes].flags, 3);
  EXPECT_EQ(OpcodeTable[OpcodeDisp].flags, 0);
  EXPECT_EQ(OpcodeTable[OpcodeLoadVariable].flags, 1);
  EXPECT_EQ(OpcodeTable[OpcodeForRange].flags, 1);
  // Every operator that is not special compiles to a core function.
  const int32_t opcodes[] = {65,  64,  87,  -1,  -1,  -1,  272, 271, 269, 267, 270,
                             268, 264, 262, 265, 263, 243, 244, 245, 246, 247, 248,
                             249, 250, 258, 259, 274, 123, 122, 131, 132};
  // Entry i of the list is the opcode that OperatorTable[i] compiles to, or -1 for a special
  // operator, so both must keep the same order and length. For i = 27 the operator is the unary
  // "-", its function is uminus and the opcode 123.
  for (int32_t i = 0; i < OperatorCount; i++) {
    const OperatorRecord& op = OperatorTable[i];
    if (op.kind == OperatorKindSpecial) {
      EXPECT_EQ(opcodes[i], -1);
      continue;
    }
    int32_t f = findCoreFunction(op.function, int32_t(std::strlen(op.function)));
    // Stops the test before a -1 for an unknown function could be used as an index in the next
    // line.
    ASSERT_GE(f, 0) << op.function;
    EXPECT_EQ(CoreFunctionTable[f].opcode, opcodes[i]) << op.text;
  }
  EXPECT_EQ(OperatorTable[OperatorCount].kind, OperatorKindEnd);
  EXPECT_EQ(CoreFunctionTable[CoreFunctionCount].opcode, -1);
  EXPECT_EQ(CoreFunctionTable[findCoreFunction("Inf", 3)].opcode, OpcodeInf);
  // Several names may share one opcode: `j` leads to the opcode of `i`.
  EXPECT_EQ(CoreFunctionTable[findCoreFunction("j", 1)].opcode, OpcodeI);
  // Only a whole name matches: neither a name cut short nor one with a letter too many is found.
  // The length decides where the name ends, so the text needs no closing zero there.
  EXPECT_EQ(findCoreFunction("mtime", 5), -1);
  EXPECT_EQ(findCoreFunction("mtimesx", 7), -1);
  EXPECT_EQ(findCoreFunction("mtimesx", 6), findCoreFunction("mtimes", 6));  // by length
}

TEST(OpcodeTables, ArgCountSpecs) {
  const int32_t disp = CoreFunctionTable[findCoreFunction("disp", 4)].inputSpec;
  EXPECT_TRUE(argSpecAcceptsNamed(disp));
  EXPECT_TRUE(argSpecAccepts(disp, 0));
  EXPECT_TRUE(argSpecAccepts(disp, 500));
  const int32_t sum = CoreFunctionTable[findCoreFunction("sum", 3)].inputSpec;
  // 0x8000 marks a range, with the minimum in the low bits and the maximum from bit 7 up: 0x8000 +
  // 1 + 256 is 0x8101, which accepts one or two arguments and refuses 0 and 3.
  EXPECT_EQ(sum, 0x8000 | 1 | 2 << 7);
  EXPECT_FALSE(argSpecAcceptsNamed(sum));
  EXPECT_FALSE(argSpecAccepts(sum, 0));
  EXPECT_TRUE(argSpecAccepts(sum, 2));
  EXPECT_FALSE(argSpecAccepts(sum, 3));
  // A spec without the range mark is an exact count, so 2 accepts two arguments and nothing else.
  EXPECT_TRUE(argSpecAccepts(2, 2));
  EXPECT_FALSE(argSpecAccepts(2, 1));
  // rat takes tol= among its inputs; its outputs carry no named flag.
  const CoreFunctionRecord& rat = CoreFunctionTable[findCoreFunction("rat", 3)];
  EXPECT_EQ(rat.inputSpec, argNamed(argAtLeast(1)));
  EXPECT_EQ(rat.outputSpec, argAtLeast(0));
}

TEST(InstructionLength, StringsAndByteData) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  // A byte string is the opcode, its length in bytes and then two bytes to a unit, the first in
  // the low half. Three bytes need two units, so the whole is 4. The units start as 0xFFFF to show
  // that packing also writes the padding byte.
  uint16_t three[4] = {OpcodePushByteString, 3, 0xFFFF, 0xFFFF};
  packCodeBytes(three + 2, abc, 3);
  EXPECT_EQ(getInstructionLength(three), 4);
  EXPECT_EQ(three[2], 'a' | 'b' << 8);
  EXPECT_EQ(three[3], 'c');  // padded with a zero byte
  EXPECT_EQ(getByteStringLength(three), 3);
  EXPECT_EQ(std::memcmp(getByteStringBytes(three), "abc", 3), 0);

  const uint16_t empty[2] = {OpcodePushByteString, 0};
  EXPECT_EQ(getInstructionLength(empty), 2);
  const uint16_t echo[2] = {OpcodeEchoByteString, 0};
  EXPECT_EQ(getInstructionLength(echo), 2);
  // Wide text takes one unit for each character, so five of them give 2 + 5 = 7.
  const uint16_t wide[7] = {OpcodePushWideString, 5, 'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(getInstructionLength(wide), 7);
  // 65535 bytes round up to 32768 units. The array has no text behind its two units, so the length
  // must be computed from these alone.
  const uint16_t longText[2] = {OpcodePushByteString, 0xFFFF};  // the length unit is unsigned
  EXPECT_EQ(getInstructionLength(longText), 2 + 32768);

  std::vector<uint8_t> bytes(40000);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7);
  // Byte data has a 32-bit length in two units, hence three units before the bytes: 3 + 40000 / 2
  // = 20003. 40000 does not fit a signed 16-bit unit, so reading the low half as signed would give
  // a negative length.
  std::vector<uint16_t> data(3 + 20000);
  data[0] = OpcodePushByteData;
  writeCodeInt32(&data[1], 40000);
  packCodeBytes(&data[3], bytes.data(), 40000);
  EXPECT_EQ(data[1], 40000);
  EXPECT_EQ(data[2], 0);
  EXPECT_EQ(getInstructionLength(data.data()), 20003);
  EXPECT_EQ(getByteDataLength(data.data()), 40000u);
  EXPECT_EQ(std::memcmp(getByteDataBytes(data.data()), bytes.data(), 40000), 0);
  // The length is 0x7FFFFFFF, the largest a signed 32-bit integer holds. Rounding it up to whole
  // units gives 0x40000000, but adding 1 before halving would overflow in 32-bit signed
  // arithmetic.
  const uint16_t big[3] = {OpcodePushByteData, 0xFFFF, 0x7FFF};  // both halves unsigned
  EXPECT_EQ(getInstructionLength(big), 3 + 0x40000000);
}

TEST(InstructionLength, EveryKindAndBuiltinCalls) {
  struct Case {
    int32_t opcode, length;
  };
  const Case cases[] = {
      {OpcodeNop, 1},           {OpcodePushSmallReal, 2}, {OpcodePushReal, 5},
      {OpcodePushInt32Wide, 3}, {OpcodePushInt64Wide, 5}, {OpcodePushRange, 4},
      {OpcodeCopyValues, 3},    {OpcodeIndexValue, 4},    {OpcodeCallFunction, 4},
      {OpcodeTry, 3},           {OpcodeLine, 3},          {OpcodeSize, 3},
      {OpcodeMtimes, 1},        {OpcodeDisp, 2},          {OpcodeIsdefined, 2},
  };
  // The length is the opcode's unit plus its operand units: 1 + 2 for OpcodeSize, 1 + 4 for
  // OpcodePushReal with its 64-bit value. The filling of nines stands for operands, whose values
  // play no part for these opcodes.
  for (const Case& c : cases) {
    uint16_t code[8] = {uint16_t(c.opcode), 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(getInstructionLength(code), c.length) << c.opcode;
  }
  // Opcodes from 347, a negative unit included, are three units whatever follows.
  for (uint16_t op : {uint16_t(347), uint16_t(348), uint16_t(20000), uint16_t(0xFFFF)}) {
    const uint16_t code[3] = {op, 0xFFFF, 0xFFFF};
    EXPECT_EQ(getInstructionLength(code), 3) << op;
  }
  const int16_t signedCode[3] = {-5, 1, 1};
  EXPECT_EQ(getInstructionLength(signedCode), 3);
}

TEST(InstructionLength, OperandDecoding) {
  uint16_t units[4];
  writeCodeInt32(units, -123456789);
  EXPECT_EQ(readCodeInt32(units), -123456789);
  writeCodeInt64(units, -1234567890123456789);
  EXPECT_EQ(readCodeInt64(units), -1234567890123456789);
  EXPECT_EQ(units[0], uint16_t(uint64_t(-1234567890123456789) & 0xFFFF));  // low unit first
  writeCodeDouble(units, -2.5);
  EXPECT_EQ(readCodeDouble(units), -2.5);
  // A 16-bit operand is signed, unlike the length unit of a string: 0xFFFE reads as -2 here.
  const uint16_t minus = 0xFFFE;
  EXPECT_EQ(readCodeInt16(&minus), -2);
}

TEST(OpcodeNames, CoreOperatorAndBuiltinNames) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  int32_t length = 0;
  EXPECT_EQ(nameOf(ctx, 245, false, &length), "mtimes");
  EXPECT_EQ(length, 6);
  EXPECT_EQ(nameOf(ctx, 245, true, &length), "*");
  EXPECT_EQ(nameOf(ctx, 331, false, &length), "");  // no core name, below 347
  EXPECT_EQ(nameOf(ctx, 3, false, &length), "i");
  EXPECT_EQ(nameOf(ctx, 6, false, &length), "inf");
  EXPECT_EQ(nameOf(ctx, 7, true, &length), "nan");
  EXPECT_EQ(nameOf(ctx, 243, true, &length), "+");
  EXPECT_EQ(nameOf(ctx, 123, true, &length), "-");
  EXPECT_EQ(nameOf(ctx, 131, true, &length), "'");
  EXPECT_EQ(nameOf(ctx, 132, true, &length), ".'");
  EXPECT_EQ(nameOf(ctx, 87, true, &length), ":");
  EXPECT_EQ(nameOf(ctx, 128, true, &length), "abs");  // no operator

  static const BuiltinRecord table[] = {
      {nullptr, 0, 0, "firstbuiltin", 0, 1, 0, 1},
      {nullptr, 0, 0, "plus", 0, 2, 0, 1},
      {nullptr, 0, 0, "a_name_of_exactly_31_characters", 0, 0, 0, 0},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  // Built-in opcodes count from 347 through the tables, the latest registered first, and the
  // record with the empty name ends a table without taking a number. The three names here get 347
  // to 349 and the host's own table moves on to 350, so a built-in's opcode is settled only once
  // the tables are registered.
  ASSERT_EQ(host.registerTable(table), 0);
  EXPECT_EQ(nameOf(ctx, 347, false, &length), "firstbuiltin");
  EXPECT_EQ(nameOf(ctx, 348, true, &length), "+");  // a built-in named like an operator
  EXPECT_EQ(nameOf(ctx, 349, false, &length), "a_name_of_exactly_31_characters");
  EXPECT_EQ(length, 31);
  EXPECT_EQ(nameOf(ctx, 350, false, &length), "+write");  // the test host's table
  EXPECT_EQ(nameOf(ctx, 351, false, &length), "");        // past the last record
  EXPECT_EQ(nameOf(ctx, -1, false, &length), "");
}

TEST(OpcodeNames, Keywords) {
  EXPECT_STREQ(nextKeyword(nullptr), "break");
  std::vector<std::string> all;
  // Null starts the walk, and each step must pass on the very pointer the last one returned. The
  // end is null too, the same answer as for a pointer that is not from the list.
  for (const char* k = nextKeyword(nullptr); k != nullptr; k = nextKeyword(k)) all.push_back(k);
  ASSERT_EQ(all.size(), size_t(KeywordCount));
  EXPECT_EQ(all[7], "end");
  EXPECT_EQ(all.back(), "_pragma");
  char copy[] = "case";
  EXPECT_EQ(nextKeyword(copy), nullptr);  // compared by identity, not by text
  EXPECT_STREQ(nextKeyword(KeywordList[1]), "catch");
}

TEST(OpcodeNames, Operators) {
  const char* function = "x";
  int32_t kind = 0, precedence = 0;
  // The context may be null, since the operators are the same for every context, and so may each
  // of the output pointers.
  EXPECT_STREQ(getNthOperator(nullptr, 30, &function, &kind, &precedence), ".'");
  EXPECT_STREQ(function, "transpose");
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(precedence, 24);
  EXPECT_EQ(getNthOperator(nullptr, 31, &function, &kind, &precedence), nullptr);
  EXPECT_EQ(getNthOperator(nullptr, -1, nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(getNthOperator(nullptr, 3, &function, &kind, &precedence), "?");
  // A special operator has no core function, and the output is set to null rather than left with
  // an earlier name.
  EXPECT_EQ(function, nullptr);
  EXPECT_EQ(kind, 4);
  EXPECT_EQ(precedence, 12);
  // The kind tells apart operators that share a text: this "-" is the prefix one, kind 1. Kind 2
  // is an operator between two operands, 3 one that follows its operand and 4 a special one.
  EXPECT_STREQ(getNthOperator(nullptr, 27, &function, &kind, &precedence), "-");
  EXPECT_STREQ(function, "uminus");
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(precedence, 22);
  EXPECT_STREQ(getNthOperator(nullptr, 20, &function, &kind, nullptr), "\\");
  EXPECT_STREQ(function, "mldivide");
  EXPECT_EQ(kind, 2);
}

TEST(OpcodeNames, NthFunctionNameWithSections) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  const char* section = nullptr;
  bool safe = false;
  EXPECT_STREQ(getNthFunctionName(ctx, 0, &section, &safe), "abs");
  EXPECT_STREQ(section, "Nuvex");
  EXPECT_TRUE(safe);
  EXPECT_STREQ(getNthFunctionName(ctx, 267, nullptr, nullptr), "zeros");
  // The core functions take the numbers 0 to 267, and names from registered tables go on from 268.
  EXPECT_EQ(getNthFunctionName(ctx, 268, &section, &safe), nullptr);  // the hook is not counted
  EXPECT_EQ(getNthFunctionName(ctx, -1, &section, &safe), nullptr);

  // Registered later means searched earlier: `open` is walked before `plain`.
  static const BuiltinRecord plain[] = {
      {nullptr, 0, 0, "unmarked", 0, 0, 0, 0},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  // A name that begins with "!" opens a section of safe functions and one with "@" a section of
  // others; these marks and "+" names are passed over without a number. So `alpha` is in Open and
  // safe, `_beta` in Locked and not. `first` stands before any mark and gets "Nuvex" and false,
  // and so does `unmarked`: the section Again ends with its table.
  static const BuiltinRecord open[] = {
      {nullptr, 0, 0, "first", 0, 0, 0, 0},   {nullptr, 0, 0, "!Open", 0, 0, 0, 0},
      {nullptr, 0, 0, "alpha", 0, 0, 0, 0},   {nullptr, 0, 0, "+hook", 0, 0, 0, 0},
      {nullptr, 0, 0, "@Locked", 0, 0, 0, 0}, {nullptr, 0, 0, "_beta", 0, 0, 0, 0},
      {nullptr, 0, 0, "!Again", 0, 0, 0, 0},  {nullptr, 0, 0, "gamma", 0, 0, 0, 0},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  ASSERT_EQ(host.registerTable(plain), 0);
  ASSERT_EQ(host.registerTable(open), 0);
  struct Case {
    const char* name;
    const char* section;
    bool safe;
  };
  const Case cases[] = {
      {"first", "Nuvex", false}, {"alpha", "Open", true},      {"_beta", "Locked", false},
      {"gamma", "Again", true},  {"unmarked", "Nuvex", false},
  };
  for (int32_t i = 0; i < int32_t(std::size(cases)); i++) {
    // Both outputs start with a wrong value, so a call that left one unwritten would fail instead
    // of passing on the last case's result.
    section = nullptr;
    safe = !cases[i].safe;
    EXPECT_STREQ(getNthFunctionName(ctx, 268 + i, &section, &safe), cases[i].name);
    EXPECT_STREQ(section, cases[i].section) << cases[i].name;
    EXPECT_EQ(safe, cases[i].safe) << cases[i].name;
  }
  EXPECT_EQ(getNthFunctionName(ctx, 268 + 5, nullptr, nullptr), nullptr);
}

}  // namespace opcodes_test
