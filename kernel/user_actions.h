// A user action on an instance (a key, a menu entry, an import) runs one
// handler inside an undo level of its own and then rebuilds the figure.
#pragma once

#include <cstdint>

#include "kernel/handler_dispatch.h"
#include "kernel/kernel_context.h"

// Opens an undo level of `undoKind` and runs the handler; a failure, or a
// handler that stored nothing, takes the level back (the redo levels stay),
// and a failure gives the runner's status (402 included).
int runActionHandler(KernelHandle* handle, int32_t instance, int32_t undoKind, int32_t handlerPos,
                     const HandlerRun& run);
// A handler of a user action succeeded: a refused number told in the status
// bar before goes, unless an application message replaced it since.
void takeOffRefusal(KernelContext* context, int32_t instance);
// After a successful action: the redraw and the watch handlers; 10201, or
// the redraw's failure.
int finishAction(KernelHandle* handle, int32_t instance);
