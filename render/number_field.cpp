// The edited number field. Its record was found at the press; a redraw
// since may have rebuilt the list shorter or different, so every use checks
// that the record still lies whole inside the plot block before reading or
// writing its text.
#include "render/number_field.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "kernel/base/kernel_status.h"
#include "kernel/event_record.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/variable_store.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "render/mouse_entry.h"
#include "render/mouse_tools.h"

namespace {

// Cells of the payload before the label and value texts.
constexpr int32_t FieldFixedCells = 8;
// Bytes the value text may use: at most 14 characters, a NUL and one
// spare for an insertion.
constexpr int32_t FieldValueRoom = 16;
constexpr int32_t FieldValueCharacters = FieldValueRoom - 2;

struct FieldText {
  double* record;  // the record's header
  char* value;
  int32_t length;  // of the value text
};

// The edited record as a number field whose label and value texts and the
// value's room all lie inside its payload, and the payload inside the
// block; false otherwise.
bool findEditedField(KernelContext* k, const InstanceRecord* r, FieldText* field) {
  double* data = nullptr;
  int32_t cells = 0;
  if (!findPlotBlock(getPlotMemory(k), r->id, &data, &cells)) return false;
  int64_t at = r->editRecordOffset;
  if (at < 0 || at + DisplayHeaderCells > cells) return false;
  double* record = data + at;
  if (record[DisplayCellKind] != double(DisplayItemKindTextField)) return false;
  double length = record[DisplayCellLength];
  if (!(length >= FieldFixedCells && at + DisplayHeaderCells + length <= cells)) return false;
  char* text = reinterpret_cast<char*>(record + DisplayCellPayload + FieldFixedCells);
  int64_t bytes = (int64_t(length) - FieldFixedCells) * 8;
  const char* labelEnd = static_cast<const char*>(std::memchr(text, 0, size_t(bytes)));
  if (labelEnd == nullptr) return false;
  int64_t valueAt = labelEnd - text + 1;
  if (valueAt + FieldValueRoom > bytes) return false;
  char* value = text + valueAt;
  const char* valueEnd = static_cast<const char*>(std::memchr(value, 0, size_t(bytes - valueAt)));
  if (valueEnd == nullptr) return false;
  *field = {record, value, int32_t(valueEnd - value)};
  return true;
}

void endEdit(InstanceRecord* r) {
  r->editMarks = 0;
  r->editSubplot = -1;
  r->editRecordOffset = -1;
  r->editSelStart = -1;
  r->editSelEnd = -1;
}

// Deletes the characters s to e - 1 (their NUL moves with the tail).
void deleteRange(FieldText* f, int32_t s, int32_t e) {
  copyBoundedString(f->value + s, f->length - e + 1, f->value + e, f->length - e + 1);
  f->length -= e - s;
}

// Every printable ASCII character is taken into the text, so that a typing
// mistake is seen and refused at the commit instead of being left out
// silently ("2,5" becoming 25).
bool isFieldCharacter(uint16_t key) { return key >= 0x20 && key < 0x7F; }

bool isDigitByte(char c) { return c >= '0' && c <= '9'; }

// Digits from *i on; how many.
int32_t skipDigits(const char* text, int32_t length, int32_t* i) {
  int32_t start = *i;
  while (*i < length && isDigitByte(text[*i])) (*i)++;
  return *i - start;
}

// The field's text as one finite decimal number, blanks around it allowed:
// an optional sign, digits with an optional fraction (a digit on one side of
// the point at least) and an optional exponent with digits. False for
// anything else ("2.5.7", "1-2", ".", "1e", "1e400").
bool readWholeNumber(const char* text, int32_t length, double* number) {
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t')) length--;
  int32_t i = 0;
  while (i < length && (text[i] == ' ' || text[i] == '\t')) i++;
  int32_t start = i;
  if (i < length && (text[i] == '-' || text[i] == '+')) i++;
  int32_t digits = skipDigits(text, length, &i);
  if (i < length && text[i] == '.') {
    i++;
    digits += skipDigits(text, length, &i);
  }
  if (digits == 0) return false;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    if (i < length && (text[i] == '-' || text[i] == '+')) i++;
    if (skipDigits(text, length, &i) == 0) return false;
  }
  if (i != length) return false;
  int position = int(start);
  return parseDecimalNumber(text, int(length), &position, number) && position == int(length) &&
         std::isfinite(*number);
}

// A refused text: said in the status line; the field keeps its value. A
// cut text shows that more was typed than the field holds.
void reportRefusedText(KernelContext* k, int32_t instance, const char* text, int32_t length,
                       bool cut) {
  if (k->statusText == nullptr) return;
  std::string message = "Not a number: \"";
  message.append(text, size_t(length));
  if (cut) message += "...";
  message += "\" (the field keeps its value)";
  k->statusText(k, instance, message.data(), int32_t(message.size()), k->statusTextData);
  // The next action that succeeds takes the refusal off (takeOffRefusal).
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return;
  r->refusalShown = 1;
  r->messageShown = 0;
}

