// Slot operations of the current variable frame. A slot's value lives in a
// heap block in PackedValue layout; a link block in the slot stands for a
// global or persistent variable whose block the function table names.
#include "engine/core/locals.h"

#include <algorithm>
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"

// Gives the slot's own word without following a link, so callers can tell a link from a plain
// value and replace the link itself. Null without a frame or when n lies outside the frame's slot
// limit.
static int32_t* slotAt(EngineContext* ctx, int32_t frameIndex, int32_t n) {
  if (frameIndex < 0) return nullptr;
  int32_t* frame = frameAt(ctx, frameIndex);
  if (n < 0 || n >= frameSlotLimit(frame)) return nullptr;
  return frame + FrameHeaderWords + n;
}

// Clearing a linked slot also frees the block of the variable it links to, so the value is gone
// for that variable too and not just for this frame. Both words end as -1, which loadLocalVariable
// and isLocalVariableDefined treat as undefined. An n outside the frame is ignored.
void clearLocalVariable(EngineContext* ctx, int32_t n) {
  int32_t fi = findVariableFrame(ctx);
  int32_t* slot = slotAt(ctx, fi, n);
  if (slot == nullptr) return;
  if (isLinkBlock(ctx, *slot)) {
    // The link must be resolved while the slot still holds it; the slot is freed only afterwards.
    int32_t* linked = resolveSlotWord(ctx, fi, n);
    if (linked != nullptr) {
      freeVariableBlock(ctx, *linked);
      *linked = -1;
    }
  }
  freeVariableBlock(ctx, *slot);
  *slot = -1;
}

// Pushes a copy of a variable block's value; room was checked.
static void pushBlockValue(EngineContext* ctx, int32_t block) {
  // The head takes 16 bytes, of which the first three words become the descriptor, so the cells
  // start two 8-byte units into the block.
  const uint64_t* data = variableBlockData(ctx, block);
  int32_t desc[3];
  std::memcpy(desc, data, 12);
  if (desc[1] > 0) std::memcpy(ctx->dataBase + ctx->dataUsed, data + 2, 8 * size_t(desc[1]));
  commitPush(ctx, desc[0], desc[1], desc[2]);
}

// Word 1 of the head, at byte 4, is the cell count.
static int32_t blockCells(EngineContext* ctx, int32_t block) {
  return loadInt32(reinterpret_cast<const uint8_t*>(variableBlockData(ctx, block)) + 4);
}

// Checks everything before pushing, so an undefined variable or a full stack leaves the stack as
// it was.
int loadLocalVariable(EngineContext* ctx, int32_t n) {
  const int32_t* word = resolveSlotWord(ctx, findVariableFrame(ctx), n);
  if (word == nullptr || *word <= 0) return reportEngineError(ctx, 120, n, 0, -1, nullptr);
  if (ctx->descTop + 3 > ctx->descCapacity)
    return reportEngineError(ctx, ErrorStackOverflowVar, n, 0, -1, nullptr);
  // The sum is 64-bit so it cannot wrap, and at least one cell stays free: with capacity 100 and
  // 90 cells used, 9 more fit but 10 are refused.
  if (int64_t(ctx->dataUsed) + blockCells(ctx, *word) >= ctx->dataCapacity)
    return reportEngineError(ctx, ErrorDataOverflowVar, n, 0, -1, nullptr);
  pushBlockValue(ctx, *word);
  return 0;
}

// An n outside the frame is no error here; it pushes 0 just like an empty slot.
int isLocalVariableDefined(EngineContext* ctx, int32_t n) {
  const int32_t* word = resolveSlotWord(ctx, findVariableFrame(ctx), n);
  return pushLogicalScalar(ctx, word != nullptr && *word > 0 ? 1 : 0);
}

