// Services over the opcode tables: the self-check, instruction lengths,
// opcode names and the listing of callable names.
#include "engine/bytecode/opcodes.h"

#include <bit>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/status.h"
#include "engine/core/tables.h"

// Operands are stored in memory order and read as little-endian numbers.
static_assert(std::endian::native == std::endian::little);

static const OpcodeRecord* checkedOpcodes = OpcodeTable;
static const CoreFunctionRecord* checkedFunctions = CoreFunctionTable;

static bool hasValidOperands(const OpcodeRecord& r) {
  return r.operandKind != OperandKindNone ? r.operandCount != 0 : r.operandCount <= 0;
}

// A core function agrees with its opcode when each fixed spec equals its half
// of the stack effect and its variable specs are the opcode's operands.
static bool agreesWithOpcode(const CoreFunctionRecord& f, const OpcodeRecord& r) {
  int32_t effect = r.stackEffect;
  if (effect == StackEffectNotPlain) return true;
  int32_t variable = 0;
  if (isVariableArgSpec(f.inputSpec)) {
    variable++;
  } else if (f.inputSpec != effect / 16) {
    return false;
  }
  if (isVariableArgSpec(f.outputSpec)) {
    variable++;
  } else if (f.outputSpec != effect % 16) {
    return false;
  }
  return variable == 0 || variable == r.operandCount;
}

int verifyOpcodeTableData(const OpcodeRecord* opcodes, const CoreFunctionRecord* functions) {
  for (int32_t i = 0; i < OpcodeCount; i++) {
    if (uint16_t(opcodes[i].opcode) != i || !hasValidOperands(opcodes[i])) return ErrorInit;
  }
  for (const CoreFunctionRecord* f = functions; f->name[0] != 0; f++) {
    // An opcode outside the table would index past it.
    uint16_t op = uint16_t(f->opcode);
    if (op >= OpcodeCount || !agreesWithOpcode(*f, opcodes[op])) return ErrorInit;
  }
  return 0;
}

int verifyOpcodeTables() { return verifyOpcodeTableData(checkedOpcodes, checkedFunctions); }

void setCheckedOpcodeTables(const OpcodeRecord* opcodes, const CoreFunctionRecord* functions) {
  checkedOpcodes = opcodes != nullptr ? opcodes : OpcodeTable;
  checkedFunctions = functions != nullptr ? functions : CoreFunctionTable;
}

const OpcodeRecord* getOpcodeRecord(int32_t opcode) {
  return opcode >= 0 && opcode < OpcodeCount ? &OpcodeTable[opcode] : nullptr;
}

int32_t getInstructionLength(const uint16_t* instruction) {
  uint16_t opcode = instruction[0];
  if (opcode >= OpcodeCount) return 3;  // built-in call (a negative unit too)
  const OpcodeRecord& r = OpcodeTable[opcode];
  switch (r.operandKind) {
    case OperandKindInt16:
      return 1 + r.operandCount;
    case OperandKindWord32:
    case OperandKindInt32:
      return 1 + 2 * r.operandCount;
    case OperandKindInt64:
    case OperandKindDouble:
      return 1 + 4 * r.operandCount;
    case OperandKindByteString:
      return 2 + (int32_t(instruction[1]) + 1) / 2;
    case OperandKindWideString:
      return 2 + int32_t(instruction[1]);
    case OperandKindByteData:
      // L below 2^32: the length fits an int32 for every L a block can hold.
      return int32_t(3 + (uint64_t(getByteDataLength(instruction)) + 1) / 2);
    default:
      return 1;
  }
}

void packCodeBytes(uint16_t* units, const uint8_t* bytes, uint32_t n) {
  if (n > 0) std::memcpy(units, bytes, n);
  if (n % 2 != 0) reinterpret_cast<uint8_t*>(units)[n] = 0;
}

