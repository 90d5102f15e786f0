/*
 * Answers getenv from the process environment and refuses changes to it with a fixed error.
 */
#include "host/system/environment_builtins.h"

#include <cstdlib>
#include <string>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "host/system/utf8_argument.h"

int getenvBuiltin(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return ErrorBadArgument;
  std::string name;
  int st = readUtf8Argument(ctx, 0, &name);
  if (st != 0) return st;
  // A NUL inside the name would look up the name before it.
  const char* value = name.find('\0') == std::string::npos ? std::getenv(name.c_str()) : nullptr;
  st = pushUtf8String(ctx, -1, value != nullptr ? value : "");
  if (st != 0) return st;
  // The argument is dropped only after the result is pushed, so a failed push returns with the
  // name still on the stack.
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int setenvBuiltin(EngineContext*, int, int, void*) { return ErrorNotSupported; }
