// Literal folding of a finished expression: a literal followed by a unary
// function or a conversion becomes the literal of the result, and sign
// operations merge, so that -(-3) is the literal 3 and int8(200) the int8
// literal -56.
//
// A pass reads instructions at `read` and writes them at `write` (never
// ahead of it). Until the first jump the code may shrink; from there on
// every rewrite is padded with no-ops to its old length, and the block after
// the jump moves by a multiple of 4 units, so jump offsets and the 8-byte
// alignment of 64-bit operands stay valid. Once on, the no-shrink mode stays
// on for the rest of the folding.
//
// Passes repeat until one changes nothing, but each pass costs time linear
// in the code: the last written instruction and the pending jump targets
// are kept as the pass goes rather than found by rescans, and in code
// without jumps a literal followed by a run of unary operations is carried
// through every pass its run will see at once (see foldChain), so that a
// chain of n signs costs O(n) and not n passes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "engine/compiler/optimize.h"

namespace {

struct FoldPass {
  uint16_t* code;
  int32_t start;
  int32_t end;
  int32_t read;
  int32_t write;
  bool noShrink;
  bool changed;
  // Opcode of the instruction written last; -1 before the first.
  int32_t lastOp;
  // Targets (read positions) of the jumps written, in the scratch words;
  // once they do not fit, nearest targets are found by rescanning the
  // written code.
  int32_t* targets;
  int32_t targetCapacity;
  int32_t targetCount;
  bool targetsOverflow;
  int32_t nearestTarget;
  bool nearestKnown;
  // Runs of unary operations may be folded through all passes at once
  // (only in code without jumps, where nothing ever stops shrinking).
  bool chains;
  FoldWork* work;
};

// A rewrite of the instructions at the read position.
struct Rewrite {
  uint16_t units[6];
  int32_t count;     // units written
  int32_t consumed;  // units read
  bool wide;         // a 64-bit literal: aligned when the code may shrink
};

bool isExpressionJump(int32_t op) {
  return op == OpcodeJump || op == OpcodeJumpIfFalse || op == OpcodeOrElse || op == OpcodeAndThen;
}

bool isWideLiteral(int32_t op) { return op >= OpcodePushReal && op <= OpcodePushSingleImaginary; }

int32_t opAt(const FoldPass* f, int32_t p) { return p >= 0 && p < f->end ? f->code[p] : -1; }

int32_t lengthAt(const FoldPass* f, int32_t p) {
  return getInstructionLengthWithin(f->code, p, f->end);
}

// The smallest target beyond `from` of the jumps already written, in read
// positions (written code lies `read - write` units lower); INT32_MAX when
// there is none. Jumps not yet read go forward past the read position, so
// only these can land inside a rewrite.
int32_t nearestTargetAfter(const FoldPass* f, int32_t from) {
  int32_t shift = f->read - f->write;
  int64_t best = INT32_MAX;
  for (int32_t p = f->start; p < f->write;) {
    f->work->steps++;
    int32_t n = getInstructionLengthWithin(f->code, p, f->write);
    if (n == 0) break;
    if (isExpressionJump(f->code[p]) && n == 2) {
      int64_t target = int64_t(p) + shift + 2 + int16_t(f->code[p + 1]);
      if (target > from && target < best) best = target;
    }
    p += n;
  }
  return int32_t(best);
}

// Records the target of a jump being written (read positions; constant
// shift since nothing moves from the first jump on). Targets are kept
// sorted, the nearest on top: a jump met later lies inside the right
// operand of each jump still pending, so its target is nearest too, or
// next to it after a "?" (whose else-jump lands past the conditional
// jump's target): insertion stays O(1) for compiled code.
void noteJumpTarget(FoldPass* f, int32_t jump) {
  f->nearestKnown = false;
  if (f->targetsOverflow) return;
  // Targets already passed are done with (the read position only grows).
  while (f->targetCount > 0 && f->targets[f->targetCount - 1] <= jump) {
    f->targetCount--;
    f->work->steps++;
  }
  if (f->targetCount == f->targetCapacity) {
    f->targetsOverflow = true;
    return;
  }
  const int32_t target = jump + 2 + int16_t(f->code[jump + 1]);
  int32_t i = f->targetCount++;
  for (; i > 0 && f->targets[i - 1] < target; i--) {
    f->targets[i] = f->targets[i - 1];
    f->work->steps++;
  }
  f->targets[i] = target;
}

// True when a jump lands strictly inside [lo, hi): a rewrite spanning a
// jump target would change what the jumping path computes.
bool jumpLandsInside(FoldPass* f, int32_t lo, int32_t hi) {
  if (!f->noShrink) return false;  // no jump has been met yet
  if (!f->targetsOverflow) {
    while (f->targetCount > 0 && f->targets[f->targetCount - 1] <= lo) {
      f->targetCount--;
      f->work->steps++;
    }
    return f->targetCount > 0 && f->targets[f->targetCount - 1] < hi;
  }
  if (!f->nearestKnown || f->nearestTarget <= lo) {
    f->nearestTarget = nearestTargetAfter(f, lo);
    f->nearestKnown = true;
  }
  return f->nearestTarget < hi;
}

void setUnits(Rewrite* w, int32_t consumed, std::initializer_list<int32_t> units) {
  w->count = 0;
  for (int32_t u : units) w->units[w->count++] = uint16_t(uint32_t(u));
  w->consumed = consumed;
  w->wide = false;
}

void setDouble(Rewrite* w, int32_t consumed, int32_t opcode, double value) {
  w->units[0] = uint16_t(opcode);
  writeCodeDouble(w->units + 1, value);
  w->count = 5;
  w->consumed = consumed;
  w->wide = true;
}

// The integer literal opcode of a conversion (int8 .. uint64).
int32_t integerLiteralOpcode(int32_t conversion) {
  static const int32_t opcodes[8] = {OpcodePushInt8,  OpcodePushInt16,  OpcodePushInt32,
                                     OpcodePushUint8, OpcodePushUint16, OpcodePushUint32,
                                     OpcodePushInt64, OpcodePushUint64};
  return opcodes[conversion - OpcodeInt8];
}

bool isIntegerConversion(int32_t op) { return op >= OpcodeInt8 && op <= OpcodeUint64; }

// The one-word operand of an integer literal converted from n: integer
// classes wrap, so int8 keeps the low 8 bits read as signed and uint8 the
// low 8 bits; the other classes read the word as it is.
int32_t integerOperand(int32_t conversion, int32_t n) {
  if (conversion == OpcodeInt8) return int8_t(uint8_t(uint32_t(n)));
  if (conversion == OpcodeUint8) return int32_t(uint32_t(n) & 0xFFu);
  return n;
}

// True when the instruction written last pushes a numeric literal.
bool followsNumericLiteral(const FoldPass* f) {
  switch (f->lastOp) {
    case OpcodePushOne:
    case OpcodePushZero:
    case OpcodePushSmallReal:
    case OpcodePushSmallImaginary:
      return true;
    default:
      return isWideLiteral(f->lastOp);
  }
}

// Rules for the sign operators and the literals 0 and 1.
bool matchSignOrUnit(const FoldPass* f, int32_t op, int32_t next, Rewrite* w) {
  int32_t op2 = opAt(f, next);
  if (op == OpcodeUminus || op == OpcodeUplus) {
    // Two signs merge for numbers only: an object's class may define
    // uminus and uplus as it likes, so -(-a) calls its uminus twice.
    if (op2 != OpcodeUminus && op2 != OpcodeUplus) return false;
    if (!followsNumericLiteral(f)) return false;
    setUnits(w, 2, {op == op2 ? OpcodeUplus : OpcodeUminus});
    return true;
  }
  if (op == OpcodePushOne && op2 == OpcodeUminus) {
    setUnits(w, 2, {OpcodePushSmallReal, -1});
    return true;
  }
  if (isIntegerConversion(op2)) {
    setUnits(w, 2, {integerLiteralOpcode(op2), op == OpcodePushOne ? 1 : 0});
    return true;
  }
  return false;
}

// Rules for a one-word real literal, 13 n.
bool matchSmallReal(const FoldPass* f, Rewrite* w) {
  int32_t r = f->read;
  int32_t n = int16_t(f->code[r + 1]);
  int32_t op2 = opAt(f, r + 2);
  if (isIntegerConversion(op2)) {
    setUnits(w, 3, {integerLiteralOpcode(op2), integerOperand(op2, n)});
    return true;
  }
  if (n == -1 && op2 == OpcodeSqrt) {
    setUnits(w, 3, {OpcodeI});
    return true;
  }
  if (op2 == OpcodeUplus || op2 == OpcodeDouble) {
    setUnits(w, 3, {OpcodePushSmallReal, n});
    return true;
  }
  // -n and |n| of -32768 leave the 16-bit range: those stay calls.
  if ((op2 == OpcodeUminus || op2 == OpcodeAbs) && n != -32768) {
    setUnits(w, 3, {OpcodePushSmallReal, op2 == OpcodeUminus || n < 0 ? -n : n});
    return true;
  }
  if (op2 == OpcodeSign) {
    setUnits(w, 3, {OpcodePushSmallReal, n > 0 ? 1 : n < 0 ? -1 : 0});
    return true;
  }
  if (op2 == OpcodeI && opAt(f, r + 3) == OpcodeMtimes) {
    setUnits(w, 4, {OpcodePushSmallImaginary, n});
    return true;
  }
  return false;
}

// Rules for a double literal, 15 x.
bool matchReal(const FoldPass* f, Rewrite* w) {
  int32_t r = f->read;
  double x = readCodeDouble(f->code + r + 1);
  int32_t op2 = opAt(f, r + 5);
  switch (op2) {
    case OpcodeUminus:
      setDouble(w, 6, OpcodePushReal, -x);
      return true;
    case OpcodeConj:
    case OpcodeReal:
      setDouble(w, 6, OpcodePushReal, x);
      return true;
    case OpcodeImag:
      setUnits(w, 6, {OpcodePushZero});
      return true;
    case OpcodeAbs:
      setDouble(w, 6, OpcodePushReal, std::fabs(x));
      return true;
    case OpcodeExp:
      setDouble(w, 6, OpcodePushReal, std::exp(x));
      return true;
    case OpcodeSin:
      setDouble(w, 6, OpcodePushReal, std::sin(x));
      return true;
    case OpcodeCos:
      setDouble(w, 6, OpcodePushReal, std::cos(x));
      return true;
    case OpcodeTan:
      setDouble(w, 6, OpcodePushReal, std::tan(x));
      return true;
    case OpcodeAtan:
      setDouble(w, 6, OpcodePushReal, std::atan(x));
      return true;
    case OpcodeSign:
      // sign(NaN) is NaN, which no short literal gives: that call stays.
      if (std::isnan(x)) return false;
      if (x == 0) setUnits(w, 6, {OpcodePushZero});
      if (x > 0) setUnits(w, 6, {OpcodePushOne});
      if (x < 0) setUnits(w, 6, {OpcodePushSmallReal, -1});
      return true;
    default:
      return false;
  }
}

// The first rule that applies at the read position; false for none.
bool matchRule(const FoldPass* f, Rewrite* w) {
  int32_t r = f->read;
  int32_t op = f->code[r];
  switch (op) {
    case OpcodeUminus:
    case OpcodeUplus:
    case OpcodePushOne:
    case OpcodePushZero:
      return matchSignOrUnit(f, op, r + 1, w);
    case OpcodePushSmallReal:
      return matchSmallReal(f, w);
    case OpcodePushSmallImaginary: {
      int32_t n = int16_t(f->code[r + 1]);
      if (opAt(f, r + 2) != OpcodeUminus || n == -32768) return false;
      setUnits(w, 3, {OpcodePushSmallImaginary, -n});
      return true;
    }
    case OpcodeI:
      if (opAt(f, r + 1) != OpcodePushSmallReal || opAt(f, r + 3) != OpcodeMtimes) return false;
      setUnits(w, 4, {OpcodePushSmallImaginary, int16_t(f->code[r + 2])});
      return true;
    case OpcodePushReal:
      return matchReal(f, w);
    case OpcodePushImaginary:
      if (f->noShrink || opAt(f, r + 5) != OpcodeUminus) return false;
      setDouble(w, 6, OpcodePushImaginary, -readCodeDouble(f->code + r + 1));
      return true;
    default:
      return false;
  }
}

// Appends units at the write position and moves the read position past
// `consumed` units.
void writeRewrite(FoldPass* f, const Rewrite* w) {
  uint16_t* code = f->code;
  if (f->noShrink) {
    // Nothing moves: the result, then no-ops up to the old length.
    for (int32_t i = 0; i < w->consumed; i++)
      code[f->write + i] = i < w->count ? w->units[i] : uint16_t(OpcodeNop);
    f->write += w->consumed;
    f->lastOp = w->count < w->consumed ? int32_t(OpcodeNop) : int32_t(w->units[0]);
  } else {
    int32_t pad = 0;
    if (w->wide) {
      uintptr_t operand = reinterpret_cast<uintptr_t>(code + f->write + 1);
      pad = int32_t((8 - operand % 8) % 8 / 2);
      // Code that was not aligned to begin with is left as it is rather than
      // let the padding overrun what has not been read yet.
      if (int64_t(f->write) + pad + w->count > int64_t(f->read) + w->consumed) pad = 0;
    }
    for (int32_t i = 0; i < pad; i++) code[f->write++] = OpcodeNop;
    for (int32_t i = 0; i < w->count; i++) code[f->write++] = w->units[i];
    f->lastOp = w->units[0];
  }
  f->read += w->consumed;
}

void copyInstruction(FoldPass* f, int32_t n) {
  if (f->write != f->read)
    std::memmove(f->code + f->write, f->code + f->read, size_t(n) * sizeof(uint16_t));
  f->lastOp = f->code[f->write];
  f->write += n;
  f->read += n;
}

// Operations that a literal or a sign pair before them may fold with.
bool isChainOperation(int32_t op) {
  switch (op) {
    case OpcodeUplus:
    case OpcodeUminus:
    case OpcodeConj:
    case OpcodeReal:
    case OpcodeImag:
    case OpcodeAbs:
    case OpcodeSign:
    case OpcodeExp:
    case OpcodeSin:
    case OpcodeCos:
    case OpcodeTan:
    case OpcodeAtan:
    case OpcodeSqrt:
    case OpcodeDouble:
      return true;
    default:
      return isIntegerConversion(op);
  }
}

bool startsChain(int32_t op) {
  return op == OpcodePushZero || op == OpcodePushOne ||
         (op >= OpcodePushSmallReal && op <= OpcodePushSingleImaginary);
}

// A literal L and the run of chain operations after it. In one pass the
// run changes only at its head: L folds with the first operation, then the
// next two merge when both are signs and a numeric literal was written
// last; every later operation follows a written operation and is copied.
// Nothing before L reaches into the run and nothing after it looks back
// past its last operation, so the run goes through the same steps in every
// pass whatever the rest of the code does: all those steps are taken here,
// on the literal and the run's merged head, until the run is used up or a
// pass would change nothing. The run then stays as the later passes would
// leave it. False when the first step changes nothing (the pass goes on as
// usual).
bool foldChain(FoldPass* f, int32_t n) {
  int32_t runEnd = f->read + n;
  while (runEnd < f->end && isChainOperation(f->code[runEnd])) runEnd++;
  f->work->steps += runEnd - f->read;
  // A no-op after the run disappears in this pass and joins what follows.
  if (runEnd == f->read + n || (runEnd < f->end && f->code[runEnd] == OpcodeNop)) return false;
  uint16_t literal[5];
  int32_t literalLength = n;
  std::memcpy(literal, f->code + f->read, sizeof(uint16_t) * size_t(n));
  int32_t head = -1;           // the merged operation before `next`, if any
  int32_t next = f->read + n;  // the first operation of the run not yet taken
  bool changed = false;
  while (head >= 0 || next < runEnd) {
    f->work->steps++;
    // The literal and the first three operations of the run, as a pass
    // sees them.
    alignas(8) uint16_t window[8];
    std::memcpy(window, literal, sizeof(uint16_t) * size_t(literalLength));
    int32_t length = literalLength;
    if (head >= 0) window[length++] = uint16_t(head);
    for (int32_t q = next; q < runEnd && length < literalLength + 3; q++)
      window[length++] = f->code[q];
    FoldPass g{window,  0, length, 0,     0, false, false, literal[0],
               nullptr, 0, 0,      false, 0, false, false, f->work};
    const int32_t oldLength = literalLength;
    Rewrite w;
    int32_t pos = oldLength;  // window position after the literal
    bool stepChanged = false;
    if (matchRule(&g, &w)) {
      std::memcpy(literal, w.units, sizeof(uint16_t) * size_t(w.count));
      literalLength = w.count;
      g.lastOp = w.units[0];
      pos = w.consumed;
      stepChanged = true;
    }
    int32_t merged = -1;
    g.read = pos;
    if (pos < length && matchRule(&g, &w)) {
      merged = w.units[0];
      pos += w.consumed;
      stepChanged = true;
    }
    if (!stepChanged) break;  // this pass and all after it leave the run
    changed = true;
    // Operations used up (one unit each): the head first, then the run's.
    int32_t used = pos - oldLength;
    if (head >= 0) {
      head = -1;
      used--;
    }
    next += used;
    head = merged;
  }
  if (!changed) return false;
  Rewrite w;
  w.count = literalLength;
  std::memcpy(w.units, literal, sizeof(uint16_t) * size_t(literalLength));
  if (head >= 0) w.units[w.count++] = uint16_t(head);
  w.consumed = next - f->read;
  w.wide = isWideLiteral(literal[0]);
  writeRewrite(f, &w);
  if (head >= 0) f->lastOp = head;
  // The rest of the run, which no pass will change.
  if (next < runEnd) {
    copyInstruction(f, runEnd - next);
    f->lastOp = f->code[f->write - 1];
  }
  return true;
}

// One pass over the code; true when a rule other than copying applied.
bool foldPass(uint16_t* code, int32_t start, int32_t* length, bool* noShrink, int32_t* scratch,
              int32_t scratchWords, bool chains, FoldWork* work) {
  FoldPass f{code,    start,        *length, start, start, *noShrink, false,  -1,
             scratch, scratchWords, 0,       false, 0,     false,     chains, work};
  work->passes++;
  while (f.read < f.end) {
    work->steps++;
    int32_t n = lengthAt(&f, f.read);
    if (n == 0) {
      // A cut-off instruction: the rest is kept as it is.
      copyInstruction(&f, f.end - f.read);
      break;
    }
    int32_t op = code[f.read];
    if (!f.noShrink && op == OpcodeNop) {
      f.read++;
      continue;
    }
    if (!f.noShrink && isExpressionJump(op)) {
      // From here on the code moves only by whole multiples of 4 units.
      while ((f.read - f.write) % 4 != 0) {
        code[f.write++] = OpcodeNop;
        f.lastOp = OpcodeNop;
      }
      f.noShrink = true;
    }
    if (f.chains && startsChain(op) && foldChain(&f, n)) {
      f.changed = true;
      continue;
    }
    Rewrite w;
    if (matchRule(&f, &w) && !jumpLandsInside(&f, f.read, f.read + w.consumed)) {
      writeRewrite(&f, &w);
      f.changed = true;
      continue;
    }
    if (!f.noShrink && isWideLiteral(op)) {
      // Realigned after whatever shrank before it.
      w.count = n;
      w.consumed = n;
      w.wide = true;
      std::memcpy(w.units, code + f.read, sizeof(uint16_t) * size_t(n));
      writeRewrite(&f, &w);
      continue;
    }
    if (isExpressionJump(op) && n == 2) noteJumpTarget(&f, f.read);
    copyInstruction(&f, n);
  }
  *length = f.write;
  *noShrink = f.noShrink;
  return f.changed;
}

// True when runs may be folded through all passes at once: no pass meets a
// jump (nothing ever stops shrinking), and every 64-bit literal is aligned,
// so that each pass lays the code out the same way, with just the padding
// the alignment needs (the compiler aligns every such literal).
bool mayFoldChains(const uint16_t* code, int32_t start, int32_t end, FoldWork* work) {
  for (int32_t p = start; p < end;) {
    work->steps++;
    int32_t n = getInstructionLengthWithin(code, p, end);
    if (n == 0) return true;  // a pass stops here
    if (isExpressionJump(code[p])) return false;
    if (isWideLiteral(code[p]) && reinterpret_cast<uintptr_t>(code + p + 1) % 8 != 0) return false;
    p += n;
  }
  return true;
}

}  // namespace

void foldLiterals(uint16_t* code, int32_t start, int32_t* length, int32_t* scratch,
                  int32_t scratchWords, FoldWork* work) {
  if (code == nullptr || length == nullptr || start < 0 || start >= *length) return;
  FoldWork ignored;
  if (work == nullptr) work = &ignored;
  if (scratch == nullptr) scratchWords = 0;
  bool chains = mayFoldChains(code, start, *length, work);
  bool noShrink = false;
  // Every rule removes a function instruction, so the passes end.
  while (foldPass(code, start, length, &noShrink, scratch, scratchWords, chains, work)) {
  }
}

void foldLiterals(uint16_t* code, int32_t start, int32_t* length) {
  int32_t targets[64];
  foldLiterals(code, start, length, targets, 64, nullptr);
}
