// The value work behind the old-style callbacks: arrays and scalars read
// by class, nested values described in place, new arrays (with one size
// left to the room there is), fields set from name and value pairs, and
// calls packed for the call queue.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"
#include "host/extension_interface.h"

struct OldExtensionArrayView {
  int ndims;
  int32_t dims[MaxArrayDims];
  int elementSize;
  int klass;  // OldExtensionClass
  void* data;
};

// A plain double matrix or a numeric, char or logical array block; 45 for
// anything else.
int viewOldExtensionArray(EngineContext* ctx, const int32_t* desc, uint64_t* data,
                          OldExtensionArrayView* view);
// Copies the view to the outputs that are not null.
void copyOldExtensionArrayView(const OldExtensionArrayView& view, int* ndims, int32_t* dims,
                               int* elementSize, int* klass, void** data);
// One element as a double: 104 for more elements, 46 for other values.
int readOldExtensionScalar(EngineContext* ctx, const int32_t* desc, uint64_t* data, double* re,
                           double* im);

// kind: an argument counts only plain matrices and numeric blocks as 1,
// an element of a container also char and logical blocks; a struct array
// inside a container is 0.
void describeOldExtensionValue(const int32_t* desc, void* data, bool element,
                               OldExtensionValueDescriptor* out);
// Elements of a list or struct array, fields of a struct; 45 otherwise.
int countOldExtensionElements(EngineContext* ctx, const OldExtensionValueDescriptor* d, int* count);
// Kind 2: element i; kind 3: the field name; kind 4: the field name of
// element i. 29 past the end, 39 for an absent field.
int describeOldExtensionRecord(EngineContext* ctx, const OldExtensionValueDescriptor* d, int i,
                               const char* name, OldExtensionValueDescriptor* out);
// Field i's name (at most 31 bytes and a NUL) into name32 when not null.
int copyOldExtensionFieldName(EngineContext* ctx, const OldExtensionValueDescriptor* d, int i,
                              char* name32);

// The temporary area lies in the free data stack above the outputs: whether
// the used data may grow by extra bytes without reaching what was handed
// out of it, and moving its start past data that reached into it.
bool fitsOldExtensionTemporaryArea(OldExtensionCallbackTable* t, int64_t extra);
void advanceOldExtensionTemporaryArea(OldExtensionCallbackTable* t);

// newOldExtensionArray's answer when it only wrote a size.
constexpr int OldExtensionArraySized = -1;
// Pushes an uninitialised array (0 or a status), or with one negative
// dimension sets that dimension to what fits and pushes nothing.
int newOldExtensionArray(OldExtensionCallbackTable* t, int ndims, int32_t* dims, int elementSize,
                         int klass, void** data);

// Slot 26: fields of the working structure from name and value pairs
// (see the callback table's notes).
int setOldExtensionFieldsByPairs(OldExtensionCallbackTable* t, int count);

// The function value at functionPosition and count arguments lying above
// the `skip` topmost values, measured and packed for the call queue: a
// header receiving the engine's call-queue interface, then the packed call.
constexpr int OldExtensionCallHeaderBytes = int(4 * sizeof(void*));
int measureOldExtensionCall(EngineContext* ctx, int functionPosition, int skip, int count,
                            int* bytes);
int packOldExtensionCall(EngineContext* ctx, int functionPosition, int skip, int count,
                         void* buffer);
