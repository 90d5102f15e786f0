// One item of a comma-separated list (items also end at line ends) joined
// to a suffix, in one buffer that the function owns: single thread, each
// call overwrites the previous answer.
#pragma once

#include <cstdint>

// Item n (from 0) of list followed by suffix; when separator is not 0, the
// item is not empty, does not end with it and the suffix does not start
// with it, the separator goes between them. At most 511 bytes; *length
// (may be null) receives the length. Null when the list has no item n.
// Nothing in the runtime calls it; its test keeps it working.
const char* findCommaListItem(const char* suffix, const char* list, int32_t n, int32_t* length,
                              char separator);
