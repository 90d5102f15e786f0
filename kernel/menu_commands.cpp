#include "kernel/menu_commands.h"

#include <cstring>
#include <functional>
#include <string>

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
constexpr int32_t MenuUndoLevelKind = 6;
enum MenuList : int { ListMenus = 0, ListImports = 1, ListExports = 2, ListChecks = 3 };

int32_t letterKind(char letter) {
  return letter == 'm'                    ? ItemKindMenu
         : letter == 'i' || letter == 'I' ? ItemKindImport
                                          : ItemKindExport;
}

bool usesParam(const int32_t* record) {
  int32_t count = handlerInputCount(record) + handlerOutputCount(record);
  for (int32_t i = 0; i < count; i++)
    if (handlerOutputIds(record)[i] == SpecialParam) return true;  // outputs, then inputs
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

// Byte elements of the logical value at the position, or null when it is
// none.
const uint8_t* logicalElements(EngineContext* engine, int position, int* count) {
  *count = 0;
  if (!isLogicalValue(engine, position)) return nullptr;
  int d = 0;
  int32_t dims[MaxArrayDims];
  getValueSize(engine, position, &d, dims, count);
  return blockElements(dataAt(engine, position));
}

// Bit 2 of a menu entry's state: the entry declares a checkmark, so the
// host gives it a check box.
constexpr uint8_t MenuStateCheckable = 4;

const int32_t listKinds[3] = {ItemKindMenu, ItemKindImport, ItemKindExport};

// The items of a list's kind in order, each with its row n in the list and
// its state byte: an import without label belongs to the byte of the
// labelled one before it.
struct ListWalk {
  int32_t at = -1;
  int32_t row = -1;
  int32_t byte = -1;
};

bool nextListItem(KernelContext* k, int32_t header, int list, ListWalk* w) {
  if (!nextItem(k, header, listKinds[list], &w->at)) return false;
  int32_t length = 0;
  if (list == ListImports) readItemString(k, w->at + 4, &length);
  if (list != ListImports || length > 0 || w->byte < 0) w->byte++;
  w->row++;
  return true;
}

// The state bits that the walk's item gets from its list's elements (e,
// count of them). A _menuFlags of three lists (packed before _C was
// written) leaves every menu entry checkable, as such files always showed
// them; with four, _C (checks, null when it is no logical data) tells.
uint8_t itemState(KernelContext* k, const ListWalk& w, int list, const uint8_t* e, int count,
                  int lists, const uint8_t* checks, int checkCount, bool single) {
  int perItem = list == ListMenus ? 2 : 1;
  if ((w.row + 1) * perItem > count) return 0;
  uint8_t state = e[w.row * perItem] ? 1 : 0;
  if (list == ListMenus && e[w.row * perItem + 1]) state |= 2;
  int32_t labelAt = w.at + (list == ListImports ? 4 : 2);
  int32_t length = 0;
  readItemString(k, labelAt, &length);
  if (!single && usesParam(getItemStore(k) + labelAt + stringItemWords(length))) state = 0;
  bool checkable = lists == 3 || (checks != nullptr && w.row < checkCount && checks[w.row]);
  if (list == ListMenus && checkable) state |= MenuStateCheckable;
  return state;
}

// One failure line "LINE:message" of _F as the message with the entry's
// line in place of the place inside _menuFlags.
std::string entryFailureText(const std::string& line) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return line;
  std::string number = line.substr(0, colon), message = line.substr(colon + 1);
  std::string where = " (line " + number + ")";
  size_t inside = message.find("_menuFlags;");
  size_t open = inside == std::string::npos ? std::string::npos : message.rfind(" (", inside);
  size_t close = open == std::string::npos ? std::string::npos : message.find(')', inside);
  if (close != std::string::npos) return message.replace(open, close + 1 - open, where);
  return message + where;
}

// The entries whose expressions failed (_F, below the four lists) are
// told on the error stream and in the status bar, once while the same
// failures repeat.
void reportEntryFailures(KernelContext* k, int32_t instance) {
  EngineContext* engine = getKernelEngine(k);
  std::string failures(4096, '\0');
  int length = 0;
  if (getByteString(engine, 4, failures.data(), int(failures.size()), &length) != 0) length = 0;
  failures.resize(size_t(length));
  std::string told;
  for (size_t at = 0; at < failures.size();) {
    size_t end = failures.find('\n', at);
    if (end == std::string::npos) end = failures.size();
    if (end > at) told += entryFailureText(failures.substr(at, end - at)) + "\n";
    at = end + 1;
  }
  uint64_t hash = told.empty() ? 0 : std::hash<std::string>{}(told) | 1;
  if (hash == k->menuFailureHash) return;
  k->menuFailureHash = hash;
  for (size_t at = 0; at < told.size();) {
    size_t end = told.find('\n', at);
    writeErrorStreamLine(engine, told.data() + at, int(end - at));
    if (k->statusText != nullptr)
      k->statusText(k, instance, told.data() + at, int32_t(end - at), k->statusTextData);
    at = end + 1;
  }
}

// The lists _M, _I, _E (and _C) that evaluateMenuFlags left on the stack.
struct FlagLists {
  const uint8_t* e[4] = {};
  int count[4] = {};
  bool complete = true;  // every list is logical data
};

// Reads the lists in place (_M on top), each converted to logical data
// first: a conversion moves the values above the one converted. A list that
// is not logical data after conversion leaves it and the lists after it
// unread.
FlagLists readFlagLists(EngineContext* engine, int lists) {
  FlagLists f;
  int converted = 0;
  while (converted < lists && convertArgToLogical(engine, converted) == 0 &&
         isLogicalValue(engine, converted))
    converted++;
  for (int list = 0; list < converted; list++)
    f.e[list] = logicalElements(engine, list, &f.count[list]);
  f.complete = converted == lists;
  return f;
}

