// The matrix operators "*", "/", "\" and "^" and the natives inv and det on
// plain double matrices (row by row, a complex matrix as a real block then
// an imaginary block). Scalars and operands that are not plain double
// matrices go to the element-wise arithmetic; solving, inversion and
// determinants run the elimination kernels in place on the stack data.
#pragma once

#include "engine/core/context.h"

namespace natives {

int mtimes(EngineContext* ctx);
int mrdivide(EngineContext* ctx);
int mldivide(EngineContext* ctx);
int mpower(EngineContext* ctx);
int inv(EngineContext* ctx);
int det(EngineContext* ctx);

}  // namespace natives

// P (m x q) = A (m x n) B (n x q), all row by row; every element is summed
// from 0 over k in ascending order. The complex form takes each matrix as a
// real block followed by an imaginary block. Large products use the
// processor's vector instructions and several threads; neither changes a
// single bit of the result.
void multiplyRealMatrices(int m, int n, int q, const double* a, const double* b, double* p);
void multiplyComplexMatrices(int m, int n, int q, const double* a, const double* b, double* p);

// Threads that a large product is split over, by blocks of rows; 0 (the
// default) means one per core.
void setProductThreadCount(int count);
int getProductThreadCount();
// Whether products may use the vector tiles (on by default; off leaves the
// scalar loop, which gives the same results).
void setProductVectorPath(bool enabled);
