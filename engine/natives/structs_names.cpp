// Field names given as text or as named-argument markers.
#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/structs_internal.h"

namespace {

// A marker's key is the name itself; text is read narrowed to 8 bits. A
// name longer than the field limit reads as length FieldNameLimit + 1.
int readFieldName(EngineContext* ctx, int position, char* buffer, int* length, NameKey* marker) {
  *marker = 0;
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  if (valueFlags(ctx, position) & ValueFlagNamedArgMarker) {
    *marker = valueInfo(ctx, position);
    return *marker ? StatusOk : ErrorNullName;
  }
  int st = getByteString(ctx, position, buffer, FieldNameLimit + 1, length);
  if (st == ErrorWrongTypeInternal) return st;
  if (st) *length = FieldNameLimit + 1;  // did not fit
  return StatusOk;
}

}  // namespace

int internFieldNameAt(EngineContext* ctx, int position, NameKey* key) {
  char name[FieldNameLimit + 1];
  int length = 0;
  int st = readFieldName(ctx, position, name, &length, key);
  if (st || *key) return st;
  return internName(ctx, name, length, FieldNameLimit, key);
}

int lookupFieldNameAt(EngineContext* ctx, int position, NameKey* key) {
  char name[FieldNameLimit + 1];
  int length = 0;
  int st = readFieldName(ctx, position, name, &length, key);
  if (st || *key) return st;
  *key = length > 0 && length <= FieldNameLimit ? lookupNameKey(ctx, name, length) : 0;
  return StatusOk;
}
