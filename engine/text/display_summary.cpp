// One-line summaries of values inside containers: a nested container by its
// kind or type text, a function value by its name, a small scalar or short
// char row by its value, any other array by its type text.
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/value_stack.h"
#include "engine/text/display.h"
#include "engine/text/display_internal.h"

namespace {

// Writes one value as a short text into the display buffer, without printing what a nested
// container holds. putValueSummary branches on the descriptor's flags and then on desc[2], and
// hands descriptor and data to the helper for that form. Values described by their size end in
// putTypeText, which formats straight into the buffer, while the others use the buffered put
// functions. Nothing is returned: a failed write is recorded in out, and data whose shape cannot
// be read gets a fixed word such as "bin" or "cell".
constexpr int SummaryCharLimit = 20;

// Kinds outside the built-in range are objects, and the kind itself is then the name key of the
// class.
bool isObjectKind(int32_t kind) { return kind < 0 || kind > ContainerKindValueSequence; }

void putClassName(DisplayOutput* out, int32_t key) {
  const char* name = nullptr;
  int length = 0;
  // If the key has no name nothing is written, and an object's summary is just " object".
  if (getNameByKey(out->ctx, key, &name, &length) == 0 && name) putDisplayText(out, name, length);
}

void putContainerSummary(DisplayOutput* out, const int32_t* desc, const uint64_t* data) {
  int32_t kind = desc[2];
  if (isObjectKind(kind)) {
    putClassName(out, kind);
    putDisplayText(out, " object", -1);
    return;
  }
  if (kind == ContainerKindStruct) {
    putDisplayText(out, "struct", -1);
    return;
  }
  if (kind == ContainerKindList || kind == ContainerKindValueSequence) {
    putDisplayText(out, desc[1] > 0 ? "list" : "{}", -1);
    return;
  }
  int d = 0, count = 0, fields = -1;
  // Starts zeroed and with one slot more than MaxArrayDims.
  int32_t dims[MaxArrayDims + 1] = {};
  if (measureContainerData(out->ctx, desc, data, '?', &d, dims, &count, &fields, nullptr) != 0) {
    putDisplayText(out, kind == ContainerKindCell ? "cell" : "struct array", -1);
    return;
  }
  bool isCell = kind == ContainerKindCell;
  // The words "cell " must stay exactly so, because describeArrayType compares against them to
  // keep the size of a 1x1 cell. A field count of -1 leaves out the field suffix.
  putTypeText(out, d, dims, isCell ? "cell " : "struct ", false, isCell ? -1 : fields);
}

// The block holds a 16-bit name length at byte 0 and the name from byte 4.
void putFunctionReferenceName(DisplayOutput* out, const void* block, int bytes) {
  int16_t n = 0;
  if (bytes >= 4) std::memcpy(&n, block, 2);
  // A length that does not fit the block becomes 0, which leaves a bare "@". A negative one must
  // not get through: putDisplayText would take it as a request to measure up to the NUL.
  if (n < 0 || n > bytes - 4) n = 0;
  putDisplayChar(out, '@');
  putDisplayText(out, static_cast<const char*>(block) + 4, n);
}

void putQuotedCharRow(DisplayOutput* out, const uint16_t* units, int count) {
  putDisplayChar(out, '\'');
  for (int i = 0; i < count; i++) {
    // Control characters such as a line feed would break the one-line summary, so each shows as a
    // question mark.
    if (units[i] < 32)
      putDisplayChar(out, '?');
    else
      putDisplayCharUnit(out, units[i]);
  }
  putDisplayChar(out, '\'');
}

void putArraySummary(DisplayOutput* out, const int32_t* desc, const uint64_t* data) {
  int32_t blockKind = desc[2];
  const void* block = data;
  int32_t code = blockWord(block, 0);
  int d = 0;
  int32_t dims[MaxArrayDims];
  int64_t count = 0;
  // The shape is checked against the block size before any element is read; the branches below
  // rely on count and dims from here.
  if (!readArrayBlockShape(desc, block, &d, dims, &count)) {
    putDisplayText(out, "bin", 3);
    return;
  }
  const uint8_t* elements = blockElements(block);
  // Any empty two-dimensional char array shows as '', whatever its extents. A row of 20 characters
  // is still quoted, while one of 21 falls through to "1x21 char array".
  if (blockKind == BlockKindCharArray && d == 2 &&
      (count == 0 || (dims[0] == 1 && dims[1] <= SummaryCharLimit))) {
    putQuotedCharRow(out, reinterpret_cast<const uint16_t*>(elements), int(count));
    return;
  }
  if (count == 1 && blockKind == BlockKindLogicalArray) {
    putDisplayText(out, elements[0] ? "true" : "false", -1);
    return;
  }
  if (count == 1 && blockKind == BlockKindNumericArray) {
    if (code == ElementCodeSingle || code == ElementCodeComplexSingle) {
      float re, im = 0;
      std::memcpy(&re, elements, 4);
      // The imaginary part follows directly after the 4-byte real part.
      if (code == ElementCodeComplexSingle) std::memcpy(&im, elements + 4, 4);
      putSingleScalarSummary(out, re, im, code == ElementCodeComplexSingle);
      return;
    }
    int size = integerCodeSize(code);
    // Codes 64 to 67 are kept off the integer path whatever size integerCodeSize reports; those
    // not handled above end as "scalar number".
    if (code < 64 || code > 67) {
      if (size == 1 || size == 2 || size == 4 || size == 8) {
        putIntegerScalarSummary(out, elements, size, (code & 128) != 0);
        return;
      }
    }
    putDisplayText(out, "scalar number", -1);
    return;
  }
  putTypeText(out, d, dims, arrayClassWords(code, blockKind), blockKind == BlockKindLogicalArray,
              -1);
}

void putPlainMatrixSummary(DisplayOutput* out, const int32_t* desc, const uint64_t* data) {
  bool isComplex = (desc[0] & ValueFlagComplex) != 0;
  int32_t columns = desc[2];
  // A complex element takes two cells: 12 cells in 3 columns give 12 / (2 * 3) = 2 rows, shown as
  // "complex 2x3". Testing columns first avoids a division by zero.
  int32_t rows = columns > 0 ? desc[1] / (isComplex ? 2 * columns : columns) : 0;
  int64_t count = int64_t(rows) * columns;
  if (count <= 0) {
    putDisplayText(out, "[]", 2);
    return;
  }
  if (count == 1) {
    double re = loadDouble(data), im = isComplex ? loadDouble(data + 1) : 0;
    putDoubleScalarSummary(out, re, im, isComplex);
    return;
  }
  putDisplayText(out, isComplex ? "complex " : "real ", -1);
  putDisplayInteger(out, rows);
  putDisplayChar(out, 'x');
  putDisplayInteger(out, columns);
}

}  // namespace