// Moves the top value into slot n, or into the variable that the slot links to. The value is
// popped only after it has been copied, so on each error return it is still on the stack.
int storeLocalVariable(EngineContext* ctx, int32_t n) {
  if (ctx->descTop < 3) return ErrorIllegal;
  int32_t flags = valueFlags(ctx, 0), cells = valueCells(ctx, 0), info = valueInfo(ctx, 0);
  // A void value is dropped and the variable keeps what it had.
  if (flags == ValueFlagVoid) {
    popValues(ctx, 1);
    return 0;
  }
  if (flags == ValueFlagContainer && info == ContainerKindValueSequence) return 129;
  // A reference value in a slot would read as a link to a global variable.
  if ((flags & ValueFlagReference) != 0) return ErrorIllegal;
  const int32_t fi = findVariableFrame(ctx);
  // The slot's own word is needed here: resolving a borrow link first would lead to the borrowed
  // value, and the store would overwrite it.
  int32_t* slot = slotAt(ctx, fi, n);
  if (slot != nullptr && isBorrowLink(ctx, *slot)) {
    // The new value replaces the borrowed one, which stays where it lies.
    int32_t fresh;
    // Two units hold the 16-byte head and the rest the cells, so a value of 3 cells takes 5 units.
    int status = allocVariableBlock(ctx, cells + 2, &fresh);
    if (status != 0) return status;
    freeVariableBlock(ctx, *slot);
    *slot = fresh;
  }
  // After a borrow link was replaced, this finds the fresh block, whose size already matches, and
  // no second allocation follows. For a link to a global or persistent variable it gives that
  // variable's word, so the assignment reaches the shared value.
  int32_t* word = resolveSlotWord(ctx, fi, n);
  if (word == nullptr) return ErrorIndexOutOfRange;
  int32_t block = *word;
  // A block is reused only when its size matches exactly. The test for block <= 0 comes first
  // because an undefined slot has no block to measure.
  if (block <= 0 || variableBlockUnits(ctx, block) != cells + 2) {
    // The new block is taken before the old value goes, so a heap overflow
    // leaves the variable as it was.
    int32_t fresh;
    int status = allocVariableBlock(ctx, cells + 2, &fresh);
    if (status != 0) return status;
    freeVariableBlock(ctx, block);
    *word = block = fresh;
  }
  forgetElementWalkIn(ctx, block);  // rewritten in place
  uint64_t* dst = variableBlockData(ctx, block);
  int32_t head[4] = {flags, cells, info, 0};
  std::memcpy(dst, head, 16);
  if (cells > 0) std::memcpy(dst + 2, dataAt(ctx, 0), 8 * size_t(cells));
  popValues(ctx, 1);
  return 0;
}

// ---- names ----

// Start of the 32-byte names of a frame's slots, and how many there are.
static const char* frameNameTable(EngineContext* ctx, int32_t fi, int32_t* count) {
  // The sign of the place word selects where the names lie: positive is an offset in 2-byte code
  // units, below -1 a negated byte offset into the data area, and 0 means right behind the frame's
  // named slots. Otherwise, as with -1, there are no names.
  const int32_t* f = frameAt(ctx, fi);
  int32_t place = f[FrameNameTable];
  *count = frameSlotLimit(f);
  if (place > 0) {
    // Both sides are in bytes: place 100 with 3 slots ends at 200 + 96 = 296, so the code area
    // needs at least 148 units.
    if (2 * int64_t(place) + FrameNameBytes * int64_t(*count) > 2 * int64_t(ctx->codeUnits))
      return nullptr;
    return reinterpret_cast<const char*>(ctx->codeBase) + 2 * int64_t(place);
  }
  if (place < -1) {
    // Place -64 with 2 slots ends at byte 64 + 64 = 128, so 16 data cells must exist.
    if (-int64_t(place) + FrameNameBytes * int64_t(*count) > 8 * int64_t(ctx->dataCapacity))
      return nullptr;
    return reinterpret_cast<const char*>(ctx->dataBase) - int64_t(place);
  }
  if (place == 0 && f[FrameNamedSlots] > 0)
    return reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
  return nullptr;
}

