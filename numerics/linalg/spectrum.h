// Eigenvalues of a real matrix read from its real Schur form, for the
// solvers that must know whether an equation is solvable (Lyapunov) or an
// answer stabilising (Riccati) before they trust it.
#pragma once

#include <cstdint>

// Doubles of workspace for computeRealEigenvalues of order n.
int64_t getRealEigenvalueWorkspaceSize(int n);

// The n eigenvalues of A (n x n, row by row; left unchanged) into re and
// im. False when the Schur iteration fails.
bool computeRealEigenvalues(const double* a, int n, double* re, double* im, double* work);

// The largest real part (continuous) or modulus (discrete) of n eigenvalues.
double spectralAbscissa(const double* re, const double* im, int n);
double spectralRadius(const double* re, const double* im, int n);
