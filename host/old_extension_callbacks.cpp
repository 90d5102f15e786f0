// The callbacks keep three counts in the table: inputs, outputs pushed so
// far (inputs lie below them) and the open string. Every output push checks
// the temporary area, which lives in the free data stack above the outputs.
#include "host/old_extension_callbacks.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/interrupts.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/streams.h"
#include "host/old_extension_values.h"

namespace {

using Table = OldExtensionCallbackTable;
using Desc = OldExtensionValueDescriptor;

// An extension function answers with one of these or with something else: 0 means it failed and
// the table's status says why, 2 asks for one line of input and a second call, and other answers
// count as success.
constexpr int OldExtensionAnswerFailed = 0;
constexpr int OldExtensionAnswerNeedsLine = 2;

// Records the code and gives the callbacks' failure answer in one step. A failure the extension
// ignores has no effect on the call's result unless it finally answers 0, because the status is
// read in failedAnswer alone.
int fail(Table* t, int code) {
  t->status = code;
  return 0;
}

// Stack position of argument k (from 1), or -1 outside 1..input count.
int argumentPosition(const Table* t, int k) {
  if (k < 1 || k > t->inputCount) return -1;
  // Position 0 is the top of the stack and outputs cover the inputs, so an argument's position
  // grows with each push and has to be worked out anew in each callback. With 3 inputs and 2
  // outputs pushed, argument 1 is at 3 + 2 - 1 = 4 and argument 3 at 2, just below the outputs.
  return t->inputCount + t->outputsPushed - k;
}

// After a push as the next output: the new value's data must end within
// the temporary area (3 otherwise, and the value goes again).
int claimOutput(Table* t, int status) {
  // A push that reports an error is expected to have left nothing on the stack, so nothing is
  // popped for it.
  if (status != 0) return fail(t, status);
  if (!fitsOldExtensionTemporaryArea(t, 0)) {
    popValues(t->context, 1);
    return fail(t, ErrorDataOverflow);
  }
  // The area is moved and the output counted only once the value is sure to stay; a refused push
  // leaves outputsPushed as it was, and the argument positions with it.
  advanceOldExtensionTemporaryArea(t);
  t->outputsPushed++;
  return 1;
}

// Pushes are refused while an output string is open: it must stay on top.
bool isStringOpen(const Table* t) { return t->openStringLength >= 0; }

// ---- reading arguments ----

int extGetArgDoubleMatrix(Table* t, int n, int* rows, int* columns, double** re, double** im) {
  int p = argumentPosition(t, n);
  if (p < 0) return fail(t, ErrorTooFewArgin);
  int status = getDoubleMatrix(t->context, p, rows, columns, re, im);
  return status != 0 ? fail(t, status) : 1;
}

int extGetArgString(Table* t, int n, char** text, int* length) {
  int p = argumentPosition(t, n);
  if (p < 0) return fail(t, ErrorTooFewArgin);
  int status = getByteStringInPlace(t->context, p, text, length);
  return status != 0 ? fail(t, status) : 1;
}

int extGetArgArray(Table* t, int n, int* ndims, int32_t* dims, int* elementSize, int* klass,
                   void** data) {
  int p = argumentPosition(t, n);
  if (p < 0) return fail(t, ErrorTooFewArgin);
  EngineContext* ctx = t->context;
  OldExtensionArrayView v;
  // The view is filled locally and copied out after success, so the caller's variables stay
  // untouched when the value is not an array.
  int status = viewOldExtensionArray(ctx, descriptorAt(ctx, p), dataAt(ctx, p), &v);
  if (status != 0) return fail(t, status);
  copyOldExtensionArrayView(v, ndims, dims, elementSize, klass, data);
  return 1;
}

int extGetArgScalar(Table* t, int n, double* re, double* im) {
  int p = argumentPosition(t, n);
  if (p < 0) return fail(t, ErrorTooFewArgin);
  EngineContext* ctx = t->context;
  int status = readOldExtensionScalar(ctx, descriptorAt(ctx, p), dataAt(ctx, p), re, im);
  return status != 0 ? fail(t, status) : 1;
}

int extGetArgObject(Table* t, int n, int* bytes, void** data) {
  int p = argumentPosition(t, n);
  if (p < 0) return fail(t, ErrorTooFewArgin);
  int size = 0;
  void* block = nullptr;
  int status = getExtensionObject(t->context, p, &size, &block);
  // An object block starts with the 4-byte size that extNewObject wrote; a shorter block cannot
  // hold one.
  if (status == 0 && size < 4) status = ErrorWrongTypeInternal;
  if (status != 0) return fail(t, status);
  int32_t stored;
  std::memcpy(&stored, block, 4);
  // The caller sees the size stored at creation and the bytes behind it: an object made with 10
  // bytes has a block of 14, answers 10, and its data begins at byte 4.
  if (bytes != nullptr) *bytes = stored;
  if (data != nullptr) *data = static_cast<uint8_t*>(block) + 4;
  return 1;
}

// ---- nested reading ----

int extGetArgDescriptor(Table* t, int n, Desc* out) {
  int p = argumentPosition(t, n);
  if (p < 0) return fail(t, ErrorTooFewArgin);
  EngineContext* ctx = t->context;
  // Described as a top-level value, not as a container element: a char or logical array gets kind
  // 0 here, while a structure array gets kind 4.
  describeOldExtensionValue(descriptorAt(ctx, p), dataAt(ctx, p), false, out);
  return 1;
}

int extGetDescriptorArray(Table* t, const Desc* d, int* ndims, int32_t* dims, int* elementSize,
                          int* klass, void** data) {
  // Kind 1 also covers char and logical arrays when the descriptor was read out of a list or
  // structure, so their data can be reached this way too.
  if (d == nullptr || d->kind != 1) return fail(t, ErrorWrongTypeInternal);
  OldExtensionArrayView v;
  int status =
      viewOldExtensionArray(t->context, d->descriptor, static_cast<uint64_t*>(d->data), &v);
  if (status != 0) return fail(t, status);
  copyOldExtensionArrayView(v, ndims, dims, elementSize, klass, data);
  return 1;
}

int extGetDescriptorCount(Table* t, const Desc* d, int* count) {
  int n = 0;
  // Null and non-container descriptors are refused inside this call, so there is no kind test
  // before it as in the neighbouring callbacks.
  int status = countOldExtensionElements(t->context, d, &n);
  if (status != 0) return fail(t, status);
  if (count != nullptr) *count = n;
  return 1;
}

int extGetListElement(Table* t, const Desc* d, int i, Desc* out) {
  // The null test has to come first, since describeOldExtensionRecord reads through the descriptor
  // without testing it.
  if (d == nullptr || d->kind != 2) return fail(t, ErrorWrongTypeInternal);
  int status = describeOldExtensionRecord(t->context, d, i, nullptr, out);
  return status != 0 ? fail(t, status) : 1;
}

int extGetStructFieldName(Table* t, const Desc* d, int i, char* name32) {
  if (d == nullptr || d->kind != 3) return fail(t, ErrorWrongTypeInternal);
  // The buffer name32 needs room for 32 bytes: at most 31 of the name and a closing zero.
  int status = copyOldExtensionFieldName(t->context, d, i, name32);
  return status != 0 ? fail(t, status) : 1;
}

int extGetStructField(Table* t, const Desc* d, const char* name, Desc* out) {
  if (d == nullptr || d->kind != 3) return fail(t, ErrorWrongTypeInternal);
  // The index 0 is a filler; for a plain structure the search goes by name and ignores it.
  int status = describeOldExtensionRecord(t->context, d, 0, name, out);
  return status != 0 ? fail(t, status) : 1;
}

int extGetStructArrayField(Table* t, const Desc* d, int i, const char* name, Desc* out) {
  if (d == nullptr || d->kind != 4) return fail(t, ErrorWrongTypeInternal);
  int status = describeOldExtensionRecord(t->context, d, i, name, out);
  return status != 0 ? fail(t, status) : 1;
}

// ---- outputs ----

int extNewDoubleMatrix(Table* t, int rows, int columns, double** re, double** im) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  // A negative size is the caller's fault, not an empty matrix.
  if (rows < 0 || columns < 0) return fail(t, ErrorArgOutOfRange);
  double* r = nullptr;
  double* i = nullptr;
  int status = pushDoubleMatrix(t->context, rows, columns, &r, im != nullptr ? &i : nullptr);
  // The pointers are handed out after the claim, because a refused matrix has been popped again
  // and its cells no longer belong to the extension.
  if (claimOutput(t, status) == 0) return 0;
  if (re != nullptr) *re = r;
  if (im != nullptr) *im = i;
  return 1;
}

