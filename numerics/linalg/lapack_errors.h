// Parameter errors reported by LAPACK through xerbla_. The libraries' own
// handlers print (and the reference one ends the process); ours, defined in
// xerbla.cpp, records the routine and the argument number and
// returns, printing nothing. A built-in clears the record before its LAPACK
// calls and ends with "Nuvex:badArg" when the record was set or an info
// came back negative.
#pragma once

#include <cstdint>

struct LapackErrorRecord {
  bool raised;
  char routine[8];   // the routine's name, NUL-terminated, trailing blanks dropped
  int32_t argument;  // the number of the offending argument (1-based)
};

void clearLapackError();
const LapackErrorRecord& getLapackError();

// 0 when neither xerbla_ was called nor info < 0, else ErrorBadArgument.
int checkLapackParameters(int32_t info);
