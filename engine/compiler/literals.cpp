// String literals, verbatim blocks, and the construction of matrices with
// [ ] and lists with { }.
#include <algorithm>
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/errors.h"
#include "engine/core/tables.h"

namespace {

constexpr int32_t MaxStringLength =
    65535;  // the length operand is one unit: longer texts are pieced

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to maxDigits digits of the radix from *p; their value (0 for none).
int32_t readEscapeDigits(const ExprState* s, int32_t* p, int32_t maxDigits, int32_t radix) {
  int32_t v = 0;
  for (int32_t k = 0; k < maxDigits && *p < s->end; k++) {
    int d = hexValue(s->text[*p]);
    if (d < 0 || d >= radix) break;
    v = v * radix + d;
    (*p)++;
  }
  return v;
}

// The character of the escape after a backslash at *p (moved past it), or
// -1 for an unknown escape.
int32_t readEscape(const ExprState* s, int32_t* p) {
  char c = s->text[(*p)++];
  switch (c) {
    case '"':
      return 34;
    case '\'':
      return 39;
    case '\\':
      return 92;
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    case 'u':
      return readEscapeDigits(s, p, 4, 16);
    case 'x':
      return readEscapeDigits(s, p, 2, 16);
    default:
      if (c >= '0' && c <= '7') {
        (*p)--;
        return readEscapeDigits(s, p, 3, 8) % 256;
      }
      return -1;
  }
}

// The literal being written: opcode at base, length at base + 1, the
// characters after. A text longer than one length operand holds is written
// in pieces, each concatenated to the ones before (horzcat 2), so that the
// literal still leaves one char row.
struct StringWriter {
  ExprState* s;
  int32_t base;
  bool wide;
  int32_t count;
  int32_t pieces;  // finished before this one

  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(s->code + base + 2); }
  int32_t unitsFor(int32_t n) const { return 2 + (wide ? n : (n + 1) / 2); }

  int begin() {
    base = codeLen(s);
    wide = s->ctx->wideStringLiterals != 0;
    count = 0;
    if (!hasCodeRoom(s->codeCapacity, base, 2)) return 6;
    s->code[base] = wide ? OpcodePushWideString : OpcodePushByteString;
    return 0;
  }

  int finish() {
    s->code[base + 1] = uint16_t(count);
    *s->codeLength = base + unitsFor(count);
    const char* data = wide ? reinterpret_cast<const char*>(s->code + base + 2)
                            : reinterpret_cast<const char*>(bytes());
    notifyListener(s, wide ? 52 : 51, 0, 1, data, wide ? 2 * count : count);
    return pieces++ > 0 ? emitConcatenation(s, false, 2) : 0;
  }

  int makeWide() {
    if (!hasCodeRoom(s->codeCapacity, base, 2 + count + 1)) return 6;
    // Widen from the end so that no byte is overwritten before it is read.
    for (int32_t k = count - 1; k >= 0; k--) s->code[base + 2 + k] = bytes()[k];
    wide = true;
    s->code[base] = OpcodePushWideString;
    return 0;
  }

  int put(int32_t character) {
    if (count >= MaxStringLength) {
      int status = finish();
      if (status == 0) status = begin();
      if (status != 0) return status;
    }
    if (!wide && character > 255) {
      int status = makeWide();
      if (status != 0) return status;
    }
    if (!hasCodeRoom(s->codeCapacity, base, unitsFor(count + 1))) return 6;
    if (wide) {
      s->code[base + 2 + count] = uint16_t(character);
    } else {
      bytes()[count] = uint8_t(character);
      if (count % 2 == 0) bytes()[count + 1] = 0;  // an odd last unit carries a zero byte
    }
    count++;
    return 0;
  }
};

// Writes length bytes as string instructions of that opcode (push or echo,
// byte or wide), one per piece that a length operand holds; pushed pieces
// are concatenated (horzcat 2) into one char row.
int emitTextPieces(uint16_t* code, int32_t capacity, int32_t* codeLength, int32_t opcode, bool wide,
                   bool join, const char* text, int32_t length) {
  int32_t done = 0;
  for (int32_t piece = 0; piece == 0 || done < length; piece++) {
    int32_t n = std::min(length - done, MaxStringLength);
    int32_t units = 2 + (wide ? n : (n + 1) / 2) + (join && piece > 0 ? 2 : 0);
    if (!hasCodeRoom(capacity, *codeLength, units)) return 6;
    uint16_t* p = code + *codeLength;
    p[0] = uint16_t(opcode);
    p[1] = uint16_t(n);
    if (wide) {
      for (int32_t k = 0; k < n; k++) p[2 + k] = uint8_t(text[done + k]);
    } else {
      packCodeBytes(p + 2, reinterpret_cast<const uint8_t*>(text + done), uint32_t(n));
    }
    *codeLength += 2 + (wide ? n : (n + 1) / 2);
    if (join && piece > 0) emitCode(code, capacity, codeLength, OpcodeHorzcat, 2);
    done += n;
  }
  return 0;
}

