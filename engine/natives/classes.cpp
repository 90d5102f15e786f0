// class, isobject, isa, methods, inferiorto and superiorto.
#include "engine/natives/classes.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/text/bytestrings.h"
#include "engine/text/streams.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp_internal.h"

namespace {

constexpr int ErrorNonObjectArgument = 105;
constexpr int ErrorNotInMethod = 134;
constexpr int ClassNameLimit = 32;
// Longest class-name argument read; longer ones cannot name a class.
constexpr int NameBufferBytes = 256;

// Class names by internal code for values that are neither numeric arrays
// nor objects.
struct ValueClassName {
  int code;
  const char* name;
};
constexpr ValueClassName ValueClassNameTable[] = {
    {10, "double"},      {11, "char"},   {13, "list"},   {14, "struct"}, {15, "cell"},
    {16, "structarray"}, {17, "inline"}, {18, "funref"}, {19, "binary"}, {0, ""},
};

const char* numericClassName(int32_t code) {
  switch (code) {
    case ElementCodeInt8:
      return "int8";
    case ElementCodeInt16:
      return "int16";
    case ElementCodeInt32:
      return "int32";
    case ElementCodeInt64:
      return "int64";
    case ElementCodeDouble:
    case ElementCodeComplexDouble:
      return "double";
    case ElementCodeSingle:
    case ElementCodeComplexSingle:
      return "single";
    case ElementCodeUint8:
      return "uint8";
    case ElementCodeUint16:
      return "uint16";
    case ElementCodeUint32:
      return "uint32";
    case ElementCodeUint64:
      return "uint64";
    default:
      return nullptr;
  }
}

// The internal class code of the value at position (negative: an object's
// class key; 4: a value sequence, which has no name).
int32_t valueClassCode(EngineContext* ctx, int position) {
  const int32_t flags = valueFlags(ctx, position), info = valueInfo(ctx, position);
  if (flags == ValueFlagContainer) {
    switch (info) {
      case ContainerKindList:
        return 13;
      case ContainerKindStruct:
        return 14;
      case ContainerKindCell:
        return 15;
      case ContainerKindStructArray:
        return 16;
      default:
        return info;  // an object's key, or the value sequence's kind 4
    }
  }
  if (flags == ValueFlagTypedBlock) {
    if (info == BlockKindInlineFunction) return 17;
    if (info == BlockKindFunctionReference) return 18;
    if (info >= BlockKindNumericArray && info <= BlockKindLogicalArray) return 12;
    return 19;
  }
  if ((flags & ~ValueFlagComplex) != 0) return 19;
  return 10;
}

bool classNameAt(EngineContext* ctx, int position, const char** bytes, int* length) {
  const int32_t flags = valueFlags(ctx, position), info = valueInfo(ctx, position);
  const char* name = nullptr;
  if (flags == ValueFlagTypedBlock && info == BlockKindLogicalArray) name = "logical";
  if (flags == ValueFlagTypedBlock && info == BlockKindCharArray) name = "char";
  if (flags == ValueFlagTypedBlock && info >= BlockKindFirstExtension)
    name = getExtensionTypeName(ctx, info);
  if (name == nullptr) {
    const int32_t code = valueClassCode(ctx, position);
    if (code == 12) {
      name = numericClassName(blockWord(dataAt(ctx, position), 0));
    } else if (code < 0) {
      return getNameByKey(ctx, code, bytes, length) == 0;
    } else {
      for (const ValueClassName* e = ValueClassNameTable; e->name[0]; e++)
        if (e->code == code) name = e->name;
    }
  }
  if (name == nullptr) return false;
  *bytes = name;
  *length = byteStringLength(name);
  return true;
}

// A class-name argument copied out of the stack (the argument stays intact,
// so a retry after growth reads it again); 45 for a value that is not text.
int readClassName(EngineContext* ctx, int position, char* buffer, int* length) {
  const int st = getByteString(ctx, position, buffer, NameBufferBytes, length);
  return st == ErrorObjTooLarge ? ErrorNameTooLong : st;
}

int internClassName(EngineContext* ctx, int position, NameKey* key) {
  char name[NameBufferBytes];
  int length = 0;
  int st = readClassName(ctx, position, name, &length);
  if (st == 0) st = internName(ctx, name, length, ClassNameLimit, key);
  return st;
}

bool hasElementKey(const uint64_t* elements, int32_t cells, NameKey key) {
  for (int32_t at = 0; at + ContainerHeaderCells <= cells; at += elementRecordCells(elements + at))
    if (loadElementHeader(elements + at).key == key) return true;
  return false;
}

// Checks the parents at positions 0 .. count-1 (the last argument on top)
// against the object at position `object`, in the order in which they are
// embedded; *cells receives the cells they add.
int checkParents(EngineContext* ctx, int object, int count, int64_t* cells) {
  *cells = 0;
  for (int p = 0; p < count; p++) {
    if (!isObjectValue(ctx, p)) return ErrorNonObjectArgument;
    const NameKey key = valueInfo(ctx, p);
    if (hasElementKey(dataAt(ctx, object), valueCells(ctx, object), key))
      return ErrorUndefinedField;
    for (int q = 0; q < p; q++)
      if (valueInfo(ctx, q) == key) return ErrorUndefinedField;
    *cells += ContainerHeaderCells + valueCells(ctx, p);
  }
  return StatusOk;
}

// The parent at position p goes in front of the object's elements (on top).
void embedParent(EngineContext* ctx, int p) {
  const int32_t parentCells = valueCells(ctx, p), objectCells = valueCells(ctx, 0);
  uint64_t* object = dataAt(ctx, 0);
  const uint64_t* parent = dataAt(ctx, p);
  std::memmove(object + ContainerHeaderCells + parentCells, object, size_t(objectCells) * 8);
  const NameKey key = valueInfo(ctx, p);
  storeElementHeader(object, {valueFlags(ctx, p), parentCells, key, key});
  std::memcpy(object + ContainerHeaderCells, parent, size_t(parentCells) * 8);
  descriptorAt(ctx, 0)[1] += ContainerHeaderCells + parentCells;
  ctx->dataUsed += ContainerHeaderCells + parentCells;
}

int makeObject(EngineContext* ctx, int nargin) {
  const int object = nargin - 1, parents = nargin - 2;
  if (valueFlags(ctx, object) != ValueFlagContainer) return ErrorWrongType;
  char name[NameBufferBytes];
  int length = 0;
  int st = readClassName(ctx, nargin - 2, name, &length);
  if (st) return st;
  // Everything is checked before the object changes.
  int64_t added = 0;
  st = checkParents(ctx, object, parents, &added);
  if (st) return st;
  if (!hasDataRoom(ctx, added)) return ErrorDataOverflow;
  if (length > 0) {
    NameKey key = 0;
    st = internName(ctx, name, length, ClassNameLimit, &key);
    if (st) return st;
    descriptorAt(ctx, object)[2] = key;
  }
  rotateTopValues(ctx, nargin, 1);
  for (int p = 1; p <= parents; p++) embedParent(ctx, p);
  dropValuesBelowTop(ctx, 1, nargin - 1);
  return StatusOk;
}

int pushTruth(EngineContext* ctx, int nargin, bool truth) {
  // The answer is pushed before the arguments go: a push that runs short
  // leaves them for the retry.
  if (int st = pushLogicalScalar(ctx, truth ? 1 : 0)) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

bool isIntegerLikeBlock(int32_t flags, int32_t info, const void* data) {
  if (!isArrayBlock(flags, info)) return false;
  if (info != BlockKindNumericArray) return true;  // char and logical
  return numericClassName(blockWord(data, 0)) && (blockWord(data, 0) & 0x40) == 0;
}

bool isFloatValue(int32_t flags, int32_t info, const void* data) {
  if (isPlainFlags(flags)) return true;
  return flags == ValueFlagTypedBlock && info == BlockKindNumericArray &&
         (blockWord(data, 0) & ~3) == ElementCodeDouble;
}

// isa of a value that is not an object.
bool isaValue(EngineContext* ctx, const char* name, int length) {
  const int32_t flags = valueFlags(ctx, 1), info = valueInfo(ctx, 1);
  const void* data = dataAt(ctx, 1);
  const bool numericBlock = flags == ValueFlagTypedBlock && info == BlockKindNumericArray;
  if (matchByteStrings(name, length, "numeric", -1, 0)) return isPlainFlags(flags) || numericBlock;
  if (matchByteStrings(name, length, "integer", -1, 0))
    return isIntegerLikeBlock(flags, info, data);
  if (matchByteStrings(name, length, "float", -1, 0)) return isFloatValue(flags, info, data);
  if (matchByteStrings(name, length, "cell", -1, 0))
    return flags == ValueFlagContainer && (info == ContainerKindCell || info == ContainerKindList);
  const char* own = nullptr;
  int ownLength = 0;
  return classNameAt(ctx, 1, &own, &ownLength) && matchByteStrings(name, length, own, ownLength, 0);
}

// The public methods of a class (all of them when private functions are
// shown), in table order: calls visit(entry) for each.
template <class Visit>
int forEachMethod(EngineContext* ctx, NameKey key, Visit visit) {
  const bool showPrivate = getShowPrivateFunctions(ctx);
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (!isFunctionEntryWord(e[0]) || e[3] != key) continue;
    if (!showPrivate && (uint32_t(e[1]) & EntryPrivate)) continue;
    const int st = visit(i);
    if (st) return st;
  }
  return StatusOk;
}

int listMethods(EngineContext* ctx, NameKey key) {
  int count = 0;
  int st = key == 0 ? StatusOk : forEachMethod(ctx, key, [&](int32_t entry) {
    const char* bytes = nullptr;
    int32_t length = 0;
    int s = getFunctionEntryName(ctx, entry, &bytes, &length);
    if (s == 0) s = pushByteString(ctx, length, bytes);
    if (s == 0) count++;
    return s;
  });
  if (st == 0) st = buildListOrStruct(ctx, count, false, nullptr, 0);
  return st;
}

int printMethods(EngineContext* ctx, NameKey key, const char* name, int length) {
  if (key == 0) {
    int st = writeStreamText(ctx, StreamFdOutput, "No method for class ", -1);
    if (st == 0) st = writeStreamText(ctx, StreamFdOutput, name, length);
    if (st == 0) st = writeStreamNewline(ctx, StreamFdOutput);
    return st;
  }
  return forEachMethod(ctx, key, [&](int32_t entry) {
    const char* bytes = nullptr;
    int32_t n = 0;
    int s = getFunctionEntryName(ctx, entry, &bytes, &n);
    if (s == 0) s = writeStreamText(ctx, StreamFdOutput, bytes, n);
    if (s == 0) s = writeStreamNewline(ctx, StreamFdOutput);
    return s;
  });
}

// A class-relation entry of classKey whose list is exactly keys[0 .. n-1].
bool hasRelation(EngineContext* ctx, NameKey classKey, const uint16_t* list, int n) {
  for (int32_t i = 1; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] != FunctionEntryClassRelation || e[1] != classKey || e[2] <= 0) continue;
    if (std::memcmp(ctx->codeBase + e[2], list, size_t(n + 1) * 2) == 0) return true;
  }
  return false;
}

}  // namespace

