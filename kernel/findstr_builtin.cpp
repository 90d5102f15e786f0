/*
 * Runs the search first and writes the warning after it, even when the search failed; only an
 * overflow returns without the warning.
 */
#include "kernel/findstr_builtin.h"

#include "engine/core/status.h"
#include "engine/natives/strfun.h"
#include "engine/text/streams.h"
#include "kernel/builtin_context.h"
#include "kernel/kernel_context.h"

int findstrBuiltin(EngineContext* engine, int, int, void* data) {
  static const char warning[] = "Warning: call to obsolete function findstr, replaced by strfind";
  int st = natives::strfind(engine);
  // An overflow runs the call again: the warning is written once.
  if (isOverflowStatus(st)) return st;
  // sizeof counts the closing zero byte, which is left out.
  writeStreamText(engine, 2, warning, int(sizeof warning - 1));
  writeKernelLineEnd(static_cast<BuiltinCallContext*>(data)->kernel, 2);
  return st;
}
