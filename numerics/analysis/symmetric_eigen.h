// Eigenvalues and eigenvectors of a real symmetric matrix by cyclic Jacobi
// rotations with a threshold (at most 50 sweeps).
#pragma once

// Reads and destroys the upper triangle of A (n x n, row by row). The
// eigenvalues come in diagonal order, unsorted; V (when not null) receives
// the eigenvectors in its columns. work: 2n doubles. Non-convergence after
// 50 sweeps is not reported: the current values are the result.
void computeSymmetricEigenJacobi(double* a, int n, double* eigenvalues, double* v, double* work);