int extBeginString(Table* t, int length, char** buffer) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  char* b = nullptr;
  // The length goes in by address, and the value it holds after the reservation is the one kept
  // for extEndString.
  int status = reserveByteString(t->context, &length, &b);
  if (claimOutput(t, status) == 0) return 0;
  // The string already counts as an output from claimOutput, before its text is written. A length
  // of 0 or more marks it open, so an empty string is open too.
  t->openStringLength = length;
  if (buffer != nullptr) *buffer = b;
  return 1;
}

int extEndString(Table* t) {
  if (!isStringOpen(t)) return fail(t, ErrorIllegal);
  // Commits the full reserved length; the extension has no way to shorten it here. If the commit
  // fails the length stays set, so the string remains open and further pushes are still refused.
  int status = commitByteString(t->context, t->openStringLength);
  if (status != 0) return fail(t, status);
  t->openStringLength = -1;
  return 1;
}

void* extAllocTemp(Table* t, int bytes) {
  // Whole cells from the top end keep every piece aligned for doubles.
  int64_t cells = (int64_t(bytes) + 7) / 8;
  // The sum is done in 64 bits so that a size near the int limit cannot wrap. Negative sizes need
  // their own test: -3 would round to (-3 + 7) / 8 = 0 cells and pass the size test.
  if (t->tempArea == nullptr || bytes < 0 || 8 * cells > t->tempBytes) {
    t->status = ErrorDataOverflow;
    return nullptr;
  }
  // Pieces are cut from the far end, away from the outputs growing at the near end. With 1000
  // bytes left, a request for 20 takes 3 cells, leaves 976, and the piece starts at byte 976 of
  // the area.
  t->tempBytes -= int32_t(8 * cells);
  return static_cast<uint8_t*>(t->tempArea) + t->tempBytes;
}

