// A global or persistent variable is a kind-1 function-table entry holding
// the heap block of its value; a local slot reaches it through a link block
// {ValueFlagReference, 4 cells} whose reference words name the entry.
#include "engine/vm/globals.h"

#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/locals.h"
#include "engine/core/names.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/functable.h"

namespace {

// Block sizes count 8-byte units: the 12 int32 words of a link block are 48 bytes, so 6 units.
constexpr int32_t LinkBlockUnits = 6;
constexpr int32_t EmptyValueUnits = 2;

bool isBaseFrame(EngineContext* ctx, int32_t fi) {
  return fi == 0 && frameAt(ctx, fi)[FrameCallerKind] == CodeLocationBaseFrame;
}

// The frame's name table by its word 21, checked to lie inside its area.
const char* frameNames(EngineContext* ctx, int32_t fi, int32_t count) {
  // Word 21 has three readings by sign: positive is an offset in 16-bit units into the code area,
  // below -1 a negated byte offset into the data area, and 0 means the names follow the frame's
  // own slots. A base frame is read as 0 whatever the word holds, and -1 gives null.
  const int32_t* f = frameAt(ctx, fi);
  int64_t bytes = int64_t(FrameNameBytes) * count;
  int32_t place = isBaseFrame(ctx, fi) ? 0 : f[FrameNameTable];
  if (place > 0) {
    // Both sides are in bytes, and the 64-bit sums cannot overflow: place 100 with 3 names of 32
    // bytes needs 200 + 96 = 296 bytes within the area.
    if (2 * int64_t(place) + bytes > 2 * int64_t(ctx->codeUnits)) return nullptr;
    return reinterpret_cast<const char*>(ctx->codeBase + place);
  }
  if (place < -1) {
    if (-int64_t(place) + bytes > 8 * int64_t(ctx->dataCapacity)) return nullptr;
    return reinterpret_cast<const char*>(ctx->dataBase) - int64_t(place);
  }
  if (place == 0 && f[FrameNamedSlots] > 0 && count <= f[FrameNamedSlots])
    return reinterpret_cast<const char*>(f + FrameHeaderWords + f[FrameNamedSlots]);
  return nullptr;
}

// Bytes of a 32-byte name up to its first NUL.
int32_t nameLength(const char* name) {
  // A name of full width has no NUL, so the field's width must also end the scan.
  int32_t n = 0;
  while (n < FrameNameBytes && name[n] != 0) n++;
  return n;
}

bool nameEquals(const char* name, const char* text, int32_t length) {
  // The length test comes first because it keeps memcmp inside the name field.
  if (length > FrameNameBytes || std::memcmp(name, text, size_t(length)) != 0) return false;
  // The byte after the match must be NUL, or "ab" would match "abc"; at full width there is no
  // such byte to read.
  return length == FrameNameBytes || name[length] == 0;
}

void writeLinkBlock(EngineContext* ctx, int32_t block, int32_t entry, int32_t slot) {
  int32_t words[12] = {ValueFlagReference, 4, 0, 0, 0, 1, entry, 0, 0, 0, slot, 0};
  std::memcpy(variableBlockData(ctx, block), words, sizeof words);
}

// The range is the frame's slot limit, not the name table's count, so this works for a frame
// without names too.
void clearAllSlots(EngineContext* ctx) {
  int32_t fi = findVariableFrame(ctx);
  if (fi < 0) return;
  int32_t count = frameSlotLimit(frameAt(ctx, fi));
  for (int32_t n = 0; n < count; n++) clearLocalVariable(ctx, n);
}

// A name that matches no slot is ignored without an error.
void clearNamedSlot(EngineContext* ctx, const char* text, int32_t length) {
  const char* names = nullptr;
  int32_t count = 0;
  getLocalNameTable(ctx, &names, &count);
  if (names == nullptr) return;
  for (int32_t n = 0; n < count; n++)
    if (nameEquals(names + FrameNameBytes * n, text, length)) clearLocalVariable(ctx, n);
}

void discardAllFunctionCode(EngineContext* ctx) {
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) discardFunctionCode(ctx, i);
}

}  // namespace

