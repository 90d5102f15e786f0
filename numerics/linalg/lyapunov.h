// Sylvester and Lyapunov equations by the Hessenberg-Schur method: one
// coefficient in Hessenberg form, the other in real Schur form, and the
// transformed equation solved a column (or a pair of columns) at a time
// with dense elimination. Matrices are stored row by row; the kernels work
// in caller-lent arrays and allocate nothing.
#pragma once

#include <cstdint>

// Doubles of workspace for an n x n A and an m x m B:
// n^2 + max(n, m, nm, 4n^2 + n(m + 4)) + m^2.
int64_t getLyapunovWorkspaceSize(int n, int m);

// W (n x m) becomes X with A X + X B + W = 0, or with B null (then m = n)
// A X + X A' + W = 0. A and B are destroyed. False when a Schur iteration
// fails. Equations without a unique solution give infinities or NaNs.
bool solveSylvesterEquation(double* a, int n, double* b, int m, double* w, double* work);

// W (n x n) becomes X with A X A' - X + W = 0, through the Cayley transform
// M = (A + I)^-1 (A - I) and the continuous equation in M. A is destroyed;
// the workspace is that of getLyapunovWorkspaceSize(n, n).
bool solveDiscreteLyapunovEquation(double* a, int n, double* w, double* work);
