// cast (values converted to a named class) and typecast (bytes read as a
// named class).
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/types.h"
#include "engine/text/bytestrings.h"

namespace {

enum TargetKind { TargetDouble, TargetSingle, TargetChar, TargetLogical, TargetInteger };

struct ClassTarget {
  const char* name;
  TargetKind kind;
  int size;  // bytes per element
  bool isUnsigned;
};

constexpr ClassTarget classTargets[] = {
    {"double", TargetDouble, 8, false}, {"single", TargetSingle, 4, false},
    {"char", TargetChar, 2, true},      {"logical", TargetLogical, 1, true},
    {"int8", TargetInteger, 1, false},  {"int16", TargetInteger, 2, false},
    {"int32", TargetInteger, 4, false}, {"int64", TargetInteger, 8, false},
    {"uint8", TargetInteger, 1, true},  {"uint16", TargetInteger, 2, true},
    {"uint32", TargetInteger, 4, true}, {"uint64", TargetInteger, 8, true},
};

// The class named by the char value on top, compared exactly with the whole
// name; null when unknown. Code units above 255 never match (no narrowing).
const ClassTarget* findClassTarget(EngineContext* ctx) {
  int count, size;
  bool isUnsigned;
  void* data;
  if (getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, &isUnsigned, &data) != StatusOk)
    return nullptr;
  char name[8];
  if (size != 2 || count > int(sizeof name)) return nullptr;
  for (int i = 0; i < count; i++) {
    int64_t unit = loadIntegerElement(data, 2, true, i);
    if (unit > 255) return nullptr;
    name[i] = char(unit);
  }
  for (const ClassTarget& t : classTargets)
    if (matchByteStrings(name, count, t.name, int(std::strlen(t.name)), 0)) return &t;
  return nullptr;
}

// cast: the top value converted in place. Out-of-range values wrap (no
// checks); a single value to "logical" gives 45, which stays 45.
int convertTopToClass(EngineContext* ctx, const ClassTarget& t) {
  switch (t.kind) {
    case TargetDouble:
    case TargetSingle:
      return convertArgsToFloat(ctx, 0, t.kind == TargetSingle, nullptr);
    case TargetLogical:
      return convertTopToLogical(ctx);
    default: {
      int st = convertArgToIntegerType(ctx, 0, t.size, t.isUnsigned, false);
      if (!st && t.kind == TargetChar) descriptorAt(ctx, 0)[2] = BlockKindCharArray;
      return st;
    }
  }
}

// The bytes of the array at position p: the real parts of a double or single
// array, the elements of an integer, char or logical one.
void sourceBytes(EngineContext* ctx, int p, int* d, int32_t* dims, int* count, int* size,
                 uint8_t** bytes) {
  double* re;
  float* fre;
  void* data;
  bool isUnsigned;
  if (getDoubleArray(ctx, p, d, dims, count, &re, nullptr) == StatusOk) {
    *size = 8;
    *bytes = reinterpret_cast<uint8_t*>(re);
  } else if (getSingleArray(ctx, p, d, dims, count, &fre, nullptr) == StatusOk) {
    *size = 4;
    *bytes = reinterpret_cast<uint8_t*>(fre);
  } else {
    getIntegerArray(ctx, p, d, dims, count, size, &isUnsigned, &data);
    *bytes = static_cast<uint8_t*>(data);
  }
}

int pushTargetArray(EngineContext* ctx, const ClassTarget& t, const int32_t* dims, void** data) {
  switch (t.kind) {
    case TargetDouble:
      return pushDoubleArray(ctx, 2, dims, reinterpret_cast<double**>(data), nullptr);
    case TargetSingle:
      return pushSingleArray(ctx, 2, dims, reinterpret_cast<float**>(data), nullptr);
    case TargetChar:
      return pushCharArray(ctx, 2, dims, reinterpret_cast<uint16_t**>(data));
    case TargetLogical:
      return pushLogicalArray(ctx, 2, dims, reinterpret_cast<uint8_t**>(data));
    default:
      return pushIntegerArray(ctx, 2, dims, t.size, t.isUnsigned, data);
  }
}

// typecast: a new array of the target class holding the source's bytes in
// their order (logical bytes too, whether 0 and 1 or not).
int reinterpretTopAsClass(EngineContext* ctx, const ClassTarget& t) {
  int d = 0, count = 0, size = 0;
  int32_t dims[MaxArrayDims];
  uint8_t* bytes;
  sourceBytes(ctx, 0, &d, dims, &count, &size, &bytes);
  int64_t byteCount = int64_t(count) * size;
  if (byteCount % t.size != 0) return ErrorBadSize;
  int64_t n = byteCount / t.size;
  if (n > INT32_MAX) return ErrorObjTooLarge;
  int32_t shape[2];
  if (dims[0] == 0) {
    shape[0] = shape[1] = 0;
  } else if (d == 2 && dims[0] == 1) {
    shape[0] = 1;
    shape[1] = int32_t(n);
  } else {
    shape[0] = int32_t(n);
    shape[1] = 1;
  }
  void* out = nullptr;
  int st = pushTargetArray(ctx, t, shape, &out);
  if (st) return st;
  sourceBytes(ctx, 1, &d, dims, &count, &size, &bytes);
  if (byteCount > 0) std::memcpy(out, bytes, size_t(byteCount));
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

}  // namespace

// The class name is popped before it is looked up, so after 108 or a later
// error only the value remains; an overflow code puts the name back (its
// data is untouched, since a failed push writes nothing) so that the work
// can run again once the block has grown.
int natives::castNumericClass(EngineContext* ctx, int mode) {
  if (mode != CastConvert && mode != CastReinterpret) return ErrorIllegal;
  if (checkArgumentSignature(ctx, 2, "AS") != StatusOk &&
      checkArgumentSignature(ctx, 2, "BS") != StatusOk) {
    int st = checkArgumentSignature(ctx, 2, "jS");
    if (st) return st;
  }
  const ClassTarget* t = findClassTarget(ctx);
  // An unknown name is reported and popped: only the value stays.
  const int unknown =
      t != nullptr ? 0
                   : reportUnknownOptionArgument(ctx, 0,
                                                 "the classes are 'double', 'single', 'char', "
                                                 "'logical', 'int8', 'uint8', 'int16', 'uint16', "
                                                 "'int32', 'uint32', 'int64' and 'uint64'");
  const int32_t descTop = ctx->descTop;
  const int32_t dataUsed = ctx->dataUsed;
  popValues(ctx, 1);
  if (unknown != 0) return unknown;
  int st = mode == CastConvert ? convertTopToClass(ctx, *t) : reinterpretTopAsClass(ctx, *t);
  if (isOverflowStatus(st)) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
  }
  return st;
}
