// Building values for old-style extensions: new arrays by element size and
// class, structure fields from name and value pairs, and packed calls for
// the call queue.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/callqueue.h"
#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/natives/structs.h"
#include "host/old_extension_values.h"

static_assert(OldExtensionCallHeaderBytes == sizeof(CallQueueInterface));

namespace {

int pushByClass(EngineContext* ctx, int ndims, const int32_t* dims, int size, int klass,
                void** data) {
  switch (klass) {
    case OldExtensionClassSigned:
    case OldExtensionClassUnsigned:
      if (size != 1 && size != 2 && size != 4) return ErrorIllegal;
      return pushIntegerArray(ctx, ndims, dims, size, klass == OldExtensionClassUnsigned, data);
    case OldExtensionClassReal:
    case OldExtensionClassComplex: {
      bool complex = klass == OldExtensionClassComplex;
      if (size == 8) {
        double *re = nullptr, *im = nullptr;
        int status = pushDoubleArray(ctx, ndims, dims, &re, complex ? &im : nullptr);
        *data = re;
        return status;
      }
      if (size != 4) return ErrorIllegal;
      float *re = nullptr, *im = nullptr;
      int status = pushSingleArray(ctx, ndims, dims, &re, complex ? &im : nullptr);
      *data = re;
      return status;
    }
    case OldExtensionClassChar: {
      if (size != 2) return ErrorIllegal;
      uint16_t* units = nullptr;
      int status = pushCharArray(ctx, ndims, dims, &units);
      *data = units;
      return status;
    }
    case OldExtensionClassLogical: {
      if (size != 1) return ErrorIllegal;
      uint8_t* bytes = nullptr;
      int status = pushLogicalArray(ctx, ndims, dims, &bytes);
      *data = bytes;
      return status;
    }
    default:
      return ErrorIllegal;
  }
}

// The size that fits for the negative dimension: the room from where the
// trial array's elements began, in the temporary area when they lay there
// (which is then used up), else in the free data stack; one cell of the
// stack always stays free.
int32_t sizeThatFits(OldExtensionCallbackTable* t, const uint8_t* elements, int64_t unit) {
  EngineContext* ctx = t->context;
  auto* stackEnd = reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataCapacity - 1);
  const uint8_t* end = stackEnd;
  auto* area = static_cast<uint8_t*>(t->tempArea);
  if (area != nullptr && elements >= area && elements < area + t->tempBytes) {
    end = std::min<const uint8_t*>(area + t->tempBytes, stackEnd);
    t->tempArea = area + t->tempBytes;
    t->tempBytes = 0;
  }
  int64_t room = end > elements ? (end - elements) / 8 * 8 : 0;
  if (unit <= 0) return 0;
  return int32_t(std::min<int64_t>(room / unit, INT32_MAX));
}

bool isStructAt(EngineContext* ctx, int position) {
  return valueFlags(ctx, position) == ValueFlagContainer &&
         valueInfo(ctx, position) == ContainerKindStruct;
}

// The key of the char value at position when the structure at depth 1 (the
// defaults) has a field of that name; 108 otherwise.
int defaultsFieldKey(EngineContext* ctx, int position, NameKey* key) {
  if (!isCharValue(ctx, position)) return ErrorWrongTypeInternal;
  char name[FieldNameLimit + 1];
  int length = 0;
  if (getByteString(ctx, position, name, FieldNameLimit, &length) != 0 || length == 0)
    return ErrorUnknownOption;
  *key = lookupNameKey(ctx, name, length);
  int records = 0;
  ContainerElementHeader* first = nullptr;
  int status = getContainerElements(ctx, 1, &records, &first);
  if (status != 0) return status;
  auto* rec = reinterpret_cast<uint8_t*>(first);
  for (int i = 0; i < records && *key != 0; i++, rec += 8 * int64_t(elementRecordCells(rec)))
    if (loadElementHeader(rec).key == *key) return 0;
  return ErrorUnknownOption;
}

// One pair into the working structure on top: setfield over copies of the
// name and the value.
int setPair(OldExtensionCallbackTable* t, int namePosition) {
  EngineContext* ctx = t->context;
  NameKey key = 0;
  int status = defaultsFieldKey(ctx, namePosition, &key);
  if (status != 0) return status;
  int64_t cells = 2 * int64_t(valueCells(ctx, namePosition) + valueCells(ctx, namePosition - 1)) +
                  valueCells(ctx, 0) + 4;
  if (!fitsOldExtensionTemporaryArea(t, 8 * cells)) return ErrorDataOverflow;
  status = copyValuesToTop(ctx, namePosition, 1);
  if (status != 0) return status;
  status = copyValuesToTop(ctx, namePosition, 1);
  if (status != 0) {
    popValues(ctx, 1);
    return status;
  }
  // setfield leaves its three inputs in place when it fails.
  status = natives::setfield(ctx);
  if (status != 0) popValues(ctx, 2);
  return status;
}

// Stack positions of the measured or packed call: the function, then the
// arguments from the deepest.
int callPosition(int functionPosition, int skip, int count, int i) {
  return i < 0 ? functionPosition : skip + count - 1 - i;
}

}  // namespace

