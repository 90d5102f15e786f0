#include "kernel/import_export.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/declarations.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/menu_commands.h"
#include "kernel/subplot_layout.h"
#include "kernel/user_actions.h"
#include "kernel/variable_store.h"

namespace {

constexpr int32_t ImportUndoLevelKind = 7;
constexpr char LinkTemplate[] = "%OV link ## **";

bool isItemOfKind(KernelContext* k, int32_t at, int32_t kind) {
  return at >= 0 && at < k->itemWordCount && getItemStore(k)[at] == kind;
}

// An import item's label length and its handler record position.
int32_t importHandler(KernelContext* k, int32_t at, int32_t* labelLength) {
  readItemString(k, at + 4, labelLength);
  return at + 4 + stringItemWords(*labelLength);
}

// The link line (second line) of an exchange text: the exporting instance
// and entry, each two digits; false when the text does not match.
bool readLinkLine(const char* text, int32_t length, int32_t* instance, int32_t* entry) {
  int32_t at = 0;
  while (at < length && text[at] != '\r' && text[at] != '\n') at++;
  while (at < length && (text[at] == '\r' || text[at] == '\n')) at++;
  *instance = *entry = -1;
  for (int i = 0; LinkTemplate[i] != 0 && at < length; i++, at++) {
    char t = LinkTemplate[i];
    char c = text[at];
    if (t != '#' && t != '*') {
      if (c != t) return false;
      continue;
    }
    if (c < '0' || c > '9') return false;
    // The first digit gives the tens, the second the units.
    int32_t* value = t == '#' ? instance : entry;
    *value = *value < 0 ? (c - '0') * 10 : *value + (c - '0');
  }
  return true;
}

}  // namespace

int runExportHandler(KernelHandle* h, int32_t instance, int32_t offset, int32_t linkEntry,
                     const char** text, int32_t* length) {
  *text = "";
  *length = 0;
  KernelContext* k = h->kernel;
  int32_t handler = 0;
  int st = findEnabledEntryHandler(k, instance, offset, ItemKindExport, &handler);
  if (st != 0) return st;
  // The text is written into the scratch space, which the runner takes
  // again whenever growth has moved it, as for any handler run again.
  char* buffer = nullptr;
  int32_t used = 0;
  st = runApplicationHandler(h, instance, handler,
                             {.kind = ItemKindExport,
                              .name = "export",
                              .subplot = getSingleSelectedSubplot(k, instance),
                              .linkId = linkEntry,
                              .length = &used,
                              .scratch = &buffer});
  if (st == 0) {
    *text = buffer;
    *length = used;
  }
  return st;
}

int32_t chooseImportHandler(KernelContext* k, int32_t instance, int32_t offset, const char* text,
                            int32_t length) {
  if (instance == -1) return -2;
  int32_t header = 0;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return -2;
  EngineContext* engine = getKernelEngine(k);
  int lists = 3;
  int st = evaluateMenuFlags(k, instance, text, length, &lists);
  // Without guards every import is enabled: the first of the group runs.
  if (st == MenuFlagsMissing) return offset;
  if (st != 0) return -2;
  popValues(engine, 1);  // _M
  int32_t chosen = -2;
  int count = 0;
  if (convertArgToLogical(engine, 0) == 0 && isLogicalValue(engine, 0)) {
    int d = 0;
    int32_t dims[MaxArrayDims];
    getValueSize(engine, 0, &d, dims, &count);
    const uint8_t* enabled = blockElements(dataAt(engine, 0));
    bool single = getSingleSelectedSubplot(k, instance) >= 0;
    int32_t position = -1;
    for (int n = 0; n < count && chosen == -2; n++) {
      bool param = nextLabelledDeclarationUsesParam(k, instance, 'I', &position);
      if (position < offset) continue;
      if (enabled[n] && (single || !param)) chosen = position;
    }
  }
  popValues(engine, lists - 1);  // _I, _E (and _C)
  return chosen;
}

int runImportHandler(KernelHandle* h, int32_t instance, int32_t offset, const char* text,
                     int32_t length) {
  KernelContext* k = h->kernel;
  if (text == nullptr) length = 0;
  if (length < 0) length = int32_t(std::strlen(text));
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  int32_t at = itemAtOffset(k, header, offset, ItemKindImport);
  if (at < 0) return KernelErrorUndefinedElement;
  // Followed by an import without label: a group of alternatives.
  int32_t next = at + getItemStore(k)[at + 1];
  int32_t nextLabel = 0;
  if (isItemOfKind(k, next, ItemKindImport)) readItemString(k, next + 4, &nextLabel);
  if (isItemOfKind(k, next, ItemKindImport) && nextLabel == 0) {
    int32_t chosen = chooseImportHandler(k, instance, offset, text, length);
    if (chosen == -2) return KernelErrorUndefinedElement;
    offset = chosen;
    at = header + offset;
  } else if (!isEntryEnabled(k, instance, offset, text, length)) {
    return KernelStatusNothingDone;
  }
  int32_t labelLength = 0;
  int32_t handler = importHandler(k, at, &labelLength) - header;
  st = runActionHandler(h, instance, ImportUndoLevelKind, handler,
                        {.kind = ItemKindImport,
                         .name = "import",
                         .subplot = getSingleSelectedSubplot(k, instance),
                         // Input data is only read; the runner takes one
                         // pointer for both ways.
                         .buffer = const_cast<char*>(text),
                         .capacity = length});
  if (st != 0) return st;
  k = h->kernel;
  int32_t linkedInstance = -1, linkedEntry = -1;
  if (readLinkLine(text, length, &linkedInstance, &linkedEntry) &&
      findInstanceHeaderItem(k, instance, &header) == 0) {
    int32_t* words = getItemStore(k) + header + offset;
    words[2] = linkedInstance;
    words[3] = linkedEntry;
  }
  return finishAction(h, instance);
}
