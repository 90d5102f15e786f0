// The engine's decomposition built-ins: eigenvalues and eigenvectors, Schur
// and Hessenberg forms, balancing, QR and Cholesky factors, and Householder
// reflections. Each finds its arguments on the value stack and replaces them
// with its results (first output on top). Every room a call needs is checked
// before anything is pushed or popped, so an overflow leaves the arguments
// as they were and the rerun after growth gives the same result.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

namespace natives {

int eig(EngineContext* ctx, int nargin, int nargout, void* data);
int schur(EngineContext* ctx, int nargin, int nargout, void* data);
int hess(EngineContext* ctx, int nargin, int nargout, void* data);
int balance(EngineContext* ctx, int nargin, int nargout, void* data);
int qr(EngineContext* ctx, int nargin, int nargout, void* data);
int chol(EngineContext* ctx, int nargin, int nargout, void* data);
int householder(EngineContext* ctx, int nargin, int nargout, void* data);
int householderapply(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives

// What the decomposition built-ins share.
namespace decomposition {

// "Not a column vector".
constexpr int ErrorNonColumnVector = 23;

// The count checks of a built-in with in arguments in [minIn, maxIn] and
// outputs in [1, maxOut] (no output asked for counts as one); *outputs
// receives the count.
int checkCounts(int nargin, int nargout, int minIn, int maxIn, int maxOut, int* outputs);

// The square plain double matrix at position: its order and parts. A value
// that is not a plain double matrix gives 45, a non-square one 26.
int getSquareMatrix(EngineContext* ctx, int position, int* n, double** re, double** im);

// The counts of a built-in of one argument, a square plain double matrix on
// top, with outputs in [1, maxOut]: checkCounts, then getSquareMatrix
// (its status passed through toNativeStatus).
int openSquareArgument(EngineContext* ctx, int nargin, int nargout, int maxOut, int* outputs,
                       int* n, double** re, double** im);

// Cells of an n x n matrix, real or complex.
inline int64_t squareCells(int n, bool complex) { return int64_t(n) * n * (complex ? 2 : 1); }

// The free data stack's tail as doubles (room checked by the caller).
double* tailDoubles(EngineContext* ctx, int64_t cells);

// The first character of the option word at position as 8-bit text (0 when
// the text is empty); 45 when the value is not text.
int getOptionLetter(EngineContext* ctx, int position, char* letter);

}  // namespace decomposition
