// Saved data: application state written as Nuvex source, read back by
// running it. Its first line "%OV " and the application's name tells which
// application the data belongs to.
#pragma once

#include <cstdint>

// The application named on a first line "%OV name" (name ending at the
// first byte up to 0x20 or the end of the text), NUL-terminated in the
// buffer; 10056 for a text that is no saved data (an empty name included),
// 10000 when the name does not fit.
int parseSavedDataHeader(const char* text, int32_t length, char* name, int32_t capacity,
                         int32_t* nameLength);
