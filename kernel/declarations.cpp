/*
 * Walks the flat run of items behind an instance's header and reports declarations or languages
 * one per call, with the caller's position as the only state kept between calls. Positions handed
 * out and the current language in the instance record are word offsets from the header item, while
 * the inner helpers use absolute store positions. Each search starts again at the first item so
 * that ItemWalk can rebuild which language block is active. Switching the language changes the
 * record first and then copies it to a stored variable, from which applyLevelLanguage takes it
 * back.
 */
#include "kernel/declarations.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/special_variables.h"
#include "kernel/variable_store.h"

namespace {

// The tag of the undo level a language switch opens.
constexpr int32_t LanguageUndoLevelKind = 14;

// Reported as a menu title when the first result would otherwise be a menu item or submenu with no
// title before it.
constexpr char DefaultMenuTitle[] = "Settings";

// Both import letters give the same kind; isWanted tells them apart by the label.
int32_t wantedKind(char letter) {
  switch (letter) {
    case 'm':
      return ItemKindMenu;
    case 'f':
      return ItemKindFigure;
    case 'i':
    case 'I':
      return ItemKindImport;
    default:
      return ItemKindExport;
  }
}

// The walk over one instance's items with the language state: every item
// is active except those in the block of another language.
struct ItemWalk {
  KernelContext* k;
  // The header's absolute position; subtracting it from an item's position gives the offset that
  // callers see.
  int32_t header;
  int32_t at;
  // Offset of the current beginlanguage item from the header. A negative value matches no
  // beginlanguage item, so those blocks are all inactive.
  int32_t language;
  bool active = true;

  ItemWalk(KernelContext* context, int32_t h, int32_t instance) : k(context), header(h) {
    // Word 1 of an item is its length in words, so this steps over the header item to the first
    // item after it.
    at = h + getItemStore(context)[h + 1];
    InstanceRecord* r = findInstanceRecord(context, instance);
    language = r != nullptr ? r->currentLanguage : -2;
  }
  int32_t* word() const { return getItemStore(k) + at; }
  int32_t kind() const { return word()[0]; }
  // Inside the instance's run and a well-formed item.
  bool valid() const {
    if (at >= k->itemWordCount) return false;
    // The length includes the kind and length words, so anything below 2 is malformed; refusing it
    // also keeps next() from standing still. Another instance header ends the run.
    int32_t n = word()[1];
    return n >= 2 && at + n <= k->itemWordCount && kind() != ItemKindInstanceHeader;
  }
  // Steps past the current item, updating the language state.
  void next() {
    int32_t kindHere = kind();
    // With the header at 100 and language 40, the beginlanguage item at 140 turns the state on and
    // one at 180 turns it off until its endlanguage. A repeated block carries the offset to
    // compare in word 2 instead of using its own position.
    if (kindHere == ItemKindBeginLanguage) active = at - header == language;
    if (kindHere == ItemKindRepeatedLanguage) active = word()[1] > 2 && word()[2] == language;
    if (kindHere == ItemKindEndLanguage) active = true;
    at += word()[1];
  }
  // Whether the current item counts (language items never do).
  bool counts() const {
    int32_t kindHere = kind();
    if (kindHere == ItemKindBeginLanguage) return false;
    if (kindHere == ItemKindRepeatedLanguage || kindHere == ItemKindEndLanguage) return false;
    return active;
  }
};

// The language state is that of the item, so the walk enters each item
// through next(): a language item's effect starts after it.
bool advance(ItemWalk* w) {
  w->next();
  return w->valid();
}

// The label of a declaration item (imports after their two link words).
const char* declarationLabel(KernelContext* k, int32_t at, int32_t* length) {
  int32_t* w = getItemStore(k) + at;
  return readItemString(k, at + (w[0] == ItemKindImport ? 4 : 2), length);
}

// The label matters only for 'i' on a call that continues from an earlier result; a first call
// accepts an import with an empty label too.
bool isWanted(KernelContext* k, int32_t at, int32_t kind, char letter, bool first) {
  int32_t* w = getItemStore(k) + at;
  if (w[0] != kind) return false;
  if (letter != 'i' || first) return true;
  int32_t length = 0;
  declarationLabel(k, at, &length);
  return length > 0;
}

// Whether a wanted item or a header item follows before the end of the
// current menu (or submenu, when submenus are reported).
bool declarationFollows(ItemWalk w, int32_t kind, char letter, bool submenus) {
  while (advance(&w)) {
    if (!w.counts()) continue;
    int32_t kindHere = w.kind();
    if (kindHere == ItemKindHeader || isWanted(w.k, w.at, kind, letter, false)) return true;
    if (kindHere == ItemKindBeginMenu || kindHere == ItemKindEndMenu) return false;
    if (submenus && (kindHere == ItemKindBeginSubmenu || kindHere == ItemKindEndSubmenu))
      return false;
  }
  return false;
}

// After a beginsubmenu: whether a wanted item comes before its endsubmenu;
// *end receives the position of the matching endsubmenu (nesting counted).
bool submenuHasDeclaration(ItemWalk w, int32_t kind, char letter, int32_t* end) {
  int depth = 0;
  bool found = false;
  *end = -1;
  while (advance(&w)) {
    int32_t kindHere = w.kind();
    if (kindHere == ItemKindBeginSubmenu) depth++;
    // The decrement happens for nested ends too; only an end met at depth 0 is the match. In
    // begin, export, end, export, end the nested export is ignored at depth 1, the second one is
    // found at depth 0, and the last end is returned.
    if (kindHere == ItemKindEndSubmenu && depth-- == 0) {
      *end = w.at;
      return found;
    }
    if (depth == 0 && !found && w.counts() && isWanted(w.k, w.at, kind, letter, false))
      found = true;
  }
  return found;
}

bool isBoundaryKind(int32_t kind) {
  return kind == ItemKindSeparator || kind == ItemKindBeginSubmenu || kind == ItemKindEndSubmenu ||
         kind == ItemKindBeginMenu;
}

// Gathers the caller's output pointers so that each way out of the search fills them alike. Only
// position must not be null.
struct DeclarationResult {
  int32_t* position;
  const char** label;
  int32_t* labelLength;
  int32_t* submenu;
  int32_t* menuTitle;

