// subsref and subsasgn: one level of indexing or indexed assignment
// described by a struct {type, subs}. Index lists are unpacked onto the
// stack, where the one-character string ":" becomes a colon-mask bit.
#include <cstring>
#include <string>

#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/structs.h"
#include "engine/vm/entry.h"
#include "engine/vm/subsref.h"

namespace {

bool isIndexable(EngineContext* ctx, int position) {
  const int32_t* d = descriptorAt(ctx, position);
  if (isPlainFlags(d[0]) || isArrayBlock(d[0], d[2])) return true;
  return d[0] == ValueFlagContainer && d[2] >= ContainerKindList && d[2] <= ContainerKindStruct;
}

// Reads field `name` of the struct at position as text into buf.
int readTypeText(EngineContext* ctx, int position, char* buf, int capacity, int* length) {
  int st = pushStructField(ctx, position, "type", 4);
  if (st) return st;
  st = getByteString(ctx, 0, buf, capacity, length);
  popValues(ctx, 1);
  if (st) *length = -1;  // not text, or too long: an unknown type
  return StatusOk;
}

// With the subs list or cell on top: replaces it by its elements, turning
// each ":" into a mask bit. *n receives the index count.
int unpackSubs(EngineContext* ctx, int* n, int32_t* mask) {
  const int32_t* d = descriptorAt(ctx, 0);
  if (d[0] != ValueFlagContainer || (d[2] != ContainerKindList && d[2] != ContainerKindCell))
    return ErrorWrongType;
  int count = 0;
  int st = explodeContainer(ctx, &count);
  if (st) return st;
  // struct(..., 'subs', {{...}}) keeps the outer braces' list: its one
  // element, a list itself, is the subscript list (no subscript is a list).
  if (count == 1 && isListOrCell(ctx, 0)) st = explodeContainer(ctx, &count);
  if (st) return st;
  if (count > 16) return ErrorArgOutOfRange;
  *n = count;
  *mask = 0;
  // Index j lies at position count - 1 - j; removing a deeper value does
  // not move the ones above it, so walk from the deepest up.
  for (int j = 0; j < count; j++) {
    const int position = count - 1 - j;
    if (!isCharValue(ctx, position)) continue;
    char text[4];
    int length = 0;
    if (getByteString(ctx, position, text, sizeof text, &length) || length != 1 || text[0] != ':')
      return ErrorBadIndexType;
    dropValuesBelowTop(ctx, position, 1);
    *mask |= int32_t(1u << j);
  }
  return StatusOk;
}

// A type text that is none of the three, named when it was short text.
int reportUnknownSubsType(EngineContext* ctx, const char* type, int length) {
  std::string text = "Unknown option";
  if (length >= 0) text.append(" '").append(type, size_t(length)).append("'");
  text += ": the types are '()', '{}' and '.'";
  return reportErrorWithText(ctx, ErrorUnknownOption, text.c_str());
}

// Checks the indexed value at valuePos and reads the type text at typePos:
// "()", "{}" or "."; any other text gives 108.
enum class SubsType { Paren, Brace, Dot };
int readSubsType(EngineContext* ctx, int typePos, int valuePos, SubsType* kind) {
  if (!isValidPosition(ctx, valuePos)) return ErrorIllegal;
  if (!isIndexable(ctx, valuePos)) return ErrorWrongType;
  char type[4];
  int length = 0;
  int st = readTypeText(ctx, typePos, type, sizeof type, &length);
  if (st) return st;
  if (length == 2 && std::memcmp(type, "()", 2) == 0)
    *kind = SubsType::Paren;
  else if (length == 2 && std::memcmp(type, "{}", 2) == 0)
    *kind = SubsType::Brace;
  else if (length == 1 && type[0] == '.')
    *kind = SubsType::Dot;
  else
    return reportUnknownSubsType(ctx, type, length);
  return StatusOk;
}

}  // namespace