// Fills the cache of the first InstanceMenuFlagBytes bytes of each list
// from the lists on the stack (popped); false when a list is not logical
// data, whose bytes and those of the lists after it stay as they were.
bool fillMenuCache(KernelContext* k, int32_t instance, int32_t header, int lists) {
  EngineContext* engine = getKernelEngine(k);
  InstanceRecord* r = findInstanceRecord(k, instance);
  bool single = getSingleSelectedSubplot(k, instance) >= 0;
  FlagLists f = readFlagLists(engine, lists < 4 ? lists : 4);
  for (int list = 0; list < 3 && f.e[list] != nullptr; list++) {
    uint8_t* bytes = r->menuFlags[list];
    std::memset(bytes, 0, InstanceMenuFlagBytes);
    ListWalk w;
    while (nextListItem(k, header, list, &w) && w.byte < InstanceMenuFlagBytes)
      bytes[w.byte] |= itemState(k, w, list, f.e[list], f.count[list], lists, f.e[ListChecks],
                                 f.count[ListChecks], single);
  }
  if (lists == 5) reportEntryFailures(k, instance);
  popValues(engine, lists);
  return f.complete;
}

// The list of the entry at absolute position `at` and its state byte's
// index there; false when it is no menu, import or export entry.
bool findEntryByte(KernelContext* k, int32_t header, int32_t at, int* list, int32_t* byte) {
  for (int l = 0; l < 3; l++) {
    ListWalk w;
    while (nextListItem(k, header, l, &w)) {
      if (w.at != at) continue;
      *list = l;
      *byte = w.byte;
      return true;
    }
  }
  return false;
}

// The entry's state computed now from a run of _menuFlags for the text,
// whatever its place in the lists; 1 when the flags cannot be computed.
int32_t computeEntryState(KernelContext* k, int32_t instance, int32_t header, int32_t at,
                          const char* text, int32_t length) {
  int list = 0;
  int32_t byte = 0;
  if (!findEntryByte(k, header, at, &list, &byte)) return 1;
  int lists = 3;
  if (evaluateMenuFlags(k, instance, text, length, &lists) != 0) return 1;
  EngineContext* engine = getKernelEngine(k);
  FlagLists f = readFlagLists(engine, lists < 4 ? lists : 4);
  int32_t state = 1;
  if (f.e[list] != nullptr) {
    bool single = getSingleSelectedSubplot(k, instance) >= 0;
    state = 0;
    ListWalk w;
    while (nextListItem(k, header, list, &w) && w.byte <= byte)
      if (w.byte == byte)
        state |= itemState(k, w, list, f.e[list], f.count[list], lists, f.e[ListChecks],
                           f.count[ListChecks], single);
  }
  if (lists == 5) reportEntryFailures(k, instance);
  popValues(engine, lists);
  return state;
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
    return MenuFlagsMissing;
  }
  // Files packed before _C or _F was written have fewer lists.
  int results = outputs >= 5 ? 5 : outputs >= 4 ? 4 : 3;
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
  int list = 0;
  int32_t byte = 0;
  if (at < 0 || !findEntryByte(k, header, at, &list, &byte)) return 1;
  // The cache in the instance record holds the first 64 entries of each
  // list; the state of an entry past them is computed at each query, so
  // that every entry shows its guard however many the application has.
  if (byte >= InstanceMenuFlagBytes)
    return computeEntryState(k, instance, header, at, text, length);
  if (!r->menuStateValid || r->menuTextKey != textKey) {
    int lists = 3;
    if (evaluateMenuFlags(k, instance, text, length, &lists) != 0) return 1;
    r = findInstanceRecord(k, instance);
    bool complete = fillMenuCache(k, instance, header, lists);
    r->menuStateValid = complete ? 1 : 0;
    r->menuTextKey = textKey;
  }
  return r->menuFlags[list][byte];
}

bool isEntryEnabled(KernelContext* k, int32_t instance, int32_t offset, const char* text,
                    int32_t length) {
  return (evaluateMenuEntryState(k, instance, offset, text, length) & 1) != 0;
}

int32_t evaluateMenuEntryState(KernelContext* k, int32_t instance, int32_t offset, const char* text,
                               int32_t length) {
  int32_t header = 0;
  if (findInstanceRecord(k, instance) == nullptr ||
      findInstanceHeaderItem(k, instance, &header) != 0)
    return 1;
  int32_t at = itemAtOffset(k, header, offset, 0);
  if (at < 0) return 1;
  return computeEntryState(k, instance, header, at, text, length);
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

int findEnabledEntryHandler(KernelContext* k, int32_t instance, int32_t offset, int32_t kind,
                            int32_t* handler) {
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  int32_t at = itemAtOffset(k, header, offset, kind);
  if (at < 0) return KernelErrorUndefinedElement;
  if (!isEntryEnabled(k, instance, offset, nullptr, 0)) return KernelStatusNothingDone;
  *handler = handlerAfterLabel(k, at) - header;
  return 0;
}

int runMenuHandler(KernelHandle* h, int32_t instance, int32_t offset) {
  KernelContext* k = h->kernel;
  if (findInstanceRecord(k, instance) == nullptr) return KernelErrorNoInstance;
  int32_t handler = 0;
  int st = findEnabledEntryHandler(k, instance, offset, ItemKindMenu, &handler);
  if (st != 0) return st;
  st = runActionHandler(
      h, instance, MenuUndoLevelKind, handler,
      {.kind = ItemKindMenu, .name = "menu", .subplot = getSingleSelectedSubplot(k, instance)});
  if (st != 0) return st == KernelStatusCancelled ? 0 : st;
  return finishAction(h, instance);
}
