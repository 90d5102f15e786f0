// Our xerbla_: LAPACK calls it for an invalid argument. Defined here, in the
// object that holds the record the built-ins clear and read, so that a
// static link takes this one rather than the library's, and the shared
// OpenBLAS (whose own is weak) calls it by symbol interposition.
#include <cstddef>

#include "engine/core/status.h"
#include "numerics/linalg/lapack_errors.h"

namespace {
// The interpreter runs on one thread, and LAPACK checks its arguments in
// the calling thread before any worker starts.
LapackErrorRecord lastError{};
}  // namespace

extern "C" __attribute__((visibility("default"))) void xerbla_(const char* name,
                                                               const int32_t* argument,
                                                               size_t length) {
  lastError.raised = true;
  size_t n = 0;
  while (n < length && n < sizeof lastError.routine - 1 && name[n] != ' ' && name[n] != '\0') {
    lastError.routine[n] = name[n];
    n++;
  }
  lastError.routine[n] = '\0';
  lastError.argument = argument != nullptr ? *argument : 0;
}

void clearLapackError() { lastError = LapackErrorRecord{}; }

const LapackErrorRecord& getLapackError() { return lastError; }

int checkLapackParameters(int32_t info) {
  return lastError.raised || info < 0 ? ErrorBadArgument : StatusOk;
}
