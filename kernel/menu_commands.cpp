#include "kernel/menu_commands.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/interp.h"
#include "engine/vm/lookup.h"
#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/declarations.h"
#include "kernel/exchange_data.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/plot_choice.h"
#include "kernel/special_variables.h"
#include "kernel/subplot_layout.h"
#include "kernel/user_actions.h"
#include "kernel/variable_store.h"

namespace {

constexpr char MenuFlagsFunction[] = "_menuFlags";
// "undefFun": the application has no _menuFlags.
constexpr int UndefinedFunctionStatus = 121;
constexpr int32_t MenuUndoLevelKind = 6;
enum MenuList : int { ListMenus = 0, ListImports = 1, ListExports = 2, ListChecks = 3 };

int32_t letterKind(char letter) {
  return letter == 'm'                    ? ItemKindMenu
         : letter == 'i' || letter == 'I' ? ItemKindImport
                                          : ItemKindExport;
}

bool usesParam(const int32_t* record) {
  int32_t count = record[1] + record[2];
  for (int32_t i = 0; i < count; i++)
    if (record[3 + i] == SpecialParam) return true;
  return false;
}

// The next item of the kind after *at (absolute; -1 starts at the header)
// in the instance's run, whatever its language; false at the end.
bool nextItem(KernelContext* k, int32_t header, int32_t kind, int32_t* at) {
  int32_t* w = getItemStore(k);
  int32_t pos = *at < 0 ? header : *at;
  for (pos += w[pos + 1]; pos < k->itemWordCount; pos += w[pos + 1]) {
    if (w[pos + 1] < 2 || w[pos] == ItemKindInstanceHeader) return false;
    if (w[pos] == kind) {
      *at = pos;
      return true;
    }
  }
  return false;
}

// Byte elements of the logical value on top (after conversion), or null.
const uint8_t* logicalElements(EngineContext* engine, int* count) {
  *count = 0;
  if (convertArgToLogical(engine, 0) != 0 || !isLogicalValue(engine, 0)) return nullptr;
  int d = 0;
  int32_t dims[MaxArrayDims];
  getValueSize(engine, 0, &d, dims, count);
  return blockElements(dataAt(engine, 0));
}

// Bit 2 of a menu entry's state: the entry declares a checkmark, so the
// host gives it a check box.
constexpr uint8_t MenuStateCheckable = 4;

// Fills the cache from _M, _I, _E on the stack (popped), and with lists
// of 4 from _C below them; false when a list is not logical data. A
// _menuFlags of three lists (packed before _C was written) leaves every
// menu entry checkable, as such files always showed them.
bool fillMenuCache(KernelContext* k, int32_t instance, int32_t header, int lists) {
  EngineContext* engine = getKernelEngine(k);
  InstanceRecord* r = findInstanceRecord(k, instance);
  bool single = getSingleSelectedSubplot(k, instance) >= 0;
  const int32_t kinds[3] = {ItemKindMenu, ItemKindImport, ItemKindExport};
  bool complete = true;
  for (int list = 0; list < lists; list++) {
    int count = 0;
    const uint8_t* e = complete ? logicalElements(engine, &count) : nullptr;
    if (e == nullptr) complete = false;
    if (complete && list == ListChecks) {
      uint8_t* bytes = r->menuFlags[ListMenus];
      for (int n = 0; n < count && n < InstanceMenuFlagBytes; n++)
        if (e[n]) bytes[n] |= MenuStateCheckable;
    } else if (complete) {
      uint8_t* bytes = r->menuFlags[list];
      std::memset(bytes, 0, InstanceMenuFlagBytes);
      int perItem = list == ListMenus ? 2 : 1;
      int items = count / perItem;
      int32_t at = -1, byte = -1;
      for (int n = 0; n < items && nextItem(k, header, kinds[list], &at); n++) {
        int32_t length = 0;
        int32_t labelAt = at + (list == ListImports ? 4 : 2);
        readItemString(k, labelAt, &length);
        // An import without label belongs to the group of the one before.
        if (list != ListImports || length > 0 || byte < 0) byte++;
        if (byte >= InstanceMenuFlagBytes) break;
        uint8_t state = e[n * perItem] ? 1 : 0;
        if (list == ListMenus && e[n * perItem + 1]) state |= 2;
        const int32_t* record = getItemStore(k) + labelAt + stringItemWords(length);
        if (!single && usesParam(record)) state = 0;
        if (list == ListMenus && lists == 3) state |= MenuStateCheckable;
        bytes[byte] |= state;
      }
    }
    popValues(engine, 1);
  }
  return complete;
}

// The cache byte of the entry at absolute position `at`, or -1.
int32_t cachedState(KernelContext* k, const InstanceRecord* r, int32_t header, int32_t at) {
  const int32_t kinds[3] = {ItemKindMenu, ItemKindImport, ItemKindExport};
  for (int list = 0; list < 3; list++) {
    int32_t pos = -1, byte = -1;
    while (nextItem(k, header, kinds[list], &pos)) {
      int32_t length = 0;
      if (list == ListImports) readItemString(k, pos + 4, &length);
      if (list != ListImports || length > 0 || byte < 0) byte++;
      if (pos == at) return byte < InstanceMenuFlagBytes ? r->menuFlags[list][byte] : 1;
    }
  }
  return -1;
}

int32_t handlerAfterLabel(KernelContext* k, int32_t at) {
  int32_t labelAt = at + (getItemStore(k)[at] == ItemKindImport ? 4 : 2);
  int32_t length = 0;
  readItemString(k, labelAt, &length);
  return labelAt + stringItemWords(length);
}

}  // namespace

