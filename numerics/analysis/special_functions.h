// Element kernels of the special functions: plain functions of doubles that
// the element-wise built-ins, the probability distributions and other
// numerical code call directly. Domain errors are values (NaN, 0, +-Inf).
#pragma once

// mode 0: erf(x), 1: erfc(x), 2: erfcx(x) = exp(x^2) erfc(x).
double computeErrorFunction(double x, int mode);
// Inverse of erf on [-1, 1]; NaN outside.
double computeInverseErrorFunction(double y);
// Inverse of erfc on [0, 2], accurate for arguments near 0; NaN outside.
double computeInverseComplementaryErrorFunction(double q);
// exp(-x^2) and exp(x^2) with the rounding of the square taken into account.
double computeExpMinusSquare(double x);
double computeExpSquare(double x);
// Gamma(x), or x! in factorial mode (NaN for negative or fractional x).
double computeGammaFunction(double x, bool factorialMode);
// log Gamma(x) for x >= 0.
double computeLogGamma(double x);
// The correction's difference at b and b + a (b >= 10, a >= 0), to full
// precision when a is small against b.
double computeStirlingDifference(double b, double a);
// log Gamma(1 + z) for z > -1, to full relative precision near z = 0.
double computeLogGammaOnePlus(double z);
// log Gamma(x) - ((x - 1/2) log x - x + log sqrt(2 pi)) for x >= 10.
double computeStirlingCorrection(double x);
// log(Gamma(b) / Gamma(a + b)) for 0 < a and b >= 10.
double computeLogGammaRatio(double a, double b);
// log B(a, b); NaN for negative arguments.
double computeLogBeta(double a, double b);
// Regularised lower incomplete gamma P(a, x); false when it does not settle.
bool computeIncompleteGamma(double a, double x, double* result);
// P(a, x) and Q(a, x) = 1 - P(a, x), the smaller one to full relative precision.
bool computeIncompleteGammaPair(double a, double x, double* p, double* q);
// x^a e^-x / Gamma(a) for a, x > 0.
double computeGammaPrefactor(double a, double x);
// x^a y^b / B(a, b) for a, b > 0 and y = 1 - x (both given to full precision).
double computeBetaPrefactor(double x, double y, double a, double b);
// factor times the product of bases[i]^exponents[i] for positive finite
// bases, formed without overflow or underflow on the way (only the result
// may underflow); NaN when a base is not positive and finite, an exponent
// exceeds 1000 in size or the factor is not positive and finite.
double computePowerProduct(const double* bases, const double* exponents, int n, double factor);
// The gamma density x^(a-1) e^(-x/theta) / (Gamma(a) theta^a) for x, a,
// theta > 0, right where x^a underflows or x/theta is subnormal.
double computeGammaDensity(double a, double x, double theta);
// P(a, x/theta) for x/theta below 1e-100, where it is (x/theta)^a / Gamma(a + 1)
// to every digit; NaN where the powers' exponents are too large.
double computeGammaLowerTailAtTiny(double a, double x, double theta);
// The beta density x^(a-1) y^(b-1) / B(a, b) for 0 < x < 1, y = 1 - x
// (both given to full precision), right where x^a or y^b underflows.
double computeBetaDensity(double x, double y, double a, double b);
// B(a, b); NaN for negative arguments.
double computeBetaFunction(double a, double b);
// Regularised incomplete beta I_x(a, b); false when it does not settle.
bool computeIncompleteBeta(double x, double a, double b, double* result);
// I_x(a, b) and 1 - I_x(a, b) given x and y = 1 - x, the smaller one to full
// relative precision.
bool computeIncompleteBetaPair(double x, double y, double a, double b, double* i, double* j);
// sqrt of the sum of squares of n components, without overflow or underflow.
double computeHypotenuse(const double* components, int n);
// Real n-th root: negative x with an odd integer n gives a negative root.
double computeRealRoot(double x, double n);
