// Numeric literals: doubles (decimal, hexadecimal "0x", binary "0b",
// octal with a leading 0), imaginary and single suffixes, and integer
// literals such as 200int8 or 5uint64.
#include <cmath>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/text/decimal.h"

namespace {

// The 99 for a character that is no digit lies above every radix in use, so the digit >= radix
// test in readDigits ends the run without a check of its own.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The bound is tested before the read, so callers may look at positions at or past the end and get
// false.
bool at(const ExprState* s, int32_t p, char c) { return p < s->end && s->text[p] == c; }

bool matchText(const ExprState* s, int32_t p, const char* word) {
  int32_t n = int32_t(std::strlen(word));
  return int64_t(p) + n <= s->end && std::memcmp(s->text + p, word, size_t(n)) == 0;
}

// Radix prefix at s->pos: 16, 2 or 8 (position moved past the prefix), or
// 10 (position unchanged).
int32_t readRadixPrefix(ExprState* s) {
  if (at(s, s->pos, '0') && s->pos + 1 < s->end) {
    char c = s->text[s->pos + 1];
    if (c == 'x' || c == 'X') {
      s->pos += 2;
      return 16;
    }
    if (c == 'b' || c == 'B') {
      s->pos += 2;
      return 2;
    }
    // The position moves past the 0 only and the digit stays for readDigits: "010" gives 8. A lone
    // "0" and "0.5" don't match and stay decimal.
    if (c >= '0' && c <= '9') {
      s->pos += 1;
      return 8;
    }
  }
  return 10;
}

// Digits of the radix, accumulated modulo 2^64 and, separately, as the
// nearest double to their value.
void readDigits(ExprState* s, int32_t radix, uint64_t* bits, double* value) {
  uint64_t v = 0;
  IntegerDigitsReader r;
  startIntegerDigits(&r, radix);
  for (; s->pos < s->end; s->pos++) {
    int digit = digitValue(s->text[s->pos]);
    if (digit >= radix) break;
    // The unsigned product wraps without error. Integer literals take these bits, while other
    // radix literals take the double built beside them by the reader.
    v = v * uint64_t(radix) + uint64_t(digit);
    addIntegerDigit(&r, digit);
  }
  *bits = v;
  *value = finishIntegerDigits(&r);
}

// True when the run of letters, digits and '_' from the literal's start
// holds "int" and text follows that "int".
bool isIntegerLiteral(const ExprState* s) {
  int32_t p = s->pos;
  // The scan moves a local position, so the literal is still unread afterwards. "5uint64" matches
  // one character after the 'u'. In "1.5int8" the run ends at the point, which makes the literal a
  // double.
  while (p < s->end && isNameChar(uint8_t(s->text[p]))) {
    if (matchText(s, p, "int") && p + 3 < s->end) return true;
    p++;
  }
  return false;
}

int compileIntegerLiteral(ExprState* s) {
  uint64_t bits = 0;
  double unused = 0;
  int32_t radix = readRadixPrefix(s);
  readDigits(s, radix, &bits, &unused);
  bool isSigned = true;
  if (matchText(s, s->pos, "int")) {
    s->pos += 3;
  } else if (matchText(s, s->pos, "uint")) {
    s->pos += 4;
    isSigned = false;
  } else {
    // A letter between the digits and the suffix ends here: "1e3int8" stops at the 'e', which is
    // no decimal digit, and that character is reported.
    int32_t c = s->pos < s->end ? uint8_t(s->text[s->pos]) : 0;
    return reportUnrecognizedToken(s->ctx, c);
  }
  int32_t width = 0;
  // The limit on width keeps the sum from overflowing: at most four significant digits are taken,
  // and such a width falls to the default case.
  while (s->pos < s->end && s->text[s->pos] >= '0' && s->text[s->pos] <= '9' && width < 1000)
    width = width * 10 + (s->text[s->pos++] - '0');
  int32_t opcode = 0;
  int status = 0;
  // The low 16 bits are read as signed so that they fit one operand: 40000uint16 emits -25536,
  // which has the same bits.
  int32_t low16 = int32_t(int16_t(uint16_t(bits)));
  int32_t low32 = int32_t(uint32_t(bits));
  int64_t all = int64_t(bits);
  switch (width) {
    case 8:
      status = emit(s, isSigned ? OpcodePushInt8 : OpcodePushUint8, low16);
      break;
    case 16:
      status = emit(s, isSigned ? OpcodePushInt16 : OpcodePushUint16, low16);
      break;
    case 32:
      // The test is on the signed reading for both classes, so 4294967295uint32 takes the short
      // form with operand -1. 100000int32 takes the wide form with units 34464 and 1.
      if (low32 >= -32768 && low32 <= 32767) {
        status = emit(s, isSigned ? OpcodePushInt32 : OpcodePushUint32, low32);
      } else {
        opcode = isSigned ? OpcodePushInt32Wide : OpcodePushUint32Wide;
        status = emit(s, opcode, low32 & 0xFFFF, int32_t(uint32_t(low32) >> 16));
      }
      break;
    case 64:
      if (all >= -32768 && all <= 32767) {
        status = emit(s, isSigned ? OpcodePushInt64 : OpcodePushUint64, int32_t(all));
      } else {
        opcode = isSigned ? OpcodePushInt64Wide : OpcodePushUint64Wide;
        // The value goes out low unit first. Five units are more than the emit overloads take,
        // hence the direct call.
        const int32_t units[5] = {opcode, int32_t(bits & 0xFFFF), int32_t((bits >> 16) & 0xFFFF),
                                  int32_t((bits >> 32) & 0xFFFF), int32_t(bits >> 48)};
        status = emitCodeUnits(s->code, s->codeCapacity, s->codeLength, units, 5);
      }
      break;
    default:
      return CompileErrorUnsupportedIntSize;
  }
  if (status != 0) return status;
  // The listener gets only the first width / 8 bytes of bits, which are the low ones on a
  // little-endian machine.
  notifyListener(s, isSigned ? 49 : 50, 0, 1, reinterpret_cast<const char*>(&bits), width / 8);
  s->operandExpected = false;
  return 0;
}

// A double operand of four units, its opcode placed so that the operand is
// 8-byte aligned in memory.
int emitDoubleOperand(ExprState* s, int32_t opcode, double value) {
  int status = alignFor64BitOperand(s->code, s->codeCapacity, s->codeLength, 5);
  if (status != 0) return status;
  // The address is taken after the alignment, since that call can change the code length.
  uint16_t* p = s->code + *s->codeLength;
  p[0] = uint16_t(opcode);
  writeCodeDouble(p + 1, value);
  *s->codeLength += 5;
  return 0;
}

// The order of the tests matters. Single literals leave first, so that 0single and 1single keep
// their class instead of becoming the plain zero or one. Zero comes before the imaginary choice,
// so 0i is pushed as a plain zero.
int emitDoubleLiteral(ExprState* s, double v, bool imaginary, bool single, bool exact) {
  if (single)
    return emitDoubleOperand(s, imaginary ? OpcodePushSingleImaginary : OpcodePushSingle, v);
  if (v == 0) return emit(s, OpcodePushZero);
  if (v == 1) return emit(s, imaginary ? OpcodeI : OpcodePushOne);
  // 1000 and 1e3 use the one-unit form, while 3.0 has exact cleared and takes a full double
  // operand, as does 32768.
  if (exact && v >= -32768 && v <= 32767 && v == std::floor(v))
    return emit(s, imaginary ? OpcodePushSmallImaginary : OpcodePushSmallReal, int32_t(v));
  return emitDoubleOperand(s, imaginary ? OpcodePushImaginary : OpcodePushReal, v);
}

// A decimal literal from `start`: the double nearest to its text, however
// long (so that 0.3 is the same double as 3/10).
// *exact is cleared by a fraction point or a '-' exponent sign.
double readDecimal(ExprState* s, bool* exact) {
  int32_t start = s->pos;
  while (s->pos < s->end && s->text[s->pos] >= '0' && s->text[s->pos] <= '9') s->pos++;
  if (at(s, s->pos, '.')) {
    char next = s->pos + 1 < s->end ? s->text[s->pos + 1] : 0;
    // Before one of these characters the point belongs to an elementwise operator: in "2.*x" the
    // literal is 2 and ".*" is left for compileOperator.
    if (next != '*' && next != '/' && next != '\\' && next != '^') {
      *exact = false;
      s->pos++;
      while (s->pos < s->end && s->text[s->pos] >= '0' && s->text[s->pos] <= '9') s->pos++;
    }
  }
  // numberEnd bounds the text that is converted, separately from the position: for "2e+" the
  // position passes the sign but only "2" is converted.
  int32_t mantissaEnd = s->pos;
  int32_t numberEnd = mantissaEnd;
  if (at(s, s->pos, 'e') || at(s, s->pos, 'E')) {
    s->pos++;
    if (at(s, s->pos, '-')) {
      *exact = false;
      s->pos++;
    } else if (at(s, s->pos, '+')) {
      s->pos++;
    }
    int32_t digits = s->pos;
    while (s->pos < s->end && s->text[s->pos] >= '0' && s->text[s->pos] <= '9') s->pos++;
    if (s->pos > digits) numberEnd = s->pos;  // "1e" alone means an exponent of 0
  }
  return readDecimalText(s->text + start, numberEnd - start);
}

}  // namespace