int extNewArray(Table* t, int ndims, int32_t* dims, int elementSize, int klass, void** data) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  int status = newOldExtensionArray(t, ndims, dims, elementSize, klass, data);
  // This status means success without a new output, so it must be caught before claimOutput, which
  // would either count an output or report a failure.
  if (status == OldExtensionArraySized) return 1;
  return claimOutput(t, status);
}

int extNewObject(Table* t, int bytes, void** data) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  // The upper bound keeps bytes + 4 within an int; the 4 extra bytes hold the size that
  // extGetArgObject reads back.
  if (bytes < 0 || bytes > INT32_MAX - 4) return fail(t, ErrorBadSize);
  void* block = nullptr;
  int status = pushExtensionObject(t->context, bytes + 4, &block);
  if (claimOutput(t, status) == 0) return 0;
  int32_t stored = bytes;
  std::memcpy(block, &stored, 4);
  if (data != nullptr) *data = static_cast<uint8_t*>(block) + 4;
  return 1;
}

int extPushScalar(Table* t, double re, double im) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  return claimOutput(t, pushComplexScalar(t->context, re, im));
}

int extPushLogical(Table* t, int truth) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  // Any nonzero truth is stored as 1.
  return claimOutput(t, pushLogicalScalar(t->context, truth != 0 ? 1 : 0));
}

int extPushEmptyList(Table* t) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  // A list is built with a null name pointer and a structure with a non-null one; appendTopOutput
  // keeps to the same rule.
  return claimOutput(t, buildListOrStruct(t->context, 0, false, nullptr, 0));
}

int extPushEmptyStruct(Table* t) {
  if (isStringOpen(t)) return fail(t, ErrorIllegal);
  return claimOutput(t, buildListOrStruct(t->context, 0, false, "", 0));
}

