// Running an application's handlers: the make pass that recomputes what a
// handler needs, the event record and the built-in call context, the
// inputs (special variables, stored variables, literals), the call into the
// instance's library with resumption, errors, the outputs, and the
// invalidation of the make outputs that depend on changed variables.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// handlerPos: the handler's call record, in words from the instance's
// header item. previousLevel: inputs are read one undo level back. retry:
// out-of-memory statuses grow the block and run the handler again from its
// inputs. nested: run from inside another handler (make): no make pass, no
// reentry guard, no busy indicator, no invalidation. buffer, capacity,
// length: exchange data (length null: input data; else an output buffer
// whose used length is returned). name: the kind's name for error texts.
int runApplicationHandler(KernelHandle* handle, int32_t instance, int32_t handlerPos,
                          bool previousLevel, bool retry, bool nested, int32_t subplot,
                          int32_t kind, bool mouseFlag, uint16_t key, int32_t fd, int32_t linkId,
                          char* buffer, int32_t capacity, int32_t* length, const char* name);
int runMakeHandlers(KernelHandle* handle, int32_t instance, int32_t handlerPos, bool previousLevel,
                    bool retry);
bool markNeededVariables(KernelContext* context, int32_t instance, int32_t handlerPos,
                         bool previousLevel);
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
