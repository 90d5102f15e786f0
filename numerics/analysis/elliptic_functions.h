// Kernels of the dilogarithm, the Jacobi elliptic functions and the
// complete and incomplete elliptic integrals of the first and second kind.
#pragma once

// Li2 by the reflection formulas into [0.5, 1] and floor(4/x^2) series terms
// (absolute error up to about 4e-7).
double computeDilogarithm(double x);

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