namespace {

// The core functions by name: an open-addressing table of their indices
// (+1, 0 empty), made once. The first of equal names is kept, as a scan
// in table order would find it.
constexpr uint32_t CoreNameBuckets = 1024;
static_assert(CoreNameBuckets >= 2 * CoreFunctionCount);

uint32_t hashCoreName(const char* name, int32_t length) {
  uint32_t h = 2166136261u;
  for (int32_t i = 0; i < length; i++) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h & (CoreNameBuckets - 1);
}

struct CoreNameIndex {
  int16_t bucket[CoreNameBuckets] = {};
  CoreNameIndex() {
    for (int32_t i = 0; CoreFunctionTable[i].name[0] != 0; i++) {
      const char* name = CoreFunctionTable[i].name;
      const auto length = int32_t(strnlen(name, sizeof CoreFunctionTable[i].name));
      uint32_t b = hashCoreName(name, length);
      bool seen = false;
      for (; bucket[b] != 0; b = (b + 1) & (CoreNameBuckets - 1))
        seen = seen || std::strcmp(CoreFunctionTable[bucket[b] - 1].name, name) == 0;
      if (!seen) bucket[b] = int16_t(i + 1);
    }
  }
};

}  // namespace

int32_t findCoreFunction(const char* name, int32_t length) {
  if (length < 0 || length >= int32_t(sizeof CoreFunctionTable[0].name)) return -1;
  static const CoreNameIndex index;
  for (uint32_t b = hashCoreName(name, length);; b = (b + 1) & (CoreNameBuckets - 1)) {
    const int32_t i = index.bucket[b] - 1;
    if (i < 0) return -1;
    const char* candidate = CoreFunctionTable[i].name;
    if (std::strncmp(candidate, name, size_t(length)) == 0 && candidate[length] == 0) return i;
  }
}

static const char* coreNameOfOpcode(uint16_t opcode) {
  for (const CoreFunctionRecord* f = CoreFunctionTable; f->name[0] != 0; f++) {
    if (uint16_t(f->opcode) == opcode) return f->name;
  }
  return nullptr;
}

static const char* operatorTextOf(const char* name) {
  for (const OperatorRecord* op = OperatorTable; op->kind != OperatorKindEnd; op++) {
    if (std::strncmp(op->function, name, sizeof op->function) == 0) return op->text;
  }
  return nullptr;
}

int32_t getOpcodeName(EngineContext* ctx, int32_t opcode, bool operatorText,
                      char out[OpcodeNameBytes]) {
  std::memset(out, 0, OpcodeNameBytes);
  uint16_t op = uint16_t(opcode);
  const char* name = coreNameOfOpcode(op);
  if (name == nullptr && op >= OpcodeBuiltinBase) {
    const BuiltinRecord* record = getBuiltinRecordByIndex(ctx, op - OpcodeBuiltinBase);
    if (record != nullptr) name = record->name;
  }
  if (name == nullptr) return 0;
  if (operatorText) {
    const char* text = operatorTextOf(name);
    if (text != nullptr) name = text;
  }
  size_t length = strnlen(name, OpcodeNameBytes);
  std::memcpy(out, name, length);
  return int32_t(length);
}

static bool isCallableName(const char* name) {
  char c = name[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Records of the registered tables, in search order. Every table starts in
// the unnamed section "Nuvex", restricted like the sandbox takes it: a record
// before the first marker of its table is not safe, whatever the table
// before it ended with.
static const char* nthRecordName(EngineContext* ctx, int32_t n, const char** section, bool* safe) {
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& table = ctx->tableList[t];
    const char* sectionName = "Nuvex";
    bool sectionSafe = false;
    for (int32_t i = 0; i < table.count; i++) {
      const char* name = table.records[i].name;
      if (name[0] == SectionMarkerRestricted || name[0] == SectionMarkerSafe) {
        sectionName = name + 1;
        sectionSafe = name[0] == SectionMarkerSafe;
      } else if (isCallableName(name) && n-- == 0) {
        if (section != nullptr) *section = sectionName;
        if (safe != nullptr) *safe = sectionSafe;
        return name;
      }
    }
  }
  return nullptr;
}

const char* getNthFunctionName(EngineContext* ctx, int32_t n, const char** section, bool* safe) {
  if (n < 0) return nullptr;
  if (n < CoreFunctionCount) {
    if (section != nullptr) *section = "Nuvex";
    if (safe != nullptr) *safe = true;
    return CoreFunctionTable[n].name;
  }
  return nthRecordName(ctx, n - CoreFunctionCount, section, safe);
}
