/*
 * Converts between stack values and the text that applications exchange. Reading looks for a type
 * line: without one the whole text becomes a string, with one the rest is evaluated as an
 * expression in safe mode. Writing appends the data at *length as source text, a plain string or
 * tab-separated rows, while the type output is inserted in front of whatever the buffer already
 * holds, so the two outputs may come in either order. Both share the caller's buffer and its used
 * length, and a lack of room gives KernelErrorExhaustedResources.
 */
#include "kernel/exchange_data.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/charset.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/dump.h"
#include "engine/text/dump_writer.h"
#include "engine/text/numformat.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/interp.h"
#include "kernel/base/kernel_status.h"
#include "kernel/name_table.h"
#include "kernel/safe_evaluation.h"

namespace {

constexpr char TypePrefix[] = "%OV xdata \"";
// Counts the characters up to and including the opening quote, without the terminating null; it
// must change together with the prefix.
constexpr int32_t TypePrefixBytes = 11;
constexpr char LinkTemplate[] = "%OV link ## **";
// writeTypeHeader replaces the ## at offsets 9 and 10 and the ** at 12 and 13, so the layout and
// this length belong together.
constexpr int32_t LinkTemplateBytes = 14;
constexpr int SourceDigits = 15;
// Room a formatted number may take.
constexpr int32_t NumberRoom = DumpNumberRoom;

int32_t lineEndBytes(const KernelContext* k) { return k->lineEndMode == LineEndCrLf ? 2 : 1; }

// Writes one or two bytes without checking for room, which is up to the caller, and returns their
// number. Modes other than CR and CR LF give LF.
int32_t putLineEnd(const KernelContext* k, char* at) {
  if (k->lineEndMode == LineEndCr) {
    at[0] = '\r';
  } else if (k->lineEndMode == LineEndCrLf) {
    at[0] = '\r';
    at[1] = '\n';
  } else {
    at[0] = '\n';
  }
  return lineEndBytes(k);
}

// An engine overflow while dumping into the exchange buffer means the
// buffer is short.
int bufferStatus(int status) {
  return status >= 1 && status <= 6 ? KernelErrorExhaustedResources : status;
}

// The value as source text of an expression, written as 16-bit text into
// the upper part of the free room and converted down to the bytes at *length.
int writeSource(KernelContext* k, int32_t position, char* buffer, int32_t capacity,
                int32_t* length) {
  EngineContext* engine = getKernelEngine(k);
  // With capacity 1000 and 100 bytes used, the room is 900, the wide text starts at 550 and may
  // take 225 units, and the converted bytes may fill 100 to 549. An odd start is moved up by one
  // to keep the 16-bit units at an even offset.
  int32_t room = capacity - *length;
  int32_t wideStart = *length + room / 2;
  wideStart += wideStart & 1;
  int32_t units = (capacity - wideStart) / 2;
  if (units < 2) return KernelErrorExhaustedResources;
  // The dump works on a copy, which it takes off the stack unless it overflows; the output itself
  // stays at its position.
  int st = copyValuesToTop(engine, position, 1);
  if (st != 0) return st;
  auto* wide = reinterpret_cast<uint16_t*>(buffer + wideStart);
  int written = 0;
  st = dumpValueAsSource(engine, bufferDumpTarget(wide, units, &written), nullptr, 0, true,
                         SourceDigits);
  if (st != 0) {
    if (isOverflowStatus(st)) popValues(engine, 1);  // an overflow leaves the copy
    return bufferStatus(st);
  }
  int bytes = 0;
  auto* out = reinterpret_cast<uint8_t*>(buffer + *length);
  // The output limit is the start of the wide text, so the converted bytes can't run into units
  // still to be read.
  if (!encodeWideTextToBytes(engine, k->lineEndMode, wide, written, out, wideStart - *length,
                             &bytes))
    return KernelErrorExhaustedResources;
  *length += bytes;
  // The final line end is optional: when fewer than two bytes are left it is dropped without an
  // error.
  if (capacity - *length >= 2) *length += putLineEnd(k, buffer + *length);
  return 0;
}

int writeString(KernelContext* k, int32_t position, char* buffer, int32_t capacity,
                int32_t* length) {
  EngineContext* engine = getKernelEngine(k);
  // The conversion is done on a copy, so the value at position keeps its form. The copy is popped
  // only after its bytes have been copied out.
  int st = copyValuesToTop(engine, position, 1);
  if (st != 0) return st;
  uint8_t* bytes = nullptr;
  int n = 0;
  st = getHostCharsetString(engine, 0, false, &bytes, &n);
  // The string must fit whole; nothing is cut off, and no line end or terminator is added.
  if (st == 0 && n > capacity - *length) st = KernelErrorExhaustedResources;
  if (st == 0) {
    std::memcpy(buffer + *length, bytes, size_t(n));
    *length += n;
  }
  popValues(engine, 1);
  return st;
}

int writeRows(KernelContext* k, int32_t position, char* buffer, int32_t capacity, int32_t* length) {
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  int st = getDoubleMatrix(getKernelEngine(k), position, &rows, &columns, &re, &im);
  if (st != 0) return st;
  if (im != nullptr) return ErrorWrongType;
  // Elements lie row by row: in a 2 x 3 matrix, row 1, column 2 is element 5. An empty matrix
  // without rows writes nothing and succeeds.
  for (int i = 0; i < rows; i++) {
    for (int j = 0; j < columns; j++) {
      // Room is checked before each number, so a matrix that is too large stops here with the
      // earlier elements already in the buffer and counted in *length.
      if (capacity - *length < NumberRoom) return KernelErrorExhaustedResources;
      if (j > 0) buffer[(*length)++] = '\t';
      // The shortest text that reads back as the value; a NaN as the word
      // (a row holds numbers only, not the typecast of a NaN's payload).
      const double value = re[int64_t(i) * columns + j];
      if (std::isnan(value)) {
        int at = *length;
        // Unlike formatDumpNumber, which returns a byte count, this call advances a position
        // counted from the start of the buffer, hence the copy in and out of *length.
        formatDoubleText(buffer, &at, value, {.precision = SourceDigits, .style = 'g'}, capacity);
        *length = at;
      } else {
        *length += formatDumpNumber(buffer + *length, value, SourceDigits, false);
      }
    }
    // Two bytes are asked for whatever the line end mode, enough for CR LF.
    if (capacity - *length < 2) return KernelErrorExhaustedResources;
    *length += putLineEnd(k, buffer + *length);
  }
  return 0;
}

// The type line (and the link line) in front of the text written so far.
int writeTypeHeader(KernelContext* k, int32_t instance, int32_t position, int32_t linkId,
                    char* buffer, int32_t capacity, int32_t* length) {
  EngineContext* engine = getKernelEngine(k);
  int st = copyValuesToTop(engine, position, 1);
  if (st != 0) return st;
  uint8_t* type = nullptr;
  int n = 0;
  st = getHostCharsetString(engine, 0, false, &type, &n);
  // Prefix, type, closing quote and line end: a 4-byte type with LF takes 11 + 4 + 1 + 1 = 17
  // bytes, and a link line adds 14 + 1 to make 32.
  int32_t header = TypePrefixBytes + n + 1 + lineEndBytes(k);
  if (linkId >= 0) header += LinkTemplateBytes + lineEndBytes(k);
  if (st == 0 && int64_t(*length) + header > capacity) st = KernelErrorExhaustedResources;
  if (st == 0) {
    // The text already written moves up by the header's size; the ranges may overlap, which memcpy
    // would not allow.
    std::memmove(buffer + header, buffer, size_t(*length));
    char* at = buffer;
    std::memcpy(at, TypePrefix, TypePrefixBytes);
    at += TypePrefixBytes;
    // A double quote inside the type would end it early in findExchangeType, so it becomes an
    // apostrophe. The replacement is one byte for one, which keeps the computed header size right.
    for (int i = 0; i < n; i++) *at++ = type[i] == '"' ? '\'' : char(type[i]);
    *at++ = '"';
    at += putLineEnd(k, at);
    if (linkId >= 0) {
      // Instance 12 with link 3 gives "%OV link 12 03"; a negative linkId leaves the line out.
      std::memcpy(at, LinkTemplate, LinkTemplateBytes);
      // Two characters each: tens and units added to '0'.
      at[9] = char('0' + instance / 10);
      at[10] = char('0' + instance % 10);
      at[12] = char('0' + linkId / 10);
      at[13] = char('0' + linkId % 10);
      at += LinkTemplateBytes;
      putLineEnd(k, at);
    }
    *length += header;
  }
  popValues(engine, 1);
  return st;
}

}  // namespace