bool getValueClassName(EngineContext* ctx, const char** bytes, int* length) {
  return classNameAt(ctx, 0, bytes, length);
}

int natives::nativeClass(EngineContext* ctx, int nargin) {
  if (nargin >= 2) return makeObject(ctx, nargin);
  const char* name = "???";
  int length = 3;
  classNameAt(ctx, 0, &name, &length);
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  // The name may lie in the pool or in read-only text, never on the stack.
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  popValues(ctx, 1);
  const int st = pushByteString(ctx, length, name);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
  }
  return st;
}

int natives::isobject(EngineContext* ctx) { return pushTruth(ctx, 1, isObjectValue(ctx, 0)); }

int natives::isa(EngineContext* ctx) {
  char name[NameBufferBytes];
  int length = 0;
  int st = getByteString(ctx, 0, name, NameBufferBytes, &length);
  if (st == ErrorObjTooLarge) return pushTruth(ctx, 2, false);  // too long for a class
  if (st) return st;
  if (length == 0) return pushTruth(ctx, 2, false);
  if (!isObjectValue(ctx, 1)) return pushTruth(ctx, 2, isaValue(ctx, name, length));
  const NameKey key = lookupNameKey(ctx, name, length);
  const int32_t kind = valueInfo(ctx, 1);
  int32_t offset = 0, cells = 0;
  const bool truth = key != 0 && findNestedFieldElement(ctx, dataAt(ctx, 1), valueCells(ctx, 1),
                                                        kind, key, &offset, &cells) == 0;
  return pushTruth(ctx, 2, truth);
}