// Decodes a multi-byte character at *p with the context's decoder; false
// when the bytes it passed over start no character.
bool decodeCharacter(const ExprState* s, int32_t* p, uint16_t* character) {
  int position = *p;
  bool ok =
      s->ctx->charDecoder(reinterpret_cast<const uint8_t*>(s->text), character, &position, s->end);
  // A decoder that does not move on drops the byte, so the loop ends.
  *p = position > *p && position <= s->end ? position : *p + 1;
  return ok;
}

}  // namespace

int emitStringLiteral(EngineContext* ctx, const char* text, int32_t length, uint16_t* code,
                      int32_t codeCapacity, int32_t* codeLength) {
  if (length < 0) return CompileErrorExprTooLarge;
  bool wide = ctx->wideStringLiterals != 0;
  int status =
      emitTextPieces(code, codeCapacity, codeLength,
                     wide ? OpcodePushWideString : OpcodePushByteString, wide, true, text, length);
  if (status == 0 && ctx->compileListener != nullptr)
    ctx->compileListener(ctx, 51, 0, 1, text, length, ctx->compileListenerData);
  return status;
}

int compileStringLiteral(ExprState* s) {
  StringWriter w{s, 0, false, 0, 0};
  int status = w.begin();
  if (status != 0) return status;
  int32_t p = s->pos + 1;
  for (;;) {
    if (p >= s->end) {
      s->pos = p;
      return CompileErrorUnterminatedString;
    }
    uint8_t c = uint8_t(s->text[p]);
    int32_t character = c;
    if (c == '\\' && p + 1 < s->end) {
      p++;
      character = readEscape(s, &p);
      if (character < 0) {
        s->pos = p - 1;
        return CompileErrorUnknownEscape;
      }
    } else if (c >= 0x80 && s->ctx->charDecoder != nullptr) {
      // A byte that is not part of a character of the source's charset
      // (a Latin-1 text read as UTF-8) is an error, never dropped.
      uint16_t decoded = 0;
      const int32_t at = p;
      if (!decodeCharacter(s, &p, &decoded)) {
        s->pos = at;
        return reportUnrecognizedToken(s->ctx, uint8_t(s->text[at]));
      }
      character = decoded;
    } else if (c == '\'') {
      if (p + 1 < s->end && s->text[p + 1] == '\'') {
        p += 2;
      } else {
        p++;
        break;
      }
    } else {
      p++;
    }
    status = w.put(character);
    if (status != 0) return status;
  }
  status = w.finish();
  if (status != 0) return status;
  s->pos = p;
  s->operandExpected = false;
  return 0;
}

int compileVerbatimBlock(ExprState* s) {
  EngineContext* ctx = s->ctx;
  bool output = ctx->blockIsOutput != 0;
  int32_t openLength = int32_t(strnlen(ctx->blockOpenMarker, sizeof ctx->blockOpenMarker));
  int32_t closeLength = int32_t(strnlen(ctx->blockCloseMarker, sizeof ctx->blockCloseMarker));
  int32_t start = s->pos + openLength;
  if (start > s->end) start = s->end;
  int32_t stop = start;
  while (stop < s->end &&
         !(closeLength > 0 && stop + closeLength <= s->end &&
           std::memcmp(s->text + stop, ctx->blockCloseMarker, size_t(closeLength)) == 0))
    stop++;
  int status = emitTextPieces(s->code, s->codeCapacity, s->codeLength,
                              output ? OpcodeEchoByteString : OpcodePushByteString, false, !output,
                              s->text + start, stop - start);
  if (status != 0) return status;
  s->pos = stop < s->end ? stop + closeLength : s->end;
  s->resultCount = output ? 0 : 1;
  s->operandExpected = false;
  if (!output || s->pos >= s->end) return 0;
  // A record named "?" whose suffix follows calls the block's successor.
  const BuiltinRecord* r = nullptr;
  int32_t index = 0;
  while ((r = findBuiltinRecord(ctx, "?", r, 0, &index)) != nullptr) {
    const char* suffix = r->name + 2;
    int32_t n = int32_t(strnlen(suffix, sizeof r->name - 2));
    if (n == 0 || s->pos + n > s->end || std::memcmp(s->text + s->pos, suffix, size_t(n)) != 0)
      continue;
    s->pos += n;
    s->operandExpected = true;
    return pushEntry(s, PendingBlockCall, 7, index, 0);
  }
  return 0;
}

