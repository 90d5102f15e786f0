// The item store and the queries on an instance's items.
#include "kernel/item_store.h"

#include <cstring>
#include <initializer_list>

#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "kernel/name_table.h"
#include "kernel/variable_store.h"

namespace {

// The length of the item at `at`, or 0 when it is damaged (too short or
// running past the used words), which ends every walk.
int32_t itemLength(KernelContext* k, int32_t at) {
  int32_t* w = getItemStore(k);
  // Both header words must lie inside the used part before the length word may be read.
  if (at < 0 || at + 2 > k->itemWordCount) return 0;
  int32_t n = w[at + 1];
  // A length of at least 2 makes each step of a walk move forward. Comparing with the words left,
  // rather than adding n to `at`, cannot overflow on a damaged length.
  if (n < 2 || n > k->itemWordCount - at) return 0;
  return n;
}

// The first item after the header at h, or -1 when it is missing.
int32_t firstItemAfterHeader(KernelContext* k, int32_t h) {
  int32_t n = itemLength(k, h);
  if (n == 0 || h + n >= k->itemWordCount || itemLength(k, h + n) == 0) return -1;
  return h + n;
}

// Does no bounds check: `at` must be a position that itemLength has already accepted.
int32_t itemKindAt(KernelContext* k, int32_t at) { return getItemStore(k)[at]; }

// The source, the data, the extensions and the script text belong to the
// whole application: they are found whatever language blocks surround
// them (the parser appends the source and an .ovd's data after every
// declaration, and a saved application ends with its data block).
bool isApplicationWideKind(int32_t kind) {
  return kind == ItemKindFunctionSource || kind == ItemKindData || kind == ItemKindExtension ||
         kind == ItemKindScriptText;
}

int32_t currentLanguageOf(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  // -2 never equals a block's offset from its header, so without an instance record no
  // begin-language block counts as current.
  return r != nullptr ? r->currentLanguage : -2;
}

}  // namespace

bool isLiteralInputWord(int32_t word) { return word >= NameIdLimit || word < -NameIdLimit; }

// Meant only for words that isLiteralInputWord accepts. The limit is taken off towards zero:
// NameIdLimit + 5 gives 5, NameIdLimit itself gives 0, and -NameIdLimit - 3 gives -3.
double literalInputValue(int32_t word) {
  return word >= NameIdLimit ? double(int64_t(word) - NameIdLimit)
                             : double(int64_t(word) + NameIdLimit);
}

int32_t itemStoreCapacity(KernelContext* k) { return k->itemStoreBytes / 4; }

int appendItem(KernelContext* k, int32_t kind, int32_t words, int32_t* position) {
  // Written as a subtraction so that a very large `words` cannot overflow the sum and pass the
  // test.
  if (words < 2 || words > itemStoreCapacity(k) - k->itemWordCount) {
    return KernelErrorItemStoreFull;
  }
  int32_t* w = getItemStore(k) + k->itemWordCount;
  std::memset(w, 0, size_t(words) * 4);
  w[0] = kind;
  w[1] = words;
  *position = k->itemWordCount;
  // Walks stop at itemWordCount, so the item becomes visible to them only here, after its kind and
  // length are in place.
  k->itemWordCount += words;
  return 0;
}

// The caller must already have reserved stringItemWords(length) words at `at`, for instance
// through appendItem; nothing here checks the room.
int32_t writeItemString(KernelContext* k, int32_t at, const char* text, int32_t length) {
  int32_t* w = getItemStore(k);
  auto* bytes = reinterpret_cast<char*>(w + at + 1);
  // The text may lie in the store itself, a little further on (a script's
  // text read by name, stored again as its script item): it moves first,
  // then the padding is cleared.
  const int32_t n = length > 0 ? length : 0;
  if (n > 0) std::memmove(bytes, text, size_t(n));
  w[at] = length;
  // Clears 1 to 4 bytes, so a NUL always follows the text: 5 bytes get 3 zeros (8 in all), 4 bytes
  // get 4 (also 8).
  std::memset(bytes + n, 0, size_t((n + 4) / 4 * 4 - n));
  return at + stringItemWords(length);
}

// The result points straight into the store, so it holds only until the items or the whole block
// move.
const char* readItemString(KernelContext* k, int32_t at, int32_t* length) {
  int32_t* w = getItemStore(k);
  *length = w[at];
  return reinterpret_cast<const char*>(w + at + 1);
}

// Walks from the first item of the store, so a damaged item hides every instance stored behind it.
int findInstanceHeaderItem(KernelContext* k, int32_t instance, int32_t* position) {
  int32_t* w = getItemStore(k);
  for (int32_t at = 0; at < k->itemWordCount;) {
    int32_t n = itemLength(k, at);
    if (n == 0) break;
    // The id is the first payload word; n >= 3 makes sure that the item really contains it.
    if (w[at] == ItemKindInstanceHeader && n >= 3 && w[at + 2] == instance) {
      *position = at;
      return 0;
    }
    at += n;
  }
  return KernelErrorNoInstance;
}

