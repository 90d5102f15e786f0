// Element kernels of the special functions: plain functions of doubles that
// the element-wise built-ins, the probability distributions and other
// numerical code call directly. Domain errors are values (NaN, 0, +-Inf).
#pragma once

// mode 0: erf(x), 1: erfc(x), 2: erfcx(x) = exp(x^2) erfc(x).
double computeErrorFunction(double x, int mode);
// Inverse of erf on [-1, 1]; NaN outside.
double computeInverseErrorFunction(double y);
// Gamma(x), or x! in factorial mode (NaN for negative or fractional x).
double computeGammaFunction(double x, bool factorialMode);
// log Gamma(x) for x >= 0.
double computeLogGamma(double x);
// Regularised lower incomplete gamma P(a, x); false when it does not settle.
bool computeIncompleteGamma(double a, double x, double* result);
// B(a, b); NaN for negative arguments.
double computeBetaFunction(double a, double b);
// Regularised incomplete beta I_x(a, b); false when it does not settle.
bool computeIncompleteBeta(double x, double a, double b, double* result);
// sqrt of the sum of squares of n components, without overflow or underflow.
double computeHypotenuse(const double* components, int n);
// Real n-th root: negative x with an odd integer n gives a negative root.
double computeRealRoot(double x, double n);
