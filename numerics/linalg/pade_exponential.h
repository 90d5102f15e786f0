// The matrix exponential for the built-in expm: scaling and squaring with
// the Pade degree (3, 5, 7, 9 or 13) and the number of squarings chosen
// from the 1-norms of powers of A, which for non-normal matrices (companion
// matrices, say) are far below the powers of ||A|| and so save squarings
// that would each multiply the rounding error.
#pragma once

#include <cstdint>

// Doubles of workspace for an n x n matrix, real or complex.
int64_t padeExponentialWorkspace(int n, bool complex);

// result = exp(A); A (n x n, a real block followed by an imaginary block
// when complex) is destroyed. A with a non-finite element gives NaN
// everywhere.
void computePadeExponential(double* a, int n, bool complex, double* result, double* work);
