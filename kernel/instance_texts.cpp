// An instance's title, version and help texts: the declared text, unless a
// replacement is stored in the variables _title, _version or _help.
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "kernel/variable_store.h"

namespace {

// The variable and the item kind of a text letter; false for others.
bool textOf(char which, int32_t* variable, int32_t* kind) {
  switch (which) {
    case 't':
      *variable = SpecialTitle;
      *kind = ItemKindTitle;
      return true;
    case 'v':
      *variable = SpecialVersion;
      *kind = ItemKindVersion;
      return true;
    case 'h':
      *variable = SpecialHelp;
      *kind = ItemKindHelp;
      return true;
    default:
      return false;
  }
}

}  // namespace

int pushInstanceText(KernelContext* k, int32_t id, char which, bool mustExist) {
  int32_t variable, kind;
  if (!textOf(which, &variable, &kind)) return 12;
  EngineContext* engine = getKernelEngine(k);
  VariableStore* store = getVariableStore(k);
  int32_t units;
  void* data;
  bool hasValue = isVariableValid(store, id, 0, variable);
  if (hasValue && getStoredVariable(store, id, 0, variable, &units, &data) == 0 &&
      data != nullptr) {
    int status = pushValueFromBuffer(engine, data);
    if (status != 0) return status;
    if (isCharValue(engine, 0)) return 0;
    popValues(engine, 1);
  } else if (!hasValue && mustExist) {
    return KernelErrorUndefinedElement;
  }
  const char* text;
  int32_t length;
  int status = findHeaderTextItem(k, id, kind, &text, &length);
  if (status != 0) return status;
  return pushUtf8String(engine, length, text);
}

int getInstanceText(KernelContext* k, int32_t id, char, int, const char** text, int32_t* length,
                    char which) {
  int status = pushInstanceText(k, id, which, false);
  if (status != 0) return status;
  EngineContext* engine = getKernelEngine(k);
  uint8_t* bytes = nullptr;
  int n = 0;
  status = getHostCharsetString(engine, 0, false, &bytes, &n);
  if (status == 0 && n == 0) status = KernelErrorUndefinedElement;
  // Markup conversion for formats other than 'n' comes with the markup
  // converter; until then every format gives the text as written.
  if (status == 0) {
    *text = reinterpret_cast<const char*>(bytes);
    *length = n;
  }
  // Popping leaves the bytes in place until the next engine operation.
  popValues(engine, 1);
  return status;
}

int getInstanceTitle(KernelContext* k, int32_t id, const char** text, int32_t* length) {
  return getInstanceText(k, id, 'n', 0, text, length, 't');
}

int getInstanceVersionText(KernelContext* k, int32_t id, char format, int fontSize,
                           const char** text, int32_t* length) {
  return getInstanceText(k, id, format, fontSize, text, length, 'v');
}

int getInstanceHelpText(KernelContext* k, int32_t id, char format, int fontSize, const char** text,
                        int32_t* length) {
  return getInstanceText(k, id, format, fontSize, text, length, 'h');
}

int storeInstanceTextValue(KernelContext* k, int32_t id, char which) {
  int32_t variable, kind;
  if (!textOf(which, &variable, &kind)) return 12;
  // Every level from the current one down to the oldest: undo does not
  // take the text back, and it is seen at once.
  int status = storeTopValue(k, id, 0, variable);
  for (int32_t back = 1; status == 0; back++) {
    int stored = storeTopValue(k, id, back, variable);
    if (stored == KernelErrorNoUndoSet) break;
    status = stored;
  }
  return status;
}

int storeInstanceText(KernelContext* k, int32_t id, const char* text, int32_t length, char which) {
  int32_t variable, kind;
  if (!textOf(which, &variable, &kind)) return 12;
  EngineContext* engine = getKernelEngine(k);
  int status = text == nullptr ? pushEmptyMatrix(engine) : pushUtf8String(engine, length, text);
  if (status != 0) return status;
  status = storeInstanceTextValue(k, id, which);
  popValues(engine, 1);
  return status;
}

int setInstanceTitle(KernelContext* k, int32_t id, const char* text, int32_t length) {
  return storeInstanceText(k, id, text, length, 't');
}

int setInstanceHelpText(KernelContext* k, int32_t id, const char* text, int32_t length) {
  return storeInstanceText(k, id, text, length, 'h');
}
