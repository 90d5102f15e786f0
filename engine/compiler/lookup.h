// Finding a user function as seen from a library: the library itself
// first, then the libraries it uses from the last "use" back to the first.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/names.h"

// The index of the function entry named `name` (length bytes) visible from
// library `scope`, or -1. className/classLength: a class name; classLength 0
// for functions without class (a class's constructor, whose class key is
// its own name, also answers), negative for any class. useSearch adds the
// libraries of the scope's use list. *classKey (may be null) receives the
// entry's class key. Private functions are seen only from their own library
// unless the show-private setting is on.
int32_t findVisibleFunction(EngineContext* ctx, const char* name, int32_t length,
                            const char* className, int32_t classLength, int32_t scope,
                            bool useSearch, NameKey* classKey);
