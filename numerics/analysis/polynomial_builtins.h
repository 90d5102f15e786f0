// The polynomial built-ins of the engine's table: poly, roots, polyval,
// polyder and polyint. Coefficients run from the highest power down, in a
// row or a column of a plain double matrix; results are rows.
#pragma once

#include "engine/core/context.h"

namespace natives {

int polyBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int rootsBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int polyvalBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int polyderBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int polyintBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);

}  // namespace natives

// Pushes a 1 x (degree + 1) zero row (complex when im is asked for; empty
// for a negative degree) and returns its data pointers.
int pushZeroPolynomialRows(EngineContext* ctx, int degree, double** re, double** im);

// c(i + j) += a(i) b(j) for i = 0..degA, j = 0..degB; an imaginary array may
// be null (zero), cIm must be given when aIm or bIm is.
void accumulatePolynomialProduct(const double* aRe, const double* aIm, int degA, const double* bRe,
                                 const double* bIm, int degB, double* cRe, double* cIm);
