// Reading UTF-8 source strictly: a sequence is taken only when it is well
// formed (no overlong form, no surrogate, nothing past U+10FFFF); whatever
// else is written as U+FFFD, one for each maximal ill-formed part, in every
// format alike.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"

// The replacement character's bytes.
inline constexpr char markupReplacementChar[] = "\xEF\xBF\xBD";

// The code point of the well-formed sequence at s, with its length in *n;
// U+FFFD with *n the length of the ill-formed part (at least 1) otherwise.
int32_t decodeMarkupUtf8(const unsigned char* s, int32_t available, int* n);

// The number of bytes at `position` that are written as one U+FFFD: a NUL
// or an ill-formed part; 0 for an ASCII byte or a byte of a well-formed
// sequence (whose lead may lie before `position`).
int32_t markupBadBytesAt(const char* source, int32_t length, int32_t position);

// Writes U+FFFD through a character hook (null: as bytes).
int writeMarkupReplacement(MarkupCharHook hook, void* data, MarkupConverterState* state);

// A link or image target through the format's target hook (null: as bytes),
// with every ill-formed part and NUL replaced.
int writeMarkupCleanTarget(const char* target, int32_t length, MarkupTargetHook hook, void* data,
                           MarkupConverterState* state);