int subsref(EngineContext* ctx) {
  SubsType kind;
  int st = readSubsType(ctx, 0, 1, &kind);
  if (st) return st;
  const bool brace = kind == SubsType::Brace;
  const bool dot = kind == SubsType::Dot;
  // Work on copies, so that a failure for room leaves the inputs.
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  auto fail = [&](int code) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return code;
  };
  st = copyValuesToTop(ctx, 0, 2);
  if (st == 0) st = pushStructField(ctx, 0, "subs", 4);
  if (st) return fail(st);
  dropValuesBelowTop(ctx, 1, 1);  // the struct copy
  if (dot) {
    char name[FieldNameLimit + 2];
    int nameLength = 0;
    if (getByteString(ctx, 0, name, sizeof name, &nameLength)) return fail(ErrorWrongType);
    st = pushStructField(ctx, 1, name, nameLength);
    if (st) return fail(st == ErrorWrongTypeInternal ? ErrorWrongType : st);
    dropValuesBelowTop(ctx, 1, 2);
  } else {
    int n = 0;
    int32_t mask = 0;
    st = unpackSubs(ctx, &n, &mask);
    // "()" without subscripts selects the whole value, which stays on top.
    if (st == 0 && brace) st = indexVariableReference(ctx, 0, n, mask, 0);
    if (st == 0 && !brace && n > 0) st = indexValue(ctx, n, mask, 0, 0, 1);
    if (st) return fail(st);
  }
  dropValuesBelowTop(ctx, 1, 2);  // the inputs
  return StatusOk;
}

int subsasgn(EngineContext* ctx) {
  SubsType kind;
  int st = readSubsType(ctx, 1, 2, &kind);
  if (st) return st;
  const bool paren = kind == SubsType::Paren;
  const bool dot = kind == SubsType::Dot;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  auto fail = [&](int code) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return code;
  };
  if (dot) {
    // setfield(value, S.subs, rhs) on copies of the inputs.
    st = copyValuesToTop(ctx, 2, 1);
    if (st == 0) st = pushStructField(ctx, 2, "subs", 4);
    if (st == 0) st = copyValuesToTop(ctx, 2, 1);
    if (st == 0) st = natives::setfield(ctx);
    if (st) return fail(st == ErrorWrongTypeInternal ? ErrorWrongType : st);
    dropValuesBelowTop(ctx, 1, 3);
    return StatusOk;
  }
  // Copies in the fragment's order: right-hand side, indices, value.
  st = copyValuesToTop(ctx, 0, 1);
  if (st == 0) st = pushStructField(ctx, 2, "subs", 4);
  if (st) return fail(st);
  int n = 0;
  int32_t mask = 0;
  st = unpackSubs(ctx, &n, &mask);
  // No subscript says nowhere to store (the value is no object here).
  if (st == 0 && n == 0) st = ErrorWrongNumIndices;
  int m = 0;
  for (int k = 0; k < n; k++) m += (mask >> k) & 1 ? 0 : 1;
  if (st == 0) st = copyValuesToTop(ctx, m + 1 + 2, 1);
  if (st) return fail(st);
  uint16_t code[13];
  int w = 0;
  code[w++] = OpcodeStoreVariable;
  code[w++] = 0;
  code[w++] = OpcodeVariableReferenceCreate;
  code[w++] = 0;
  code[w++] = OpcodeRotateValues;
  code[w++] = uint16_t(m + 1);
  code[w++] = uint16_t(m);
  if (paren) {
    code[w++] = OpcodeAssignIndexed;
    code[w++] = uint16_t(n);
    code[w++] = uint16_t(mask);
  } else {
    code[w++] = OpcodeIndexReference;
    code[w++] = uint16_t(n);
    code[w++] = uint16_t(mask);
    code[w++] = OpcodeAssignReference;
  }
  code[w++] = OpcodeLoadVariable;
  code[w++] = 0;
  // The fragment's frame and code need room; checked while the inputs are
  // still there, so a retry finds them (dropping them only frees room).
  st = checkCodeFragmentRoom(ctx, w, 1);
  if (st) return fail(st);
  dropValuesBelowTop(ctx, m + 2, 3);
  return runCodeFragment(ctx, code, w, m + 2, 1, 1, 0, true);
}
