// Borrowed values. Calling a closure that lies in a variable binds its
// captured value without copying it: the callee's slot holds a small link
// block that names the place, inside the caller's block, where the value
// lies. A chain of closures, each capturing the next, then costs one link
// per level instead of a copy of the whole rest of the chain.
//
// The link block has the layout of a global variable's link (the reference
// flag first, so the interpreter's fast paths leave it to the general ones)
// with its own kind: {ValueFlagReference, 4, 0, 0 | 0, kind 2, 0, target,
// 0, 0, 0, 0}. The target is the heap index of the value's PackedValue
// head; nothing writes there while the link lives, since the block that
// holds it belongs to a frame below that runs no code until the callee has
// returned. A write to the borrowed slot first gives it a copy of its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/value_stack.h"

constexpr int32_t BorrowLinkUnits = 6;  // PackedValue head and 4 reference cells
constexpr int32_t LinkKindBorrowed = 2;

// The target a borrow link's block data (of `units` data units) names; 0
// when the block is no borrow link.
inline int32_t borrowLinkTarget(const uint64_t* data, int32_t units) {
  if (units < BorrowLinkUnits) return 0;
  int32_t words[8];
  std::memcpy(words, data, sizeof words);
  if ((words[0] & ValueFlagReference) == 0 || words[1] != 4 || words[5] != LinkKindBorrowed)
    return 0;
  return words[7];
}

inline void writeBorrowLink(uint64_t* data, int32_t target) {
  const int32_t words[12] = {
      ValueFlagReference, 4, 0, 0, 0, LinkKindBorrowed, 0, target, 0, 0, 0, 0};
  std::memcpy(data, words, sizeof words);
}

// Offset in 32-bit words, from the block data, of the word holding the
// target: what resolving the slot reads as the value's block.
constexpr int32_t BorrowLinkTargetWord = 7;
