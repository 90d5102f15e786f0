// The block stack and the jump chains of pass 2.
//
// A chain links the operands of forward jumps that share a target. The
// block word holds the position of the newest operand (-1: empty); each
// linked operand holds the distance back to the previous one, 0 ending the
// chain. Distances rather than positions keep units longer than 32767 units
// compilable: only a single jump must fit the 16-bit range. A block whose
// jump does not fit fails the unit at once, named with its line; more
// memory would not help, so the status is no overflow.
#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/scan.h"
#include "engine/compiler/stmt.h"
#include "engine/core/status.h"

int32_t* topBlock(StatementPass* p) {
  return p->blockTop >= ControlBlockWords ? p->blocks + p->blockTop - ControlBlockWords : nullptr;
}

int pushBlock(StatementPass* p, int32_t kind, int32_t line, int32_t pending, int32_t chain,
              int32_t second) {
  if (int64_t(p->blockTop) + ControlBlockWords > p->blockCapacity)
    return CompileErrorTooManyNestedBlocks;
  int32_t* b = p->blocks + p->blockTop;
  b[BlockWordTag] = BlockEntryTag;
  b[BlockWordKind] = kind;
  b[BlockWordLine] = line;
  b[BlockWordPending] = pending;
  b[BlockWordChain] = chain;
  b[BlockWordSecond] = second;
  b[BlockWordSpare] = 0;
  p->blockTop += ControlBlockWords;
  return 0;
}

void popBlock(StatementPass* p) {
  if (p->blockTop >= ControlBlockWords) p->blockTop -= ControlBlockWords;
}

int failLongJump(StatementPass* p, const int32_t* inBlock) {
  int64_t at = p->blockTop - ControlBlockWords;
  if (inBlock != nullptr && inBlock >= p->blocks && inBlock < p->blocks + p->blockTop)
    at = inBlock - p->blocks;
  p->longJumpBlock = at < 0 ? -1 : int32_t(at - at % ControlBlockWords);
  return ErrorObjTooLarge;
}

int patchBlockJump(StatementPass* p, const int32_t* block, int32_t operand, int32_t target) {
  return patchJumpOperand(p->code, operand, target) == 0 ? 0 : failLongJump(p, block);
}

int linkOperand(StatementPass* p, int32_t operand, int32_t* head) {
  int32_t link = *head < 0 ? 0 : operand - *head;
  // The older jump would have to reach past this one: it cannot be encoded.
  if (link < 0 || link > 32767) return failLongJump(p, head);
  p->code[operand] = uint16_t(link);
  *head = operand;
  return 0;
}

int emitLinkedJump(StatementPass* p, int32_t opcode, int32_t* head) {
  int32_t operand = *p->length + 1;
  int status = emitUnits(p, opcode, 0);
  if (status != 0) return status;
  return linkOperand(p, operand, head);
}

namespace {

// The operand linked before the one at `operand`, or -1.
int32_t previousLink(const StatementPass* p, int32_t operand) {
  int32_t link = int16_t(p->code[operand]);
  return link > 0 ? operand - link : -1;
}

}  // namespace

int resolveChain(StatementPass* p, int32_t head) {
  for (int32_t operand = head; operand >= 0;) {
    int32_t previous = previousLink(p, operand);
    int status = patchBlockJump(p, nullptr, operand, *p->length);
    if (status != 0) return status;
    operand = previous;
  }
  return 0;
}

int resolveTryChain(StatementPass* p, int32_t head, int32_t kept) {
  int32_t handler = *p->length;
  for (int32_t operand = head; operand >= 0;) {
    int32_t previous = previousLink(p, operand);
    // The handler lies d units after the end of the three-unit OpcodeTry.
    int64_t d = int64_t(handler) - operand - 2;
    if (d < -32768 || d > 32767) return failLongJump(p, nullptr);
    p->code[operand] = uint16_t(uint32_t(int32_t(d)));
    p->code[operand + 1] = uint16_t(kept);
    operand = previous;
  }
  return 0;
}

int32_t* findProtectedTry(StatementPass* p, int32_t below) {
  for (int32_t w = below - ControlBlockWords; w >= 0; w -= ControlBlockWords) {
    int32_t* b = p->blocks + w;
    if (b[BlockWordKind] == ControlBlockTry && b[BlockWordChain] < 0) return b;
  }
  return nullptr;
}

int emitRestoreHandler(StatementPass* p, int32_t below) {
  int32_t* enclosing = findProtectedTry(p, below);
  int32_t operand = *p->length + 1;
  int status = emitUnits(p, OpcodeTry, 0, 0);
  if (status != 0 || enclosing == nullptr) return status;
  return linkOperand(p, operand, &enclosing[BlockWordPending]);
}

int32_t countKeptValues(StatementPass* p, int32_t below) {
  int32_t kept = 0;
  for (int32_t w = 0; w < below; w += ControlBlockWords) {
    int32_t kind = p->blocks[w + BlockWordKind];
    if (kind == ControlBlockFor || kind == ControlBlockParfor || kind == ControlBlockSwitch) kept++;
  }
  return kept;
}
