// The markup converter: wiki-like markup (UTF-8) to one output format in a
// single pass over a caller's work buffer; nothing is allocated.
#pragma once

#include <cstdint>

#include "markup/markup_format.h"

// Converts `source` (a negative length means NUL-terminated) with the given
// format (null: format 0) and end-of-line string (one or two bytes; null or
// empty: LF). A font size below 1 means the format's default. The work
// buffer is split in halves: the source copy and the output.
// Returns 0 done (*output points into the work buffer at a NUL-terminated
// text of *outputLength bytes; *outputChars, when asked, counts its UTF-8
// sequences of one to three bytes), 1 the work buffer is too small, 3 a token
// the state does not accept, or any other nonzero status of a hook.
int convertMarkupText(const char* source, int32_t sourceLength, char* work, int32_t workSize,
                      int32_t options, const char* eol, const MarkupOutputFormat* format,
                      int32_t fontSize, char** output, int32_t* outputLength, int32_t* outputChars,
                      void* reserved);

// convertMarkupText that also gives, in *unclosedAt, the position in the
// source of the first construct left open to the end of the text (a "<<"
// plugin call without its ">>", a "{{{" block without its "}}}"; the rest
// of the text is its body), or -1.
int convertMarkupTextNoting(const char* source, int32_t sourceLength, char* work, int32_t workSize,
                            int32_t options, const char* eol, const MarkupOutputFormat* format,
                            int32_t fontSize, char** output, int32_t* outputLength,
                            int32_t* outputChars, int32_t* unclosedAt);