int openMatrixOrList(ExprState* s, bool list) {
  int status = pushEntry(s, list ? PendingList : PendingMatrix, list ? 5 : 6, 0, 0);
  if (status == 0) status = pushEntry(s, list ? PendingListRow : PendingMatrixRow, 9, 0, 0);
  if (status != 0) return status;
  s->pos++;
  s->operandExpected = true;
  return 0;
}

// The rows of a matrix or list wait on the stack (the bracket's entry
// counts them) and are joined by one vertcat at the closing bracket, so
// that no row is copied for each row after it. Past a run of rows (the
// stack holds a descriptor for each), a matrix's rows so far are joined into the
// first row of the rest (the first row must decide the class of the whole),
// while a list's rows are joined in parts that wait on the stack too (the
// entry's value counts them) and are joined at the end, so that no element
// is copied more than a few times.
int compileRowSeparator(ExprState* s) {
  int status = reduceExpressionStack(s, 8);
  if (status != 0) return status;
  int32_t* e = topEntry(s);
  int32_t kind = topKind(s);
  if (kind != PendingMatrix && kind != PendingList) return CompileErrorUnexpectedSemicolon;
  const int32_t rows = ++e[EntryCount] - e[EntryValue];
  if (rows >= MaxJoinRun) {
    status = emitVerticalJoin(s, rows);
    if (status == 0 && kind == PendingList && ++e[EntryValue] >= MaxJoinRun) {
      status = emitVerticalJoin(s, e[EntryValue]);  // parts of parts
      e[EntryValue] = 1;
    }
    if (status != 0) return status;
    e[EntryCount] = kind == PendingList ? e[EntryValue] : 1;
  }
  status = pushEntry(s, kind == PendingList ? PendingListRow : PendingMatrixRow, 9, 0, 0);
  if (status != 0) return status;
  s->pos++;
  s->operandExpected = true;
  return 0;
}

namespace {

// Pops the matrix or list entry on top, joining its rows (and a list's
// parts).
int closeRows(ExprState* s) {
  const int32_t* e = topEntry(s);
  const int32_t parts = e[EntryValue];
  int32_t rows = e[EntryCount] + 1;
  int status = 0;
  if (parts > 0 && rows - parts > 1) status = emitVerticalJoin(s, rows - parts);
  if (parts > 0) rows = parts + 1;
  if (status == 0 && rows > 1) status = emitVerticalJoin(s, rows);
  if (status != 0) return status;
  popEntry(s);
  s->pos++;
  s->operandExpected = false;
  return 0;
}

}  // namespace

int closeMatrix(ExprState* s) {
  int status = reduceExpressionStack(s, 6);
  if (status != 0) return status;
  if (s->top == 0) return CompileErrorUnexpectedExprEnd;
  if (topKind(s) != PendingMatrix) return CompileErrorUnexpectedRightBracket;
  return closeRows(s);
}

int closeBrace(ExprState* s) {
  int status = reduceExpressionStack(s, 5);
  if (status != 0) return status;
  if (s->top == 0) return CompileErrorUnexpectedExprEnd;
  int32_t kind = topKind(s);
  if (kind == PendingBraceIndex) {
    s->pos++;
    return closeBraceIndex(s);
  }
  if (kind != PendingList) return CompileErrorUnexpectedRightBrace;
  return closeRows(s);
}

int closeEmptyMatrixOrList(ExprState* s, bool list) {
  int32_t* row = topEntry(s);
  int32_t rowKind = list ? PendingListRow : PendingMatrixRow;
  int32_t outerKind = list ? PendingList : PendingMatrix;
  bool empty = row != nullptr && row[EntryKind] == rowKind && row[EntryCount] == 0 &&
               s->top >= 2 * ExpressionEntryWords &&
               s->stack[s->top - 2 * ExpressionEntryWords + EntryKind] == outerKind &&
               s->stack[s->top - 2 * ExpressionEntryWords + EntryCount] == 0;
  if (!empty) return list ? CompileErrorUnexpectedRightBrace : CompileErrorUnexpectedRightBracket;
  int status = list ? emit(s, OpcodeMakeList, 0) : emit(s, OpcodePushEmpty);
  if (status != 0) return status;
  popEntry(s);
  popEntry(s);
  s->pos++;
  s->operandExpected = false;
  return 0;
}
