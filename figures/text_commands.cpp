/*
 * Records the calls of text and math in the target's plot list. readTextCall sorts the arguments
 * into a TextCall, and recordText sizes, reserves and writes from it. A text with font options
 * becomes three records, the font, the text and a font reset, while a formula carries size and
 * colour in its own record. The fill moves after each record, so the next one starts where it
 * points. The arguments stay on the stack until the text is copied and the formula tested.
 */
#include "figures/text_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/names.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "figures/font_options.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// What one call of text or math records.
struct TextCall {
  bool math = false;
  bool debug = false;
  bool hasFont = false;
  int dims = 0;  // 0 no position, 2 or 3
  double point[3] = {0, 0, 0};
  int32_t alignment = 0;
  const uint8_t* text = nullptr;
  int bytes = 0;
  FontChoice font;
};

// The alignment text at a position: up to two letters, each adding its bit.
int readAlignment(EngineContext* ctx, int position, int32_t* alignment) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (getCharArrayUnits(ctx, position, &units, &count) != 0 || count > 2)
    return ErrorWrongTypeInternal;
  for (int i = 0; i < count; i++) {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, 2);
    // Setting bit 0x20 folds upper case to lower: 'L' is 0x4C and becomes 0x6C. 'lt' gives 1 + 4 =
    // 5, and 'c' is accepted but adds nothing.
    switch (u | 0x20) {
      case 'l':
        *alignment |= 1;
        break;
      case 'r':
        *alignment |= 2;
        break;
      case 't':
        *alignment |= 4;
        break;
      case 'b':
        *alignment |= 8;
        break;
      case 'c':
        break;
      default:
        return ErrorWrongTypeInternal;
    }
  }
  return 0;
}

int takeDebugFlag(EngineContext* ctx, int* n, bool* debug) {
  NameKey key = lookupNameKey(ctx, "debug", 5);
  if (key == 0 || findNamedArg(ctx, *n, key) < 0) return 0;
  int st = takeNamedLogicalArg(ctx, *n, key, debug);
  // The name and its value no longer count as arguments.
  if (st == 0) *n -= 2;
  return st;
}

// Reads the arguments; *values is the number of values to drop afterwards.
int readTextCall(EngineContext* ctx, int nargin, TextCall* call, int* values) {
  int n = nargin;
  int st = call->math ? takeDebugFlag(ctx, &n, &call->debug) : 0;
  if (st == 0 && n > 1) st = gatherFontOptions(ctx, &n, &call->hasFont);
  if (st != 0) return st;
  // The known names have been taken by now, so a name still here is an unknown one.
  if (hasNamedArgs(ctx, n)) return reportUnknownNamedArgument(ctx, n);
  if (n > 5) return ErrorTooManyArgin;
  // The text: the first of at most two arguments, else the third, else the
  // fourth after a 3-D position.
  int textArg = 0;
  // Argument 2 lies at position n - 3 and argument 3 at n - 4. Their index is also the number of
  // coordinates before the text, which becomes dims.
  if (n > 2) {
    textArg = isCharValue(ctx, n - 3) ? 2 : n >= 4 && isCharValue(ctx, n - 4) ? 3 : -1;
  } else if (!isCharValue(ctx, n - 1)) {
    textArg = -1;
  }
  if (textArg < 0) return ErrorWrongTypeInternal;
  uint8_t* bytes = nullptr;
  st = getHostCharsetString(ctx, n - 1 - textArg, false, &bytes, &call->bytes);
  if (st != 0) return st;
  call->text = bytes;
  int above = 0;
  if (call->hasFont) {
    // Above the struct: the face name of text.
    st = readFontStruct(ctx, !call->math, &call->font);
    if (st != 0) return st;
    // From here n counts the arguments without the font struct, and above the values lying over
    // them. For text(1, 2, 'a') with a font, n is 3 and above is 2, so x is at 2 + 3 - 1 = 4 and 5
    // values are dropped at the end.
    above = call->math ? 1 : 2;
    n--;
  }
  *values = n + above;
  call->dims = textArg == 0 ? 0 : textArg;
  // After a position one alignment may follow the text: up to 4 arguments in 2-D, 5 in 3-D. A text
  // alone takes none.
  int most = textArg == 0 ? 1 : textArg + 2;
  if (n == 2 || n > most) return ErrorTooManyArgin;
  if (n == most && textArg > 0) {
    st = readAlignment(ctx, above, &call->alignment);
    if (st != 0) return st;
  }
  for (int k = 0; k < call->dims; k++) {
    st = getRealScalar(ctx, above + n - 1 - k, &call->point[k]);
    if (st != 0) return st;
  }
  return 0;
}

