// The name pool: interned identifiers at the end of the code area, growing
// down towards the compiled code. A NameKey is the negative byte offset of an
// entry's length byte from the end of the code area; 0 means no name.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

using NameKey = int32_t;

constexpr int NamePoolLimit = 32767;

NameKey lookupNameKey(EngineContext* ctx, const char* name, int length);
int internName(EngineContext* ctx, const char* name, int length, int maxLength, NameKey* key);
int getNameByKey(EngineContext* ctx, NameKey key, const char** bytes, int* length);
NameKey getNthNameKey(EngineContext* ctx, int n);