// Enter: the commit, the edit ended whatever it answered, and the redraw
// after a handler ran.
int commitByKey(KernelHandle* h, int32_t instance) {
  int st = commitNumberField(h, instance);
  InstanceRecord* r = findInstanceRecord(h->kernel, instance);
  if (r != nullptr) endEdit(r);
  // A refused text was redrawn already, and a field left untouched shows
  // its value again: the host repaints without the caret.
  if (st == KernelStatusNothingDone || st == 0) return KernelStatusRedraw;
  if (st != KernelStatusRedraw) return st;
  int redrawn = redrawInstance(h, instance);
  runWatchHandlers(h, instance);
  return redrawn == 0 ? KernelStatusRedraw : redrawn;
}

}  // namespace

int editTextFieldByKey(KernelHandle* h, int32_t instance, uint16_t key) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  if (r->editSubplot < 0) return 0;
  double* data = nullptr;
  int32_t cells = 0;
  if (!findPlotBlock(getPlotMemory(k), instance, &data, &cells)) return 0;
  FieldText f;
  if (!findEditedField(k, r, &f)) {
    endEdit(r);
    return ErrorIllegal;
  }
  if (key == 13 || key == 10) return commitByKey(h, instance);
  int32_t e = r->editSelEnd < f.length ? r->editSelEnd : f.length;
  if (e < 0) e = 0;
  int32_t s = r->editSelStart < 0 ? 0 : r->editSelStart > e ? e : r->editSelStart;
  int32_t length = f.length;
  if (key == 8) {
    if (s < e) {
      deleteRange(&f, s, e);
      e = s;
    } else if (s > 0) {
      deleteRange(&f, s - 1, s);
      e = --s;
    }
  } else if (key == 0xF702) {
    if (s < e)
      e = s;
    else if (s > 0)
      e = --s;
  } else if (key == 0xF703) {
    if (s < e)
      s = e;
    else if (s < f.length)
      e = ++s;
  } else if (isFieldCharacter(key)) {
    if (s < e) {
      deleteRange(&f, s, e);
      e = s;
    }
    if (f.length < FieldValueCharacters) {
      std::memmove(f.value + s + 1, f.value + s, size_t(f.length - s + 1));
      f.value[s] = char(key);
      f.length++;
      e = ++s;
    } else {
      r->editMarks |= EditMarkCut;
    }
  }
  if (key == 8 ? f.length != length : isFieldCharacter(key)) r->editMarks |= EditMarkTyped;
  // Nothing of a cut text is left once it is all deleted.
  if (f.length == 0) r->editMarks &= uint8_t(~EditMarkCut);
  r->editSelStart = s;
  r->editSelEnd = e;
  return KernelStatusRedraw;
}

int commitNumberField(KernelHandle* h, int32_t instance) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  double* data = nullptr;
  int32_t cells = 0;
  if (!findPlotBlock(getPlotMemory(k), instance, &data, &cells)) return 0;
  int32_t subplot = r->editSubplot;
  k->grabbedSubplot = -1;
  if (subplot < 0 || subplot >= InstanceSubplotCapacity ||
      !hasMouseHandler(&r->subplots[subplot], ItemKindMouseDrag))
    return 0;
  // A field left as it was drawn commits nothing: the shown text may be a
  // rounding of the value, and taking it would change the value unasked.
  if ((r->editMarks & EditMarkTyped) == 0) return 0;
  FieldText f;
  double number = 0;
  if (!findEditedField(k, r, &f)) return 0;
  bool cut = (r->editMarks & EditMarkCut) != 0;
  if (cut || !readWholeNumber(f.value, f.length, &number)) {
    // No action: the redraw brings back the text the application draws for
    // its value, and no watch handler runs (it would cover the message).
    // A text cut for want of room is never taken as the number it now reads.
    reportRefusedText(k, instance, f.value, f.length, cut);
    int redrawn = redrawInstance(h, instance);
    return redrawn == 0 ? KernelStatusNothingDone : redrawn;
  }
  EventRecord* event = &k->event;
  event->validBits = EventHasX1 | EventHasId | EventHasNb;
  event->id = truncateToInt32(f.record[DisplayCellId]);
  event->nb = truncateToInt32(f.record[DisplayCellIndex]);
  event->x1 = number;
  // A commit that leaves every value as it was (the number the field
  // held, typed again) takes no undo step and keeps the redo levels, as a
  // failed one does.
  VariableStore* store = getVariableStore(k);
  int opened = openTentativeUndoLevel(store, instance, MouseUndoNumberField);
  if (opened != 0 && opened != KernelErrorNoUndoSet) return opened;
  int st = runMouseHandler(h, instance, subplot, ItemKindMouseDrag);
  if (opened == 0) settleUndoLevel(getVariableStore(h->kernel), instance, st == 0);
  if (st == 0) return KernelStatusRedraw;
  // A handler that refused the number through cancel is no failure.
  return st == KernelStatusCancelled ? 0 : st;
}
