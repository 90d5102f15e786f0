// The tokenizer's block: initialisation and the lists of its vocabulary.
#include <cstring>

#include "engine/text/tokenizer.h"
#include "engine/text/tokenizer_internal.h"

using namespace tokenizer;

namespace {

int32_t textLength(const char* text, int32_t length) {
  return length >= 0 ? length : int32_t(std::strlen(text));
}

// Bytes an entry of n text bytes takes.
int64_t entryBytes(int64_t n) { return (n + 19) / 4 * 4; }

bool hasRoom(const TokenizerHeader& h, int64_t bytes) {
  return int64_t(h.capacity) - h.used >= bytes;
}

// Appends an entry at the tail of the list; room was checked.
void appendEntry(void* block, TokenizerHeader* h, int list, int32_t value, const char* text,
                 int32_t n) {
  // Links change in the block at once, but used and heads only in the caller's copy of the header,
  // so the caller must store that copy afterwards.
  const int32_t at = h->used;
  storeWord(block, at, n);
  storeWord(block, at + 4, 0);
  storeWord(block, at + 8, value);
  char* bytes = static_cast<char*>(block) + at + EntryHeaderBytes;
  std::memcpy(bytes, text, size_t(n));
  bytes[n] = 0;
  h->used = int32_t(at + entryBytes(n));
  if (h->heads[list] == 0) {
    h->heads[list] = at;
    return;
  }
  // New entries go to the tail because the scanner takes the first one that matches: the operator
  // "<=" has to be added before "<", or the text "<=" would scan as "<".
  int32_t last = h->heads[list];
  while (loadWord(block, last + 4) != 0) last = loadWord(block, last + 4);
  storeWord(block, last + 4, at);
}

int addOne(void* block, int list, int32_t value, const char* text, int32_t length) {
  if (list < 0 || list > TokenizerBlockComments || text == nullptr) return TokenizerBadArgument;
  TokenizerHeader h = loadHeader(block);
  const int32_t n = textLength(text, length);
  // used and capacity are multiples of 4, so room for n + 16 bytes also covers the rounded entry:
  // for n = 5 the test asks for 21, which takes at least 24 free bytes, and entryBytes(5) is 24.
  if (!hasRoom(h, int64_t(n) + 16)) return TokenizerNoRoom;
  appendEntry(block, &h, list, value, text, n);
  storeHeader(block, h);
  return 0;
}

}  // namespace

int initTokenizerBlock(void* block, int32_t size) {
  if (block == nullptr || size < TokenizerMinimumBlock) return TokenizerNoRoom;
  TokenizerHeader h{};
  // Entries begin after the header, so no entry can have offset 0, which leaves 0 free to mark an
  // empty list or the last entry.
  h.used = int32_t((sizeof h + 3) / 4 * 4);
  h.capacity = size / 4 * 4;
  h.caseSensitive = 1;
  h.lastPosition = -1;
  h.lastLine = -1;
  storeHeader(block, h);
  return 0;
}

int setTokenizerCaseSensitivity(void* block, int32_t option) {
  TokenizerHeader h = loadHeader(block);
  // Only 0 folds, and it folds the scanned text, not the entries: keywords and operators for that
  // mode must be given in lower case, since an entry "IF" would then match nothing.
  h.caseSensitive = option;
  storeHeader(block, h);
  return 0;
}

int addTokenizerEntry(void* block, int list, int32_t value, const char* text, int32_t length) {
  return addOne(block, list, value, text, length);
}

int addTokenizerIdentifierCharacters(void* block, const char* text, int32_t length) {
  return addOne(block, TokenizerIdentifierCharacters, 0, text, length);
}

int addTokenizerKeyword(void* block, int32_t value, const char* text, int32_t length) {
  return addOne(block, TokenizerKeywords, value, text, length);
}

int addTokenizerOperator(void* block, int32_t value, const char* text, int32_t length) {
  return addOne(block, TokenizerOperators, value, text, length);
}

