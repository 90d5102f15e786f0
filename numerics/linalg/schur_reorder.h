// Reordering of a triangular Schur form by rotations of neighbouring
// diagonal elements, as the Riccati solvers need it: the eigenvalues whose
// measure is not positive first, each group in its previous order.
#pragma once

// T (n x n upper triangular, stored by rows; real when tIm is null) and its
// unitary factor U (real when uIm is null) are rotated together; measure
// holds one value per diagonal element and is permuted with it. A NaN
// measure counts as not positive.
void orderSchurFormByMeasure(double* tRe, double* tIm, double* uRe, double* uIm, int n,
                             double* measure);
