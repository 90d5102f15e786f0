#include "render/key_events.h"

#include "kernel/base/kernel_status.h"
#include "kernel/declarations.h"
#include "kernel/figure_menu.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_choice.h"
#include "kernel/layout_undo.h"
#include "kernel/plot_choice.h"
#include "kernel/subplot_layout.h"
#include "kernel/user_actions.h"
#include "kernel/variable_store.h"
#include "render/mouse_entry.h"
#include "render/number_field.h"

namespace {

constexpr int32_t KeyUndoLevelKind = 5;

// The keydown item for the key: the first whose key text is the key, else
// the last one for any key; -1 without.
int32_t findKeyItem(KernelContext* k, int32_t instance, uint16_t key) {
  int32_t pos = -1, any = -1;
  while (findNextItemOfKind(k, instance, &pos, ItemKindKeyDown) == 0) {
    int32_t length = 0;
    const char* text = readItemString(k, pos + 2, &length);
    if (length == 0)
      any = pos;
    else if (firstUtf8Character(text, length) == key)
      return pos;
  }
  return any;
}

// '+' and '-' (step 1 or -1): the next or previous figure declaration that
// the Plots menu offers, in the one selected subplot, wrapping around. One
// walk over the declarations, however many there are.
int stepPlot(KernelHandle* h, int32_t instance, int step) {
  KernelContext* k = h->kernel;
  if (getSingleSelectedSubplot(k, instance) < 0) return 0;
  int32_t shown = getSubplotPlotIndex(k, instance, -1, -1);
  int32_t first = -1, last = -1, before = -1, after = -1, position = -1;
  bool passedShown = false;
  const char* label = nullptr;
  int32_t length = 0;
  while (findNthDeclaration(k, instance, 'f', &position, &label, &length, nullptr, nullptr) == 0) {
    if (label == nullptr) continue;
    if (first < 0) first = position;
    if (passedShown && after < 0) after = position;
    if (position == shown) {
      passedShown = true;
      before = last;
    }
    last = position;
  }
  if (first < 0) return KernelStatusRedraw;
  int32_t next;
  if (!passedShown)
    next = step > 0 ? first : last;
  else if (step > 0)
    next = after >= 0 ? after : first;
  else
    next = before >= 0 ? before : last;
  int st = chooseSubplotPlot(h, instance, next);
  return st != 0 ? st : KernelStatusRedraw;
}

}  // namespace

uint16_t firstUtf8Character(const char* text, int32_t length) {
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  if (length <= 0) return 0;
  if (b[0] < 0x80) return b[0];
  int follow = (b[0] & 0xE0) == 0xC0 ? 1 : (b[0] & 0xF0) == 0xE0 ? 2 : -1;
  if (follow < 0 || length <= follow) return 0;
  uint32_t c = b[0] & (follow == 1 ? 0x1F : 0x0F);
  for (int i = 1; i <= follow; i++) {
    if ((b[i] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b[i] & 0x3F);
  }
  // Overlong forms are invalid sequences.
  if ((follow == 1 && c < 0x80) || (follow == 2 && c < 0x800)) return 0;
  return uint16_t(c);
}

int handleKeyDown(KernelHandle* h, int32_t instance, uint16_t key) {
  KernelContext* k = h->kernel;
  if (findInstanceRecord(k, instance) == nullptr) return KernelErrorNoInstance;
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  // A number field under edit takes every key.
  if (findInstanceRecord(k, instance)->editSubplot >= 0)
    return editTextFieldByKey(h, instance, key);
  int32_t item = findKeyItem(k, instance, key);
  if (item < 0) return runDefaultShortcut(h, instance, key);
  int32_t length = 0;
  readItemString(k, item + 2, &length);
  int32_t handlerPos = item + 2 + stringItemWords(length) - header;
  st = runActionHandler(h, instance, KeyUndoLevelKind, handlerPos,
                        {.kind = ItemKindKeyDown, .name = "keydown", .key = key});
  if (st != 0) return st == KernelStatusCancelled ? 0 : st;
  return finishAction(h, instance);
}

// 'j' / 'k' one grid row less / more, 'n' / 'm' one column, within 1..4.
static int stepGrid(KernelHandle* h, int32_t instance, int32_t rowStep, int32_t columnStep) {
  int32_t rows = 1, columns = 1;
  getSubplotGrid(h->kernel, instance, &rows, &columns);
  int32_t newRows = rows + rowStep, newColumns = columns + columnStep;
  if (newRows < 1 || newRows > 4 || newColumns < 1 || newColumns > 4) return KernelStatusRedraw;
  int st = setSubplotGridWithUndo(h, instance, newRows, newColumns);
  return st != 0 ? st : KernelStatusRedraw;
}

// 'g' and 'G': the selection's grid style becomes none when it is normal
// (or full), else normal (or full).
static int toggleGridStyle(KernelHandle* h, int32_t instance, int32_t style) {
  int32_t common = 0;
  getSelectedOptionFlags(h->kernel, instance, &common, nullptr, nullptr);
  int32_t value = (common & style) != 0 ? OptionGridNone : style;
  int st = setSelectedOptionFlags(h->kernel, instance, OptionGridStyleMask, value);
  return st != 0 ? st : KernelStatusRedraw;
}

// 'l', 'L' and 'd': one of log x, log y and dB y inverted on the selection;
// with log and dB of y both asked for, each subplot toggles between them.
static int toggleScaleBit(KernelHandle* h, int32_t instance, int32_t bit) {
  constexpr int32_t mask = ScaleLogX | ScaleLogY | ScaleDbY;
  int32_t common = 0;
  getSelectedScaleFlags(h->kernel, instance, &common, nullptr, nullptr);
  int st = setSelectedScaleFlags(h, instance, mask, (common & mask) ^ bit);
  return st != 0 && st != KernelStatusRedraw ? st : KernelStatusRedraw;
}

int runDefaultShortcut(KernelHandle* h, int32_t instance, uint16_t key) {
  if (findInstanceRecord(h->kernel, instance) == nullptr) return KernelErrorNoInstance;
  switch (key) {
    case 8:
    case 127: {
      int st = chooseSubplotPlot(h, instance, -1);
      return st != 0 ? st : KernelStatusRedraw;
    }
    case '+':
      return stepPlot(h, instance, 1);
    case '-':
      return stepPlot(h, instance, -1);
    case '0':
    case 'Z':
      return redoInstance(h, instance);
    case '9':
    case 'z':
      return undoInstance(h, instance);
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
      setMouseMode(h, key - '0');
      return 0;
    case 'j':
      return stepGrid(h, instance, -1, 0);
    case 'k':
      return stepGrid(h, instance, 1, 0);
    case 'n':
      return stepGrid(h, instance, 0, -1);
    case 'm':
      return stepGrid(h, instance, 0, 1);
    case 'g':
      return toggleGridStyle(h, instance, OptionGridNormal);
    case 'G':
      return toggleGridStyle(h, instance, OptionGridFull);
    case 'l':
      return toggleScaleBit(h, instance, ScaleLogX);
    case 'L':
      return toggleScaleBit(h, instance, ScaleLogY);
    case 'd':
      return toggleScaleBit(h, instance, ScaleDbY);
    case 'o': {
      int st = toggleSelectedScaleLock(h, instance);
      return st != 0 && st != KernelStatusRedraw ? st : KernelStatusRedraw;
    }
    default:
      return KernelErrorUndefinedElement;
  }
}