bool isInstanceLoaded(KernelContext* k, int32_t instance) {
  int32_t h;
  return findInstanceHeaderItem(k, instance, &h) == 0;
}

int32_t getInstanceLibraryId(KernelContext* k, int32_t instance) {
  int32_t h;
  if (findInstanceHeaderItem(k, instance, &h) != 0) return 0;
  return getItemStore(k)[h + 3];
}

void setInstanceLibraryId(KernelContext* k, int32_t instance, int32_t library) {
  int32_t h;
  if (findInstanceHeaderItem(k, instance, &h) == 0) getItemStore(k)[h + 3] = library;
}

const char* getInstanceName(KernelContext* k, int32_t instance, int32_t* length) {
  int32_t h;
  *length = 0;
  // The name fills words 4 to 11 (32 bytes), so a header shorter than 12 words has no complete
  // name field.
  if (findInstanceHeaderItem(k, instance, &h) != 0 || itemLength(k, h) < 12) return "";
  auto* name = reinterpret_cast<const char*>(getItemStore(k) + h + 4);
  int32_t n = 0;
  while (n < InstanceNameBytes && name[n] != 0) n++;
  *length = n;
  return name;
}

void setInstanceName(KernelContext* k, int32_t instance, const char* text, int32_t length) {
  int32_t h;
  if (findInstanceHeaderItem(k, instance, &h) != 0 || itemLength(k, h) < 12) return;
  auto* name = reinterpret_cast<char*>(getItemStore(k) + h + 4);
  // Keeps the last byte zero: a 40-byte text is cut to 31 bytes.
  if (length > InstanceNameBytes - 1) length = InstanceNameBytes - 1;
  // Clearing the whole field removes the tail of a longer old name. It also means that `text` must
  // not point into this same field, as a result of getInstanceName would.
  std::memset(name, 0, InstanceNameBytes);
  if (length > 0) std::memcpy(name, text, size_t(length));
}

bool isScriptInstance(KernelContext* k, int32_t instance) {
  int32_t h;
  if (findInstanceHeaderItem(k, instance, &h) != 0) return false;
  int32_t first = firstItemAfterHeader(k, h);
  // The first item after the header decides. A header followed directly by another header, or by
  // nothing, is neither a script nor an application.
  return first >= 0 && itemKindAt(k, first) == ItemKindScriptText;
}

bool isApplicationInstance(KernelContext* k, int32_t instance) {
  int32_t h;
  if (findInstanceHeaderItem(k, instance, &h) != 0) return false;
  int32_t first = firstItemAfterHeader(k, h);
  return first >= 0 && itemKindAt(k, first) != ItemKindScriptText &&
         itemKindAt(k, first) != ItemKindInstanceHeader;
}

namespace {

// The walk of findNextItemOfKind; with stopAtDeclarations it also ends at
// a menu or figure item (the header texts stand before them).
int walkItems(KernelContext* k, int32_t instance, int32_t* position, int32_t kind,
              bool stopAtDeclarations) {
  int32_t h;
  int status = findInstanceHeaderItem(k, instance, &h);
  if (status != 0) return status;
  int32_t language = currentLanguageOf(k, instance);
  // A fresh search for the current language's init items starts inactive, so init items ahead of
  // the first language block are passed over. A resumed search starts active on the assumption
  // that *position is an earlier hit, which lay in an active block.
  bool active = !(kind == ItemKindCurrentLanguageInit && *position < 0);
  int32_t sought = kind == ItemKindCurrentLanguageInit ? ItemKindInit : kind;
  int32_t at;
  if (*position < 0) {
    at = h;
    // A search for the header kind itself must begin at the header, or the instance's own header
    // would be missed.
    if (kind != ItemKindInstanceHeader) at += itemLength(k, h);
  } else {
    if (*position >= k->itemWordCount) return KernelErrorUndefinedElement;
    int32_t n = itemLength(k, *position);
    if (n == 0) return KernelErrorUndefinedElement;
    at = *position + n;
  }
  int32_t* w = getItemStore(k);
  bool everywhere = isApplicationWideKind(kind);
  for (int32_t n; at < k->itemWordCount && (n = itemLength(k, at)) != 0; at += n) {
    int32_t itemKind = w[at];
    // The next header ends this instance's items; only a search for headers goes on into the
    // following instances.
    if (itemKind == ItemKindInstanceHeader && kind != ItemKindInstanceHeader) break;
    if (stopAtDeclarations && (itemKind == ItemKindMenu || itemKind == ItemKindFigure)) break;
    if (itemKind == ItemKindBeginLanguage) {
      // Begin-language items are reported whatever the current language is, so a caller can step
      // through all of them.
      if (kind == ItemKindBeginLanguage) {
        *position = at;
        return 0;
      }
      // A language is identified by the offset of its begin item from the header: with the header
      // at 100 and the begin item at 112, the block is active when currentLanguage is 12. The
      // offset stays valid when the instance's items move as a whole.
      active = at - h == language;
    } else if (itemKind == ItemKindRepeatedLanguage) {
      active = n > 2 && w[at + 2] == language;
    } else if (itemKind == ItemKindEndLanguage) {
      // After an end item only the application-wide kinds match, until another block of the
      // current language opens.
      active = false;
    } else if ((active || everywhere) && itemKind == sought) {
      *position = at;
      return 0;
    }
  }
  // *position is written only on a hit, so after a failure it still holds the caller's value.
  return KernelErrorUndefinedElement;
}

}  // namespace

