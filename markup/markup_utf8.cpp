// Strict UTF-8 reading of the source.
#include "markup/markup_utf8.h"

#include "markup/markup_template.h"

namespace {

// Finds whatever is not well-formed UTF-8, or is a NUL, and writes U+FFFD for it. decodeMarkupUtf8
// judges a sequence from its lead; markupBadBytesAt asks it about a byte at any position, stepping
// back to the lead when needed; writeMarkupCleanTarget uses that count to split a target into
// clean runs and replacements. The first status other than 0 ends the writing and is returned.
bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The range of the second byte after a lead, which rules out overlong
// forms, surrogates and code points past U+10FFFF; false for a byte that
// leads nothing.
bool secondByteRange(unsigned char lead, unsigned char* low, unsigned char* high, int* total) {
  *low = 0x80, *high = 0xBF;
  if (inRange(lead, 0xC2, 0xDF)) return *total = 2, true;
  if (inRange(lead, 0xE0, 0xEF)) {
    // E0 9F BF would be U+07FF, which fits in two bytes, and ED A0 80 would be the surrogate
    // U+D800.
    if (lead == 0xE0) *low = 0xA0;
    if (lead == 0xED) *high = 0x9F;
    return *total = 3, true;
  }
  if (inRange(lead, 0xF0, 0xF4)) {
    if (lead == 0xF0) *low = 0x90;
    if (lead == 0xF4) *high = 0x8F;
    return *total = 4, true;
  }
  return false;
}

}  // namespace

int32_t decodeMarkupUtf8(const unsigned char* s, int32_t available, int* n) {
  *n = 1;
  if (available <= 0) return 0xFFFD;
  if (s[0] < 0x80) return s[0];
  unsigned char low = 0, high = 0;
  int total = 0;
  if (!secondByteRange(s[0], &low, &high, &total)) return 0xFFFD;
  if (available < 2 || !inRange(s[1], low, high)) return 0xFFFD;
  // The mask keeps the lead's payload bits: for E2 82 AC it is 0x0F, leaving 2, and the two steps
  // below give 0x82 and then 0x20AC.
  int32_t code = s[0] & (0x7F >> total);
  for (int k = 1; k < total; k++) {
    // A cut sequence ends before the byte that breaks it: E2 82 followed by 'A' gives a length of
    // 2, and 'A' is read afresh.
    if (k >= available || (k > 1 && !inRange(s[k], 0x80, 0xBF))) {
      *n = k;
      return 0xFFFD;
    }
    code = (code << 6) | (s[k] & 0x3F);
  }
  *n = total;
  return code;
}

int32_t markupBadBytesAt(const char* source, int32_t length, int32_t position) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(source);
  const unsigned char byte = s[position];
  if (byte == 0) return 1;
  if (byte < 0x80) return 0;
  int n = 0;
  if (byte >= 0xC0) return decodeMarkupUtf8(s + position, length - position, &n) == 0xFFFD ? n : 0;
  // A continuation byte: inside the well-formed sequence of a lead at most
  // three bytes back, or a stray byte of its own.
  for (int32_t back = 1; back <= 3 && position - back >= 0; back++) {
    const unsigned char lead = s[position - back];
    if (inRange(lead, 0x80, 0xBF)) continue;
    if (lead < 0xC0) return 1;
    const int32_t code = decodeMarkupUtf8(s + position - back, length - (position - back), &n);
    // The sequence must also reach this byte: in C3 A9 A9 the last byte is 2 past a lead of length
    // 2, so it is a stray.
    return code != 0xFFFD && n > back ? 0 : 1;
  }
  return 1;
}

int writeMarkupReplacement(MarkupCharHook hook, void* data, MarkupConverterState* state) {
  if (hook == nullptr) return putMarkupBytes(state, markupReplacementChar, 3);
  for (int32_t p = 0; p < 3;) {
    const int32_t before = p;
    const int st = hook(markupReplacementChar, 3, &p, state, data);
    if (st != 0) return st;
    // A hook that does not advance is moved on by one byte, or the loop would not end.
    if (p <= before) p = before + 1;
  }
  return 0;
}

int writeMarkupCleanTarget(const char* target, int32_t length, MarkupTargetHook hook, void* data,
                           MarkupConverterState* state) {
  int32_t start = 0;
  for (int32_t p = 0; p <= length; p++) {
    const int32_t bad = p < length ? markupBadBytesAt(target, length, p) : 0;
    if (bad == 0 && p < length) continue;
    // The clean run before it, then the replacement.
    if (p > start || (start == 0 && p == length)) {
      // An empty target still gets one call, with length 0. The round at p == length writes the
      // tail after the last replacement.
      const int st = hook != nullptr ? hook(target + start, p - start, state, data)
                                     : putMarkupBytes(state, target + start, p - start);
      if (st != 0) return st;
    }
    if (bad == 0) break;
    const int st = hook != nullptr ? hook(markupReplacementChar, 3, state, data)
                                   : putMarkupBytes(state, markupReplacementChar, 3);
    if (st != 0) return st;
    p += bad - 1;
    start = p + 1;
  }
  return 0;
}
