// Helpers the hover, wheel and double-click entry points share.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// True when an output of the subplot's handler of `kind` is a variable
// other than the special outputs that need no redraw (_xdata, _xdatatype,
// _msg, _cursor, _idlerate, _idleamount).
bool handlerStoresVariables(KernelContext* context, int32_t instance, int32_t subplot,
                            int32_t kind);
// redrawInstance as a status: KernelStatusRedraw or its failure.
int redrawAsStatus(KernelHandle* handle, int32_t instance);
