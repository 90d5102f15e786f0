// testBitwiseIdentical (same, unsame): two values are the same when their
// descriptor words and all their data cells are identical. Every push clears
// the unused bytes of a value's last cell, so equal contents always give
// identical cells; NaN is the same as a NaN of the same bits, and 0 is not
// the same as -0. Function references compare by the function they call.
// The sandbox mark of a function value takes rights away when it is called
// and is no part of what it computes: a value made by sandboxed code (read
// from saved data) is the same as the one made in trusted code.
#include <cstring>

#include "engine/core/frames.h"
#include "engine/core/value_stack.h"
#include "engine/natives/relop.h"
#include "engine/natives/relop_result.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/lookup.h"

namespace {

bool isReference(EngineContext* ctx, int p) {
  return valueFlags(ctx, p) == ValueFlagTypedBlock &&
         valueInfo(ctx, p) == BlockKindFunctionReference;
}

// The function a reference's name finds from its library: a user function's
// entry, or -1 for the built-in of that name.
int32_t referencedFunction(EngineContext* ctx, const void* data) {
  int32_t length = 0;
  const char* name = getFunctionReferenceName(data, &length);
  return findVisibleFunction(ctx, name, length, nullptr, 0, getFunctionReferenceLibrary(data), true,
                             nullptr);
}

bool isInlineFunction(EngineContext* ctx, int p) {
  return valueFlags(ctx, p) == ValueFlagTypedBlock && valueInfo(ctx, p) == BlockKindInlineFunction;
}

// Two inline functions of identical blocks but for their units' sandbox
// flags (the unit starts one word into the block).
bool areSameInlineFunctions(EngineContext* ctx, int p, int q) {
  const int32_t* a = descriptorAt(ctx, p);
  const int32_t* b = descriptorAt(ctx, q);
  if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
  const auto* x = reinterpret_cast<const uint8_t*>(dataAt(ctx, p));
  const auto* y = reinterpret_cast<const uint8_t*>(dataAt(ctx, q));
  const size_t bytes = size_t(a[1]) * 8, flags = 2 + 2 * UnitWordFlags;
  if (bytes < flags + 2) return std::memcmp(x, y, bytes) == 0;
  uint16_t fx = 0, fy = 0;
  std::memcpy(&fx, x + flags, 2);
  std::memcpy(&fy, y + flags, 2);
  return ((fx ^ fy) & ~uint16_t(UnitFlagSandboxed)) == 0 && std::memcmp(x, y, flags) == 0 &&
         std::memcmp(x + flags + 2, y + flags + 2, bytes - flags - 2) == 0;
}

}  // namespace

// Two references to one function are the same also when they were made in
// different libraries (saved data is read by a function of its own library):
// the same name and function found, whatever their sandbox marks.
bool natives::areSameReferences(EngineContext* ctx, int p, int q) {
  if (!isReference(ctx, p) || !isReference(ctx, q)) return false;
  const void* a = dataAt(ctx, p);
  const void* b = dataAt(ctx, q);
  int32_t bytesA = 8 * valueCells(ctx, p), bytesB = 8 * valueCells(ctx, q);
  int32_t lengthA = 0, lengthB = 0;
  const char* nameA = getFunctionReferenceName(a, &lengthA);
  const char* nameB = getFunctionReferenceName(b, &lengthB);
  if (lengthA != lengthB || lengthA < 0 || 4 + lengthA > bytesA || 4 + lengthB > bytesB ||
      std::memcmp(nameA, nameB, size_t(lengthA)) != 0)
    return false;
  if (getFunctionReferenceLibrary(a) == getFunctionReferenceLibrary(b)) return true;
  if (std::memchr(nameA, ':', size_t(lengthA)) != nullptr) return false;  // methods: as stored
  return referencedFunction(ctx, a) == referencedFunction(ctx, b);
}

int natives::testBitwiseIdentical(EngineContext* ctx, int negate) {
  if (negate != 0 && negate != 1) return ErrorIllegal;
  if (!isValidPosition(ctx, 1)) return ErrorWrongType;
  return replaceWithLogicalScalar(ctx, 2, areIdenticalTopPair(ctx) != (negate == 1));
}

bool natives::areIdenticalTopPair(EngineContext* ctx) {
  if (isReference(ctx, 0) && isReference(ctx, 1)) return areSameReferences(ctx, 1, 0);
  if (isInlineFunction(ctx, 0) && isInlineFunction(ctx, 1))
    return areSameInlineFunctions(ctx, 1, 0);
  const int32_t* a = descriptorAt(ctx, 1);
  const int32_t* b = descriptorAt(ctx, 0);
  bool same = a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
  if (same && a[1] > 0) {
    // The second value's cells follow the first one's directly.
    const uint64_t* cells = dataAt(ctx, 1);
    same = std::memcmp(cells, cells + a[1], size_t(a[1]) * 8) == 0;
  }
  return same;
}
