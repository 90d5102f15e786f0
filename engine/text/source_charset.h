// Source texts that declare their charset in a comment of their first two
// lines ("% charset=iso-8859-1", "// charset=macintosh"): finding the
// declaration, and the "+convertcharset" hook that turns such a text into
// UTF-8 in place, so that the compiler only ever sees UTF-8.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Status of a declared name that names no charset we know.
constexpr int ErrorUnknownCharset = 307;

// True when the text declares a charset; *name and *nameLength give the
// declared name (its length may be 0).
bool findSourceCharsetDeclaration(const char* text, int64_t length, const char** name,
                                  int64_t* nameLength);
// The charset code of the declaration: 0 when there is none, 3 for ASCII or
// UTF-8, 8 or 9 for the code pages, 307 for a name we do not know.
int detectSourceCharset(const char* text, int64_t length);
// True for a declaration that asks for conversion, or that names an unknown
// charset.
// No caller in the runtime: a service of the engine's interface for hosts
// and extensions; its tests use it.
bool sourceNeedsCharsetConversion(const char* text, int64_t length);
// The room the conversion of the text to UTF-8 in place needs.
int64_t getConvertedSourceSize(const char* text, int64_t length);

// The "+convertcharset" hook: 0 when there is nothing to do or the text was
// converted (*length updated), 307 for an unknown charset, 3 when capacity
// is below the room the conversion needs (the text is left as it was).
int convertSourceCharset(EngineContext* ctx, char* buffer, int32_t capacity, int32_t* length,
                         void* data);