// Formats in place, bypassing putDisplayText and its flushing, so room has to be reserved first.
// An extent needs at most 10 digits and an "x", which 12 bytes per dimension cover; for two
// dimensions 56 bytes are asked for.
void putTypeText(DisplayOutput* out, int d, const int32_t* dims, const char* classWords,
                 bool isLogical, int fieldCount) {
  reserveDisplayRoom(out, 32 + 12 * d);
  describeArrayType(out->buffer, &out->position, out->capacity - DisplayFlushMargin, d, dims,
                    classWords, isLogical, fieldCount);
}

void putValueSummary(DisplayOutput* out, const int32_t* desc, const uint64_t* data) {
  int32_t flags = desc[0];
  // The flags must be sorted out before desc[2] is read, since it is a container kind here, a
  // block kind for typed blocks and the column count for plain matrices.
  if (flags & ValueFlagContainer) {
    putContainerSummary(out, desc, data);
    return;
  }
  if (flags & ValueFlagTypedBlock) {
    int32_t kind = desc[2];
    if (kind == BlockKindInlineFunction) {
      putDisplayText(out, "inline", -1);
    } else if (kind == BlockKindFunctionReference) {
      putFunctionReferenceName(out, data, desc[1] * 8);
    } else if (kind >= BlockKindNumericArray && kind <= BlockKindLogicalArray) {
      putArraySummary(out, desc, data);
    } else {
      // Remaining block kinds are looked up as extension types, with "bin" when there is no name.
      const char* name = getExtensionTypeName(out->ctx, kind);
      putDisplayText(out, name ? name : "bin", -1);
    }
    return;
  }
  // A value with none of these forms writes nothing.
  if (isPlainFlags(flags)) putPlainMatrixSummary(out, desc, data);
}