int findNextItemOfKind(KernelContext* k, int32_t instance, int32_t* position, int32_t kind) {
  return walkItems(k, instance, position, kind, false);
}

int findHeaderTextItem(KernelContext* k, int32_t instance, int32_t kind, const char** text,
                       int32_t* length) {
  int32_t pos = -1;
  int status = walkItems(k, instance, &pos, kind, true);
  if (status != 0) return status;
  *text = readItemString(k, pos + 2, length);
  return 0;
}

bool hasIdleHandler(KernelContext* k, int32_t instance) {
  // The search follows language blocks, so an idle item in another language's block does not
  // count.
  int32_t pos = -1;
  return findNextItemOfKind(k, instance, &pos, ItemKindIdle) == 0;
}

int getApplicationSource(KernelContext* k, int32_t instance, const char** text, int32_t* length) {
  for (int32_t kind : {ItemKindFunctionSource, ItemKindScriptText}) {
    // Each kind is searched from the header again; the script text is tried only when there is no
    // function source.
    int32_t pos = -1;
    if (findNextItemOfKind(k, instance, &pos, kind) != 0) continue;
    int32_t* w = getItemStore(k) + pos;
    // Function source: offset, length, first line, then the text's length;
    // script text: its length first.
    int32_t at = kind == ItemKindFunctionSource ? 5 : 2;
    *length = w[at];
    *text = reinterpret_cast<const char*>(w + at + 1);
    return 0;
  }
  return KernelErrorSourceNotAvailable;
}

int getNthExtensionName(KernelContext* k, int32_t instance, int32_t n, const char** text,
                        int32_t* length) {
  int32_t pos = -1;
  // n counts from 0 and must not be negative: each pass resumes from the previous hit, so n + 1
  // passes reach extension n.
  for (int32_t i = 0; i <= n; i++) {
    int status = findNextItemOfKind(k, instance, &pos, ItemKindExtension);
    if (status != 0) return status;
  }
  *text = readItemString(k, pos + 2, length);
  return 0;
}

void removeInstanceItems(KernelContext* k, int32_t instance) {
  int32_t h;
  if (findInstanceHeaderItem(k, instance, &h) != 0) return;
  int32_t end = h + itemLength(k, h);
  // Extends the range to the next header, the end of the used words or a damaged item, whichever
  // comes first.
  for (int32_t n; end < k->itemWordCount && (n = itemLength(k, end)) != 0; end += n) {
    if (itemKindAt(k, end) == ItemKindInstanceHeader) break;
  }
  int32_t* w = getItemStore(k);
  // The ranges may overlap, hence memmove. With h = 100, end = 160 and 300 used words, 140 words
  // move down and 240 stay in use. Absolute positions and pointers into later instances are stale
  // afterwards.
  std::memmove(w + h, w + end, size_t(k->itemWordCount - end) * 4);
  k->itemWordCount -= end - h;
}

// Returns -1 when oldId has no record, oldId when the change is refused, and newId when it is
// done.
int32_t changeInstanceId(KernelContext* k, int32_t oldId, int32_t newId) {
  InstanceRecord* r = findInstanceRecord(k, oldId);
  if (r == nullptr) return -1;
  int32_t h;
  if (newId <= 0 || newId == oldId || findInstanceRecord(k, newId) != nullptr ||
      findInstanceHeaderItem(k, oldId, &h) != 0) {
    return oldId;
  }
  // All the tests come before this first write, so a refused change leaves the header, the
  // variable store and the record still agreeing on the old id.
  getItemStore(k)[h + 2] = newId;
  renumberInstanceVariableSet(getVariableStore(k), oldId, newId);
  r->id = newId;
  return newId;
}

int32_t* getHandlerInlineCode(int32_t* record) {
  // The code follows the input ids, the last list of the record: with 2 outputs and 3 inputs it
  // starts at word 3 + 2 + 3 = 8.
  return handlerInputIds(record) + handlerInputCount(record);
}

// The first match in item order wins when a name occurs twice, and *record points into the store.
int findPublicHandler(KernelContext* k, int32_t instance, const char* name, int32_t length,
                      int32_t** record) {
  int32_t pos = -1;
  for (;;) {
    int status = findNextItemOfKind(k, instance, &pos, ItemKindPublicHandler);
    if (status != 0) return status;
    int32_t n;
    // The payload is the name and then the call record: a 5-byte name takes 3 words, which puts
    // the record at pos + 5.
    const char* stored = readItemString(k, pos + 2, &n);
    if (n == length && std::memcmp(stored, name, size_t(n)) == 0) {
      *record = getItemStore(k) + pos + 2 + stringItemWords(n);
      return 0;
    }
  }
}
