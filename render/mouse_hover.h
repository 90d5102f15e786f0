// Helpers the hover, wheel and double-click entry points share.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"
#include "kernel/plot_choice.h"

// Hit testing at the pointer into the kernel's event record, without the
// press flag.
bool hoverHitTest(KernelContext* context, int32_t instance, int32_t subplot, double x, double y,
                  bool shift);
// Sets the subplot's mouse handler positions for element from its plot;
// the mouseout position stays, and so does the mouseover one with
// keepOver. The resolution's status; the handlers found go to *found.
int resolveHoverHandlers(KernelContext* context, int32_t instance, int32_t subplot, int32_t element,
                         bool keepOver, FigureHandlers* found);
// True when an output of the subplot's handler of `kind` is a variable
// other than the special outputs that need no redraw (_xdata, _xdatatype,
// _msg, _cursor, _idlerate, _idleamount).
bool handlerStoresVariables(KernelContext* context, int32_t instance, int32_t subplot,
                            int32_t kind);
// redrawInstance as a status: KernelStatusRedraw or its failure.
int redrawAsStatus(KernelHandle* handle, int32_t instance);