int compileNumericLiteral(ExprState* s) {
  // This must come before readRadixPrefix moves the position, because compileIntegerLiteral reads
  // the prefix itself.
  if (isIntegerLiteral(s)) return compileIntegerLiteral(s);
  bool exact = true;
  double v = 0;
  int32_t radix = readRadixPrefix(s);
  // exact stays true on this path, so 0x10 is pushed in the small form as 16.
  if (radix != 10) {
    uint64_t bits = 0;
    readDigits(s, radix, &bits, &v);
  } else {
    v = readDecimal(s, &exact);
  }
  bool imaginary = false;
  bool single = false;
  // The imaginary suffix is looked for first, so both can be given only in the order "2isingle".
  if (at(s, s->pos, 'i') || at(s, s->pos, 'j')) {
    imaginary = true;
    s->pos++;
  }
  if (matchText(s, s->pos, "single")) {
    single = true;
    s->pos += 6;
  }
  int status = emitDoubleLiteral(s, v, imaginary, single, exact);
  if (status != 0) return status;
  // An imaginary single is reported as imaginary (57), and the value is passed as an 8-byte double
  // even for a single.
  notifyListener(s, imaginary ? 57 : single ? 55 : 56, 0, 1, reinterpret_cast<const char*>(&v), 8);
  s->operandExpected = false;
  return 0;
}
