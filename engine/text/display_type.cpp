// Type texts: the one-line description of an array, cell or struct array
// ("2x3 int8 array", "1x3 struct array (2 fields)") used by headers and
// summaries.
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/display.h"
#include "engine/text/numformat.h"

// Describes an array by its size and class, and checks the block header that the size comes from.
// readArrayBlockShape validates a raw block and yields its extents; describeArrayType turns
// extents and class words into the final line, also for cells and structs whose extents come from
// elsewhere. The block kind outranks the element code for char and logical arrays, both in the
// class words and in the element size. The non-empty class words end in a space, so that "array"
// or "number" can follow directly.
const char* arrayClassWords(int32_t elementCode, int32_t blockKind) {
  if (blockKind == BlockKindCharArray) return "char ";
  if (blockKind == BlockKindLogicalArray) return "logical ";
  switch (elementCode) {
    case ElementCodeDouble:
      return "";
    case ElementCodeComplexDouble:
      return "complex ";
    case ElementCodeSingle:
      return "single ";
    case ElementCodeComplexSingle:
      return "complex single ";
    case ElementCodeInt8:
      return "int8 ";
    case ElementCodeInt16:
      return "int16 ";
    case ElementCodeInt32:
      return "int32 ";
    case ElementCodeInt64:
      return "int64 ";
    case ElementCodeUint8:
      return "uint8 ";
    case ElementCodeUint16:
      return "uint16 ";
    case ElementCodeUint32:
      return "uint32 ";
    case ElementCodeUint64:
      return "uint64 ";
    default:
      return "??? ";
  }
}

// Bytes per element of an array block by its element code and kind.
static int elementBytes(int32_t code, int32_t kind) {
  if (kind == BlockKindCharArray) return 2;
  if (kind == BlockKindLogicalArray) return 1;
  switch (code) {
    case ElementCodeDouble:
      return 8;
    case ElementCodeComplexDouble:
      return 16;
    case ElementCodeSingle:
      return 4;
    case ElementCodeComplexSingle:
      return 8;
    default: {
      int size = integerCodeSize(code);
      // An unknown code gives 0, which makes readArrayBlockShape reject the block.
      return size == 1 || size == 2 || size == 4 || size == 8 ? size : 0;
    }
  }
}

// Word 0 of the block is the element code, word 1 the rank, and the extents start at word 2. d and
// count are set only on success, but dims may already be partly filled when this returns false; it
// needs room for MaxArrayDims entries.
bool readArrayBlockShape(const int32_t* descriptor, const void* block, int* d, int32_t* dims,
                         int64_t* count) {
  int64_t bytes = int64_t(descriptor[1]) * 8;
  // Words 0 and 1 must lie inside the block before they are read.
  if (bytes < 8) return false;
  int rank = blockWord(block, 1);
  // The rank is bounded before the loop, which keeps the writes to dims and the reads of the
  // extents in range.
  if (rank < 2 || rank > MaxArrayDims || 8 * int64_t(arrayHeaderCells(rank)) > bytes) return false;
  int size = elementBytes(blockWord(block, 0), descriptor[2]);
  if (size == 0) return false;
  int64_t n = 1;
  for (int i = 0; i < rank; i++) {
    dims[i] = blockWord(block, 2 + i);
    if (dims[i] < 0) return false;
    n *= dims[i];
    // An element takes at least one byte, so a running count above the block's byte size can never
    // fit.
    if (n > bytes) return false;
  }
  // Header and elements must fit together: a 2x3 char array needs 6 * 2 = 12 bytes after its
  // header.
  if (8 * int64_t(arrayHeaderCells(rank)) + n * size > bytes) return false;
  *d = rank;
  *count = n;
  return true;
}

// Holds for any rank, so a 1x1x1 array counts as a scalar too.
static bool isOneByOne(int d, const int32_t* dims) {
  for (int i = 0; i < d; i++)
    if (dims[i] != 1) return false;
  return true;
}

void describeArrayType(char* buffer, int* position, int capacity, int d, const int32_t* dims,
                       const char* classWords, bool isLogical, int fieldCount) {
  // With fewer than 20 bytes left nothing is written at all.
  if (capacity - *position < 20) return;
  // A cell or struct array always names its size: "cell number" would say
  // nothing about what it holds.
  bool container = fieldCount >= 0 || matchByteStrings(classWords, -1, "cell ", -1, 0);
  bool scalar = isOneByOne(d, dims) && !container;
  // Scalars drop their size: a 1x1 int8 array gives "int8 number" and a 1x1 logical "logical
  // value", but a 1x1 cell stays "1x1 cell array".
  if (!scalar) {
    for (int i = 0; i < d; i++) {
      // When room runs short the remaining extents are replaced by "x...", and the class words
      // still follow.
      if (capacity - *position < 10) {
        appendCString(buffer, position, "x...", capacity);
        break;
      }
      if (i > 0) appendBytes(buffer, position, "x", 1, capacity);
      formatInt32Decimal(buffer, position, dims[i], false, 0, false, false, false, 1, capacity);
    }
    appendBytes(buffer, position, " ", 1, capacity);
  }
  appendCString(buffer, position, classWords, capacity);
  appendCString(buffer, position, scalar ? (isLogical ? "value" : "number") : "array", capacity);
  // Only a negative count means no suffix; a struct array without fields still says "(0 fields)".
  if (fieldCount < 0) return;
  appendCString(buffer, position, " (", capacity);
  formatInt32Decimal(buffer, position, fieldCount, false, 0, false, false, false, 1, capacity);
  appendCString(buffer, position, fieldCount == 1 ? " field)" : " fields)", capacity);
}