// The top output goes into the container output below it, whose kind must
// be `kind`; one output fewer.
int appendTopOutput(Table* t, int32_t kind, const char* name) {
  EngineContext* ctx = t->context;
  // Two outputs are needed, the value at position 0 and its container at position 1; with just
  // one, position 1 would be the last input and the append would change it.
  if (isStringOpen(t) || t->outputsPushed < 2) return fail(t, ErrorIllegal);
  if (valueFlags(ctx, 1) != ValueFlagContainer || valueInfo(ctx, 1) != kind)
    return fail(t, ErrorWrongTypeInternal);
  // A record header of two cells is added in place.
  if (!fitsOldExtensionTemporaryArea(t, 16)) return fail(t, ErrorDataOverflow);
  int length = name != nullptr ? int(std::strlen(name)) : 0;
  int status = buildListOrStruct(ctx, 1, true, name, length);
  if (status != 0) return fail(t, status);
  advanceOldExtensionTemporaryArea(t);
  // The value now lives inside the container, so two outputs have become one.
  t->outputsPushed--;
  return 1;
}

int extAppendToList(Table* t) { return appendTopOutput(t, ContainerKindList, nullptr); }

int extAddStructField(Table* t, const char* name) {
  if (name == nullptr || name[0] == 0) return fail(t, ErrorIllegal);
  return appendTopOutput(t, ContainerKindStruct, name);
}

int extMakeStructArray(Table* t, int ndims, const int32_t* dims) {
  EngineContext* ctx = t->context;
  // The conversion works on the top value, which has to be an output; with none pushed it would be
  // an input.
  if (isStringOpen(t) || t->outputsPushed < 1) return fail(t, ErrorIllegal);
  // The conversion adds a dimension element of at most this many bytes.
  constexpr int64_t DimensionElementBytes = 8 * (4 + (MaxArrayDims + 2) / 2);
  if (!fitsOldExtensionTemporaryArea(t, DimensionElementBytes)) return fail(t, ErrorDataOverflow);
  int status = convertStructListToStructArray(ctx);
  // The dimensions are set after the conversion, since they apply to the finished structure array.
  // With ndims of 0 or less, or null dims, the shape the conversion gave is kept.
  if (status == 0 && ndims > 0 && dims != nullptr)
    status = setContainerDimensions(ctx, ndims, dims);
  if (status != 0) return fail(t, status);
  advanceOldExtensionTemporaryArea(t);
  return 1;
}

int extReverseOutputs(Table* t) {
  // Turns round the outputs alone and leaves the inputs below them. This decides which ones
  // survive: callOldExtensionFunction keeps the lowest nargout outputs, so after pushing a, b, c
  // and reversing, c is the first result.
  reverseTopValues(t->context, t->outputsPushed);
  return 1;
}

// ---- text, errors, interruption ----

int extPrintString(Table* t, const char* text) {
  EngineContext* ctx = t->context;
  if (text != nullptr) {
    // The answer here is the stream status itself, so 0 means success and the table's status is
    // not set. A null text writes just the line end.
    int status = writeStreamText(ctx, StreamFdOutput, text, int(std::strlen(text)));
    if (status != 0) return status;
  }
  return writeStreamNewline(ctx, StreamFdOutput);
}

int extWriteText(Table* t, int fd, const char* text, int length, int lineFlag) {
  EngineContext* ctx = t->context;
  if (text == nullptr) return fail(t, ErrorIllegal);
  if (length < 0) length = int(std::strlen(text));
  int from = 0;
  // The loop runs one step past the text so that a last piece without a line end is written too;
  // the tests of i < length keep that step from reading text[length].
  for (int i = 0; i <= length; i++) {
    bool lineEnd = i < length && lineFlag != 0 && text[i] == '\n';
    if (!lineEnd && i < length) continue;
    // With lineFlag set, "ab\n\ncd" is written as "ab", line end, line end, "cd": the second line
    // end finds i equal to from and writes no empty piece. Without lineFlag the whole text goes
    // out at once.
    int status = i > from ? writeStreamText(ctx, fd, text + from, i - from) : 0;
    if (status == 0 && lineEnd) status = writeStreamNewline(ctx, fd);
    if (status != 0) return fail(t, status);
    from = i + 1;
  }
  return 1;
}

int extSetError(Table* t, const char* identifier, const char* message) {
  // The answer is 0 in all cases, so an extension can return it directly as its own failed answer.
  return fail(t, reportErrorByIdentifier(t->context, identifier, -1, message, -1));
}

// Answers 1 to carry on; after a user interrupt it records StatusHalted and answers 0.
int extCheckAbort(Table* t) { return pollUserInterrupt(t->context) ? fail(t, StatusHalted) : 1; }

