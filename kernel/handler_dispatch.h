// Running an application's handlers: the make pass that recomputes what a
// handler needs, the event record and the built-in call context, the
// inputs (special variables, stored variables, literals), the call into the
// instance's library with resumption, errors, the outputs, and the
// invalidation of the make outputs that depend on changed variables.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// How one handler runs. The defaults are a top-level event of no subplot,
// with retry, no exchange data and standard output as its _fd.
struct HandlerRun {
  int32_t kind = 0;            // the event kind (ItemKind...)
  const char* name = nullptr;  // the kind's name for error texts
  int32_t subplot = -1;        // the subplot of the event, or -1
  bool previousLevel = false;  // inputs are read one undo level back
  bool retry = true;           // out-of-memory statuses grow the block and run the handler again
  // Run from inside another handler (make): no make pass, no reentry guard,
  // no busy indicator, no invalidation.
  bool nested = false;
  bool mouse = false;   // a mouse event: the event values (_x, _y ...) are given
  uint16_t key = 0;     // the key of a key event
  int32_t fd = 1;       // the stream _fd names
  int32_t linkId = -1;  // the exchange link of an export or drag
  // Exchange data: length null, input data of capacity bytes; else an output
  // buffer of capacity bytes whose used length is returned at *length.
  char* buffer = nullptr;
  int32_t capacity = 0;
  int32_t* length = nullptr;
  // Set: the output buffer is the kernel's scratch space, taken again for
  // each run (growth moves it), and *scratch receives where it lay.
  char** scratch = nullptr;
};

// Runs the handler whose call record lies handlerPos words from the
// instance's header item.
int runApplicationHandler(KernelHandle* handle, int32_t instance, int32_t handlerPos,
                          const HandlerRun& run);
int runMakeHandlers(KernelHandle* handle, int32_t instance, int32_t handlerPos, bool previousLevel,
                    bool retry);
// After undo or redo: the make outputs without undo history hold what was
// computed from another level's inputs; they are unset at the current level
// so that the next make pass computes them again.
void unsetDerivedValuesWithoutHistory(KernelContext* context, int32_t instance);
int invalidateDependants(KernelContext* context, int32_t instance, int32_t handlerPosOrId,
                         bool byVariable);
// Stores the value at stack position (0 = top) as a variable.
int storeHandlerOutput(KernelContext* context, int32_t instance, bool previousLevel, int32_t id,
                       int32_t stackPosition);
// A literal's number, else the variable's value (the empty matrix when it
// has none).
int pushVariable(KernelContext* context, int32_t instance, bool previousLevel, int32_t id);
// Runs every handler of `kind` in item order (language blocks honoured),
// stopping at the first failure; the end of the items is success.
int runHandlersOfKind(KernelHandle* handle, int32_t instance, int32_t kind, const char* name);
