// String natives: comparison (strcmp, strcmpi), search (strfind, strmatch),
// replacement (strrep), tokens (strtok) and trimming (deblank, strtrim).
// They read char arrays as one run of 16-bit code units in storage order,
// whatever the shape (a char matrix row by row), and give char rows. Numbers,
// cells and lists are not strings: they give 46 so that the interpreter can
// try an overload, except the candidate list of strmatch.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Selectors of compareStrings and trimBlanks.
enum StringCompareMode : int {
  StringCompareExact = 0,  // strcmp
  StringCompareFold = 1,   // strcmpi: 'a'..'z' taken as 'A'..'Z'
};
enum TrimMode : int {
  TrimTrailing = 0,  // deblank
  TrimBoth = 1,      // strtrim
};

namespace natives {

// strcmp and strcmpi of (a, b[, n]): a 1 x 1 logical.
int compareStrings(EngineContext* ctx, int selector, int nargin);
// strfind(text, pattern): the 1-based starts of every occurrence, overlapping
// ones included, as a double row ([] for none).
int strfind(EngineContext* ctx);
// strmatch(s, candidates[, option]): the position of the first row of a char
// matrix, or element of a list, that begins with s (option 'e...': equals
// s), or 0.
int strmatch(EngineContext* ctx, int nargin);
// strrep(s, pattern, replacement): left-to-right, non-overlapping.
int strrep(EngineContext* ctx);
// strtok(s[, delimiters]): the first token, and with two outputs the rest
// of s from the delimiter that ends it.
int strtok(EngineContext* ctx, int nargin, int nargout);
// deblank (TrimTrailing) and strtrim (TrimBoth) of a char array.
int trimBlanks(EngineContext* ctx, int selector);

}  // namespace natives

// Index of the first unit that is in the set (member true) or not in it
// (member false); count when there is none.
int findDelimiterBoundary(const uint16_t* units, int count, const uint16_t* set, int setCount,
                          bool member);
