/*
 * Writes and queries the call record embedded in the kernel context, where built-ins leave flag
 * bits that stay set until cleared or the record is rewritten.
 */
#include "kernel/builtin_context.h"

#include "kernel/base/kernel_status.h"
#include "kernel/kernel_context.h"

void initBuiltinCallContext(KernelContext* k, int32_t instance, int32_t interactive) {
  k->builtinCall = BuiltinCallContext{k, instance, interactive, 0, 0};
}

void rebaseBuiltinCallContext(KernelContext* k, KernelContext* kernel) {
  k->builtinCall.kernel = kernel;
}

// Status 402 also means a handler was refused because another runs, so the cancel bit must confirm
// it.
bool isCancellation(KernelContext* k, int status) {
  return status == KernelStatusCancelled && (k->builtinCall.flags & BuiltinCallCancelRequested);
}

bool hasContentsChanged(KernelContext* k) {
  return (k->builtinCall.flags & BuiltinCallContentsChanged) != 0;
}

bool isRedrawRequested(KernelContext* k) {
  return (k->builtinCall.flags & BuiltinCallRedrawRequested) != 0;
}

void clearBuiltinCallFlags(KernelContext* k) { k->builtinCall.flags = 0; }

void setInteractiveHighlight(KernelContext* k, bool on) { k->interactiveHighlight = on ? 1 : 0; }
