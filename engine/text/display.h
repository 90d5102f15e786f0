// Value display: the text by which the system shows a value (a statement's
// echo, disp, and every other place that shows a value on a descriptor).
// Display is plain: each element is formatted on its own with the format
// state's digits and letter into a fixed field, one matrix row per line;
// containers are summarised, one line per field or one line per list.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Shows the value on top of the stack on fd and pops it when `pop` is set.
// 0, 301 for a descriptor nobody owns, 46 for a value kind without a
// display (nothing written), 501 on a user interrupt, or a stream status.
int displayValue(EngineContext* ctx, int fd, bool pop);
int displayAndPopValue(EngineContext* ctx, int fd);
// The statement echo on fd 1: "name =" (or "??? =") and the value of local
// slot `variable`. Without `raw` an object gets the header only and 46, so
// that the interpreter runs the class's own display method.
int displayNamedResult(EngineContext* ctx, int32_t variable, bool raw, bool pop);

// The data-stack room (in cells) that the echo of a value stored from the
// top of the stack needs: stored, loaded back into the cells it left and
// shown. Taken before the store, so that the echo never runs short after
// the value has gone to its variable.
int32_t storedEchoRoomCells();

// disp(x [, fd=n]): OpcodeDisp, called with nargin.
int nativeDisp(EngineContext* ctx, int nargin);

// Type text such as "2x3 int8 array" or "1x3 struct array (2 fields)":
// the dimensions (left out for 1x1), the class words ("int8 ", "complex ",
// "cell " ...; "" for real double), then "value", "number" or "array", and
// for a struct array its field count (fieldCount < 0: not a struct array).
void describeArrayType(char* buffer, int* position, int capacity, int d, const int32_t* dims,
                       const char* classWords, bool isLogical, int fieldCount);
// Class words of an array block's element code and block kind.
const char* arrayClassWords(int32_t elementCode, int32_t blockKind);

// Continued-fraction approximation of x with at most maxTerms terms, stopping
// once the convergent is within tol of |x|; the sign goes to the numerator.
// Non-finite values give themselves over 1.
void approximateByContinuedFraction(double x, double tol, int maxTerms, double* numerator,
                                    double* denominator);
// Rational text of re + im i ("1/2+1i/4"); tol < 0 means 1e-6 (|re| + |im|).
// spaceSign gives the leading numerator a blank sign (matrix display);
// singleMode uses 7 terms, 32-bit integers and always writes the real part.
void formatRationalText(char* buffer, int* position, double re, double im, double tol,
                        bool spaceSign, char unitLetter, bool singleMode, int capacity);
