// MathML presentation markup of numbers, numeric matrices and polynomials.
// Numbers go through the display's number formatter (a letter and a digit
// count); an exponent form is rewritten as a product with a power of ten.
// Every writer appends to a bounded byte buffer (buffer, position passed by
// address, capacity) that keeps its last byte free.
#pragma once

#include "engine/core/context.h"

// Digits above this are clamped: they would not change the written text.
constexpr int MathmlMaxDigits = 30;

// Writes x as an mn element (an mrow with a minus for a negative x, a
// product with a power of ten for an exponent form). True when the number's
// text is exactly "1" or "-1".
bool writeMathmlNumber(char* buffer, int capacity, int* position, double value, char letter,
                       int digits);

// Writes re + im i. As a term it continues a sum: it starts with its own
// operator and writes magnitudes, and a zero value writes nothing. For a real
// value the result is writeMathmlNumber's, else false.
bool writeMathmlComplex(char* buffer, int capacity, int* position, double re, double im,
                        char letter, int digits, bool asTerm);

// With the letter 'f', 0 when every real and imaginary part (im may be null)
// is a whole number below 10^7 in magnitude; else digits.
int adjustDigitsForWholeNumbers(const double* re, const double* im, int64_t count, char letter,
                                int digits);

// Writes the plain double matrix at the stack position: a bracketed table, or
// the size alone when it has more than maxSize rows or columns. 46 for any
// other value.
int writeMathmlMatrix(EngineContext* ctx, int position, bool withMathElement, char letter,
                      int digits, int maxSize, char* buffer, int capacity, int* length);

// Writes the polynomial with coefficients re (+ im i), highest power first,
// in the variable (UTF-16 units; copied unchanged when it starts with '<').
void writeMathmlPolynomial(const double* re, const double* im, int count, const uint8_t* variable,
                           int variableLength, bool withMathElement, char letter, int digits,
                           char* buffer, int capacity, int* length);

// Moves the named arguments above the positional ones and reads format= and
// nprec= (the letter and digits start as the format state's); the named
// arguments stay on the stack. *argc becomes the positional count. 109 for a
// format of more than one character, 45 for an empty one, 130 for another
// name.
int readMathmlOptions(EngineContext* ctx, int* argc, char* letter, int* digits);

// mathml(matrix [, maxSize] [, withMathElement]) and
// mathmlpoly(coefficients [, variable] [, withMathElement]): char rows.
int mathml(EngineContext* ctx, int nargin, int nargout, void* data);
int mathmlpoly(EngineContext* ctx, int nargin, int nargout, void* data);