int evaluateMenuFlags(KernelContext* k, int32_t instance, const char* text, int32_t length,
                      int* lists) {
  EngineContext* engine = getKernelEngine(k);
  int32_t library = getInstanceLibraryId(k, instance);
  int32_t inputs = 0, outputs = 0;
  bool varargin = false, varargout = false;
  if (library == 0 || queryFunctionArgCounts(
                          engine, MenuFlagsFunction, int32_t(sizeof MenuFlagsFunction - 1), nullptr,
                          library, true, &inputs, &outputs, &varargin, &varargout) != 0) {
    clearErrorState(engine);
    return UndefinedFunctionStatus;
  }
  int results = outputs >= 4 ? 4 : 3;
  if (lists != nullptr) *lists = results;
  unwindFramesToMark(engine, 0);
  initBuiltinCallContext(k, instance, 0);
  int32_t base = engine->descTop;
  int32_t count = 0, id = 0;
  int st = 0;
  for (int32_t pos = 0;
       st == 0 && getInstanceVariableId(getVariableStore(k), instance, pos, false, &id) == 0;
       pos++) {
    if (id <= SpecialHelp) continue;
    st = pushVariable(k, instance, false, id);
    if (st == KernelErrorNoUndoSet) st = pushEmptyMatrix(engine);
    count++;
  }
  if (st == 0) {
    st = text != nullptr ? readExchangeData(k, SpecialXdataType, text, length)
                         : pushByteString(engine, 0, "");
    count++;
  }
  if (st == 0) {
    st = pushSubplotParam(k, instance, getSingleSelectedSubplot(k, instance), false);
    count++;
  }
  if (st == 0) {
    st = callFunctionByName(engine, MenuFlagsFunction, library, count, results, true, false, false);
    if (st == 0) {
      if (isInstanceSandboxed(k, instance)) setCurrentFrameSandboxed(engine);
      do {
        st = executeBytecode(engine, 0);
      } while (st == StatusSuspended);
    }
  }
  if (st != 0) {
    unwindFramesToMark(engine, -1);
    while (engine->descTop > base) popValues(engine, 1);
  }
  initBuiltinCallContext(k, 0, 0);
  return st;
}

int32_t updateMenuFlags(KernelContext* k, int32_t instance, int32_t offset, int32_t textKey,
                        const char* text, int32_t length) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t header = 0;
  if (r == nullptr || findInstanceHeaderItem(k, instance, &header) != 0) return 1;
  int32_t at = itemAtOffset(k, header, offset, 0);
  if (at >= 0 && getItemStore(k)[at] == ItemKindBeginLanguage) {
    int32_t current = itemAtOffset(k, header, r->currentLanguage, ItemKindBeginLanguage);
    return (current >= 0 && sameLanguage(k, current, at) ? 3 : 1) | MenuStateCheckable;
  }
  if (!r->menuStateValid || r->menuTextKey != textKey) {
    int lists = 3;
    if (evaluateMenuFlags(k, instance, text, length, &lists) != 0) return 1;
    r = findInstanceRecord(k, instance);
    bool complete = fillMenuCache(k, instance, header, lists);
    r->menuStateValid = complete ? 1 : 0;
    r->menuTextKey = textKey;
  }
  int32_t state = at >= 0 ? cachedState(k, r, header, at) : -1;
  return state < 0 ? 1 : state;
}

int32_t evaluateMenuEntryState(KernelContext* k, int32_t instance, int32_t offset, const char* text,
                               int32_t length) {
  if (InstanceRecord* r = findInstanceRecord(k, instance)) r->menuStateValid = 0;
  return updateMenuFlags(k, instance, offset, 0, text, length);
}

bool declarationUsesParam(KernelContext* k, int32_t instance, char, int32_t offset) {
  int32_t header = 0;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return false;
  int32_t at = itemAtOffset(k, header, offset, 0);
  if (at < 0) return false;
  int32_t kind = getItemStore(k)[at];
  if (kind != ItemKindMenu && kind != ItemKindImport && kind != ItemKindExport) return false;
  return usesParam(getItemStore(k) + handlerAfterLabel(k, at));
}

bool nextLabelledDeclarationUsesParam(KernelContext* k, int32_t instance, char letter,
                                      int32_t* position) {
  int32_t header = 0;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return false;
  int32_t at = *position < 0 ? -1 : itemAtOffset(k, header, *position, 0);
  if (*position >= 0 && at < 0) return false;
  if (!nextItem(k, header, letterKind(letter), &at)) return false;
  *position = at - header;
  return usesParam(getItemStore(k) + handlerAfterLabel(k, at));
}

int32_t getPlotMenuItemState(KernelContext* k, int32_t instance, int32_t plot) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return 0;
  bool grid1x1 = r->gridRows == 1 && r->gridColumns == 1;
  bool room = r->freeLayout && countUsedSubplots(r) < r->subplotCapacity && plot != -2;
  int32_t state = r->selection != 0 || grid1x1 || room ? 1 : 0;
  if (r->freeLayout && r->selection == 0) return state;
  if (getSingleSelectedSubplot(k, instance) >= 0 &&
      getSubplotPlotIndex(k, instance, -1, -1) == plot)
    state |= 2;
  return state;
}

int runMenuHandler(KernelHandle* h, int32_t instance, int32_t offset) {
  KernelContext* k = h->kernel;
  if (findInstanceRecord(k, instance) == nullptr) return KernelErrorNoInstance;
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  int32_t at = itemAtOffset(k, header, offset, ItemKindMenu);
  if (at < 0) return KernelErrorUndefinedElement;
  st = runActionHandler(h, instance, MenuUndoLevelKind, handlerAfterLabel(k, at) - header,
                        getSingleSelectedSubplot(k, instance), ItemKindMenu, 0, nullptr, 0, "menu");
  if (st != 0) return st == KernelStatusCancelled ? 0 : st;
  return finishAction(h, instance);
}