// ---- queued calls ----

// The function value in argument n and the arguments after argument m.
bool queuedCallArguments(const Table* t, int n, int m, int* functionPosition, int* count) {
  // With 5 inputs, n = 2 and m = 3, the function is argument 2 and the count is 5 - 3 = 2, for
  // arguments 4 and 5. An m at or past the last input is allowed and gives a count of 0.
  if (n < 1 || n > t->inputCount || m <= 0) return false;
  *functionPosition = argumentPosition(t, n);
  *count = m < t->inputCount ? t->inputCount - m : 0;
  return true;
}

int extGetArgsBufferSize(Table* t, int n, int m, int* size) {
  int function = 0, count = 0;
  if (!queuedCallArguments(t, n, m, &function, &count)) return fail(t, ErrorTooFewArgin);
  int bytes = 0;
  // The arguments after m are the last inputs and lie right below the outputs, so outputsPushed is
  // the stack position of the last of them.
  int status = measureOldExtensionCall(t->context, function, t->outputsPushed, count, &bytes);
  if (status != 0) return fail(t, status);
  if (size != nullptr) *size = bytes;
  return 1;
}

int extCopyArgs(Table* t, int n, int m, void* buffer) {
  int function = 0, count = 0;
  if (!queuedCallArguments(t, n, m, &function, &count)) return fail(t, ErrorTooFewArgin);
  if (buffer == nullptr) return fail(t, ErrorIllegal);
  // The buffer must hold the bytes extGetArgsBufferSize gives for the same n and m; its size is
  // not passed on here.
  int status = packOldExtensionCall(t->context, function, t->outputsPushed, count, buffer);
  return status != 0 ? fail(t, status) : 1;
}

int extSetStructFieldsByPairs(Table* t, int count) {
  int status = setOldExtensionFieldsByPairs(t, count);
  return status != 0 ? fail(t, status) : 1;
}

// ---- calling ----

void startCall(EngineContext* ctx, Table* t, int nargin, int nargout) {
  // Clears the whole table first, so counts and status left by a first attempt do not reach the
  // second.
  fillOldExtensionCallbackTable(ctx, t);
  t->inputCount = nargin;
  t->outputCount = nargout;
  int bytes = 0;
  void* area = nullptr;
  // Free space is measured with the inputs already on the stack, so a line added as an input must
  // be pushed before this runs.
  getDataStackFreeSpace(ctx, &bytes, &area);
  t->tempArea = area;
  t->tempBytes = bytes;
}

// Drops what the call pushed above its original inputs.
void dropCallResults(EngineContext* ctx, const Table* t, int nargin) {
  // After a line was added the table counts one input more than the caller gave. With nargin 2,
  // inputCount 3 and 2 outputs, 2 + 1 = 3 values go and the original two stay.
  int extra = t->outputsPushed + (t->inputCount > nargin ? t->inputCount - nargin : 0);
  // A value takes three descriptor entries. The counts come from a table the extension holds, so
  // the number is cut to what the stack has: 5 values with descTop 9 become 3.
  if (3 * int64_t(extra) > ctx->descTop) extra = ctx->descTop / 3;
  popValues(ctx, extra);
}

int failedAnswer(EngineContext* ctx, const Table* t, int nargin) {
  dropCallResults(ctx, t, nargin);
  // A failed answer without a recorded code must not come back as 0, which the caller would take
  // for success.
  return t->status != 0 ? t->status : ErrorUnknown;
}

// One line from descriptor 0 as a char row on top; its line end dropped.
int pushInputLine(EngineContext* ctx) {
  // The length of the line is not known beforehand, so half the free space is reserved and the
  // commit cuts it to the bytes read.
  int length = ReserveHalfFreeSpace;
  char* buffer = nullptr;
  int status = reserveByteString(ctx, &length, &buffer);
  if (status != 0) return status;
  int32_t count = 0;
  status = readStream(ctx, StreamFdInput, buffer, length, 1, &count);
  if (status == 0) {
    // "abc\n" arrives as 4 bytes and is kept as 3; a bare line end gives an empty string.
    if (count > 0 && buffer[count - 1] == '\n') count--;
    status = commitByteString(ctx, count);
  }
  // The reservation is already a value on the stack, so a failed read or commit has to pop it.
  if (status != 0) popValues(ctx, 1);
  return status;
}

}  // namespace