  int give(int32_t offset, const char* text, int32_t length, bool isSubmenu, bool isTitle) const {
    *position = offset;
    if (label != nullptr) *label = text;
    if (labelLength != nullptr) *labelLength = length;
    if (submenu != nullptr) *submenu = isSubmenu ? 1 : 0;
    if (menuTitle != nullptr) *menuTitle = isTitle ? 1 : 0;
    return 0;
  }
  // Offset 0 makes the next call start at the header with first false, so the item that caused
  // this title is met again and then reported itself.
  int settings() const {
    return give(0, DefaultMenuTitle, int32_t(sizeof DefaultMenuTitle - 1), false, true);
  }
};

// Gives the absolute position of a beginlanguage item that has text, else -1. Offsets of 0 or
// below fail in itemAtOffset, so a negative current language is simply not found.
int32_t beginLanguageAt(KernelContext* k, int32_t header, int32_t offset) {
  int32_t at = itemAtOffset(k, header, offset, ItemKindBeginLanguage);
  return at >= 0 && getItemStore(k)[at + 1] > 2 ? at : -1;
}

void languageParts(KernelContext* k, int32_t at, const char** first, int32_t* firstLength,
                   const char** second, int32_t* secondLength) {
  int32_t length = 0;
  const char* text = readItemString(k, at + 2, &length);
  splitLanguageText(text, length, first, firstLength, second, secondLength);
}

// Folds only A to Z; other bytes, such as those of accented letters, must match exactly.
bool equalsIgnoringCase(const char* a, int32_t aLength, const char* b, int32_t bLength) {
  if (aLength != bLength) return false;
  for (int32_t i = 0; i < aLength; i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

int32_t itemAtOffset(KernelContext* k, int32_t header, int32_t offset, int32_t kind) {
  // The sum is taken in 64 bits so that a large offset can't wrap. With the header at 100 and 150
  // words stored, offset 49 is accepted and 50 is not.
  if (offset <= 0 || int64_t(header) + offset >= k->itemWordCount) return -1;
  int32_t at = header + offset;
  return kind == 0 || getItemStore(k)[at] == kind ? at : -1;
}

// Call it with the returned position until it gives KernelErrorUndefinedElement; a failure leaves
// *position unchanged. For export A, two separators and export B, the calls give A, one separator,
// B and then the error: the second separator is dropped because the previous result was a
// separator.
int findNthDeclaration(KernelContext* k, int32_t instance, char letter, int32_t* position,
                       const char** label, int32_t* labelLength, int32_t* submenu,
                       int32_t* menuTitle) {
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  DeclarationResult result{position, label, labelLength, submenu, menuTitle};
  bool first = *position < 0;
  if (!first && int64_t(header) + *position >= k->itemWordCount) return KernelErrorUndefinedElement;
  int32_t kind = wantedKind(letter);
  int32_t start = first ? header : header + *position;
  // A separator never follows a separator or a submenu boundary (nor a
  // menu title: a menu does not start with one).
  bool afterBoundary = !first && start < k->itemWordCount && isBoundaryKind(getItemStore(k)[start]);
  ItemWalk w(k, header, instance);
  // Items up to the previous result only set the language state.
  while (w.valid() && w.at <= start) w.next();
  // Last position of a submenu being passed over; items up to and including it are ignored.
  int32_t skipTo = -1;
  for (; w.valid(); w.next()) {
    if (w.at <= skipTo || !w.counts()) continue;
    int32_t kindHere = w.kind();
    if (kindHere == ItemKindHeader) break;
    int32_t offset = w.at - header;
    if (isWanted(k, w.at, kind, letter, first)) {
      // A caller that takes menu titles gets one before the first menu item, even when the items
      // don't start with a beginmenu.
      if (letter == 'm' && first && menuTitle != nullptr) return result.settings();
      int32_t length = 0;
      const char* text = declarationLabel(k, w.at, &length);
      return result.give(offset, text, length, false, false);
    }
    if (kindHere == ItemKindBeginMenu && menuTitle != nullptr) {
      int32_t length = 0;
      const char* text = readItemString(k, w.at + 2, &length);
      return result.give(offset, text, length, false, true);
    }
    if (submenu != nullptr && kindHere == ItemKindBeginSubmenu) {
      int32_t end = -1;
      if (!submenuHasDeclaration(w, kind, letter, &end)) {
        // Skipping through the matching endsubmenu keeps the end of an unreported submenu from
        // being reported alone. Without a matching end, the rest of the items is skipped.
        skipTo = end < 0 ? k->itemWordCount : end;
        continue;
      }
      if (letter == 'm' && first && menuTitle != nullptr) return result.settings();
      int32_t length = 0;
      const char* text = readItemString(k, w.at + 2, &length);
      return result.give(offset, text, length, true, false);
    }
    // A null label with the submenu flag set marks the end of a submenu; a start has its label,
    // and a separator has the flag clear.
    if (submenu != nullptr && kindHere == ItemKindEndSubmenu)
      return result.give(offset, nullptr, 0, true, false);
    bool separator = kindHere == ItemKindSeparator || kindHere == ItemKindBeginSubmenu ||
                     kindHere == ItemKindEndSubmenu || kindHere == ItemKindBeginMenu;
    // No separator comes before the first result, and none directly after one or after a boundary.
    if (!separator || first || afterBoundary) continue;
    if (declarationFollows(w, kind, letter, submenu != nullptr))
      return result.give(offset, nullptr, 0, false, false);
  }
  return KernelErrorUndefinedElement;
}

void splitLanguageText(const char* text, int32_t length, const char** first, int32_t* firstLength,
                       const char** second, int32_t* secondLength) {
  // An empty text is not searched, so memchr is not called with a pointer that may be null.
  const char* semicolon =
      length > 0 ? static_cast<const char*>(std::memchr(text, ';', size_t(length))) : nullptr;
  int32_t cut = semicolon != nullptr ? int32_t(semicolon - text) : length;
  // "English;en" is cut at 7 and gives "English" and "en" (10 - 7 - 1 = 2 characters). "English;"
  // has nothing after the cut, so both parts are the whole text with its semicolon.
  if (semicolon == nullptr || cut + 1 >= length) {
    *first = *second = text;
    *firstLength = *secondLength = length;
    return;
  }
  *first = text;
  *firstLength = cut;
  *second = text + cut + 1;
  *secondLength = length - cut - 1;
}

// Only the second parts are compared, with case: "English;en" and "British;en" count as the same
// language.
bool sameLanguage(KernelContext* k, int32_t a, int32_t b) {
  const char *f, *sa, *sb;
  int32_t fl, la, lb;
  languageParts(k, a, &f, &fl, &sa, &la);
  languageParts(k, b, &f, &fl, &sb, &lb);
  return la == lb && std::memcmp(sa, sb, size_t(la)) == 0;
}

int getNthLanguage(KernelContext* k, int32_t instance, int32_t* position, const char** first,
                   int32_t* firstLength, const char** second, int32_t* secondLength) {
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  if (int64_t(header) + *position >= k->itemWordCount) return KernelErrorUndefinedElement;
  int32_t previous = *position < 0 ? header : header + *position;
  ItemWalk w(k, header, instance);
  for (; w.valid(); w.next()) {
    if (w.at <= previous || w.kind() != ItemKindBeginLanguage || w.word()[1] <= 2) continue;
    bool seen = false;
    // Looking back as far as the previous result is enough, since any language item between it and
    // this one was already skipped as a repeat. For en, de, en the calls give the first two and
    // then KernelErrorUndefinedElement.
    ItemWalk before(k, header, instance);
    for (; before.valid() && before.at <= previous && !seen; before.next())
      seen = before.kind() == ItemKindBeginLanguage && before.word()[1] > 2 &&
             sameLanguage(k, before.at, w.at);
    if (seen) continue;
    *position = w.at - header;
    languageParts(k, w.at, first, firstLength, second, secondLength);
    return 0;
  }
  return KernelErrorUndefinedElement;
}

int getLanguageItem(KernelContext* k, int32_t instance, int32_t offset, const char** first,
                    int32_t* firstLength, const char** second, int32_t* secondLength) {
  *first = *second = nullptr;
  *firstLength = *secondLength = 0;
  // No language chosen is not an error: the outputs stay null and empty. Offset 0 goes on and
  // fails the lookup instead.
  if (offset < 0) return 0;
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  int32_t at = beginLanguageAt(k, header, offset);
  if (at < 0) return KernelErrorUndefinedElement;
  languageParts(k, at, first, firstLength, second, secondLength);
  return 0;
}

int getCurrentLanguage(KernelContext* k, int32_t instance, int32_t* offset, const char** first,
                       int32_t* firstLength, const char** second, int32_t* secondLength) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  *offset = r != nullptr ? r->currentLanguage : -2;
  return getLanguageItem(k, instance, *offset, first, firstLength, second, secondLength);
}

int recordInstanceLanguage(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  EngineContext* engine = getKernelEngine(k);
  int st = pushRealScalar(engine, r->currentLanguage);
  if (st != 0) return st;
  st = storeStackValue(k, instance, 0, SpecialLanguage, 0);
  // The pop comes before the status is looked at, so the stack is balanced whether or not the
  // store worked.
  popValues(engine, 1);
  // Before the first reset there are no levels to keep it; an instance
  // whose set has no such variable keeps its language out of undo.
  return st == KernelErrorVariableNotFound || st == KernelErrorNoUndoSet ? 0 : st;
}

bool applyLevelLanguage(KernelContext* k, int32_t instance) {
  EngineContext* engine = getKernelEngine(k);
  if (pushStoredValue(k, instance, 0, SpecialLanguage) != 0) return false;
  double offset = 0;
  // The value must be whole and fit 32 bits before it is cast; NaN fails the comparison with its
  // own truncation, and infinity fails the range test.
  bool have = getRealScalar(engine, 0, &offset) == 0 && offset == std::trunc(offset) &&
              std::fabs(offset) < 2147483648.0;
  popValues(engine, 1);
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t header = 0;
  // A negative offset is taken as it is, while any other must still name a beginlanguage item with
  // text.
  if (!have || r == nullptr || r->currentLanguage == int32_t(offset) ||
      findInstanceHeaderItem(k, instance, &header) != 0 ||
      (offset >= 0 && beginLanguageAt(k, header, int32_t(offset)) < 0))
    return false;
  r->currentLanguage = int32_t(offset);
  return true;
}

int setInstanceLanguage(KernelHandle* h, int32_t instance, int32_t offset) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  // Returning here keeps a switch to the same language from opening an undo level.
  if (r->currentLanguage == offset) return 0;
  int32_t header = 0;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  if (beginLanguageAt(k, header, offset) < 0) return KernelErrorUndefinedElement;
  // The switch is an undo step: the level keeps the new language with the
  // values its init handlers set.
  int32_t previous = r->currentLanguage;
  VariableStore* store = getVariableStore(k);
  bool opened = openUndoLevel(store, instance, LanguageUndoLevelKind) == 0;
  // The record must change before recordInstanceLanguage, which reads the offset to store from it.
  r->currentLanguage = offset;
  st = recordInstanceLanguage(k, instance);
  if (st != 0) {
    // Only a level opened by this call is dropped; when opening failed, the level on top belongs
    // to an earlier step.
    if (opened) dropUndoLevel(store, instance);
    if ((r = findInstanceRecord(k, instance)) != nullptr) r->currentLanguage = previous;
    return st;
  }
  int32_t pos = -1;
  if (findNextItemOfKind(k, instance, &pos, ItemKindCurrentLanguageInit) == 0) {
    st = runHandlersOfKind(h, instance, ItemKindCurrentLanguageInit, "init");
    // The language's init handlers changed values as any action does.
    if (st == 0) {
      redrawInstance(h, instance);
      runWatchHandlers(h, instance);
    }
  }
  return KernelStatusMenusChanged;
}

// Unlike setInstanceLanguage, this opens no undo level and runs no init handlers.
int setLanguageByName(KernelContext* k, int32_t instance, const char* text, int32_t length) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  int32_t position = -1, header = 0;
  const char *first, *second;
  int32_t firstLength, secondLength;
  int st = findInstanceHeaderItem(k, instance, &header);
  while (st == 0 && (st = getNthLanguage(k, instance, &position, &first, &firstLength, &second,
                                         &secondLength)) == 0) {
    if (!equalsIgnoringCase(first, firstLength, text, length) &&
        !equalsIgnoringCase(second, secondLength, text, length))
      continue;
    int32_t current = beginLanguageAt(k, header, r->currentLanguage);
    // Compared by language rather than by offset, because the current item may be a later repeat
    // of the one found.
    if (current >= 0 && sameLanguage(k, current, header + position)) return 0;
    int32_t previous = r->currentLanguage;
    r->currentLanguage = position;
    // Chosen at start (no user action): the current level keeps it.
    st = recordInstanceLanguage(k, instance);
    if (st != 0) {
      if ((r = findInstanceRecord(k, instance)) != nullptr) r->currentLanguage = previous;
      return st;
    }
    return KernelStatusMenusChanged;
  }
  // When no language matches, this is the KernelErrorUndefinedElement that ended the search;
  // otherwise it is the failed header lookup.
  return st;
}
