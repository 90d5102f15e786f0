// Inline binary data "@/base64 text": OpcodePushByteData, the byte count in two
// units (low half first), then the decoded bytes two per unit (first byte
// in the low half), an odd count padded with a zero byte.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile_emit.h"
#include "engine/compiler/expr_internal.h"
#include "engine/compiler/scan.h"
#include "engine/core/status.h"

namespace {

int32_t base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isDataBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Decoder {
  const char* text;
  int32_t end;
  int32_t pos;
  uint16_t* data;  // the first unit after the length units
  uint32_t bytes;
  int32_t padding;  // '=' read

  void skipBlanks() {
    while (pos < end && isDataBlank(text[pos])) pos++;
  }
  void put(uint32_t byte) {
    uint16_t* unit = data + bytes / 2;
    if (bytes % 2 == 0)
      *unit = uint16_t(byte & 0xFF);
    else
      *unit = uint16_t(*unit | (byte & 0xFF) << 8);
    bytes++;
  }
  // The third or fourth character of a group: its value, or -1 after a '='
  // (the data end); 162 in *status for anything else.
  int32_t nextOrPadding(int* status) {
    skipBlanks();
    if (pos >= end) {
      *status = CompileErrorBadBase64Data;
      return -1;
    }
    if (text[pos] == '=') {
      pos++;
      padding++;
      return -1;
    }
    int32_t v = base64Value(text[pos]);
    if (v < 0) *status = CompileErrorBadBase64Data;
    pos++;
    return v;
  }
  // One group of up to four characters; *more when another may follow.
  int readGroup(bool* more) {
    *more = false;
    skipBlanks();
    if (pos >= end) return 0;
    int32_t a = base64Value(text[pos]);
    if (a < 0) return 0;  // left for the expression
    pos++;
    skipBlanks();
    int32_t b = pos < end ? base64Value(text[pos]) : -1;
    if (b < 0) return CompileErrorBadBase64Data;
    pos++;
    put(uint32_t(a << 2 | b >> 4));
    int status = 0;
    int32_t c = nextOrPadding(&status);
    if (status != 0 || c < 0) return status;
    put(uint32_t((b & 15) << 4 | c >> 2));
    int32_t d = nextOrPadding(&status);
    if (status != 0 || d < 0) return status;
    put(uint32_t((c & 3) << 6 | d));
    *more = true;
    return 0;
  }
};

}  // namespace

int compileInlineData(ExprState* s) {
  int32_t p = s->pos + 2;
  skipBlanksAndComments(s->ctx, s->text, s->end, &p, true, false, nullptr);
  if (int64_t(p) + 6 >= s->end || std::memcmp(s->text + p, "base64", 6) != 0)
    return CompileErrorBadInlineDataType;
  int32_t header = codeLen(s);
  if (!hasCodeRoom(s->codeCapacity, header, 3)) return ErrorCodeOverflow;
  Decoder d{s->text, s->end, p + 6, s->code + header + 3, 0, 0};
  for (bool more = true; more;) {
    // Room for the length units and the bytes of one more group.
    if (!hasCodeRoom(s->codeCapacity, header + 3, int32_t((d.bytes + 4) / 2)))
      return ErrorCodeOverflow;
    int status = d.readGroup(&more);
    if (status != 0) return status;
  }
  while ((d.bytes + uint32_t(d.padding)) % 3 != 0) {
    d.skipBlanks();
    if (d.pos >= d.end || d.text[d.pos] != '=') return CompileErrorBadBase64Data;
    d.pos++;
    d.padding++;
  }
  s->code[header] = OpcodePushByteData;
  s->code[header + 1] = uint16_t(d.bytes & 0xFFFF);
  s->code[header + 2] = uint16_t(d.bytes >> 16);
  *s->codeLength = header + 3 + int32_t((d.bytes + 1) / 2);
  s->pos = d.pos;
  s->operandExpected = false;
  return 0;
}
