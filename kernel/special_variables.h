// The special variables: values computed from the event being handled
// (_x, _y, _id ...) and the per-subplot parameter _param kept in _ppl.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Pushes the value of special variable `id` (the empty matrix when the
// event lacks what it needs).
int pushSpecialVariable(KernelContext* context, int32_t instance, int32_t id, bool previousLevel);
int pushSubplotParam(KernelContext* context, int32_t instance, int32_t subplot, bool previousLevel);
// Stores the value on top of the stack as _param of a subplot and pops it.
int storeSubplotParam(KernelContext* context, int32_t instance, int32_t subplot);
// [v] on the stack becomes [L]: the instance's _ppl list with element
// subplot + 1 replaced by v (grown with empty matrices as needed).
int buildSubplotParamList(KernelContext* context, int32_t instance, int32_t subplot);
// The _key value of a key: arrows by name, any other key as a one-character
// string, empty for 0.
int pushKeyText(KernelContext* context, uint16_t key);
// Stores the value at stack position `position` (0 = top; not popped) as a
// variable of the instance, `back` levels back.
int storeStackValue(KernelContext* context, int32_t instance, int32_t back, int32_t id,
                    int32_t position);
// Stores the value on top of the stack (not popped) as a variable of the
// instance, `back` levels back.
int storeTopValue(KernelContext* context, int32_t instance, int32_t back, int32_t id);
// Pushes a stored variable: its value, the empty matrix when it has none.
int pushStoredValue(KernelContext* context, int32_t instance, int32_t back, int32_t id);