void getLocalNameTable(EngineContext* ctx, const char** names, int32_t* count) {
  *names = nullptr;
  *count = 0;
  int32_t fi = findVariableFrame(ctx);
  if (fi < 0) return;
  const int32_t* f = frameAt(ctx, fi);
  int32_t n = f[FrameSlotCount];
  if (n < 0) n = 0;
  // With 12 slots of which 8 are named, the count becomes 8. It can stay above 0 while names is
  // null, so callers must test the pointer.
  if (f[FrameNamedSlots] > 0 && n > f[FrameNamedSlots]) n = f[FrameNamedSlots];
  *count = n;
  *names = frameNames(ctx, fi, n);
}

int declareGlobalOrPersistent(EngineContext* ctx, int32_t slot, int32_t owner) {
  int32_t fi = findVariableFrame(ctx);
  const char* names = nullptr;
  int32_t count = 0;
  getLocalNameTable(ctx, &names, &count);
  if (fi < 0 || names == nullptr || slot < 0 || slot >= count) return ErrorIllegal;
  const char* name = names + FrameNameBytes * slot;
  NameKey key = 0;
  int status = internName(ctx, name, nameLength(name), FrameNameBytes, &key);
  if (status != 0) return status;
  int32_t entry = findVariableEntry(ctx, key, owner);
  if (entry < 0) return ErrorIllegal;  // the compiler adds the entries

  // Both blocks are taken before the slot changes, so a full heap leaves the
  // slot as it was for the retry.
  bool needsValue = functionEntry(ctx, entry)[2] <= 0;
  int32_t link = 0, value = 0;
  status = allocVariableBlock(ctx, LinkBlockUnits, &link);
  if (status == 0 && needsValue) {
    status = allocVariableBlock(ctx, EmptyValueUnits, &value);
    // The link block is not yet in any slot, so it must be freed here or it would leak.
    if (status != 0) freeVariableBlock(ctx, link);
  }
  if (status != 0) return status;

  // The slot's address is taken only after the allocations, so no frame pointer is held across
  // them.
  int32_t* slotWord = frameAt(ctx, fi) + FrameHeaderWords + slot;
  // The slot's former value is dropped, not carried into the shared variable.
  freeVariableBlock(ctx, *slotWord);
  writeLinkBlock(ctx, link, entry, slot);
  *slotWord = link;
  // A value already in the entry is kept, which is how several declarations share one variable.
  if (needsValue) {
    std::memset(variableBlockData(ctx, value), 0, 8 * EmptyValueUnits);  // [] {0, 0, 0}
    functionEntry(ctx, entry)[2] = value;
  }
  return 0;
}

int clearVariables(EngineContext* ctx, int32_t argc) {
  if (argc <= 0) {
    clearAllSlots(ctx);
    return 0;
  }
  // Each argument takes three descriptor words, so 2 arguments need descTop to be at least 6.
  if (3 * int64_t(argc) > ctx->descTop) return ErrorIllegal;
  for (int32_t k = argc - 1; k >= 0; k--) {
    char* text = nullptr;
    int length = 0;
    int status = getByteStringInPlace(ctx, k, &text, &length);
    if (status != 0) return status;
    // Only the first two bytes are compared, so "-foo" counts as well; beside other arguments "-f"
    // is treated as a variable name.
    if (argc == 1 && length >= 2 && text[0] == '-' && text[1] == 'f') {
      if (isInsideFunctionCall(ctx)) return ErrorBadContext;
      discardAllFunctionCode(ctx);
    } else {
      clearNamedSlot(ctx, text, length);
    }
  }
  // Reached only on success: an error return leaves the arguments on the stack, and names handled
  // before it stay cleared.
  popValues(ctx, argc);
  return 0;
}