const char* findExchangeType(const char* text, int32_t length, int32_t* typeLength) {
  *typeLength = 0;
  if (text == nullptr || length < TypePrefixBytes ||
      std::memcmp(text, TypePrefix, TypePrefixBytes) != 0)
    return nullptr;
  // The result points into the given text and has no terminator of its own, so the length is
  // needed. A line end or the end of the text also ends the type when the closing quote is
  // missing.
  int32_t end = TypePrefixBytes;
  while (end < length && text[end] != '"' && text[end] != '\r' && text[end] != '\n') end++;
  *typeLength = end - TypePrefixBytes;
  return text + TypePrefixBytes;
}

int readExchangeData(KernelContext* k, int32_t which, const char* text, int32_t length) {
  EngineContext* engine = getKernelEngine(k);
  // Without text both variables are the empty string, even the type, which is "text" only for a
  // text that lacks a type line.
  if (text == nullptr || length <= 0) return pushByteString(engine, 0, "");
  int32_t typeLength = 0;
  const char* type = findExchangeType(text, length, &typeLength);
  if (which == SpecialXdataType) {
    if (type == nullptr) return pushByteString(engine, 4, "text");
    return pushHostCharsetString(engine, typeLength, type);
  }
  if (type == nullptr) return pushHostCharsetString(engine, length, text);
  // Starts at the closing quote, skips the rest of the type line, then all line ends in a row.
  // With type abc and LF the quote is at 14 and the data starts at 16. A link line is left in, as
  // it is a comment to the evaluator.
  int32_t at = int32_t(type - text) + typeLength;
  while (at < length && text[at] != '\r' && text[at] != '\n') at++;
  while (at < length && (text[at] == '\r' || text[at] == '\n')) at++;
  return evaluateSafeText(k, text + at, length - at, 1, ErrorTooManyArgin);
}

int writeExchangeOutput(KernelContext* k, int32_t instance, int32_t id, int32_t position,
                        bool asSource, int32_t linkId, char* buffer, int32_t capacity,
                        int32_t* length) {
  // A handler run without an output buffer is no error: the value is ignored.
  if (buffer == nullptr || length == nullptr) return 0;
  if (id == SpecialXdataType)
    return writeTypeHeader(k, instance, position, linkId, buffer, capacity, length);
  // Tested before the char case, so that a string under a type line is written as a source
  // expression, which is what readExchangeData evaluates.
  if (asSource) return writeSource(k, position, buffer, capacity, length);
  if (isCharValue(getKernelEngine(k), position))
    return writeString(k, position, buffer, capacity, length);
  return writeRows(k, position, buffer, capacity, length);
}
