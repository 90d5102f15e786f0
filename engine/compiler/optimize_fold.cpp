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
  // Smallest target beyond the last checked position of the jumps already
  // written; kept until the read position passes it or a jump is copied.
  int32_t nearestTarget;
  bool nearestKnown;
};

// A rewrite of the instructions at the read position.
struct Rewrite {
  uint16_t units[5];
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

// True when a jump lands strictly inside [lo, hi): a rewrite spanning a
// jump target would change what the jumping path computes.
bool jumpLandsInside(FoldPass* f, int32_t lo, int32_t hi) {
  if (!f->noShrink) return false;  // no jump has been met yet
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
  int32_t last = -1;
  for (int32_t p = f->start; p < f->write;) {
    const int32_t n = getInstructionLengthWithin(f->code, p, f->write);
    if (n == 0) return false;
    last = p;
    p += n;
  }
  if (last < 0) return false;
  switch (f->code[last]) {
    case OpcodePushOne:
    case OpcodePushZero:
    case OpcodePushSmallReal:
    case OpcodePushSmallImaginary:
      return true;
    default:
      return isWideLiteral(f->code[last]);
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
  }
  f->read += w->consumed;
}

void copyInstruction(FoldPass* f, int32_t n) {
  if (f->write != f->read)
    std::memmove(f->code + f->write, f->code + f->read, size_t(n) * sizeof(uint16_t));
  f->write += n;
  f->read += n;
}

// One pass over the code; true when a rule other than copying applied.
bool foldPass(uint16_t* code, int32_t start, int32_t* length, bool* noShrink) {
  FoldPass f{code, start, *length, start, start, *noShrink, false, 0, false};
  while (f.read < f.end) {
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
      while ((f.read - f.write) % 4 != 0) code[f.write++] = OpcodeNop;
      f.noShrink = true;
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
    if (isExpressionJump(op)) f.nearestKnown = false;
    copyInstruction(&f, n);
  }
  *length = f.write;
  *noShrink = f.noShrink;
  return f.changed;
}

}  // namespace

void foldLiterals(uint16_t* code, int32_t start, int32_t* length) {
  if (code == nullptr || length == nullptr || start < 0 || start >= *length) return;
  bool noShrink = false;
  // Every rule removes a function instruction, so the passes end.
  while (foldPass(code, start, length, &noShrink)) {
  }
}
