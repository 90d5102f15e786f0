/*
 * Builds bytecode for tests as a growing vector of 16-bit units. The instruction methods append to
 * units_ and return the assembler for chaining; a jump leaves a zero offset and a fixup, a label
 * notes the current position, and code() fills in the offsets on a copy. makeUnit() then puts a
 * header in front, installUnit() copies the result into the context's code area, and enterUnit()
 * opens a frame for it and points the run position at its first instruction, so those three are
 * used in that order.
 */
#include "tests/support/assembler.h"

#include <cstring>
#include <stdexcept>

#include "engine/bytecode/opcodes.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/vm/functable.h"

namespace {

struct NamedOpcode {
  const char* name;
  int32_t opcode;
};

// The interpreter's own opcodes, which have no core-function name.
const NamedOpcode ownOpcodes[] = {
    {"Nop", 0},
    {"PushZero", 1},
    {"PushOne", 2},
    {"PushSmallReal", 13},
    {"PushSmallImaginary", 14},
    {"PushReal", 15},
    {"PushImaginary", 16},
    {"PushSingle", 17},
    {"PushSingleImaginary", 18},
    {"PushInt8", 19},
    {"PushInt16", 20},
    {"PushInt32", 21},
    {"PushUint8", 22},
    {"PushUint16", 23},
    {"PushUint32", 24},
    {"PushInt32Wide", 25},
    {"PushUint32Wide", 26},
    {"PushInt64", 27},
    {"PushUint64", 28},
    {"PushInt64Wide", 29},
    {"PushUint64Wide", 30},
    {"PushRange", 31},
    {"PushByteString", 32},
    {"PushWideString", 33},
    {"PushByteData", 34},
    {"PushVoid", 35},
    {"PushNamedArgMarker", 36},
    {"EchoByteString", 37},
    {"EchoWideString", 38},
    {"Pop", 39},
    {"CopyValues", 40},
    {"RotateValues", 41},
    {"PushEmpty", 63},
    {"MakeList", 67},
    {"AppendToList", 68},
    {"AppendValuesToList", 69},
    {"DeclareGlobal", 90},
    {"LoadVariable", 92},
    {"StoreVariable", 94},
    {"DisplayVariable", 96},
    {"StoreDisplay", 97},
    {"DisplayResult", 98},
    {"IncrementVariable", 99},
    {"DecrementVariable", 100},
    {"ClearVariable", 101},
    {"SelectField", 102},
    {"SelectDynamicField", 103},
    {"IndexValue", 104},
    {"IndexReference", 105},
    {"IndexReferenceValue", 106},
    {"IndexDynamicField", 107},
    {"IndexBeginning", 108},
    {"IndexEnd", 109},
    {"MatrixRow", 110},
    {"MatrixCol", 111},
    {"VariableReference", 112},
    {"VariableReferenceCreate", 113},
    {"ResolveReference", 114},
    {"EvaluateIndex", 115},
    {"AssignReference", 116},
    {"AssignIndexed", 117},
    {"MakeFunctionReference", 318},
    {"Jump", 320},
    {"JumpIfTrue", 321},
    {"JumpIfFalse", 322},
    {"Skip", 323},
    {"CaseTest", 324},
    {"ForNextElement", 325},
    {"ForNextRange", 326},
    {"ForRange", 327},
    {"RangeLastValue", 328},
    {"OrElse", 329},
    {"AndThen", 330},
    {"CallFunction", 331},
    {"UnusedCall", 332},
    {"CallValue", 333},
    {"Return", 334},
    {"End", 335},
    {"PushCaughtError", 341},
    {"Try", 342},
    {"Line", 343},
    {"EndThread", 346},
};

// Throws instead of returning null, so a test that names an opcode without a record stops while
// assembling and callers can use the result unchecked.
const OpcodeRecord& recordOf(int32_t opcode) {
  const OpcodeRecord* r = getOpcodeRecord(opcode);
  if (r == nullptr) throw std::invalid_argument("no opcode record");
  return *r;
}

}  // namespace

// The interpreter's own names are searched first, so one of them wins over a core function of the
// same name.
int32_t Assembler::opcodeOf(const std::string& name) {
  for (const NamedOpcode& o : ownOpcodes)
    if (name == o.name) return o.opcode;
  int32_t i = findCoreFunction(name.c_str(), int32_t(name.size()));
  // The cast through uint16_t keeps a found opcode within 0 to 65535, so it cannot be mistaken for
  // the -1 of an unknown name.
  return i < 0 ? -1 : int32_t(uint16_t(CoreFunctionTable[i].opcode));
}

Assembler& Assembler::op(const std::string& name, std::initializer_list<int64_t> operands) {
  int32_t opcode = opcodeOf(name);
  if (opcode < 0) throw std::invalid_argument("unknown opcode name " + name);
  return op(opcode, operands);
}

Assembler& Assembler::op(int32_t opcode, std::initializer_list<int64_t> operands) {
  units_.push_back(uint16_t(opcode));
  // Opcodes from OpcodeCount up are built-in calls; they skip the record lookup and take one unit
  // per operand.
  if (opcode >= OpcodeCount) {
    for (int64_t v : operands) units_.push_back(uint16_t(v));
    return *this;
  }
  int32_t kind = recordOf(opcode).operandKind;
  for (int64_t v : operands) {
    int words = kind == OperandKindInt32 ? 2 : kind == OperandKindInt64 ? 4 : 1;
    // The low unit goes first: as a 32-bit operand 0x12345 becomes 0x2345, 0x0001, and -2 becomes
    // 0xFFFE, 0xFFFF.
    for (int w = 0; w < words; w++) units_.push_back(uint16_t(uint64_t(v) >> (16 * w)));
  }
  return *this;
}

