// Kernels of the dilogarithm, the Jacobi elliptic functions and the
// complete and incomplete elliptic integrals of the first and second kind.
#pragma once

// Spence's dilogarithm -Li2(1 - x) of a real x by the reflection formulas
// into [0.5, 1] and 48 series terms; NaN for x < 0.
double computeDilogarithm(double x);
// The same of a complex x, the principal value: the cut runs along the
// negative real axis, whose side the sign of a zero imaginary part chooses.
void computeComplexDilogarithm(double re, double im, double* outRe, double* outIm);

// Amplitude and sn, cn, dn of u for 0 <= m <= 1 by the arithmetic-geometric
// mean down to |c| <= tol; a and c are scratch of capacity steps each.
// False for m outside [0, 1], NaN, or when the scratch runs out.
struct JacobiValues {
  double am, sn, cn, dn;
};
bool computeJacobiEllipticFunctions(double u, double m, double tol, double* a, double* c,
                                    int capacity, JacobiValues* out);

// F(phi | m) and E(phi | m) for any real m by descending Landen steps;
// false when the steps do not converge.
bool computeIncompleteEllipticF(double phi, double m, double* out);
bool computeIncompleteEllipticE(double phi, double m, double* out);

// K(m) and E(m) for 0 <= m <= 1 by the arithmetic-geometric mean until the
// added term is at most tol; false outside [0, 1].
bool computeCompleteEllipticIntegrals(double m, double tol, double* k, double* e);