// The result points into the engine's own memory, not to a copy.
const char* getLocalVariableName(EngineContext* ctx, int32_t n) {
  int32_t fi = findVariableFrame(ctx);
  if (fi < 0) return nullptr;
  int32_t count;
  const char* names = frameNameTable(ctx, fi, &count);
  if (names == nullptr || n < 0 || n >= count) return nullptr;
  return names + FrameNameBytes * n;
}

// The innermost frame that runs a function or an inline function, or has
// slots; -1 without frames.
static int32_t innermostFunctionFrame(EngineContext* ctx) {
  int32_t fi = ctx->frameIndex;
  while (fi >= 0) {
    const int32_t* f = frameAt(ctx, fi);
    if (f[FrameSlotCount] > 0 || f[FrameFunction] >= 0 || f[FrameFunction] == -2) break;
    int32_t prev = previousFrameIndex(ctx, fi);
    // The outermost frame is returned even if it does not qualify; debuggerSlot then rejects it
    // when it has no slots.
    if (prev < 0) break;
    fi = prev;
  }
  return fi;
}

// Finds the frame for both debugger calls and checks n against the frame's own slot count, which
// must happen before any name or value is looked up.
static int debuggerSlot(EngineContext* ctx, int32_t n, int32_t* fi) {
  *fi = innermostFunctionFrame(ctx);
  if (n < 0 || *fi < 0) return ErrorIndexOutOfRange;
  int32_t slots = frameAt(ctx, *fi)[FrameSlotCount];
  if (slots <= 0 || n >= slots) return ErrorIndexOutOfRange;
  return 0;
}

int getFrameVariableName(EngineContext* ctx, int32_t n, const char** text, int* length) {
  int32_t fi;
  int status = debuggerSlot(ctx, n, &fi);
  if (status != 0) return status;
  const int32_t* f = frameAt(ctx, fi);
  // Only names in the code area or in the frame itself are given out here; a negative place ends
  // in ErrorIndexOutOfRange.
  if (f[FrameNameTable] < 0 || (f[FrameNameTable] == 0 && f[FrameNamedSlots] <= 0))
    return ErrorIndexOutOfRange;
  int32_t count;
  const char* names = frameNameTable(ctx, fi, &count);
  if (names == nullptr || n >= count) return ErrorIndexOutOfRange;
  const char* name = names + FrameNameBytes * n;
  if (text != nullptr) *text = name;
  // A name that fills all 32 bytes has no NUL, so the search stops at the entry's end and gives
  // 32. Callers must go by the length.
  if (length != nullptr) *length = int(std::find(name, name + FrameNameBytes, '\0') - name);
  return 0;
}

// Makes the same checks as loadLocalVariable but returns bare codes without reporting an engine
// error.
int pushFrameVariableValue(EngineContext* ctx, int32_t n) {
  int32_t fi;
  int status = debuggerSlot(ctx, n, &fi);
  if (status != 0) return status;
  // A linked slot shows the global or persistent variable's value.
  const int32_t* word = resolveSlotWord(ctx, fi, n);
  if (word == nullptr || *word <= 0) return 120;
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (int64_t(ctx->dataUsed) + blockCells(ctx, *word) >= ctx->dataCapacity)
    return ErrorDataOverflowVar;
  pushBlockValue(ctx, *word);
  return 0;
}

// ---- readers of PackedValue layout ----

static void readHead(const void* packed, int32_t head[3]) { std::memcpy(head, packed, 12); }

// Hops from one element header to the next, adding the cell count in the header's second word.
// With headers of H cells and elements of 1 and 3 cells, at runs 0, H + 1, 2H + 4, which is the
// end, so the count is 2. The flags are not checked: the caller must pass a list.
int countListElements(EngineContext*, const void* packed) {
  int32_t head[3];
  readHead(packed, head);
  const auto* rec = static_cast<const uint8_t*>(packed) + 16;
  int count = 0;
  for (int64_t at = 0; at + ContainerHeaderCells <= head[1]; count++)
    at += ContainerHeaderCells + loadInt32(rec + 8 * at + 4);
  return count;
}