void fillOldExtensionCallbackTable(EngineContext* ctx, OldExtensionCallbackTable* table) {
  *table = OldExtensionCallbackTable{};
  table->version = NUVEX_OLD_EXTENSION_VERSION;
  table->version2 = NUVEX_OLD_EXTENSION_VERSION;
  table->extGetArgDoubleMatrix = &extGetArgDoubleMatrix;
  table->extGetArgString = &extGetArgString;
  table->extNewDoubleMatrix = &extNewDoubleMatrix;
  table->extBeginString = &extBeginString;
  table->extEndString = &extEndString;
  table->extAllocTemp = &extAllocTemp;
  table->extPrintString = &extPrintString;
  table->extGetArgArray = &extGetArgArray;
  table->extNewArray = &extNewArray;
  table->extGetArgDescriptor = &extGetArgDescriptor;
  table->extGetDescriptorArray = &extGetDescriptorArray;
  table->extGetDescriptorCount = &extGetDescriptorCount;
  table->extGetListElement = &extGetListElement;
  table->extGetStructFieldName = &extGetStructFieldName;
  table->extGetStructField = &extGetStructField;
  table->extGetStructArrayField = &extGetStructArrayField;
  table->extPushEmptyList = &extPushEmptyList;
  table->extAppendToList = &extAppendToList;
  table->extPushEmptyStruct = &extPushEmptyStruct;
  table->extAddStructField = &extAddStructField;
  table->extMakeStructArray = &extMakeStructArray;
  table->extWriteText = &extWriteText;
  table->extSetError = &extSetError;
  table->extGetArgScalar = &extGetArgScalar;
  table->extNewObject = &extNewObject;
  table->extGetArgObject = &extGetArgObject;
  table->extSetStructFieldsByPairs = &extSetStructFieldsByPairs;
  table->extPushScalar = &extPushScalar;
  table->extPushLogical = &extPushLogical;
  table->extCheckAbort = &extCheckAbort;
  table->extGetArgsBufferSize = &extGetArgsBufferSize;
  table->extCopyArgs = &extCopyArgs;
  table->extReverseOutputs = &extReverseOutputs;
  table->context = ctx;
  // Zero would mean an open string of length 0 and block all pushes, so "none" needs a negative
  // value.
  table->openStringLength = -1;
}

int callOldExtensionFunction(EngineContext* ctx, OldExtensionFn function, int nargin, int nargout) {
  if (function == nullptr) return ErrorUnknown;
  // The table lives in this frame, so an extension must not keep a pointer to it after it returns.
  Table t;
  startCall(ctx, &t, nargin, nargout);
  int answer = function(&t, nargin, nargout);
  if (answer == OldExtensionAnswerNeedsLine) {
    // Whatever the first attempt pushed goes; the line becomes the last input.
    dropCallResults(ctx, &t, nargin);
    int status = pushInputLine(ctx);
    if (status != 0) return status;
    // The pushed line used up data stack, so the table and temporary area are set up afresh;
    // scratch pieces from the first attempt are no longer reserved.
    startCall(ctx, &t, nargin + 1, nargout);
    answer = function(&t, nargin + 1, nargout);
    if (answer == OldExtensionAnswerNeedsLine) {
      // The table now counts the line as an input, so this drops the line along with the outputs
      // and leaves the caller's inputs.
      dropCallResults(ctx, &t, nargin);
      return reportErrorByIdentifier(ctx, "Nuvex:ext", -1, "Extension status code error", -1);
    }
  }
  if (answer == OldExtensionAnswerFailed) return failedAnswer(ctx, &t, nargin);
  if (t.outputsPushed < nargout) {
    dropCallResults(ctx, &t, nargin);
    return ErrorTooManyArgout;
  }
  // Surplus outputs lie on top: with 3 pushed and 1 asked for, the last two go and the first
  // pushed stays. This comes before the inputs are removed, so that exactly nargout values lie
  // above them.
  popValues(ctx, t.outputsPushed - nargout);
  // Slot 26 with an odd count takes one input away: the table's count holds.
  dropValuesBelowTop(ctx, nargout, t.inputCount);
  return 0;
}
