// Rearranging values on the value stack, packed copies of values, named
// arguments and the transpose of the top value.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/names.h"

void dropValuesBelowTop(EngineContext* ctx, int keep, int drop);
void rotateTopValues(EngineContext* ctx, int n, int k);
void reverseTopValues(EngineContext* ctx, int n);
void sinkTopValue(EngineContext* ctx, int n);
int copyValuesToTop(EngineContext* ctx, int depth, int m);
void repushPoppedValue(EngineContext* ctx);

// Scratch memory lent from the free data stack until the next push.
int getDataStackTail(EngineContext* ctx, int n, void** p);
int getDataStackFreeSpace(EngineContext* ctx, int* bytes, void** p);

// PackedValue: {flags, cellCount, info, 0} then the cells; 8-byte aligned.
struct PackedValueHeader {
  int32_t flags;
  int32_t cellCount;
  int32_t info;
  int32_t zero;
};
static_assert(sizeof(PackedValueHeader) == 16);

int getPackedValueSize(EngineContext* ctx, int position, int* cells);
int copyValueToBuffer(EngineContext* ctx, int position, void* buffer);
int pushValueFromBuffer(EngineContext* ctx, const void* buffer);

// Named arguments: a marker (info = NameKey) with its value directly above.
bool hasNamedArgs(EngineContext* ctx, int n);
int findNamedArg(EngineContext* ctx, int n, NameKey key);
int takeNamedRealArg(EngineContext* ctx, int n, NameKey key, double* x);
int takeNamedIntegerArg(EngineContext* ctx, int n, NameKey key, bool isUnsigned, int32_t* out);
int takeNamedLogicalArg(EngineContext* ctx, int n, NameKey key, bool* out);
void moveNamedArgsToTop(EngineContext* ctx, int n);

int transposeTopValue(EngineContext* ctx);
