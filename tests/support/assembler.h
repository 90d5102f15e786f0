// A small bytecode assembler for tests: instructions by opcode name (a core
// function name such as "plus", or an interpreter opcode's name without its
// "Opcode" prefix such as "PushSmallReal"), labels for jumps and try
// handlers, and helpers that place a compiled unit in the code area and
// enter it the way a call from the host does.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/core/context.h"

class Assembler {
 public:
  // Opcode of a name; -1 when the name is unknown.
  static int32_t opcodeOf(const std::string& name);

  // An instruction with integer operands, encoded by the opcode's operand
  // kind (16-bit units, 32-bit or 64-bit integers).
  Assembler& op(const std::string& name, std::initializer_list<int64_t> operands = {});
  Assembler& op(int32_t opcode, std::initializer_list<int64_t> operands = {});
  // Operand kinds 5 (doubles), 6 and 8 (bytes) and 7 (16-bit units).
  Assembler& real(const std::string& name, double x);
  Assembler& bytes(const std::string& name, const std::string& text);
  Assembler& wide(const std::string& name, const std::u16string& text);
  // A built-in record call: opcode 347 + global index.
  Assembler& builtin(int32_t globalIndex, int nargin, int nargout);
  // Jumps (and OpcodeTry, whose second operand is `keep`) to a label.
  Assembler& jump(const std::string& name, const std::string& label, int keep = 0);
  Assembler& label(const std::string& name);
  // Raw units.
  Assembler& unit(uint16_t u);

  // The code with every jump resolved.
  std::vector<uint16_t> code() const;
  int32_t size() const { return int32_t(units_.size()); }

 private:
  struct Fixup {
    size_t at;    // unit of the offset operand
    size_t base;  // unit the offset counts from
    std::string label;
  };
  std::vector<uint16_t> units_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
};

// A compiled unit without name table: the five header words (flags 0x10,
// variables, inputs, outputs, line 1), one input slot per input (slots 0..),
// then the code.
std::vector<uint16_t> makeUnit(int variables, int outputs, const std::vector<uint16_t>& code,
                               int inputs = 0);
// Appends the unit to the code area; its offset in units, or -1 (6 in
// *status) when the area is full.
int32_t installUnit(EngineContext* ctx, const std::vector<uint16_t>& unit, int* status = nullptr);
// Enters the unit at `offset` as a function called from the host with nargin
// arguments on the stack and sets the run position to its code.
int enterUnit(EngineContext* ctx, int32_t offset, int nargout, int nargin = 0);
