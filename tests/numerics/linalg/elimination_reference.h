// The plain, unblocked elimination kernels: the reference that the blocked
// kernels must match bit for bit (same arguments and results as theirs).
#pragma once

#include <cstdint>

namespace elimination_reference {

void solveRealByColumns(double* a, double* b, int n, int k, int32_t* perm);
void solveComplexByColumns(double* a, double* b, int n, int k, int32_t* perm);
void solveRealByRows(double* a, double* b, int n, int k, int32_t* perm, bool complexB);
void solveComplexByRows(double* a, double* b, int n, int k, int32_t* perm);
void determinantReal(double* a, double* result, int n, int32_t* perm);
void determinantComplex(double* re, double* im, double* resultRe, double* resultIm, int n,
                        int32_t* perm);

}  // namespace elimination_reference