int addTokenizerWordList(void* block, int list, const char* text, int32_t length) {
  if (list < 0 || list > TokenizerBlockComments || text == nullptr) return TokenizerBadArgument;
  TokenizerHeader h = loadHeader(block);
  const int32_t n = textLength(text, length);
  // Room for every word first: a full block leaves the lists unchanged.
  int64_t need = 0;
  for (int32_t i = 0; i < n;) {
    while (i < n && isBlank(text[i])) i++;
    const int32_t start = i;
    while (i < n && !isBlank(text[i])) i++;
    // For "if else" this adds entryBytes(2) + entryBytes(4) = 20 + 20 = 40 bytes; the second pass
    // gives the two words the values 0 and 1.
    if (i > start) need += entryBytes(i - start);
  }
  if (!hasRoom(h, need)) return TokenizerNoRoom;
  int32_t index = 0;
  for (int32_t i = 0; i < n;) {
    while (i < n && isBlank(text[i])) i++;
    const int32_t start = i;
    while (i < n && !isBlank(text[i])) i++;
    if (i > start) appendEntry(block, &h, list, index++, text + start, i - start);
  }
  storeHeader(block, h);
  return 0;
}

int addTokenizerKeywordList(void* block, const char* text, int32_t length) {
  return addTokenizerWordList(block, TokenizerKeywords, text, length);
}

int addTokenizerOperatorList(void* block, const char* text, int32_t length) {
  return addTokenizerWordList(block, TokenizerOperators, text, length);
}

int addTokenizerLineComment(void* block, const char* text, int32_t length) {
  return addOne(block, TokenizerLineComments, 0, text, length);
}

int addTokenizerBlockComment(void* block, const char* text, int32_t length) {
  return addOne(block, TokenizerBlockComments, 0, text, length);
}

int addTokenizerNumberPrefix(void* block, int32_t base, const char* text, int32_t length) {
  // The scanner reads letters as the digits 10 to 35, hence the limit of 36. The base travels as
  // the entry's value: with 16 for "0x", the text "0x1F" gives 31.
  if (base < 2 || base > 36) return TokenizerBadArgument;
  return addOne(block, TokenizerNumberPrefixes, base, text, length);
}

int addTokenizerStringDelimiters(void* block, int32_t mode, bool multiLine, bool errorKind,
                                 const char* text, int32_t length) {
  if (text == nullptr) return TokenizerBadArgument;
  const int32_t n = textLength(text, length);
  if (n < 1 || n > 2) return TokenizerBadArgument;
  // With a single character n - 1 is 0, so it both opens and closes. The scanner considers only
  // delimiter entries of exactly 2 bytes.
  const char pair[2] = {text[0], text[n - 1]};
  // The mode fills the low byte and the flags sit above it, as scanString unpacks them: mode 1
  // with multiLine is 0x101. The mask keeps a large mode out of the flag bits.
  const int32_t value = (mode & 0xFF) | (multiLine ? 0x100 : 0) | (errorKind ? 0x200 : 0);
  return addOne(block, TokenizerStringDelimiters, value, pair, 2);
}

int setTokenizerText(void* block, const char* text, int32_t length) {
  TokenizerHeader h = loadHeader(block);
  h.text = text;
  h.length = text == nullptr ? 0 : textLength(text, length);
  h.position = 0;
  h.line = 1;
  h.lastPosition = -1;
  h.lastLine = -1;
  storeHeader(block, h);
  return text == nullptr ? TokenizerNoText : 0;
}

int ungetTokenizerToken(void* block) {
  TokenizerHeader h = loadHeader(block);
  if (h.lastPosition < 0) return TokenizerNothingToUnget;
  // This position lies before the blanks and comments the last scan skipped, so the next scan
  // passes them and counts their lines again. Clearing lastPosition below makes a second push-back
  // in a row fail.
  h.position = h.lastPosition;
  h.line = h.lastLine;
  h.lastPosition = -1;
  h.lastLine = -1;
  storeHeader(block, h);
  return 0;
}

// The line where the latest scan began, before it skipped blanks and comments; -1 until a new text
// is first scanned.
int32_t getTokenizerLine(const void* block) { return loadHeader(block).lastLine; }