Assembler& Assembler::real(const std::string& name, double x) {
  units_.push_back(uint16_t(opcodeOf(name)));
  uint16_t u[4];
  writeCodeDouble(u, x);
  units_.insert(units_.end(), u, u + 4);
  return *this;
}

Assembler& Assembler::bytes(const std::string& name, const std::string& text) {
  int32_t opcode = opcodeOf(name);
  units_.push_back(uint16_t(opcode));
  // Byte data carries a 32-bit length in two units, low first (70000 bytes give 4464, 1); the
  // other kinds have a single length unit.
  if (recordOf(opcode).operandKind == OperandKindByteData) {
    units_.push_back(uint16_t(text.size()));
    units_.push_back(uint16_t(uint32_t(text.size()) >> 16));
  } else {
    units_.push_back(uint16_t(text.size()));
  }
  if (text.empty()) return *this;
  // Two bytes share a unit and an odd last byte takes one of its own, so 5 bytes need 3 units.
  std::vector<uint16_t> packed((text.size() + 1) / 2);
  packCodeBytes(packed.data(), reinterpret_cast<const uint8_t*>(text.data()),
                uint32_t(text.size()));
  units_.insert(units_.end(), packed.begin(), packed.end());
  return *this;
}

Assembler& Assembler::wide(const std::string& name, const std::u16string& text) {
  units_.push_back(uint16_t(opcodeOf(name)));
  // The length counts 16-bit units, not characters: a surrogate pair counts as two.
  units_.push_back(uint16_t(text.size()));
  for (char16_t c : text) units_.push_back(uint16_t(c));
  return *this;
}

Assembler& Assembler::builtin(int32_t globalIndex, int nargin, int nargout) {
  return op(OpcodeCount + globalIndex, {nargin, nargout});
}

// The target may be placed later, so only a fixup is kept here. Offsets count from the unit after
// the last operand: a jump at unit 10 has its offset in unit 11, counted from 12, while OpcodeTry
// has `keep` in unit 12 and counts from 13.
Assembler& Assembler::jump(const std::string& name, const std::string& target, int keep) {
  int32_t opcode = opcodeOf(name);
  size_t start = units_.size();
  units_.push_back(uint16_t(opcode));
  units_.push_back(0);
  size_t base = start + 2;
  if (opcode == OpcodeTry) {
    units_.push_back(uint16_t(keep));
    base = start + 3;
  }
  fixups_.push_back({start + 1, base, target});
  return *this;
}

Assembler& Assembler::label(const std::string& name) {
  // Jumps are resolved only in code(), so a name placed twice sends all its jumps, earlier ones
  // too, to the last position.
  labels_[name] = units_.size();
  return *this;
}

Assembler& Assembler::unit(uint16_t u) {
  units_.push_back(u);
  return *this;
}

std::vector<uint16_t> Assembler::code() const {
  std::vector<uint16_t> out = units_;
  for (const Fixup& f : fixups_) {
    auto it = labels_.find(f.label);
    if (it == labels_.end()) throw std::invalid_argument("unknown label " + f.label);
    // Backward jumps wrap to two's complement: a label at 4 with base 12 gives -8, stored as
    // 0xFFF8.
    out[f.at] = uint16_t(int32_t(it->second) - int32_t(f.base));
  }
  return out;
}

std::vector<uint16_t> makeUnit(int variables, int outputs, const std::vector<uint16_t>& code,
                               int inputs) {
  std::vector<uint16_t> unit = {uint16_t(UnitFlagNoNameTable), uint16_t(variables),
                                uint16_t(inputs), uint16_t(outputs), 1};
  // Inputs take the variable slots after the outputs: 2 outputs and 3 inputs give slots 2, 3 and
  // 4.
  for (int i = 0; i < inputs; i++) unit.push_back(uint16_t(outputs + i));
  unit.insert(unit.end(), code.begin(), code.end());
  return unit;
}

int32_t installUnit(EngineContext* ctx, const std::vector<uint16_t>& unit, int* status) {
  // Checked before anything is written, so a unit that does not fit leaves the code area and its
  // used count as they were.
  if (int64_t(unit.size()) > getCodeAreaFreeUnits(ctx)) {
    if (status) *status = ErrorCodeOverflow;
    return -1;
  }
  int32_t offset = ctx->codeUnitsUsed;
  std::memcpy(ctx->codeBase + offset, unit.data(), 2 * unit.size());
  ctx->codeUnitsUsed += int32_t(unit.size());
  if (status) *status = 0;
  return offset;
}

int enterUnit(EngineContext* ctx, int32_t offset, int nargout, int nargin) {
  const auto* header = reinterpret_cast<const int16_t*>(ctx->codeBase + offset);
  RunPosition host{CodeLocationNowhere, 0, 0};
  int st = enterFunctionFrame(ctx, &host, header, 0, 0, nargout, nargin, 0, 0, 0);
  if (st) return st;
  // The run position is in bytes, hence the factor 2, and skips the header and the input slots:
  // offset 100 with five header words and 2 inputs gives 2 * 107 = 214. It is set only once the
  // frame has been entered.
  ctx->runPosition = RunPosition{CodeLocationCodeArea, 0,
                                 2 * (offset + UnitHeaderWords + header[UnitWordInputCount])};
  return 0;
}