namespace {
// The pointers lead into the packed value and live no longer than it does; im stays null for real
// data. ndims may exceed MaxArrayDims, in which case dims holds only the first ones while count
// still covers them all.
struct ArrayLayout {
  int ndims = 0;
  int32_t dims[MaxArrayDims] = {};
  int64_t count = 0;
  const uint8_t* re = nullptr;
  const uint8_t* im = nullptr;
};
}  // namespace

// Layout of a numeric array block with one of two element codes (real and
// complex) of the given element size; false for other values.
static bool readArrayBlock(const void* packed, int32_t realCode, int32_t complexCode,
                           int elementSize, ArrayLayout& out) {
  int32_t head[3];
  readHead(packed, head);
  if (head[0] != ValueFlagTypedBlock || head[2] != BlockKindNumericArray) return false;
  const auto* block = static_cast<const uint8_t*>(packed) + 16;
  int32_t code = blockWord(block, 0), d = blockWord(block, 1);
  if ((code != realCode && code != complexCode) || d < 0) return false;
  out.ndims = d;
  out.count = 1;
  for (int i = 0; i < d; i++) {
    int32_t dim = blockWord(block, 2 + i);
    if (i < MaxArrayDims) out.dims[i] = dim;
    // A negative dimension counts as 0, which makes the array empty.
    out.count *= std::max(0, dim);
  }
  out.re = block + 8 * int64_t(arrayHeaderCells(d));
  // The imaginary parts follow all the real ones: for 6 complex singles, im lies 24 bytes after
  // re.
  if (code == complexCode) out.im = out.re + elementSize * out.count;
  return true;
}

template <typename T>
static void giveLayout(const ArrayLayout& l, int* ndims, int32_t* dims, int32_t* count,
                       const T** re, const T** im) {
  if (ndims != nullptr) *ndims = l.ndims;
  // Copies no more than MaxArrayDims entries, however many dimensions ndims reports.
  if (dims != nullptr) std::copy(l.dims, l.dims + std::min(l.ndims, MaxArrayDims), dims);
  if (count != nullptr) *count = int32_t(l.count);
  if (re != nullptr) *re = reinterpret_cast<const T*>(l.re);
  if (im != nullptr) *im = reinterpret_cast<const T*>(l.im);
}

// Tries a numeric array block first and otherwise reads a plain matrix, which has no dimension
// list: its columns are in the info word and its rows follow from the cell count. A value with
// flags other than ValueFlagComplex gives 35.
int getDoubleArrayLayout(EngineContext*, const void* packed, int* ndims, int32_t* dims,
                         int32_t* count, const double** re, const double** im) {
  ArrayLayout l;
  if (!readArrayBlock(packed, ElementCodeDouble, ElementCodeComplexDouble, 8, l)) {
    int32_t head[3];
    readHead(packed, head);
    if ((head[0] & ~ValueFlagComplex) != 0) return 35;
    bool complex = head[0] == ValueFlagComplex;
    int32_t columns = head[2];
    // Complex matrices use two cells per element: 12 cells in 3 columns give 12 / 3 / 2 = 2 rows.
    // Without columns the rows are reported as 0, which also avoids dividing by zero.
    int32_t rows = columns > 0 ? head[1] / columns / (complex ? 2 : 1) : 0;
    l.ndims = 2;
    l.dims[0] = rows;
    l.dims[1] = columns;
    l.count = complex ? head[1] / 2 : head[1];
    l.re = static_cast<const uint8_t*>(packed) + 16;
    if (complex) l.im = l.re + 8 * l.count;
  }
  giveLayout(l, ndims, dims, count, re, im);
  return 0;
}

// Singles are read only from array blocks, so there is no matrix fallback as for doubles.
int getSingleArrayLayout(EngineContext*, const void* packed, int* ndims, int32_t* dims,
                         int32_t* count, const float** re, const float** im) {
  ArrayLayout l;
  if (!readArrayBlock(packed, ElementCodeSingle, ElementCodeComplexSingle, 4, l)) return 35;
  giveLayout(l, ndims, dims, count, re, im);
  return 0;
}