int natives::methods(EngineContext* ctx, int nargout) {
  char name[NameBufferBytes];
  int length = 0;
  int st = getByteString(ctx, 0, name, NameBufferBytes, &length);
  if (st == ErrorObjTooLarge) {
    length = NameBufferBytes;  // cannot be a class: listed by its first bytes
    st = 0;
  }
  if (st) return st;
  const NameKey key = length > 0 ? lookupNameKey(ctx, name, length) : 0;
  if (nargout >= 1) {
    const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
    st = listMethods(ctx, key);
    if (st) {
      ctx->descTop = descTop;
      ctx->dataUsed = dataUsed;
      return st;
    }
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  st = printMethods(ctx, key, name, length);
  if (st) return st;
  popValues(ctx, 1);
  return nargout < 0 ? pushVoidValue(ctx) : StatusOk;
}

int natives::declareClassPrecedence(EngineContext* ctx, int flag, int nargin) {
  const NameKey classKey = currentFrameWord(ctx, FrameMethodClass, 0);
  if (classKey == 0) return ErrorNotInMethod;
  if (nargin <= 0) return StatusOk;
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  if (ctx->funcTableEntries >= ctx->funcTableCapacity) growFunctionTable(ctx);
  if (ctx->funcTableEntries >= ctx->funcTableCapacity) return ErrorTooManyUserFunctions;
  // Names first: the pool grows down towards the code, where the list goes.
  // A class list holds 16-bit keys: a class named late in a large pool
  // cannot be in one.
  NameKey key = 0;
  for (int p = 0; p < nargin; p++) {
    st = internClassName(ctx, p, &key);
    if (st) return st;
    if (!isShortNameKey(key) || !isShortNameKey(classKey)) return ErrorNamePoolTooLarge;
  }
  if (getCodeAreaFreeUnits(ctx) < nargin + 1) {
    noteShortfall(ctx, ErrorCodeOverflow, 2 * int64_t(nargin + 1));
    return ErrorCodeOverflow;
  }
  const int32_t offset = ctx->codeUnitsUsed;
  uint16_t* list = ctx->codeBase + offset;
  list[0] = uint16_t(nargin);
  for (int p = 0; p < nargin; p++) {
    internClassName(ctx, p, &key);  // found now: no change
    list[nargin - p] = uint16_t(int16_t(key));
  }
  popValues(ctx, nargin);
  if (hasRelation(ctx, classKey, list, nargin)) return StatusOk;
  ctx->codeUnitsUsed += nargin + 1;
  const int32_t entry[4] = {FunctionEntryClassRelation, classKey, offset, flag};
  std::memcpy(functionEntry(ctx, ctx->funcTableEntries), entry, sizeof entry);
  ctx->funcTableEntries++;
  return StatusOk;
}