bool fitsOldExtensionTemporaryArea(OldExtensionCallbackTable* t, int64_t extra) {
  if (t->tempArea == nullptr) return true;
  EngineContext* ctx = t->context;
  auto* end = reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataUsed);
  return end + extra <= static_cast<uint8_t*>(t->tempArea) + t->tempBytes;
}

void advanceOldExtensionTemporaryArea(OldExtensionCallbackTable* t) {
  if (t->tempArea == nullptr) return;
  EngineContext* ctx = t->context;
  auto* start = static_cast<uint8_t*>(t->tempArea);
  auto* end = reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataUsed);
  if (end <= start) return;
  t->tempBytes -= int32_t(end - start);
  t->tempArea = end;
}

int newOldExtensionArray(OldExtensionCallbackTable* t, int ndims, int32_t* dims, int elementSize,
                         int klass, void** data) {
  if (ndims < 1 || ndims > MaxArrayDims || dims == nullptr) return ErrorBadSize;
  int32_t shape[MaxArrayDims];
  int negative = -1;
  for (int i = 0; i < ndims; i++) {
    shape[i] = dims[i];
    if (dims[i] >= 0) continue;
    if (negative >= 0) return ErrorBadSize;
    negative = i;
    shape[i] = 1;
  }
  void* elements = nullptr;
  int status = pushByClass(t->context, ndims, shape, elementSize, klass, &elements);
  if (status != 0) return status;
  if (negative < 0) {
    if (data != nullptr) *data = elements;
    return 0;
  }
  popValues(t->context, 1);
  int64_t unit = int64_t(elementSize) * (klass == OldExtensionClassComplex ? 2 : 1);
  for (int i = 0; i < ndims; i++)
    if (i != negative) unit = std::min<int64_t>(unit * shape[i], INT64_MAX / 65536);
  dims[negative] = sizeThatFits(t, static_cast<const uint8_t*>(elements), unit);
  return OldExtensionArraySized;
}

// Undoes the set-up of the working structure after a failure: the copy
// goes, or the moved structure returns to its place and count.
void undoWorkingStructure(OldExtensionCallbackTable* t, int count, bool movedInput) {
  if (count % 2 == 0) {
    popValues(t->context, 1);
    return;
  }
  rotateTopValues(t->context, count + 1, count);
  if (movedInput)
    t->inputCount++;
  else
    t->outputsPushed++;
}

int setOldExtensionFieldsByPairs(OldExtensionCallbackTable* t, int count) {
  EngineContext* ctx = t->context;
  int values = t->inputCount + t->outputsPushed;
  if (count < 0 || count > values - 1) return ErrorTooFewArgin;
  if (!isStructAt(ctx, 0)) return ErrorWrongTypeInternal;
  bool movedInput = count >= t->outputsPushed;
  if (count % 2 == 0) {
    if (!fitsOldExtensionTemporaryArea(t, 8 * int64_t(valueCells(ctx, 0))))
      return ErrorDataOverflow;
    int status = copyValuesToTop(ctx, 0, 1);
    if (status != 0) return status;
  } else {
    // The first trailing value is the structure worked on: it moves to the
    // top and is no longer counted where it came from.
    if (!isStructAt(ctx, count)) return ErrorWrongTypeInternal;
    rotateTopValues(ctx, count + 1, 1);
    if (movedInput)
      t->inputCount--;
    else
      t->outputsPushed--;
  }
  // Pair j's name lies deepest first: the values start at position 2.
  int pairs = count / 2;
  for (int j = 0; j < pairs; j++) {
    int status = setPair(t, 2 * pairs + 1 - 2 * j);
    if (status != 0) {
      undoWorkingStructure(t, count, movedInput);
      return status;
    }
  }
  dropValuesBelowTop(ctx, 1, 1);
  advanceOldExtensionTemporaryArea(t);
  return 0;
}

int measureOldExtensionCall(EngineContext* ctx, int functionPosition, int skip, int count,
                            int* bytes) {
  int64_t total = 0;
  for (int i = -1; i < count; i++) {
    int cells = 0;
    int status = getPackedValueSize(ctx, callPosition(functionPosition, skip, count, i), &cells);
    if (status != 0) return status;
    total += cells;
  }
  // Four times the cells, as the queue's own measure gives, and the header.
  if (32 * total + OldExtensionCallHeaderBytes > INT32_MAX) return ErrorObjTooLarge;
  *bytes = int(32 * total + OldExtensionCallHeaderBytes);
  return 0;
}

int packOldExtensionCall(EngineContext* ctx, int functionPosition, int skip, int count,
                         void* buffer) {
  CallQueueInterface iface;
  getCallQueueInterface(ctx, &iface);
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::memcpy(bytes, &iface, sizeof iface);
  uint8_t* at = bytes + OldExtensionCallHeaderBytes;
  int32_t n = count;
  std::memset(at, 0, 8);
  std::memcpy(at, &n, 4);
  at += 8;
  for (int i = -1; i < count; i++) {
    int position = callPosition(functionPosition, skip, count, i);
    int cells = 0;
    int status = getPackedValueSize(ctx, position, &cells);
    if (status == 0) status = copyValueToBuffer(ctx, position, at);
    if (status != 0) return status;
    at += 8 * int64_t(cells);
  }
  return 0;
}
