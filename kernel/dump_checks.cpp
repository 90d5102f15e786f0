#include "kernel/dump_checks.h"

#include <climits>
#include <cstring>

#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"
#include "records/display_list.h"
#include "records/plot_memory.h"

namespace {

// Cells of the plot memory stored after the used ones: the trailing free
// block's size cell and the cell after it.
constexpr int32_t PlotTailCells = 2;

// The payload of each item kind, after the kind and length words: W a
// word, S a string, C a count and that many words, R a handler call record,
// F a function source (offset, length, first line, text). Null: a kind
// that is never stored.
const char* itemShape(int32_t kind) {
  switch (kind) {
    case ItemKindTitle:
    case ItemKindVersion:
    case ItemKindHelp:
    case ItemKindBeginLanguage:
    case ItemKindHeader:
    case ItemKindBeginMenu:
    case ItemKindBeginSubmenu:
    case ItemKindFigure:
    case ItemKindData:
    case ItemKindExtension:
    case ItemKindScriptText:
      return "S";
    case ItemKindUserInterface:
    case ItemKindRepeatedLanguage:
      return "W";
    case ItemKindEndLanguage:
    case ItemKindEndMenu:
    case ItemKindEndSubmenu:
    case ItemKindSeparator:
      return "";
    case ItemKindDocOpen:
    case ItemKindDocSave:
      return "SSR";
    case ItemKindImport:
      return "WWSR";
    case ItemKindExport:
    case ItemKindPublicHandler:
    case ItemKindMenu:
    case ItemKindKeyDown:
      return "SR";
    case ItemKindMouseDown:
    case ItemKindMouseDrag:
    case ItemKindMouseDragCont:
    case ItemKindMouseUp:
    case ItemKindMouseDoubleClick:
    case ItemKindMouseOver:
    case ItemKindMouseScroll:
    case ItemKindDragIn:
    case ItemKindDragOut:
      return "WR";
    case ItemKindWatch:
      return "CR";
    case ItemKindDefine:
      return "SW";
    case ItemKindEmbeddedFile:
      return "SS";
    case ItemKindFunctionSource:
      return "F";
    default:
      if ((kind >= ItemKindInit && kind <= ItemKindOutput) || kind == ItemKindMake ||
          kind == ItemKindMouseOut || (kind >= ItemKindDraw && kind <= ItemKindResize) ||
          kind == ItemKindIdle) {
        return "R";
      }
      return nullptr;
  }
}

// A string at w[at] inside end: its count and bytes; *next the word after.
bool checkString(const int32_t* w, int64_t at, int64_t end, int64_t* next) {
  if (at >= end || w[at] < 0) return false;
  *next = at + stringItemWords(w[at]);
  return *next <= end;
}

// A handler call record at w[at]: its ids and, for inline code, the packed
// value with its cells.
bool checkHandlerRecord(const int32_t* w, int64_t at, int64_t end, int64_t* next) {
  if (at + 3 > end || w[at + 1] < 0 || w[at + 2] < 0) return false;
  int64_t after = at + 3 + int64_t(w[at + 1]) + w[at + 2];
  if (after > end) return false;
  if (w[at] == HandlerInlineCode) {
    constexpr int64_t headerWords = sizeof(PackedValueHeader) / 4;
    if (after + headerWords > end) return false;
    PackedValueHeader h;
    std::memcpy(&h, w + after, sizeof h);
    if (h.cellCount < 0) return false;
    after += headerWords + 2 * int64_t(h.cellCount);
    if (after > end) return false;
  }
  *next = after;
  return true;
}

// The payload from w[at] to end against its shape; *record receives the
// handler record's word index (-1 without one).
bool checkItemPayload(const int32_t* w, int64_t at, int64_t end, const char* shape,
                      int64_t* record) {
  *record = -1;
  for (const char* s = shape; *s != 0; s++) {
    switch (*s) {
      case 'W':
        if (++at > end) return false;
        break;
      case 'S':
        if (!checkString(w, at, end, &at)) return false;
        break;
      case 'C':
        if (at >= end || w[at] < 0 || at + 1 + int64_t(w[at]) > end) return false;
        at += 1 + int64_t(w[at]);
        break;
      case 'R':
        *record = at;
        if (!checkHandlerRecord(w, at, end, &at)) return false;
        break;
      case 'F': {
        // Offset, length, first line, then the text; a block of negative
        // length has no text of its own.
        if (at + 3 > end) return false;
        int64_t offset = w[at], length = w[at + 1];
        int64_t text = at + 3;
        if (!checkString(w, text, end, &at)) return false;
        if (length >= 0 && (offset < 0 || offset + length > w[text])) return false;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Whether `position` (from the instance's header item) is the start of a
// handler record in one of the instance's items; the items were checked.
bool isHandlerPosition(KernelContext* k, int32_t instance, int32_t position) {
  int32_t header;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return false;
  const int32_t* w = getItemStore(k);
  int64_t target = int64_t(header) + position;
  for (int64_t at = header + w[header + 1]; at < k->itemWordCount; at += w[at + 1]) {
    if (w[at] == ItemKindInstanceHeader) break;
    const char* shape = itemShape(w[at]);
    int64_t record;
    if (shape != nullptr && checkItemPayload(w, at + 2, at + w[at + 1], shape, &record) &&
        record == target) {
      return true;
    }
  }
  return false;
}

// The handler positions an instance record holds: the inline code being
// compiled and every subplot's draw and mouse handlers (0 or less: none;
// position 0 is the header item itself).
bool areHandlerPositionsValid(KernelContext* k, const InstanceRecord* r) {
  if (r->compilingHandler != 0 && !isHandlerPosition(k, r->id, r->compilingHandler)) return false;
  for (const SubplotRecord& s : r->subplots) {
    if (s.drawHandler > 0 && !isHandlerPosition(k, r->id, s.drawHandler)) return false;
    for (int32_t handler : s.mouseHandlers) {
      if (handler > 0 && !isHandlerPosition(k, r->id, handler)) return false;
    }
  }
  return true;
}

// A whole number from 0 to INT32_MAX (NaN fails).
bool isCountCell(double v) { return v >= 0 && v <= double(INT32_MAX) && v == double(int64_t(v)); }

// A pop-up menu's payload: selected and open items (from 1; -1 when
// closed), item count, label and item byte counts, 4 out values, colour,
// then the texts. Every item ends with its NUL: no more items than bytes.
bool isPopupPayloadValid(const double* p, int64_t length) {
  constexpr int64_t FixedCells = 10;
  if (length < FixedCells) return false;
  double count = p[2], labelBytes = p[3], itemBytes = p[4];
  if (!isCountCell(count) || !isCountCell(labelBytes) || !isCountCell(itemBytes) ||
      count > itemBytes)
    return false;
  if (FixedCells + (int64_t(labelBytes) + int64_t(itemBytes) + 7) / 8 > length) return false;
  return p[0] >= -1 && p[0] <= count && p[1] >= -1 && p[1] <= count;
}

// One instance's display list: records that tile its cells exactly, each
// with a whole kind, section markers naming a subplot record, and the
// fields that drawing and hit testing index with in range.
bool isDisplayListValid(const double* list, int32_t cells) {
  for (int32_t at = 0; at < cells;) {
    int32_t next = nextDisplayRecord(list, cells, at);
    int32_t kind = getDisplayRecordKind(list, at);
    if (next < 0 || kind == INT32_MIN) return false;
    const double* p = list + at + DisplayCellPayload;
    int64_t length = next - at - DisplayHeaderCells;
    if (kind == DisplayItemKindSectionMarker &&
        (length < 1 || !isCountCell(p[0]) || p[0] >= InstanceSubplotCapacity))
      return false;
    if (kind == DisplayItemKindPopupMenu && !isPopupPayloadValid(p, length)) return false;
    at = next;
  }
  return true;
}

}  // namespace

bool isDumpHeaderValid(const KernelDumpHeader& h) {
  if (h.extraTextLength < 0 ||
      h.plotMemoryBytes < int32_t(sizeof(PlotMemory)) + 8 * PlotTailCells ||
      h.plotMemoryBytes % 8 != 0 || h.instanceCount < 1 || h.itemWordCount < 0 ||
      h.nameTableBytes < int32_t(sizeof(NameTable)) ||
      (h.nameTableBytes - int32_t(sizeof(NameTable))) % int32_t(sizeof(NameTableEntry)) != 0 ||
      h.variableRecordBytes < int32_t(sizeof(VariableStore)) || h.variableHeapUnits < 0 ||
      h.variableSetCount < 0 || h.currentInstanceId < 0 || h.nextInstanceId < 1 ||
      h.mouseMode < 1 || h.mouseMode > 5 || h.defaultSandbox > 1) {
    return false;
  }
  // No block can hold more than the 32-bit region sizes allow.
  return dumpRegionBytes(h) <= int64_t(INT32_MAX) - KernelHeaderSize;
}

int64_t dumpRegionBytes(const KernelDumpHeader& h) {
  return dumpPlotRegionBytes(h) + int64_t(h.itemWordCount) * 4 + h.nameTableBytes +
         h.variableRecordBytes + int64_t(h.variableHeapUnits) * 8 + h.extraTextLength;
}

int64_t dumpPlotRegionBytes(const KernelDumpHeader& h) {
  // The memory's capacity is its units less 4 (the header and a reserve);
  // it must reach the used cells: 8 bytes beyond the stored part.
  return int64_t(h.instanceCount) * InstanceRecordBytes + h.plotMemoryBytes + 8;
}

bool isDumpPlotMemoryValid(KernelContext* k, int32_t usedCells) {
  const double* cells = plotMemoryCells(getPlotMemory(k));
  int64_t i = 0;
  while (i < usedCells) {
    int32_t n = truncateToInt32(cells[i]);
    if (n < 2 || n > usedCells - i) return false;
    if (!isDisplayListValid(cells + i + 2, n - 2)) return false;
    i += n;
  }
  return true;
}

bool areDumpItemsValid(KernelContext* k) {
  const int32_t* w = getItemStore(k);
  int64_t count = k->itemWordCount;
  for (int64_t at = 0; at < count;) {
    if (at + 2 > count) return false;
    int32_t kind = w[at], length = w[at + 1];
    if (length < 2 || length > count - at) return false;
    if (at == 0 && kind != ItemKindInstanceHeader) return false;
    if (kind == ItemKindInstanceHeader) {
      if (length != InstanceHeaderItemWords || w[at + 2] < 0) return false;
    } else {
      const char* shape = itemShape(kind);
      int64_t record;
      if (shape == nullptr || !checkItemPayload(w, at + 2, at + length, shape, &record)) {
        return false;
      }
    }
    at += length;
  }
  return true;
}

bool areDumpInstancesValid(KernelContext* k, const KernelDumpHeader& h) {
  bool currentFound = false;
  for (int32_t i = 0; i < k->instanceCount; i++) {
    const InstanceRecord* r = instanceRecordAt(k, i);
    if (r->id < 0 || r->id >= h.nextInstanceId) return false;
    for (int32_t j = 0; j < i; j++) {
      if (instanceRecordAt(k, j)->id == r->id) return false;
    }
    currentFound = currentFound || r->id == h.currentInstanceId;
    if (r->subplotCapacity != InstanceSubplotCapacity || r->gridRows < 1 || r->gridColumns < 1 ||
        int64_t(r->gridRows) * r->gridColumns > InstanceSubplotCapacity ||
        r->mouseOverSubplot < -1 || r->mouseOverSubplot >= InstanceSubplotCapacity ||
        r->editSubplot < -1 || r->editSubplot >= InstanceSubplotCapacity ||
        (r->currentLanguage != -2 &&
         (r->currentLanguage < 0 || r->currentLanguage >= k->itemWordCount)) ||
        !areHandlerPositionsValid(k, r)) {
      return false;
    }
  }
  return currentFound;
}
