// Reference sums in tests (direct DFTs and the like) are quadratic: they run
// optimised and uninstrumented even in the sanitizer build. Only g++ knows
// the optimize attribute.
#pragma once

#if defined(__clang__)
#define REFERENCE_SUM_ATTRIBUTES __attribute__((no_sanitize("address", "undefined")))
#else
#define REFERENCE_SUM_ATTRIBUTES \
  __attribute__((optimize("O2"), no_sanitize("address", "undefined")))
#endif