int32_t textKind(const TextCall& c) {
  if (c.dims == 0) return DisplayItemKindText;
  if (c.dims == 2) return c.math ? DisplayItemKindMathAt : DisplayItemKindTextAt;
  return c.math ? DisplayItemKindMathAt3 : DisplayItemKindTextAt3;
}

// The font record: size, style bits, colour, then the face name with its
// NUL in floor(length / 8) + 1 cells.
int32_t fontRecordLength(const TextCall& c) { return 3 + c.font.nameBytes / 8 + 1; }

void writeFontRecord(PlotTarget* t, const TextCall& c) {
  int32_t at = *t->fill;
  int32_t length = fontRecordLength(c);
  writeDisplayRecordHeader(t->list, at, DisplayItemKindFontSet, -1, -1, length);
  double* p = t->list + at + DisplayCellPayload;
  p[0] = c.font.size;
  p[1] = c.font.style;
  writeDisplayCellInt32(p + 2, int32_t(c.font.colour));
  // Clearing first supplies the NUL and the padding. A name of 8 bytes takes 8 / 8 + 1 = 2 cells,
  // so there is always room for the NUL.
  std::memset(p + 3, 0, size_t(length - 3) * 8);
  std::memcpy(p + 3, c.font.name, size_t(c.font.nameBytes));
  *t->fill = at + DisplayHeaderCells + length;
}

int recordText(EngineContext* ctx, int nargin, PlotTarget* target, bool math) {
  TextCall call;
  call.math = math;
  int values = 0;
  int st = readTextCall(ctx, nargin, &call, &values);
  if (st != 0) return st;
  bool fontRecords = call.hasFont && !math;
  // Cells ahead of the byte count: x, y, z and alignment for a position, then size, colour and
  // debug flag for a formula.
  int32_t before = (call.dims > 0 ? 4 : 0) + (math ? 3 : 0);
  int32_t length = before + 1 + textCells(call.bytes);
  int64_t cells = DisplayHeaderCells + int64_t(length);
  // The two extra headers belong to the font record and the reset, which has no payload. Reserving
  // for all three at once keeps a font from being set without its reset.
  if (fontRecords) cells += 2 * DisplayHeaderCells + fontRecordLength(call);
  st = reservePlotRecords(target, cells);
  if (st != 0) return st;
  if (fontRecords) writeFontRecord(target, call);
  // Read only now, since writeFontRecord has moved the fill.
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, textKind(call), -1, -1, length);
  double* p = target->list + at + DisplayCellPayload;
  if (call.dims > 0) {
    // In 2-D the third coordinate is still its initial 0.
    p[0] = call.point[0], p[1] = call.point[1], p[2] = call.point[2], p[3] = call.alignment;
    p += 4;
  }
  if (math) {
    p[0] = call.font.size;
    p[1] = 0;
    writeDisplayCellInt32(p + 1, int32_t(call.font.colour));
    p[2] = call.debug ? 1 : 0;
    p += 3;
  }
  p[0] = call.bytes;
  writeDisplayText(p + 1, reinterpret_cast<const char*>(call.text), call.bytes);
  *target->fill = at + DisplayHeaderCells + length;
  if (fontRecords) {
    writeDisplayRecordHeader(target->list, *target->fill, DisplayItemKindFontReset, -1, -1, 0);
    *target->fill += DisplayHeaderCells;
  }
  if (call.dims > 0) {
    // Only the anchor point widens the limits, not the extent of the text.
    extendSubplotLimits(target->subplot, &call.point[0], &call.point[1],
                        call.dims == 3 ? &call.point[2] : nullptr, 1);
    if (call.dims == 3) setSubplot3d(target->subplot, true);
  }
  // A formula that cannot be laid out is recorded (the figure shows why) and
  // said on the error stream as the call is made. The renderer lends it the
  // list's free part (less the header of that free block).
  int64_t room = (int64_t(target->capacity) - *target->fill - 2) * 8;
  // The room is in bytes and measured after this record: 100 free cells give (100 - 2) * 8 = 784.
  const char* failure =
      math ? formulaFailure(reinterpret_cast<const char*>(call.text), call.bytes, room) : nullptr;
  popValues(ctx, values);
  if (failure) {
    char warning[160];
    int n = std::snprintf(warning, sizeof warning, "Warning: formula not drawn: %s\n", failure);
    // snprintf answers the full length even when it cuts the text, so the count is held to the 159
    // characters the buffer can contain.
    writeStreamText(ctx, 2, warning, std::min(n, int(sizeof warning) - 1));
  }
  return 0;
}

}  // namespace

int textWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return recordText(ctx, nargin, target, false);
}

int mathWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return recordText(ctx, nargin, target, true);
}
